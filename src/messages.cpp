#include "messages.h"

#include "listing_command.h"

// The start-up failures of the DOS program, which its start-up code prints
// as whole lines before main (some before any 386 instruction may run).
#define TRANSLIT_NEEDS_386 "needs an 80386 or later"
#define TRANSLIT_NO_MEMORY "not enough memory"
#define TRANSLIT_OLD_DOS "needs DOS 3.1 or later"
#define TRANSLIT_LINE(text) TRANSLIT_PROGRAM_NAME ": " text "\r\n"
extern "C" const char translit_needs_386_line[] = TRANSLIT_LINE(TRANSLIT_NEEDS_386);
extern "C" const char translit_no_memory_line[] = TRANSLIT_LINE(TRANSLIT_NO_MEMORY);
extern "C" const char translit_old_dos_line[] = TRANSLIT_LINE(TRANSLIT_OLD_DOS);

namespace driver {

namespace {

using platform::error_code;
using platform::run_result;

// The longest argument that fits, written out in the first text.
static_assert(kLongestRunnableArgument == 105, "the text of message::argument_too_long");

// Every text, each ended by a zero byte, found by its place: first one for
// each message, then one for each run_result, then the causes in the
// order of kCauseCodes, then the pieces that go around causes and numbers.
// One string rather than a table of pointers: the DOS program is small.
constexpr char kTexts[] =
    // message
    "the argument may hold at most 105 characters\0"
    "the argument may not hold |, <, >, %, ^, ` or control characters\0"
    "stopped by Ctrl-C or Ctrl-Break\0"
    "cannot write CATALOG.TMP here\0"
    "cannot open the listing file CATALOG.TMP\0"
    "cannot read the listing file CATALOG.TMP\0"
    "cannot write the listing\0"
    // run_result
    "COMSPEC is not set\0"
    "\0"  // command_too_long: reported as message::argument_too_long
    "cannot start the command interpreter named by COMSPEC\0"
    "\0"  // ran
    "DIR was stopped by Ctrl-C or Ctrl-Break\0"
    "DIR was stopped at a critical error\0"
    "DIR was stopped\0"
    "the command interpreter stayed resident\0"
    "not enough memory left after DIR\0"
    // causes
    "file not found\0"
    "path not found\0"
    "too many open files\0"
    "access denied\0"
    TRANSLIT_NO_MEMORY "\0"
    "bad environment\0"
    "write-protected disk\0"
    "drive not ready\0"
    "disk full\0"
    "a device has that name\0"
    // pieces
    "; run it from a writable directory\0"
    "DOS error \0";

constexpr unsigned kRunResultTexts = 7;
constexpr unsigned kRunResultCount = 9;
constexpr unsigned char kCauseCodes[] = {
    platform::kFileNotFound,   platform::kPathNotFound,   platform::kTooManyOpenFiles,
    platform::kAccessDenied,   platform::kNotEnoughMemory, platform::kBadEnvironment,
    platform::kWriteProtected, platform::kDriveNotReady,  platform::kDiskFull,
    platform::kIsDevice};
constexpr unsigned kCauseTexts = kRunResultTexts + kRunResultCount;
constexpr unsigned kCauseCount = sizeof kCauseCodes;
constexpr unsigned kWritableDirectoryPiece = kCauseTexts + kCauseCount;
constexpr unsigned kDosErrorPiece = kWritableDirectoryPiece + 1;
constexpr unsigned kTextCount = kWritableDirectoryPiece + 2;

const char* text_at(unsigned place) {
  const char* text = kTexts;
  for (; place != 0; --place) {
    while (*text++ != 0) {
    }
  }
  return text;
}

// One line, built up and written in one go so that lines never interleave.
// Its bytes are in a fixed place rather than on the stack: fixed addresses
// make shorter code, and the program builds one line at a time.
class line {
 public:
  explicit line(unsigned place) {
    length_ = 0;
    add(TRANSLIT_PROGRAM_NAME ": ");
    add(text_at(place));
  }

  void add(const char* text) {
    // Counted in a local and stored once: shorter code than a count kept
    // in memory.
    unsigned length = length_;
    while (*text != 0 && length < sizeof bytes_ - 2) bytes_[length++] = static_cast<unsigned char>(*text++);
    length_ = length;
  }

  void add_number(unsigned number) {
    // In a fixed place, as the line's bytes are.
    static char digits[6];
    char* first = digits + sizeof digits - 1;
    *first = 0;
    do {
      *--first = static_cast<char>('0' + number % 10);
      number /= 10;
    } while (number != 0);
    add(first);
  }

  void add_cause(error_code code) {
    add(": ");
    for (unsigned i = 0; i < kCauseCount; ++i) {
      if (kCauseCodes[i] == code) return add(text_at(kCauseTexts + i));
    }
    add(text_at(kDosErrorPiece));
    add_number(code);
  }

  void write() {
    bytes_[length_] = '\r';
    bytes_[length_ + 1] = '\n';
    platform::write_block(platform::kStandardError, bytes_, length_ + 2);
  }

 private:
  static inline unsigned length_;
  static inline unsigned char bytes_[128];
};

unsigned place_of(message what) { return static_cast<unsigned>(what); }

}  // namespace

void report(message what) { line(place_of(what)).write(); }

void report(message what, error_code why) {
  line text(place_of(what));
  text.add_cause(why);
  if (what == message::cannot_prepare_listing_file) text.add(text_at(kWritableDirectoryPiece));
  text.write();
}

void report(run_result what) {
  if (what == run_result::command_too_long) return report(message::argument_too_long);
  line text(kRunResultTexts + static_cast<unsigned>(what));
  if (what == run_result::not_started) text.add_cause(platform::last_error());
  text.write();
}

const char* const* message_catalog() {
  static const char* catalog[3 + kTextCount + 1] = {TRANSLIT_NEEDS_386, TRANSLIT_NO_MEMORY,
                                                    TRANSLIT_OLD_DOS};
  unsigned count = 3;
  for (unsigned place = 0; place < kTextCount; ++place) {
    const char* text = text_at(place);
    if (*text != 0) catalog[count++] = text;
  }
  catalog[count] = nullptr;
  return catalog;
}

}  // namespace driver
