// Files through DOS handles. Names are ASCIIZ in the program's segment.
#include "platform/dos/disk_space.h"
#include "platform/dos/dos_failure.h"
#include "platform/dos/file_identity.h"
#include "dos_runtime/interrupt_handlers.h"

namespace platform {

namespace {

using dos::word;

bool is_device(int handle) {
  // INT 21h AX=4400h: device information of handle BX in DX; bit 7 set
  // for a device.
  return (dos::int21(0x4400, dos::register_value(handle), nullptr).dx & 0x80) != 0;
}

// Attributes that the redirection's create cannot overwrite: read-only,
// hidden, system, volume label, directory.
constexpr word kUnreplaceableAttributes = 0x1F;

// The attributes of the file of that name from before, plus one, where
// there is one; 0 where not. (Zero at the start: in the BSS, not in the
// file.)
word attributes_from_before;

// True when an existing file of that name is in the way of the
// redirection, with the cause noted; false when there is none.
RUN_ONCE_BEFORE_CHILD bool existing_file_in_the_way(const char* name) {
  // INT 21h AX=4300h: the attributes of the file DS:DX in CX.
  const dos::result attributes = dos::int21(0x4300, 0, name);
  if (attributes.failed && attributes.value != kFileNotFound) {
    note_failure(attributes.value);
    return true;
  }
  if (!attributes.failed) attributes_from_before = static_cast<word>(attributes.cx + 1);
  if (!attributes.failed && (attributes.cx & kUnreplaceableAttributes) != 0) {
    note_failure(kAccessDenied);
    return true;
  }
  // A device answers to any extension of its name, and DOS need not give
  // it attributes: opening the name tells; and a file of that name may be
  // the program's own standard output. A file there that cannot be opened
  // cannot be told from the listing of the run after it: in the way, with
  // the open's cause.
  const int handle = open_for_reading(name);
  if (handle == kNoHandle) return attributes_from_before != 0;
  const error_code in_the_way = in_the_way_of_the_redirection(handle);
  close_file(handle);
  if (in_the_way == 0) return false;
  note_failure(in_the_way);
  return true;
}

// Whether the current drive is one of this machine's own: INT 21h
// AX=4409h, BL = 0 (the current drive), sets bit 12 of DX for a drive
// that a network or CD-ROM redirector serves.
RUN_ONCE_BEFORE_CHILD bool current_drive_local() {
  return (dos::int21(0x4409, 0, nullptr).dx & 0x1000) == 0;
}

// Whether the program can still open a file: NUL, closed at once.
RUN_ONCE_BEFORE_CHILD bool a_file_opens() {
  const int nul = open_for_reading("NUL");
  if (nul == kNoHandle) return false;
  close_file(nul);
  return true;
}

// DOS words a directory without a free entry in its own way: OpenDOS as
// "cannot make the entry" (82, worded so already), MS-DOS as "access
// denied" (5), FreeDOS as "too many open files" (4). On a drive of this
// machine's own (where a read-only directory, which also answers 5, is not
// to be had), with a file that still opens (so that 4 is no lack of
// handles), either is a full directory: the cause a user can act on. (A
// subdirectory that cannot grow, on a full disk, answers so too: full
// either way.) DOSBox answers 2 for a full root on a disk image, but for
// any create that fails on a drive too, a read-only folder's: its 2 stays.
RUN_ONCE_BEFORE_CHILD error_code cause_of_a_refused_entry(error_code dos_code) {
  const bool as_a_full_directory =
      dos_code == kAccessDenied || (dos_code == kTooManyOpenFiles && a_file_opens());
  return as_a_full_directory && current_drive_local() ? kCannotMakeEntry : dos_code;
}

// Creates a file of a new name in the current directory and deletes it
// again: on a write-protected disk, a full root directory or a read-only
// network directory that fails as the redirection would.
RUN_ONCE_BEFORE_CHILD bool directory_takes_new_files() {
  // The path (empty: the current directory), and room for the name that
  // DOS makes up. Only the path's ending zero must be set: DOS writes the
  // rest, itself ended by a zero. (DOSBox makes the file in the root for
  // an empty path; ".\" would mend that, but FreeDOS finds no such path in
  // a root directory.)
  char name[16];
  name[0] = 0;
  // INT 21h AH=5Ah: create a file of a new name in the directory DS:DX,
  // attributes CX (none); handle in AX, the whole name at DS:DX.
  const int made = int21_noting_failure(0x5A00, name);
  if (made == kCallFailed) {
    note_failure(cause_of_a_refused_entry(last_error()));
    return false;
  }
  close_noting_time_of_the_check(made);
  delete_file(name);
  return true;
}

}  // namespace

static_assert(kCallFailed == kNoHandle, "a failed open gives no handle");

// Not inlined: a call of its own is shorter at its call sites than the
// call it makes (bench/README.md).
[[gnu::noinline]] int open_for_reading(const char* name) {
  // INT 21h AX=3D00h: open DS:DX for reading; handle in AX.
  return int21_noting_failure(0x3D00, name);
}

int read_block(int handle, unsigned char* buffer, unsigned size) {
  // INT 21h AH=3Fh: read CX bytes from handle BX to DS:DX; count in AX,
  // 0 at the end of the file.
  return int21_noting_failure(0x3F00, dos::register_value(handle), size, buffer);
}

namespace {

// The DR-DOS kernel (SvarDOS's Enhanced DR-DOS, maker EEh) writes a FAT
// sector of one drive with the FAT size and count of the drive it worked
// on before: when it comes back to a floppy and rebuilds that drive's
// parameters, it first writes out its least recently used buffer, still
// with the other drive's figures (select_adrive and build_ddsc_from_bpb in
// drdos/bdevio.asm, flush_buffer in drdos/buffers.asm). A 1.44 MB A:'s
// first FAT sector went over its third after a 360 KB B:. The program goes
// from the listing's drive to standard output's and back for each block,
// so there each block written to a file is committed at once: no FAT
// sector of its output is left unwritten when the kernel turns to the
// listing's drive. Other systems keep their buffers to the end. (The
// kernel's commit of a device is a no-op: no device test is needed.)
bool blocks_committed_at_once() { return dos::dos_maker_number == dos::kDrDosMaker; }

}  // namespace

// Not inlined: called for the listing and for each message
// (see -Oz in cmake/dos_program.cmake).
[[gnu::noinline]] bool write_block(int handle, const unsigned char* data, unsigned size) {
  // INT 21h AH=40h: write CX bytes from DS:DX to handle BX; count in AX.
  // Fewer bytes than asked means the disk is full.
  const int written = int21_noting_failure(0x4000, dos::register_value(handle), size, data);
  if (written == kCallFailed) return false;
  if (static_cast<unsigned>(written) != size) {
    note_failure(kDiskFull);
    return false;
  }
  // INT 21h AH=68h: write out DOS's buffers of handle BX.
  return !blocks_committed_at_once() ||
         int21_noting_failure(0x6800, dos::register_value(handle), 0, nullptr) != kCallFailed;
}

void close_file(int handle) {
  // INT 21h AH=3Eh: close handle BX.
  dos::int21(0x3E00, dos::register_value(handle), nullptr);
}

bool commit_file(int handle) {
  if (is_device(handle)) return true;
  // INT 21h AH=68h: write out DOS's buffers of handle BX and update its
  // directory entry.
  return int21_noting_failure(0x6800, dos::register_value(handle), 0, nullptr) != kCallFailed;
}

// Not inlined: called from more than one place
// (see -Oz in cmake/dos_program.cmake).
[[gnu::noinline]] void delete_file(const char* name) {
  // INT 21h AH=41h: delete the file DS:DX.
  dos::int21(0x4100, 0, name);
}

// Where the directory takes no new file (a full root directory), DIR's
// redirection still reuses the entry of a file of that name from before.
// Setting the file's attributes to what they are (INT 21h AX=4301h, CX)
// writes that entry, and fails where the redirection's would (a
// write-protected disk, a read-only directory), with the cause noted. Should
// it pass where the redirection then fails, the file from before stays as
// it was, and the program says that the interpreter made no listing.
RUN_ONCE_BEFORE_CHILD bool entry_from_before_writable(const char* name) {
  return attributes_from_before != 0 &&
         int21_noting_failure(0x4301, 0, attributes_from_before - 1u, name) != kCallFailed;
}

RUN_ONCE_BEFORE_CHILD bool listing_file_replaceable(const char* name) {
  if (existing_file_in_the_way(name) ||
      !(directory_takes_new_files() || entry_from_before_writable(name))) {
    return false;
  }
  // After the check's own calls: DOS has looked at the drive by then.
  note_diskette_at_the_check();
  return true;
}

bool stop_requested() { return dos::break_seen(); }

}  // namespace platform
