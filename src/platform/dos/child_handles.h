// Which of the program's handles a child process gets.
#ifndef TRANSLIT_DIR_PLATFORM_DOS_CHILD_HANDLES_H
#define TRANSLIT_DIR_PLATFORM_DOS_CHILD_HANDLES_H

namespace platform {

// The program's own standard input and output while the child has NUL in
// their places.
struct parked_handles {
  int input;
  int output;
};

// Puts NUL in place of standard input and output for the child; false,
// with nothing changed and the cause noted, when DOS has no handle left
// or refuses to put NUL in place.
bool hand_child_nul(parked_handles& parked);
// Puts the program's own handles back; false, with the cause noted, when
// standard output is still NUL, so that nothing written there would reach
// the user.
bool take_handles_back(const parked_handles& parked);

}  // namespace platform

#endif
