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
// How: the program opens NUL, and for the time of EXEC points entries 0
// and 1 of its handle table, in its PSP, at the file that its handle for
// NUL stands for; afterwards it writes its own entries back and closes
// NUL. No call duplicates a handle, so nothing can fail on the way there
// or back but the open. DOS's count of the handles that refer to each
// open file stays right: EXEC counts one more for every entry that the
// child inherits, NUL's among them, and the child's end counts them off
// again; the program's own entries for standard input and output are
// parked, never closed, so their files keep the count they had.
// (TRANSDIR never enlarges its handle table, INT 21h AH=67h, so the table
// is the PSP's own.)
#include "platform/dos/child_handles.h"

#include "platform/dos/dos_failure.h"

namespace platform {

bool hand_child_nul(parked_handles& parked) {
  // INT 21h AX=3D02h: open DS:DX for reading and writing; handle in AX.
  const int nul = int21_noting_failure(0x3D02, "NUL");
  if (nul == kCallFailed) return false;
  dos::byte* const table = dos::dos_psp.handle_table;
  parked = {table[0], table[1], nul};
  table[0] = table[1] = table[nul];
  return true;
}

void take_handles_back(const parked_handles& parked) {
  dos::byte* const table = dos::dos_psp.handle_table;
  table[0] = parked.input;
  table[1] = parked.output;
  close_file(parked.nul);
}

}  // namespace platform
