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
#include "child_handles.h"

#include "dos_failure.h"

namespace platform {

namespace {

constexpr int kStandardInput = 0;

// A new handle for the file of handle; kCallFailed, with the cause noted,
// when DOS has none left. Not inlined (called twice), for the reason that
// force_duplicate() is not.
[[gnu::noinline]] int duplicate(int handle) {
  // INT 21h AH=45h: a new handle for the file of handle BX, in AX.
  return int21_noting_failure(0x4500, static_cast<unsigned>(handle), 0, nullptr);
}

// False, with the cause noted, when DOS refused. Not inlined: called four
// times, and GCC's size estimate of a 16-bit call site leaves out the
// operand-size prefixes that make a copy cost more.
[[gnu::noinline]] bool force_duplicate(int from, int to) {
  // INT 21h AH=46h: make handle CX refer to the file of handle BX, closing
  // what CX referred to.
  return int21_noting_failure(0x4600, static_cast<unsigned>(from), static_cast<unsigned>(to),
                              nullptr) != kCallFailed;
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
  // Both or neither: a child left with the user's standard output may lose
  // its redirected listing there (FreeCOM does) or write into it.
  const bool handed =
      force_duplicate(nul, kStandardInput) && force_duplicate(nul, kStandardOutput);
  close_file(nul);
  if (!handed) {
    // Only standard input can be NUL already.
    force_duplicate(input, kStandardInput);
    close_file(output);
    close_file(input);
  }
  return handed;
}

bool take_handles_back(const parked_handles& parked) {
  // Standard input the program does not read: only output must be back.
  force_duplicate(parked.input, kStandardInput);
  const bool output_back = force_duplicate(parked.output, kStandardOutput);
  close_file(parked.input);
  close_file(parked.output);
  return output_back;
}

}  // namespace platform
