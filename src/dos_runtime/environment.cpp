#include "dos_runtime/environment.h"

#include "dos_runtime/runtime.h"

namespace dos {

namespace {

// Each string is NAME=value and a zero byte; an empty string ends the block,
// which is at most 32 KiB.
constexpr word kEnvironmentLimit = 0x8000;

}  // namespace

environment_value get_environment(const char* name, char* value, unsigned capacity) {
  const word segment = dos_psp.environment;
  if (segment == 0) return environment_value::not_set;
  word offset = 0;
  while (offset < kEnvironmentLimit) {
    // The string's start against the name, as far as they match.
    const char* wanted = name;
    char c;
    while ((c = static_cast<char>(far_peek(segment, offset++))) != 0 && c == *wanted) ++wanted;
    // The empty string: the end.
    if (c == 0 && wanted == name) return environment_value::not_set;
    if (c == '=' && *wanted == 0) {
      for (unsigned i = 0; i < capacity; ++i) {
        value[i] = static_cast<char>(far_peek(segment, offset++));
        if (value[i] == 0) return environment_value::found;
      }
      return environment_value::too_long;
    }
    while (c != 0 && offset < kEnvironmentLimit) c = static_cast<char>(far_peek(segment, offset++));
  }
  return environment_value::not_set;
}

}  // namespace dos
