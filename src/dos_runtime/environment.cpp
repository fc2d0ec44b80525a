#include "dos_runtime/environment.h"

#include "dos_runtime/memory_policy.h"
#include "dos_runtime/runtime.h"

namespace dos {

namespace {

// Each string is NAME=value and a zero byte; an empty string ends the block,
// which is at most 32 KiB.
constexpr word kEnvironmentLimit = 0x8000;

}  // namespace

RUN_ONCE_BEFORE_CHILD environment_value get_environment(const char* name, char* value,
                                                        unsigned capacity) {
  const word segment = dos_psp.environment;
  if (segment == 0) return environment_value::not_set;
  // One loop over the strings' bytes, with one read, rather than a loop
  // each to match a name and to skip a string: shorter (bench/README.md).
  word offset = 0;
  // What of the name the string in hand has still to match; null once it
  // does not.
  const char* wanted = name;
  for (;;) {
    // A block that DOS made ends with its empty string before the limit;
    // the limit only stops the search in one that does not.
    if (offset >= kEnvironmentLimit) return environment_value::not_set;
    const char c = static_cast<char>(far_peek(segment, offset++));
    if (c == 0) {
      // The empty string: the end.
      if (wanted == name) return environment_value::not_set;
      wanted = name;
    } else if (wanted != nullptr) {
      if (c == '=' && *wanted == 0) break;
      wanted = c == *wanted ? wanted + 1 : nullptr;
    }
  }
  for (unsigned i = 0; i < capacity; ++i) {
    value[i] = static_cast<char>(far_peek(segment, offset++));
    if (value[i] == 0) return environment_value::found;
  }
  return environment_value::too_long;
}

}  // namespace dos
