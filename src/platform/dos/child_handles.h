// Which of the program's handles a child process gets.
#ifndef TRANSLIT_DIR_PLATFORM_DOS_CHILD_HANDLES_H
#define TRANSLIT_DIR_PLATFORM_DOS_CHILD_HANDLES_H

#include "dos_runtime/runtime.h"

namespace platform {

// The program's own entries of standard input and output in its handle
// table, while the child has NUL in their places, and the program's handle
// for NUL.
struct parked_handles {
  dos::byte input;
  dos::byte output;
  int nul;
};

// Puts NUL in place of standard input and output for the child; false,
// with nothing changed and the cause noted, when NUL cannot be opened (DOS
// has no handle left).
bool hand_child_nul(parked_handles& parked);
// Puts the program's own handles back.
void take_handles_back(const parked_handles& parked);

}  // namespace platform

#endif
