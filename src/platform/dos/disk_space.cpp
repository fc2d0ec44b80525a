// The listing file's drive, before the interpreter runs and after it: its
// free space, since DIR's writes cut short by a full disk leave no trace
// but the disk's state (the interpreter says nothing of them, or says it on
// handle 2, which the program does not see); and which diskette is in it.
#include "platform/dos/disk_space.h"

#include "platform/dos/dos_failure.h"

namespace platform {

namespace {

// What INT 21h AX=440Dh, CX=0866h (the generic IOCTL "get media ID") fills
// in: an info level (0), the serial number, the volume label, the file
// system's name, as the boot sector's extended BIOS parameter block holds
// them.
struct media_id {
  dos::word info_level;
  unsigned long serial;
  char label[11];
  char file_system[8];
};

// The current drive's serial number at the check; 0 where DOS gave none.
unsigned long serial_at_the_check;

// The current drive's volume serial number (BL = 0: the current drive),
// which DOS 4.0 and later read from the diskette's boot sector when asked;
// 0 where it gives none. Only after a call of DOS's own on the drive: on
// MS-DOS 4.00 the call takes the drive's change line, and a DOS that then
// reads the drive takes the new diskette for the old one (measured: the
// other diskette's directory not read again, the run's listing printed). Measured: FreeDOS 2042 answers 0 for a diskette
// without an extended boot record, MS-DOS 4.00 and the Enhanced DR-DOS
// kernel fail the call there (5, access denied; 16h, unknown command);
// DOSBox 0.74 answers 1234h for every drive.
unsigned long current_serial() {
  media_id id;
  id.info_level = 0;
  if (dos::int21(0x440D, 0, 0x0866, &id).failed) return 0;
  return id.serial;
}

}  // namespace

void note_diskette_at_the_check() { serial_at_the_check = current_serial(); }

// Two diskettes that DOS tells apart by their serial numbers are two
// diskettes, whatever their files' dates: a machine whose clock battery
// died dates the listing of this run years before a file written on
// another machine. The same serial tells nothing (DISKCOPY copies it; a
// DOS may give one for every drive): the file's own date still decides.
bool diskette_changed_since_the_check() {
  if (serial_at_the_check == 0) return false;
  const unsigned long now = current_serial();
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

}  // namespace platform
