// What the driver needs of the machine it runs on. Each platform folder
// (host/ for POSIX, dos/ for real-mode DOS) implements exactly this.
#ifndef TRANSLIT_DIR_PLATFORM_PLATFORM_H
#define TRANSLIT_DIR_PLATFORM_PLATFORM_H

#include "platform_config.h"  // per-platform constants, one in each folder

namespace platform {

inline constexpr int kStandardOutput = 1;
inline constexpr int kStandardError = 2;
inline constexpr int kNoHandle = -1;

// Why a call failed, as a DOS error code: the host layer turns its errno
// into the same codes, so that the driver words every cause in one table.
// DOS's own width: 16 bits.
using error_code = unsigned short;
inline constexpr error_code kFileNotFound = 2;
inline constexpr error_code kPathNotFound = 3;
inline constexpr error_code kTooManyOpenFiles = 4;
inline constexpr error_code kAccessDenied = 5;
inline constexpr error_code kNotEnoughMemory = 8;
inline constexpr error_code kBadEnvironment = 10;
inline constexpr error_code kInvalidDrive = 15;
inline constexpr error_code kWriteProtected = 19;  // critical-error causes
inline constexpr error_code kDriveNotReady = 21;
inline constexpr error_code kUnknownMedia = 26;  // a diskette never formatted
inline constexpr error_code kGeneralFailure = 31;
inline constexpr error_code kSharingViolation = 32;
inline constexpr error_code kDiskFull = 39;
inline constexpr error_code kCannotMakeEntry = 82;  // the directory is full
// Not DOS's own (its codes end below 100): a device has the name of the
// file that the interpreter is to make.
inline constexpr error_code kIsDevice = 0xFF;
// Nor this: the program's standard output is (or may be) that file, which
// the program would delete while the shell's handle holds it. The driver
// words it as a message of its own.
inline constexpr error_code kIsStandardOutput = 0xFE;

// The cause of the last call below that failed.
error_code last_error();

// Opens a file by name for reading; kNoHandle when it cannot be opened.
int open_for_reading(const char* name);

// Reads up to size bytes: the count read, 0 at the end of the file, or a
// negative value on a read error.
int read_block(int handle, unsigned char* buffer, unsigned size);

// Writes all size bytes; false when they could not all be written (a short
// count means the disk is full).
bool write_block(int handle, const unsigned char* data, unsigned size);

void close_file(int handle);

// Has the system write out what it still holds of a file written through
// handle, so that a full or write-protected disk shows now, while the
// program can report it, and not when the caller's shell closes the file.
// True for a device, which holds nothing.
bool commit_file(int handle);

// Deletes a file by name; the outcome is of no interest to the caller.
void delete_file(const char* name);

// Whether the interpreter's redirection can make the file name in the
// current directory, replacing one of that name: false for a read-only,
// hidden or system file, a folder or a device of that name, a
// write-protected disk or a directory that takes no new files, or the very
// file that is the program's standard output, with the cause in
// last_error(). Checked before anything runs; a file of that name is left
// exactly as it was.
bool listing_file_replaceable(const char* name);

// Whether the current drive, where the listing file goes, has no free
// cluster, with kDiskFull in last_error(); false where the system cannot
// tell. Before anything runs: the interpreter's redirection would make an
// empty file there, and DIR's writes would all be cut short. After the
// interpreter: DIR's writes into the listing file may have been cut short,
// since a write that the disk cut short leaves no cluster free, whether
// DOS wrote what fitted or nothing of it (a listing that took the last
// free cluster leaves none either).
bool current_drive_full();

// Whether drive (1 for A:, 2 for B:, ...) can be read: false for a drive
// that is not there, or that DOS cannot read (no diskette, an unformatted
// one), with DOS's cause in last_error(). Read with the program's own
// critical-error handler, which answers Fail: the interpreter's handler
// would ask its Abort, Retry, Fail question, which 4DOS reads from its
// standard input, NUL. The current drive is taken as read: the
// writability check has just read it. (A POSIX host has no drive letters.)
bool drive_readable(unsigned drive);

// After the interpreter ran: opens the listing file for reading, as
// open_for_reading() does, but gives kMadeNone where the interpreter made
// no listing: no file of that name, or still the file from before the run
// (which listing_file_replaceable() looked at), untouched; and in the DOS
// layer, a file last written before that check (another diskette's, put in
// the drive while DIR ran: a host has no diskettes to change). Such a file
// stays as it was.
// kOtherDiskette where the DOS layer can tell that the current drive holds
// another diskette than at that check (its volume serial number differs):
// nothing of that diskette is opened, and its files stay as they were.
inline constexpr int kMadeNone = -2;
inline constexpr int kOtherDiskette = -3;
int open_listing_of_this_run(const char* name);
// Whether open_listing_of_this_run() said that no file there is of this
// run, and that one there is to stay as it was: kMadeNone or
// kOtherDiskette, which lie below kNoHandle (a listing that could not be
// opened).
inline bool no_listing_of_this_run(int handle) { return handle < kNoHandle; }

// True once the user has pressed Ctrl-C or Ctrl-Break while the program
// itself was working; the program then stops at the next block.
bool stop_requested();

// The longest command text that the interpreter's command tail can carry:
// 128 bytes less the length byte, the switch character, "c " and the CR.
// (What that leaves of the argument: listing_command.h.)
inline constexpr unsigned kCommandTextLimit = 123;

// messages.cpp words each result but ran.
enum class run_result {
  // Nothing ran:
  no_interpreter,    // COMSPEC unset, or empty
  interpreter_name_too_long,  // COMSPEC is longer than any path
  command_too_long,  // the command text is over kCommandTextLimit
  not_started,       // the interpreter could not be started: last_error()
  // The interpreter ran, and may have left the listing file: every result
  // from here on (interpreter_ran() takes them so), the four from ran on in
  // the order of DOS's types of a child's end, 0 to 3, which the DOS layer
  // adds to ran:
  ran,                  // to its end
  stopped_by_break,     // ended by Ctrl-C or Ctrl-Break
  stopped_at_critical_error,  // ended by Abort at a critical error
  stayed_resident,      // ended but stayed in memory
  stopped,              // ended otherwise before its end
  no_memory_after,      // ended, but the program cannot get its memory back
  count                 // not a result: how many there are
};

// The results from ran on: the interpreter ran (the enum keeps them there).
inline bool interpreter_ran(run_result result) { return result >= run_result::ran; }

// Readies the command text for the interpreter that COMSPEC names, as
// "COMSPEC /c command_text", and all that the interpreter gets for its
// run: ran when run_command() may follow, or why nothing can run (the
// results before ran), with nothing left readied. The last step before the
// interpreter runs: run_command() follows at once (the DOS layer has NUL in
// place of standard input and output by then).
run_result prepare_command(const char* command_text);

// Runs the command that prepare_command() readied, in the current
// directory, and waits for it. The listing command's own success does not
// reach the result.
//
// Storage marked LENT_WHILE_CHILD_RUNS holds nothing across the call, and
// is the program's again only when it said ran (the DOS layer's memory
// policy: dos_runtime/memory_policy.h).
run_result run_command();

// After run_command() said the interpreter ran: the exit code it ended
// with.
unsigned char interpreter_exit_code();

}  // namespace platform

#endif
