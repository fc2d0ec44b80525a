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
//
// How: the program opens NUL twice, and for the time of EXEC swaps the
// entries of its handle table, in its PSP, for standard input and output
// with those of the two handles for NUL; afterwards it swaps them back and
// closes NUL. No call duplicates a handle, so nothing can fail on the way
// but the opens, and nothing on the way back. Every entry holds one
// reference that DOS counted, at every moment: EXEC counts one more for
// each entry that the child inherits, and the child's end counts them off
// again; and should the program itself be ended in between (an Abort at a
// critical error while DOS reads the interpreter, before the child
// exists), DOS's closing of the program's handles closes each file once,
// as it counted it. (TRANSDIR never enlarges its handle table, INT 21h
// AH=67h, so the table is the PSP's own.)
#include "platform/dos/child_handles.h"

#include "platform/dos/dos_failure.h"

namespace platform {

namespace {

// The handles whose entries hold the program's own standard input and
// output while the child has NUL in their places. In a fixed place:
// shorter code than on the stack.
int parked_input;
int parked_output;

int open_nul() {
  // INT 21h AX=3D02h: open DS:DX for reading and writing; handle in AX.
  return int21_noting_failure(0x3D02, "NUL");
}

// Swaps the entries of standard input and output with those of the parked
// handles: there and back again.
void swap_entries() {
  dos::byte* const table = dos::dos_psp.handle_table;
  const dos::byte input = table[0];
  const dos::byte output = table[1];
  table[0] = table[parked_input];
  table[1] = table[parked_output];
  table[parked_input] = input;
  table[parked_output] = output;
}

}  // namespace

bool hand_child_nul() {
  parked_input = open_nul();
  if (parked_input == kCallFailed) return false;
  parked_output = open_nul();
  if (parked_output == kCallFailed) {
    close_file(parked_input);
    return false;
  }
  swap_entries();
  return true;
}

void take_handles_back() {
  swap_entries();
  close_file(parked_input);
  close_file(parked_output);
}

}  // namespace platform
