// 1. Standard output that is CATALOG.TMP itself (TRANSDIR > CATALOG.TMP, or
// >>, or the same file by a path): the shell's handle, the redirection's
// create and the program's own open would reach one file through three
// entries of DOS's file table, each with its own idea of the file's
// clusters and size, and the program deletes the file that the shell's
// entry then closes: lost clusters, or clusters shared with the next file
// made. So the program refuses before anything runs.
//
// How it tells, where a CATALOG.TMP is there (the writability check has it
// open already): by what DOS itself holds for each open file, its entry of
// the system file table, which the program's handle table (PSP:18h) gives
// the index of, in the chain of blocks that DOS's list of lists (INT 21h
// AH=52h, the far pointer at 4) starts. In DOS 4.00 and later, and in
// FreeDOS and the Enhanced DR-DOS kernel (as measured on MS-DOS 4.00,
// FreeDOS 2042 and SvarDOS's kernel), an entry is 3Bh bytes: 0Dh the time
// and date, 1Bh to 1Fh where the directory entry lies (MS-DOS and FreeDOS:
// the directory's sector, a dword, and the entry's index within it; the
// EDR kernel: the directory's cluster and the low byte of the entry's
// index within it), 20h the name as the directory has it, 31h the PSP
// that opened it. The same drive (INT 21h AX=4400h) and the same bytes
// from 1Bh through the name are one directory entry: one sector or one
// directory holds one file of a name. Both entries are taken as DOS's own
// only where each holds the date and time that AX=5700h gives for its
// handle, and the program's own holds the program's PSP: DOSBox 0.74's
// chain is a table of its own that no open fills (its INT 2Fh AX=1216h
// writes an entry there, without the owner, and it ends at that call for
// a file on a disk image), and DOS 3's entries have another size.
//
// Where the table does not tell so, or on a network drive (AX=4400h bit
// 15), whose redirector keeps its own identity there, the signs decide:
// standard output may be that file where the two handles agree on
// - the device information of AX=4400h, less bit 6 (written or not): a
//   device (bit 7), or a file on another drive (bits 0-5, the drive of
//   DOS's own table, behind a SUBST too), is not it;
// - the date and time of AX=5700h: the shell's entry holds those of the
//   directory entry that it opened or made, as the program's open does;
// - a position: standard output's where the shell left it (AX=4201h, by 0
//   bytes: nothing moves), which is 0 after > and the end after >>, and
//   the end of the program's own handle (AX=4202h), its size; or the size
//   less one where the file's last byte is a Ctrl-Z (1Ah): COMMAND.COM
//   4.00 and 4DOS step back over it for >>.
// A false refusal there needs another file on the same drive made or last
// written in the same two seconds, with standard output's position at
// CATALOG.TMP's size: the message says "may be".
//
// 2. A CATALOG.TMP from before that the interpreter did not touch (it could
// not run DIR: too few handles or too little memory for it, say) is no
// listing of this run. The same fingerprint, taken of the file from before
// at the writability check and of the file there after the run, tells: the
// redirection's create or truncation gives the file the time of the run,
// and DIR's writes its size. Not told: a file from before that the
// interpreter's redirection left with its size and that was made or last
// written in the same two seconds as the run.
//
// 3. Nor is a file that was last written before the run: another
// diskette's CATALOG.TMP, put in the drive while DIR ran (DOS reads the new
// diskette's directory and finds that one), or any other file written
// before the writability check. Its date and time are older than those that
// the drive's DOS gave the file that the writability check made and
// deleted, just before the run: the interpreter's redirection and DIR's
// writes give the listing a later time by the same clock. Rests on a clock
// that does not go back while DIR runs (midnight moves the date on); not
// told: a file from before with a time later than the check's, which a
// clock set back since its writing gives, and an interpreter whose
// redirection leaves the old time. Where the check could make no file (a
// full root directory whose CATALOG.TMP is reused), or on a network
// drive, whose files may take their times from another clock, only rule 2
// applies.
//
// 4. Before all three, after DIR: a drive whose volume serial number is
// not the one it gave at the check holds another diskette (disk_space.cpp),
// whatever its files' dates: a machine whose clock battery died dates this
// run years before a file written elsewhere, which rule 3 then misses. Where
// DOS gives no serial (DOS 3, a diskette without one) or the same one (a
// DISKCOPY of the first), the rules above decide.
#include "platform/dos/file_identity.h"

#include "platform/dos/disk_space.h"
#include "platform/dos/dos_failure.h"
#include "dos_runtime/memory_policy.h"

namespace platform {

namespace {

using dos::word;

// Bit 15 of the device information: a file on a network drive.
constexpr word kRemoteFile = 0x8000;

// What tells two open files apart: the device information, the time and
// date, and the position.
constexpr unsigned kFingerprintWords = 5;

// fingerprint.S: the device information of handle (INT 21h AX=4400h, its
// device, drive and network bits), its time and date (AX=5700h) and the
// position that `seek` (AH=42h, by 0 bytes) gives, into f.
extern "C" void file_fingerprint(int handle, unsigned seek, word* f);

// The fingerprint of the CATALOG.TMP from before, where there was one (all
// zero where not, which no file's date is); standard output's, and the
// listing's after the run. In a fixed place: shorter code than on the
// stack.
word from_before[kFingerprintWords];
word other[kFingerprintWords];
// The fingerprint of the file that the writability check made; all zero,
// which no file's date is older than, where it made none or its time does
// not serve.
word at_the_check[kFingerprintWords];

bool same_as_from_before() {
  for (unsigned i = 0; i < kFingerprintWords; ++i) {
    if (from_before[i] != other[i]) return false;
  }
  return true;
}

// The time (word 1) and date (word 2) of a fingerprint as one number that
// grows with them: the date its upper half. (Both words in one load.)
unsigned long stamp(const word (&f)[kFingerprintWords]) {
  unsigned long date_and_time;
  __builtin_memcpy(&date_and_time, &f[1], sizeof date_and_time);
  return date_and_time;
}
static_assert(sizeof(unsigned long) == 2 * sizeof(word), "the date and time fill it");

// Whether the file looked at last was written before the check. A date
// of 0 (no file's) is one that AX=5700h did not give: no time to go by.
bool written_before_the_check() {
  return other[2] != 0 && stamp(other) < stamp(at_the_check);
}

// The first fields of an entry of DOS's file table (see 1. above), as far
// as they are read.
struct [[gnu::packed]] table_entry {
  dos::byte before_stamp[0x0D];
  unsigned long stamp;  // 0Dh: the time, then the date
  dos::byte before_place[0x1B - 0x11];
  unsigned long place[4];  // 1Bh: where the directory entry lies, and 20h its name
  dos::byte before_owner[0x31 - 0x2B];
  word owner;  // 31h: the PSP that opened it
};
static_assert(offsetof(table_entry, stamp) == 0x0D && offsetof(table_entry, place) == 0x1B &&
                  offsetof(table_entry, owner) == 0x31,
              "the fields where DOS 4.00 and later keep them");

// The entries of the program's own handle and of standard output: copied
// out of DOS's memory, and compared here. Only before the interpreter runs.
LENT_WHILE_CHILD_RUNS table_entry own, theirs;

// Copies the entry of DOS's file table that the handle names; false where
// DOS's chain has none of that index (a closed handle's is FFh).
RUN_ONCE_BEFORE_CHILD bool copy_entry(int handle, table_entry& to) {
  return dos::dos_file_table_entry(dos::dos_psp.handle_table[handle], &to, sizeof to);
}

enum class told : dos::byte { other, same, nothing };

RUN_ONCE_BEFORE_CHILD told what_the_file_table_tells(int handle) {
  if ((other[0] & kRemoteFile) != 0) return told::nothing;
  if (!copy_entry(handle, own) || !copy_entry(kStandardOutput, theirs) ||
      own.owner != dos::dos_psp_segment || own.stamp != stamp(from_before) ||
      theirs.stamp != stamp(other)) {
    return told::nothing;
  }
  for (unsigned i = 0; i < 4; ++i) {
    if (own.place[i] != theirs.place[i]) return told::other;
  }
  return told::same;
}

// A fingerprint's position (words 3 and 4).
RUN_ONCE_BEFORE_CHILD unsigned long position(const word (&f)[kFingerprintWords]) {
  unsigned long at;
  __builtin_memcpy(&at, &f[3], sizeof at);
  return at;
}

// Where DOS's table does not tell: standard output may be the file where
// the fingerprints agree, or where standard output stands one byte short of
// the end and that last byte is a Ctrl-Z. A CATALOG.TMP whose last byte
// cannot be read is in the way, with the cause.
RUN_ONCE_BEFORE_CHILD error_code signs_say_standard_output(int handle) {
  if (stamp(other) != stamp(from_before)) return 0;
  const unsigned long size = position(from_before);
  const unsigned long at = position(other);
  if (at == size) return kIsStandardOutput;
  if (at + 1 != size) return 0;
  const unsigned bx = dos::register_value(handle);
  // AX=4202h by CX:DX = -1: to the last byte; AH=3Fh: read it.
  const dos::result to_last = dos::int21_ax_to_dx(0x4202, bx, 0xFFFF, 0xFFFF);
  if (to_last.failed) return to_last.value;
  unsigned char last = 0;
  const dos::result read = dos::int21(0x3F00, bx, 1, &last);
  if (read.failed) return read.value;
  return last == 0x1A ? kIsStandardOutput : 0;
}

}  // namespace

// Not inlined: the caller's frame stays as it was (bench/README.md).
RUN_ONCE_BEFORE_CHILD [[gnu::noinline]] void close_noting_time_of_the_check(int made) {
  file_fingerprint(made, 0x4201, at_the_check);
  // A network drive's file may take its time from another clock than the
  // listing's: no time to go by there.
  if ((at_the_check[0] & kRemoteFile) != 0) at_the_check[2] = 0;
  close_file(made);
}

RUN_ONCE_BEFORE_CHILD error_code in_the_way_of_the_redirection(int handle) {
  file_fingerprint(handle, 0x4202, from_before);
  if ((from_before[0] & 0x80) != 0) return kIsDevice;
  file_fingerprint(kStandardOutput, 0x4201, other);
  if (from_before[0] != other[0]) return 0;
  const told table = what_the_file_table_tells(handle);
  if (table != told::nothing) return table == told::same ? kIsStandardOutput : 0;
  return signs_say_standard_output(handle);
}

int open_listing_of_this_run(const char* name) {
  const int handle = open_for_reading(name);
  // Another diskette in the drive: nothing of it is read. Asked after the
  // open, by which DOS has seen a diskette change for itself.
  if (diskette_changed_since_the_check()) {
    if (handle != kNoHandle) close_file(handle);
    return kOtherDiskette;
  }
  if (handle == kNoHandle) return last_error() == kFileNotFound ? kMadeNone : kNoHandle;
  file_fingerprint(handle, 0x4202, other);
  const bool from_before = same_as_from_before() || written_before_the_check();
  // Back to the start, for the reading (AX=4200h, to CX:DX = 0); where that
  // fails, the listing cannot be read, and the cause is noted.
  if (!from_before &&
      int21_noting_failure(0x4200, dos::register_value(handle), 0, nullptr) != kCallFailed) {
    return handle;
  }
  close_file(handle);
  return from_before ? kMadeNone : kNoHandle;
}

}  // namespace platform
