// The free space of the listing file's drive, before the interpreter runs
// and after it: DIR's writes cut short by a full disk leave no trace but
// the disk's state, since the interpreter says nothing of them (or says it
// on handle 2, which the program does not see).
// And the free space of a drive that the argument names, asked only to
// read it before DIR does.
#include "dos_runtime/interrupt_handlers.h"
#include "platform/dos/dos_failure.h"

namespace platform {

// After DIR as before it: a write that DOS cuts short for want of room
// leaves no cluster free. FreeDOS writes what fits, to the last cluster's
// end; MS-DOS 4.00 writes nothing of a write that needs a cluster more than
// there are, and its DIR writes a line at a time, so that the file ends on
// a line short of the cluster's end. No size tells, then: with no cluster
// free after DIR, the listing may be cut.
bool current_drive_full() {
  if (!dos::current_drive_without_free_cluster()) return false;
  note_failure(kDiskFull);
  return true;
}

namespace {

// INT 21h AH=19h: the current drive in AL, 0 for A:.
unsigned current_drive() { return (dos::int21(0x1900).value & 0xFF) + 1u; }

}  // namespace

// INT 21h AH=36h, the free space of drive DL, reads the drive's FAT (and
// its boot sector where the diskette may have changed), as DIR will: a
// drive that DOS cannot read raises the critical error there, on FreeDOS,
// MS-DOS 4.00 and the Enhanced DR-DOS kernel alike, in the program's own
// handler, which answers Fail. The call has no carry and no code: AX =
// FFFFh for a drive that is not there, and for one whose critical error
// was answered Fail; the handler's cause tells the two apart.
bool drive_readable(unsigned drive) {
  if (drive == current_drive()) return true;
  if (dos::int21_ax_to_dx(0x3600, 0, 0, drive).value != 0xFFFF) return true;
  const error_code critical = dos::critical_error_of_last_call();
  note_failure(critical != 0 ? critical : kInvalidDrive);
  return false;
}

}  // namespace platform
