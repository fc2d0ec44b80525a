// The listing file's drive, before the interpreter runs and after it: its
// free space, since DIR's writes cut short by a full disk leave no trace
// but the disk's state (the interpreter says nothing of them, or says it on
// handle 2, which the program does not see); and which diskette is in it.
// And the free space of a drive that the argument names, asked only to
// read it before DIR does.
#include "platform/dos/disk_space.h"

#include "dos_runtime/interrupt_handlers.h"
#include "platform/dos/dos_failure.h"

namespace platform {

namespace {

// The current drive's serial number at the check; 0 where DOS gave none.
unsigned long serial_at_the_check;

}  // namespace

// The serial number is read from the diskette's boot sector when asked,
// by DOS 4.0 and later. Measured: FreeDOS 2042 answers 0 for a diskette
// without an extended boot record, MS-DOS 4.00 and the Enhanced DR-DOS
// kernel fail the call there (5, access denied; 16h, unknown command);
// DOSBox 0.74 answers 1234h for every drive. Asked only after a call of
// DOS's own on the drive: on MS-DOS 4.00 the call takes the drive's change
// line, and DOS's next look at the drive then takes the new diskette for
// the old one. Measured with the call before the listing's open, the other
// diskette of the same serial put in while DIR ran: the listing printed
// with errorlevel 0, and the old diskette's directory and FAT written over
// the new one's (fsck.fat: a folder of garbage, CATALOG.TMP gone).
RUN_ONCE_BEFORE_CHILD void note_diskette_at_the_check() {
  serial_at_the_check = dos::current_volume_serial();
}

// Two diskettes that DOS tells apart by their serial numbers are two
// diskettes, whatever their files' dates: a machine whose clock battery
// died dates the listing of this run years before a file written on
// another machine. The same serial tells nothing (DISKCOPY copies it; a
// DOS may give one for every drive): the file's own date still decides.
bool diskette_changed_since_the_check() {
  if (serial_at_the_check == 0) return false;
  const unsigned long now = dos::current_volume_serial();
  return now != 0 && now != serial_at_the_check;
}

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
RUN_ONCE_BEFORE_CHILD unsigned current_drive() { return (dos::int21(0x1900).value & 0xFF) + 1u; }

}  // namespace

// INT 21h AH=36h, the free space of drive DL, reads the drive's FAT (and
// its boot sector where the diskette may have changed), as DIR will: a
// drive that DOS cannot read raises the critical error there, on FreeDOS,
// MS-DOS 4.00 and the Enhanced DR-DOS kernel alike, in the program's own
// handler, which answers Fail. The call has no carry and no code: AX =
// FFFFh for a drive that is not there, and for one whose critical error
// was answered Fail; the handler's cause tells the two apart.
RUN_ONCE_BEFORE_CHILD bool drive_readable(unsigned drive) {
  if (drive == current_drive()) return true;
  if (dos::int21_ax_to_dx(0x3600, 0, 0, drive).value != 0xFFFF) return true;
  const error_code critical = dos::critical_error_of_last_call();
  note_failure(critical != 0 ? critical : kInvalidDrive);
  return false;
}

}  // namespace platform
