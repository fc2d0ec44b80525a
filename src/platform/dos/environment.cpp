#include "environment.h"

#include "int21.h"

// The segment of the environment block, the word at PSP:2Ch.
extern "C" const dos::word dos_psp_environment;

namespace dos {

namespace {

// Each string is NAME=value and a zero byte; an empty string ends the block,
// which is at most 32 KiB.
constexpr word kEnvironmentLimit = 0x8000;

// True when the string at offset starts with name and '='; offset is left
// just past the '=' when it does.
bool starts_with_name(word segment, word& offset, const char* name) {
  word at = offset;
  for (; *name != 0; ++name, ++at) {
    if (far_peek(segment, at) != static_cast<byte>(*name)) return false;
  }
  if (far_peek(segment, at) != '=') return false;
  offset = at + 1;
  return true;
}

}  // namespace

bool get_environment(const char* name, char* value, unsigned capacity) {
  const word segment = dos_psp_environment;
  if (segment == 0) return false;
  word offset = 0;
  while (offset < kEnvironmentLimit && far_peek(segment, offset) != 0) {
    if (starts_with_name(segment, offset, name)) {
      for (unsigned i = 0; i < capacity; ++i, ++offset) {
        value[i] = static_cast<char>(far_peek(segment, offset));
        if (value[i] == 0) return true;
      }
      return false;
    }
    while (offset < kEnvironmentLimit && far_peek(segment, offset) != 0) ++offset;
    ++offset;
  }
  return false;
}

}  // namespace dos
