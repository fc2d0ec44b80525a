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

dos::result duplicate(int handle) {
  // INT 21h AH=45h: a new handle for the file of handle BX, in AX.
  return dos::simple_int21(0x4500, static_cast<unsigned>(handle), nullptr);
}

// Not inlined: called four times, and GCC's size estimate of a 16-bit call
// site leaves out the operand-size prefixes that make a copy cost more.
[[gnu::noinline]] void force_duplicate(int from, int to) {
  // INT 21h AH=46h: make handle CX refer to the file of handle BX, closing
  // what CX referred to.
  dos::simple_int21(0x4600, static_cast<unsigned>(from), static_cast<unsigned>(to), nullptr);
}

dos::result open_nul() {
  // INT 21h AX=3D02h: open DS:DX for reading and writing.
  return dos::simple_int21(0x3D02, 0, "NUL");
}

}  // namespace

bool hand_child_nul(parked_handles& parked) {
  const dos::result input = duplicate(kStandardInput);
  if (failed(input)) return false;
  const dos::result output = duplicate(kStandardOutput);
  const dos::result nul = output.failed ? output : open_nul();
  if (failed(nul)) {
    if (!output.failed) close_file(output.value);
    close_file(input.value);
    return false;
  }
  parked = {input.value, output.value};
  force_duplicate(nul.value, kStandardInput);
  force_duplicate(nul.value, kStandardOutput);
  close_file(nul.value);
  return true;
}

void take_handles_back(const parked_handles& parked) {
  force_duplicate(parked.input, kStandardInput);
  force_duplicate(parked.output, kStandardOutput);
  close_file(parked.input);
  close_file(parked.output);
}

}  // namespace platform
