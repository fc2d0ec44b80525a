// The interpreter that the program runs gets NUL as its standard input and
// standard output, and the program's standard error:
// - output: the interpreter redirects DIR's output into the listing file
//   itself. FreeCOM loses that output when the standard output it
//   inherited is a file (TRANSDIR > LIST.TXT, or a pipe), and whatever it
//   writes outside the redirection must not reach the user's listing
//   untransliterated;
// - input: DIR /P, given or from DIRCMD, must not wait for a key that the
//   user cannot see the prompt of; at the end of NUL it goes on at once;
// - standard error stays, so that what the interpreter itself has to say
//   reaches the user.
#include "platform/dos/child_handles.h"

#include "platform/dos/dos_failure.h"

namespace platform {

namespace {

constexpr int kStandardInput = 0;

// A new handle for the file of handle; kCallFailed, with the cause noted,
// when DOS has none left. Not inlined: called twice
// (see -Oz in cmake/dos_program.cmake).
[[gnu::noinline]] int duplicate(int handle) {
  // INT 21h AH=45h: a new handle for the file of handle BX, in AX.
  return int21_noting_failure(0x4500, dos::register_value(handle), 0, nullptr);
}

// Not inlined: called four times (see -Oz in cmake/dos_program.cmake).
[[gnu::noinline]] void force_duplicate(int from, int to) {
  // INT 21h AH=46h: make handle CX refer to the file of handle BX, closing
  // what CX referred to.
  dos::int21(0x4600, dos::register_value(from), dos::register_value(to), nullptr);
}

int open_nul() {
  // INT 21h AX=3D02h: open DS:DX for reading and writing; handle in AX.
  return int21_noting_failure(0x3D02, 0, 0, "NUL");
}

}  // namespace

bool hand_child_nul(parked_handles& parked) {
  const int input = duplicate(kStandardInput);
  if (input == kCallFailed) return false;
  const int output = duplicate(kStandardOutput);
  const int nul = output == kCallFailed ? kCallFailed : open_nul();
  if (nul == kCallFailed) {
    if (output != kCallFailed) close_file(output);
    close_file(input);
    return false;
  }
  parked = {input, output};
  force_duplicate(nul, kStandardInput);
  force_duplicate(nul, kStandardOutput);
  close_file(nul);
  return true;
}

void take_handles_back(const parked_handles& parked) {
  force_duplicate(parked.input, kStandardInput);
  force_duplicate(parked.output, kStandardOutput);
  close_file(parked.input);
  close_file(parked.output);
}

}  // namespace platform
