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

// For standard input (0) and output (1), the handle whose entry holds the
// program's own while the child has NUL in its place. In a fixed place:
// shorter code than on the stack.
constexpr int kHandedHandles = 2;
int parked[kHandedHandles];

// Swaps the entries of standard input and output with those of the parked
// handles: there and back again.
void swap_entries() {
  dos::byte* const table = dos::dos_psp.handle_table;
  for (int handle = 0; handle < kHandedHandles; ++handle) {
    const dos::byte own = table[handle];
    table[handle] = table[parked[handle]];
    table[parked[handle]] = own;
  }
}

}  // namespace

bool hand_child_nul() {
  for (int handle = 0; handle < kHandedHandles; ++handle) {
    // INT 21h AX=3D02h: open DS:DX for reading and writing; handle in AX.
    parked[handle] = int21_noting_failure(0x3D02, "NUL");
    if (parked[handle] == kCallFailed) {
      // Nothing is swapped yet: only the NULs opened go.
      while (handle-- > 0) close_file(parked[handle]);
      return false;
    }
  }
  swap_entries();
  return true;
}

void take_handles_back() {
  swap_entries();
  for (const int handle : parked) close_file(handle);
}

}  // namespace platform
