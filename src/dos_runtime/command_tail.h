// Arguments from the command tail of the PSP.
#ifndef TRANSLIT_DIR_DOS_COMMAND_TAIL_H
#define TRANSLIT_DIR_DOS_COMMAND_TAIL_H

namespace dos {

// The tail is at most 126 characters (the PSP has 127 bytes for it and its
// closing CR), so 127 bytes hold every argument and its terminating zero.
inline constexpr unsigned kTailStorage = 127;

// Splits the length characters at tail into arguments, as DOS C runtimes
// do: blanks (space, tab) separate them, and double quotes group blanks into
// one argument and are dropped, so  "C:\DOS /W"  gives C:\DOS /W. Stores the
// arguments in storage and points argv[1..] at them after argv[0] =
// program_name, ends argv with a null pointer, and returns the count with
// argv[0]. Arguments past `most` (counting argv[0]) are dropped: argv has
// room for most + 1 pointers.
int split_command_tail(const char* tail, unsigned length, const char* program_name,
                       char (&storage)[kTailStorage], char** argv, int most);

}  // namespace dos

#endif
