#include "listing_command.h"

namespace driver {

namespace {

RUN_ONCE_BEFORE_CHILD unsigned length_of(const char* text) {
  unsigned length = 0;
  while (text[length] != 0) ++length;
  return length;
}

// Not inlined: called three times (see -Oz in cmake/dos_program.cmake).
RUN_ONCE_BEFORE_CHILD [[gnu::noinline]] char* append(char* to, const char* text) {
  while (*text != 0) *to++ = *text++;
  return to;
}

}  // namespace

RUN_ONCE_BEFORE_CHILD bool build_listing_command(const char* argument, char (&command_text)[kCommandCapacity]) {
  if (length_of(argument) > kArgumentLimit) return false;
  char* end = append(command_text, kListCommand);
  end = append(end, argument);
  end = append(end, kRedirectSuffix);
  *end = 0;
  return true;
}

namespace {

// Pipe and redirections for every interpreter; '%' expands variables in
// FreeCOM and 4DOS (and no doubling suits them and DOSBox's shell alike);
// '^' separates commands in 4DOS, and the backquote quotes in 4DOS.
RUN_ONCE_BEFORE_CHILD constexpr char kSpecialCharacters[] = "|<>%^`";

RUN_ONCE_BEFORE_CHILD bool is_special(unsigned char c) {
  for (const char* special = kSpecialCharacters; *special != 0; ++special) {
    if (c == static_cast<unsigned char>(*special)) return true;
  }
  return false;
}

}  // namespace

RUN_ONCE_BEFORE_CHILD bool argument_is_safe(const char* argument) {
  for (; *argument != 0; ++argument) {
    const unsigned char c = static_cast<unsigned char>(*argument);
    if (c < 0x20 || is_special(c)) return false;
  }
  return true;
}

}  // namespace driver
