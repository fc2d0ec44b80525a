// The free space of the listing file's drive, before the interpreter runs
// and after it: DIR's writes cut short by a full disk leave no trace but
// the disk's state, since the interpreter says nothing of them.
#include "platform/dos/dos_failure.h"

namespace platform {

namespace {

// INT 21h AX=42xxh: move the position of handle BX to CX:DX (0) from the
// start (AL = 0) or the end (AL = 2); the new position in DX:AX. Not
// inlined: called twice, and shorter so (bench/README.md).
[[gnu::noinline]] dos::result seek(unsigned ax, int handle) {
  return dos::int21(ax, dos::register_value(handle), nullptr);
}

}  // namespace

bool current_drive_full() {
  if (dos::full_drive_cluster_bytes() == 0) return false;
  note_failure(kDiskFull);
  return true;
}

bool listing_may_be_cut(int handle) {
  // With a cluster free, no write was refused for want of one: no other
  // call where a listing has room to spare.
  const unsigned long cluster = dos::full_drive_cluster_bytes();
  if (cluster == 0) return false;
  // The size, from the end; then back to the start. Where either fails,
  // the size is unknown and the file may be cut.
  const dos::result end = seek(0x4202, handle);
  if (end.failed || seek(0x4200, handle).failed) return true;
  // A cluster holds a power of two of bytes (of sectors, each a power of
  // two of bytes), 64 KiB at most: the low 16 bits of the size tell
  // whether it ends at the end of one.
  return (end.value & (cluster - 1)) == 0;
}

}  // namespace platform
