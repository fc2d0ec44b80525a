// Which diskette is in the current drive: its volume serial number, taken
// at the writability check and again after the interpreter ran
// (disk_space.cpp says what each DOS answers).
#ifndef TRANSLIT_DIR_PLATFORM_DOS_DISK_SPACE_H
#define TRANSLIT_DIR_PLATFORM_DOS_DISK_SPACE_H

namespace platform {

// At the writability check: keeps the current drive's volume serial
// number, where DOS gives one.
void note_diskette_at_the_check();

// After the interpreter ran: whether the current drive gives a volume
// serial number other than the one kept at the check. False where either
// is not known.
bool diskette_changed_since_the_check();

}  // namespace platform

#endif
