// The free space of the listing file's drive, before the interpreter runs
// and after it: DIR's writes cut short by a full disk leave no trace but
// the disk's state, since the interpreter says nothing of them (or says it
// on handle 2, which the program does not see).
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

}  // namespace platform
