// Which of the program's handles a child process gets.
#ifndef TRANSLIT_DIR_PLATFORM_DOS_CHILD_HANDLES_H
#define TRANSLIT_DIR_PLATFORM_DOS_CHILD_HANDLES_H

namespace platform {

// Puts NUL in place of standard input and output for the child; false,
// with nothing changed and the cause noted, when NUL cannot be opened or
// its handle duplicated (DOS has no handle left).
bool hand_child_nul();
// Puts the program's own handles back.
void take_handles_back();

}  // namespace platform

#endif
