#include "messages.h"

#include "listing_command.h"

// The start of every line, and the texts of the start-up failures of the
// DOS program, which its start-up code prints before main (some before any
// 386 instruction may run) after that start, ending them with CR LF.
#define TRANSLIT_NEEDS_386 "needs an 80386 or later"
#define TRANSLIT_NO_MEMORY "not enough memory"
#define TRANSLIT_OLD_DOS "needs DOS 3.1 or later"
extern "C" const char translit_line_start[] = TRANSLIT_PROGRAM_NAME ": ";
extern "C" const char translit_needs_386_text[] = TRANSLIT_NEEDS_386;
extern "C" const char translit_no_memory_text[] = TRANSLIT_NO_MEMORY;
extern "C" const char translit_old_dos_text[] = TRANSLIT_OLD_DOS;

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
// The program keeps it packed (kPackedTexts below).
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
    "COMSPEC is too long\0"
    "\0"  // command_too_long: reported as message::argument_too_long
    "cannot start the command interpreter named by COMSPEC\0"
    "\0"  // ran
    "DIR was stopped by Ctrl-C or Ctrl-Break\0"
    "DIR was stopped at a critical error\0"
    "DIR was stopped\0"
    "the command interpreter stayed resident\0"
    "not enough memory left after DIR\0"
    "\0"  // no_output_after: reported as message::cannot_write_listing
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

// Pieces that recur in the texts above, each kept once: the build puts a
// one-byte code in place of every occurrence (kPackedTexts below), and a
// line expands the codes as it is built. Found by trying; a piece may hold
// shorter ones, and each must still pay for its place (checked below).
constexpr char kPieces[] =
    "stopped by Ctrl-C or Ctrl-Break\0"
    " the listing file CATALOG.TMP\0"
    "the command interpreter \0"
    "the argument may \0"
    TRANSLIT_NO_MEMORY "\0"
    "e CATALOG.TMP\0"
    " the listing\0"
    " characters\0"
    " not found\0"
    "DIR was \0"
    "cannot \0"
    "stopped\0"
    "COMSPEC\0"
    " Ctrl-\0"
    " error\0"
    "hold \0"
    "not \0"
    "writ\0"
    "the \0"
    "disk\0"
    "ed \0"
    "fil\0"
    "ter\0"
    "t \0"
    "en\0"
    "ro\0"
    "re\0"
    ", \0"
    "st\0"
    "or\0"
    "s \0";

constexpr unsigned kRunResultTexts = 7;
constexpr unsigned kRunResultCount = 11;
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

// --- Packing, at compile time ----------------------------------------------
//
// kPackedTexts holds the texts and then the pieces, in their order, each
// ended by a zero byte, with the longest piece found at each place put as
// the code kFirstCode + its number (a piece is packed with the others, not
// with itself). The texts are ASCII, so no code stands for a character.

constexpr unsigned char kFirstCode = 0x80;

constexpr unsigned length_of(const char* text) {
  unsigned length = 0;
  while (text[length] != 0) ++length;
  return length;
}

// The string after the place-th zero byte of a table: at compile time, and
// for text_at() as a line is built.
constexpr const char* string_at(const char* table, unsigned place) {
  for (; place != 0; --place) {
    while (*table++ != 0) {
    }
  }
  return table;
}

constexpr unsigned count_of(const char* table, unsigned size) {
  unsigned count = 0;
  for (unsigned i = 0; i < size; ++i) count += table[i] == 0;
  return count;
}

// The literal's own ending zero follows the last one.
constexpr unsigned kPieceCount = count_of(kPieces, sizeof kPieces - 1);
static_assert(count_of(kTexts, sizeof kTexts - 1) == kTextCount, "kTexts against the places");
static_assert(kFirstCode + kPieceCount <= 0x100, "a code for each piece");

constexpr bool starts_with(const char* text, const char* piece) {
  for (; *piece != 0; ++piece, ++text) {
    if (*text != *piece) return false;
  }
  return true;
}

// The longest piece that text starts with, but `self` and `left_out`;
// kPieceCount when none.
constexpr unsigned longest_piece_at(const char* text, unsigned self, unsigned left_out) {
  unsigned found = kPieceCount;
  unsigned found_length = 0;
  for (unsigned piece = 0; piece < kPieceCount; ++piece) {
    const char* candidate = string_at(kPieces, piece);
    const unsigned length = length_of(candidate);
    if (piece != self && piece != left_out && length > found_length &&
        starts_with(text, candidate)) {
      found = piece;
      found_length = length;
    }
  }
  return found;
}

// Packs the zero-ended text into out (when out is not null) and returns
// the bytes it takes, its zero included. No piece is packed with itself;
// left_out is left out everywhere.
constexpr unsigned pack(const char* text, unsigned self, char* out,
                        unsigned left_out = kPieceCount) {
  unsigned size = 0;
  while (*text != 0) {
    const unsigned piece = longest_piece_at(text, self, left_out);
    char packed = *text;
    unsigned taken = 1;
    if (piece != kPieceCount) {
      packed = static_cast<char>(kFirstCode + piece);
      taken = length_of(string_at(kPieces, piece));
    }
    if (out != nullptr) out[size] = packed;
    ++size;
    text += taken;
  }
  if (out != nullptr) out[size] = 0;
  return size + 1;
}

// Packs every text and then every piece, one after the other.
constexpr unsigned pack_all(char* out) {
  unsigned size = 0;
  for (unsigned place = 0; place < kTextCount; ++place) {
    size += pack(string_at(kTexts, place), kPieceCount, out == nullptr ? out : out + size);
  }
  for (unsigned piece = 0; piece < kPieceCount; ++piece) {
    size += pack(string_at(kPieces, piece), piece, out == nullptr ? out : out + size);
  }
  return size;
}

constexpr bool all_ascii(const char* table, unsigned size) {
  for (unsigned i = 0; i < size; ++i) {
    if (static_cast<unsigned char>(table[i]) >= kFirstCode) return false;
  }
  return true;
}
static_assert(all_ascii(kTexts, sizeof kTexts) && all_ascii(kPieces, sizeof kPieces),
              "the texts are ASCII, so that bytes from 80h are free for codes");

template <unsigned Size>
struct packed_table {
  char bytes[Size];
};

constexpr unsigned kPackedSize = pack_all(nullptr);

constexpr packed_table<kPackedSize> packed_texts() {
  packed_table<kPackedSize> table{};
  pack_all(table.bytes);
  return table;
}

constexpr packed_table<kPackedSize> kPackedTexts = packed_texts();

// Each piece must save more than it costs: the table packed without it
// would be larger.
constexpr bool piece_pays(unsigned piece) {
  unsigned without = 0;
  for (unsigned place = 0; place < kTextCount; ++place) {
    without += pack(string_at(kTexts, place), kPieceCount, nullptr, piece);
  }
  for (unsigned other = 0; other < kPieceCount; ++other) {
    if (other != piece) without += pack(string_at(kPieces, other), other, nullptr, piece);
  }
  return without > kPackedSize;
}

constexpr bool every_piece_pays() {
  for (unsigned piece = 0; piece < kPieceCount; ++piece) {
    if (!piece_pays(piece)) return false;
  }
  return true;
}
static_assert(every_piece_pays(), "a piece of kPieces that saves nothing");

// --- Expanding, as a line is built -------------------------------------------

const char* text_at(unsigned place) { return string_at(kPackedTexts.bytes, place); }

// Copies the packed text to `to`, its codes expanded; returns where the
// copy ends.
char* expand(const char* text, char* to) {
  for (; *text != 0; ++text) {
    const unsigned char c = static_cast<unsigned char>(*text);
    if (c >= kFirstCode) {
      to = expand(text_at(kTextCount + c - kFirstCode), to);
    } else {
      *to++ = *text;
    }
  }
  return to;
}

// No line is longer than a line start, the longest text, ": ", the
// longest cause and the writable-directory piece, whatever takes a cause:
// a line's bytes hold that and CR LF, and need no limit when it is built.
constexpr unsigned longest_of(unsigned first, unsigned count, unsigned longest = 0) {
  for (unsigned place = first; place < first + count; ++place) {
    const unsigned length = length_of(string_at(kTexts, place));
    if (length > longest) longest = length;
  }
  return longest;
}
constexpr unsigned kDigitsOfACode = 5;  // 65535
constexpr unsigned kLongestCause =
    longest_of(kCauseTexts, kCauseCount,
               length_of(string_at(kTexts, kDosErrorPiece)) + kDigitsOfACode);
constexpr unsigned kLongestLine =
    sizeof translit_line_start - 1 + longest_of(0, kCauseTexts) + sizeof ": " - 1 + kLongestCause +
    length_of(string_at(kTexts, kWritableDirectoryPiece)) + sizeof "\r\n" - 1;

// One line, built up and written in one go so that lines never interleave.
// Its bytes are in a fixed place rather than on the stack: fixed addresses
// make shorter code, and the program builds one line at a time. They are
// not in the memory given back while the interpreter runs: the lines that
// say the program could not take that memory back are built after it, when
// it may belong to what the interpreter left behind.
class line {
 public:
  explicit line(unsigned place) {
    end_ = bytes_;
    add_plain(translit_line_start);
    add(place);
  }

  void add(unsigned place) { add_plain(text_at(place)); }

  void add_number(error_code number) {
    char* first = digits_ + sizeof digits_ - 1;
    *first = 0;
    do {
      // Tens counted off rather than divided: a division is a 32-bit one
      // in 16-bit code, and these numbers are small.
      error_code tens = 0;
      for (; number >= 10; number = static_cast<error_code>(number - 10)) ++tens;
      *--first = static_cast<char>('0' + number);
      number = tens;
    } while (number != 0);
    add_plain(first);
  }

  void add_cause(error_code code) {
    add_plain(": ");
    for (unsigned i = 0; i < kCauseCount; ++i) {
      if (kCauseCodes[i] == code) return add(kCauseTexts + i);
    }
    add(kDosErrorPiece);
    add_number(code);
  }

  void write() {
    end_[0] = '\r';
    end_[1] = '\n';
    platform::write_block(platform::kStandardError, reinterpret_cast<unsigned char*>(bytes_),
                          static_cast<unsigned>(end_ + 2 - bytes_));
  }

 private:
  // Text without codes goes through expand() all the same.
  void add_plain(const char* text) { end_ = expand(text, end_); }

  static inline char* end_;
  static inline char bytes_[kLongestLine];
  static inline char digits_[kDigitsOfACode + 1];
};

unsigned place_of(message what) { return static_cast<unsigned>(what); }

}  // namespace

void report(message what) { line(place_of(what)).write(); }

void report(message what, error_code why) {
  line text(place_of(what));
  text.add_cause(why);
  if (what == message::cannot_prepare_listing_file) text.add(kWritableDirectoryPiece);
  text.write();
}

void report(run_result what) {
  if (what == run_result::command_too_long) return report(message::argument_too_long);
  if (what == run_result::no_output_after) {
    return report(message::cannot_write_listing, platform::last_error());
  }
  line text(kRunResultTexts + static_cast<unsigned>(what));
  if (what == run_result::not_started) text.add_cause(platform::last_error());
  text.write();
}

const char* const* message_catalog() {
  static const char* catalog[3 + kTextCount + 1] = {TRANSLIT_NEEDS_386, TRANSLIT_NO_MEMORY,
                                                    TRANSLIT_OLD_DOS};
  // The texts as printed: expanded, and each ended by its zero.
  static char expanded[sizeof kTexts];
  char* end = expanded;
  unsigned count = 3;
  for (unsigned place = 0; place < kTextCount; ++place) {
    const char* text = end;
    end = expand(text_at(place), end);
    *end++ = 0;
    if (*text != 0) catalog[count++] = text;
  }
  catalog[count] = nullptr;
  return catalog;
}

}  // namespace driver
