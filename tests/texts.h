// The program's texts as the tests expect them: from the catalogue that
// the build makes of src/texts/messages.txt, never typed again here.
#ifndef TRANSLIT_DIR_TESTS_TEXTS_H
#define TRANSLIT_DIR_TESTS_TEXTS_H

#include <string>
#include <type_traits>

#include "message_catalogue.h"
#include "messages.h"
#include "platform/platform.h"

namespace texts {

inline std::string of(driver::message what) {
  return catalogue::kMessages[static_cast<unsigned>(what)];
}

inline std::string of(platform::run_result what) {
  return catalogue::kResults[static_cast<unsigned>(what)];
}

// The words for DOS's code, as a line gives them after ": ".
inline std::string cause(unsigned code) {
  for (const catalogue::cause& known : catalogue::kCauses) {
    if (known.code == code) return known.text;
  }
  return catalogue::kDosError + std::to_string(code);
}

// A text that takes a cause, with the cause that DOS gave.
template <class What>
std::string with_cause(What what, unsigned code) {
  std::string line = of(what) + ": " + cause(code);
  if constexpr (std::is_same_v<What, driver::message>) {
    if (what == driver::message::cannot_prepare_listing_file) line += catalogue::kWritableDirectory;
  }
  return line;
}

// A message that ends with the interpreter's exit code.
inline std::string with_exit_code(driver::message what, unsigned code) {
  return of(what) + catalogue::kExitCode + std::to_string(code);
}

}  // namespace texts

#endif
