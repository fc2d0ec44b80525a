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

RUN_ONCE_BEFORE_CHILD bool build_listing_command(const char* argument,
                                                 char (&command_text)[kCommandCapacity]) {
  if (length_of(argument) > kArgumentLimit) return false;
  char* end = append(command_text, kListCommand);
  end = append(end, argument);
  end = append(end, kRedirectSuffix);
  *end = 0;
  return true;
}

namespace {

// Whether c is one of the characters of set. Not inlined: the two sets
// below share it.
RUN_ONCE_BEFORE_CHILD [[gnu::noinline]] bool is_one_of(char c, const char* set) {
  for (; *set != 0; ++set) {
    if (c == *set) return true;
  }
  return false;
}

// Pipe and redirections for every interpreter; '%' expands variables in
// FreeCOM and 4DOS (and no doubling suits them and DOSBox's shell alike);
// '^' separates commands in 4DOS, and the backquote quotes in 4DOS.
RUN_ONCE_BEFORE_CHILD constexpr char kSpecialCharacters[] = "|<>%^`";

// Where DOS's interpreters part the words of a command.
RUN_ONCE_BEFORE_CHILD constexpr char kWordSeparators[] = " ,;=";

}  // namespace

RUN_ONCE_BEFORE_CHILD bool argument_is_safe(const char* argument) {
  for (; *argument != 0; ++argument) {
    const unsigned char c = static_cast<unsigned char>(*argument);
    if (c < 0x20 || is_one_of(*argument, kSpecialCharacters)) return false;
  }
  return true;
}

RUN_ONCE_BEFORE_CHILD drive_set drives_named(const char* argument) {
  drive_set drives = 0;
  bool at_word_start = true;
  for (const char* c = argument; *c != 0; ++c) {
    if (is_one_of(*c, kWordSeparators)) {
      at_word_start = true;
      continue;
    }
    // Upper and lower case alike: 'a' and 'A' differ in bit 5 alone.
    const unsigned letter = static_cast<unsigned>((*c | 0x20) - 'a');
    if (at_word_start && c[1] == ':' && letter < 26) drives |= drive_set{1} << letter;
    at_word_start = false;
  }
  return drives;
}

}  // namespace driver
