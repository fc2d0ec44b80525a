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
// How: the program opens NUL once and duplicates that handle, and for the
// time of EXEC swaps the entries of its handle table, in its PSP, for
// standard input and output with those of the two handles for NUL;
// afterwards it swaps them back and closes both. The second reference is a
// duplicate (AH=45h), not a second open: a DOS may let a device be open
// only once at a time (one multitasking DOS 4 refuses a second open of
// NUL with "drive not ready"), while every DOS duplicates a handle. Nothing
// can fail on the way but the open and the duplicate, and nothing on the
// way back: the swap is a write to the table. Every entry holds one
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

// The free entries that the handle table must have, with NUL in place,
// before EXEC: the child inherits a copy of it, and EXEC and the
// interpreter's redirection take entries of their own. With none, FreeCOM
// 0.84 cannot open its own file for its messages, asks for another path on
// standard output, NUL, and waits for an Enter on standard input, NUL, for
// ever (measured on FreeDOS; the README's "Few handles"). So the program
// refuses before (its cause: too many open files).
constexpr unsigned kFreeForTheChild = 1;

// Whether the handle table has that many free entries (FFh).
RUN_ONCE_BEFORE_CHILD bool room_for_the_child() {
  unsigned free = 0;
  for (const dos::byte entry : dos::dos_psp.handle_table) free += entry == 0xFF;
  return free >= kFreeForTheChild;
}

}  // namespace

RUN_ONCE_BEFORE_CHILD bool hand_child_nul() {
  // INT 21h AX=3D02h: open DS:DX for reading and writing; handle in AX.
  parked[0] = int21_noting_failure(0x3D02, "NUL");
  if (parked[0] == kCallFailed) return false;
  // INT 21h AH=45h: a second handle for the file of handle BX, in AX.
  parked[1] = int21_noting_failure(0x4500, dos::register_value(parked[0]), 0, nullptr);
  if (parked[1] != kCallFailed) {
    if (room_for_the_child()) {
      swap_entries();
      return true;
    }
    close_file(parked[1]);
    note_failure(kTooManyOpenFiles);
  }
  // Nothing is swapped yet: only the NULs opened go.
  close_file(parked[0]);
  return false;
}

void take_handles_back() {
  swap_entries();
  for (const int handle : parked) close_file(handle);
}

}  // namespace platform
