#include "dos_runtime/command_tail.h"

#include "dos_runtime/memory_policy.h"

namespace dos {

namespace {

RUN_ONCE_BEFORE_CHILD bool is_blank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

RUN_ONCE_BEFORE_CHILD int split_command_tail(const char* tail, unsigned length,
                                             const char* program_name,
                                             char (&storage)[kTailStorage], char** argv,
                                             int most) {
  if (length > kTailStorage - 1) length = kTailStorage - 1;
  const char* const end = tail + length;
  char* out = storage;
  int argc = 0;
  argv[argc++] = const_cast<char*>(program_name);

  while (argc < most) {
    while (tail != end && is_blank(*tail)) ++tail;
    if (tail == end) break;
    argv[argc++] = out;
    // A blank outside quotes ends the argument. (Tested in the loop's
    // body rather than its condition: shorter, bench/README.md.)
    bool quoted = false;
    for (; tail != end; ++tail) {
      const char c = *tail;
      if (c == '"') {
        quoted = !quoted;
      } else if (!quoted && is_blank(c)) {
        break;
      } else {
        *out++ = c;
      }
    }
    // Every argument but the last is followed by a blank, whose place its
    // zero takes; the last one's zero takes the place of the tail's CR.
    *out++ = 0;
  }
  argv[argc] = nullptr;
  return argc;
}

}  // namespace dos
