#include "messages.h"

#include "listing_command.h"

// The start of every line, and the texts of the start-up failures of the
// DOS program, which its start-up code prints before main (some before any
// 386 instruction may run) after that start, ending them with CR LF: the
// hooks of the DOS runtime (src/dos_runtime/runtime.h).
#define TRANSLIT_NEEDS_386 "needs an 80386 or later"
#define TRANSLIT_NO_MEMORY "not enough memory"
#define TRANSLIT_OLD_DOS "needs DOS 3.1 or later"
extern "C" const char dos_program_line_start[] = TRANSLIT_PROGRAM_NAME ": ";
extern "C" const char dos_program_needs_386_text[] = TRANSLIT_NEEDS_386;
extern "C" const char dos_program_no_memory_text[] = TRANSLIT_NO_MEMORY;
extern "C" const char dos_program_old_dos_text[] = TRANSLIT_OLD_DOS;

namespace driver {

namespace {

using platform::error_code;
using platform::run_result;

// The longest argument that runs (listing_command.h), written out in the
// first text.
static_assert(kLongestRunnableArgument == 105, "the text of message::argument_too_long");

// A text bound to what it words: a message, a run_result or a DOS error code.
template <class Id>
struct text_for {
  Id id;
  const char* text;
};

// Each table holds its ids in their order, each with its text; the build
// checks that every id has its text at its own place (below), so that a
// text out of order, or an id without a text, does not compile.
constexpr text_for<message> kMessageTexts[] = {
    {message::argument_too_long, "the argument may hold at most 105 characters"},
    {message::argument_unsafe, "the argument may not hold |, <, >, %, ^, ` or control characters"},
    {message::stopped_by_break, "stopped by Ctrl-C or Ctrl-Break"},
    {message::disk_filled, "DIR filled the disk: the listing may be incomplete"},
    {message::cannot_prepare_listing_file, "cannot write CATALOG.TMP here"},
    {message::cannot_open_listing, "cannot open the listing file CATALOG.TMP"},
    {message::cannot_read_listing, "cannot read the listing file CATALOG.TMP"},
    {message::cannot_write_listing, "cannot write the listing"},
};

// An empty text for the results that report() words otherwise.
constexpr text_for<run_result> kRunResultTexts[] = {
    {run_result::no_interpreter, "COMSPEC is not set"},
    {run_result::interpreter_name_too_long, "COMSPEC is too long"},
    {run_result::command_too_long, ""},  // as message::argument_too_long: listing_command.h
    {run_result::not_started, "cannot start the command interpreter named by COMSPEC"},
    {run_result::ran, ""},  // no failure
    {run_result::stopped_by_break, "DIR was stopped by Ctrl-C or Ctrl-Break"},
    {run_result::stopped_at_critical_error, "DIR was stopped at a critical error"},
    {run_result::stayed_resident, "the command interpreter stayed resident"},
    {run_result::stopped, "DIR was stopped"},
    {run_result::no_memory_after, "not enough memory left after DIR"},
};

// The causes that DOS gives and the program words; any other is "DOS
// error" and its number.
constexpr text_for<error_code> kCauseTexts[] = {
    {platform::kFileNotFound, "file not found"},
    {platform::kPathNotFound, "path not found"},
    {platform::kTooManyOpenFiles, "too many open files"},
    {platform::kAccessDenied, "access denied"},
    {platform::kNotEnoughMemory, TRANSLIT_NO_MEMORY},
    {platform::kBadEnvironment, "bad environment"},
    {platform::kWriteProtected, "write-protected disk"},
    {platform::kDriveNotReady, "drive not ready"},
    {platform::kDiskFull, "disk full"},
    {platform::kIsDevice, "a device has that name"},
};

// The pieces that go around causes and numbers.
constexpr char kWritableDirectoryText[] = "; run it from a writable directory";
constexpr char kDosErrorText[] = "DOS error ";

template <class Id, unsigned Count>
constexpr bool in_their_places(const text_for<Id> (&table)[Count]) {
  for (unsigned place = 0; place < Count; ++place) {
    if (static_cast<unsigned>(table[place].id) != place) return false;
  }
  return Count == static_cast<unsigned>(Id::count);
}
static_assert(in_their_places(kMessageTexts), "kMessageTexts: one text for each message, in order");
static_assert(in_their_places(kRunResultTexts), "kRunResultTexts: one text for each result, in order");

template <class Table>
constexpr unsigned count_of(const Table& table) {
  return sizeof table / sizeof table[0];
}

// Every text has a place: first the messages', then the run_results', then
// the causes' and last the pieces'. The packed texts (kPackedTexts below)
// keep them in that order.
constexpr unsigned kFirstRunResultPlace = count_of(kMessageTexts);
constexpr unsigned kFirstCausePlace = kFirstRunResultPlace + count_of(kRunResultTexts);
constexpr unsigned kCauseCount = count_of(kCauseTexts);
constexpr unsigned kWritableDirectoryPlace = kFirstCausePlace + kCauseCount;
constexpr unsigned kDosErrorPlace = kWritableDirectoryPlace + 1;
constexpr unsigned kTextCount = kDosErrorPlace + 1;

constexpr const char* text_in_place(unsigned place) {
  if (place < kFirstRunResultPlace) return kMessageTexts[place].text;
  if (place < kFirstCausePlace) return kRunResultTexts[place - kFirstRunResultPlace].text;
  if (place < kWritableDirectoryPlace) return kCauseTexts[place - kFirstCausePlace].text;
  return place == kWritableDirectoryPlace ? kWritableDirectoryText : kDosErrorText;
}

// The codes of the causes, in the causes' order: the one part of the
// tables above that the program looks up as it runs. DOS's codes, and the
// program's own kIsDevice, fit a byte.
struct cause_codes {
  unsigned char codes[kCauseCount];
};
constexpr cause_codes codes_of_the_causes() {
  cause_codes table{};
  for (unsigned i = 0; i < kCauseCount; ++i) {
    table.codes[i] = static_cast<unsigned char>(kCauseTexts[i].id);
  }
  return table;
}
constexpr cause_codes kCauseCodes = codes_of_the_causes();
constexpr bool codes_fit_a_byte() {
  for (const text_for<error_code>& cause : kCauseTexts) {
    if (cause.id > 0xFF) return false;
  }
  return true;
}
static_assert(codes_fit_a_byte(), "a cause whose code does not fit kCauseCodes");

// Pieces that recur in the texts above, each kept once: the build puts a
// one-byte code in place of every occurrence (kPackedTexts below), and a
// line expands the codes as it is built. Found by trying; a piece may hold
// shorter ones, and each must still pay for its place (checked below).
// The pieces are found by their number, their place in this list.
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
    "too \0"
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

// --- Packing, at compile time ----------------------------------------------
//
// kPackedTexts holds the texts and then the pieces, in their order, with
// the longest piece found at each place put as the code of its number (a
// piece is packed with the others, not with itself). The texts are
// printable ASCII, so the bytes below kFirstCharacter are free for the
// codes, and the top bit for the mark of a text's last byte, character or
// code alike. No zero byte ends a text: one byte less a text, and a text
// that ends in a code needs none after it (measured: 38 bytes less than
// texts ended by a zero). An empty text, which no line prints, is the one
// marked byte kEmptyText: it keeps the places of the texts after it.

constexpr unsigned char kFirstCharacter = 0x20;
constexpr unsigned char kLastMark = 0x80;
constexpr unsigned char kEmptyText = kLastMark | 0x7F;

constexpr unsigned length_of(const char* text) {
  unsigned length = 0;
  while (text[length] != 0) ++length;
  return length;
}

// The string after the place-th zero byte of kPieces.
constexpr const char* string_at(const char* table, unsigned place) {
  for (; place != 0; --place) {
    while (*table++ != 0) {
    }
  }
  return table;
}

constexpr unsigned strings_in(const char* table, unsigned size) {
  unsigned count = 0;
  for (unsigned i = 0; i < size; ++i) count += table[i] == 0;
  return count;
}

// The literal's own ending zero follows the last one.
constexpr unsigned kPieceCount = strings_in(kPieces, sizeof kPieces - 1);
static_assert(kPieceCount <= kFirstCharacter, "a code for each piece");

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
// the bytes it takes, its last one marked. No piece is packed with itself;
// left_out is left out everywhere.
constexpr unsigned pack(const char* text, unsigned self, char* out,
                        unsigned left_out = kPieceCount) {
  if (*text == 0) {
    if (out != nullptr) out[0] = static_cast<char>(kEmptyText);
    return 1;
  }
  unsigned size = 0;
  while (*text != 0) {
    const unsigned piece = longest_piece_at(text, self, left_out);
    char packed = *text;
    unsigned taken = 1;
    if (piece != kPieceCount) {
      packed = static_cast<char>(piece);
      taken = length_of(string_at(kPieces, piece));
    }
    if (out != nullptr) out[size] = packed;
    ++size;
    text += taken;
  }
  if (out != nullptr) out[size - 1] = static_cast<char>(out[size - 1] | kLastMark);
  return size;
}

// Packs every text and then every piece, one after the other.
constexpr unsigned pack_all(char* out) {
  unsigned size = 0;
  for (unsigned place = 0; place < kTextCount; ++place) {
    size += pack(text_in_place(place), kPieceCount, out == nullptr ? out : out + size);
  }
  for (unsigned piece = 0; piece < kPieceCount; ++piece) {
    size += pack(string_at(kPieces, piece), piece, out == nullptr ? out : out + size);
  }
  return size;
}

constexpr bool all_printable(const char* text, unsigned size) {
  for (unsigned i = 0; i < size; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < kFirstCharacter || c >= 0x7F) return false;
  }
  return true;
}
constexpr bool every_text_printable() {
  for (unsigned place = 0; place < kTextCount; ++place) {
    const char* text = text_in_place(place);
    if (!all_printable(text, length_of(text))) return false;
  }
  for (unsigned piece = 0; piece < kPieceCount; ++piece) {
    const char* text = string_at(kPieces, piece);
    if (!all_printable(text, length_of(text))) return false;
  }
  return true;
}
static_assert(every_text_printable(),
              "the texts are printable ASCII, so that the bytes below 20h are free for codes "
              "and the top bit for the mark");

// All texts, each with its zero.
constexpr unsigned total_size_of_the_texts() {
  unsigned size = 0;
  for (unsigned place = 0; place < kTextCount; ++place) size += length_of(text_in_place(place)) + 1;
  return size;
}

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
    without += pack(text_in_place(place), kPieceCount, nullptr, piece);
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

// The packed text after the place-th marked byte.
const unsigned char* text_at(unsigned place) {
  const auto* text = reinterpret_cast<const unsigned char*>(kPackedTexts.bytes);
  for (; place != 0; --place) {
    while ((*text++ & kLastMark) == 0) {
    }
  }
  return text;
}

// Where expand() writes: the end of the line being built (or of the
// catalogue's texts). A fixed place rather than an argument and a result:
// the recursion then passes the place alone (measured: 8 bytes less).
char* expanded_end;

// Writes the text in place at expanded_end, its codes expanded. Not for an
// empty text.
void expand(unsigned place) {
  for (const unsigned char* text = text_at(place);; ++text) {
    const unsigned char c = static_cast<unsigned char>(*text & ~kLastMark);
    if (c < kFirstCharacter) {
      expand(kTextCount + c);
    } else {
      *expanded_end++ = static_cast<char>(c);
    }
    if ((*text & kLastMark) != 0) return;
  }
}

// Copies the zero-ended plain text to `to`; returns where the copy ends.
// Not inlined: it is then the very function that listing_command.cpp's
// append() is, and the link keeps one of the two (20 bytes less,
// measured).
[[gnu::noinline]] char* copy_plain(char* to, const char* text) {
  while (*text != 0) *to++ = *text++;
  return to;
}

// No line is longer than a line start, the longest text, ": ", the
// longest cause and the writable-directory piece, whatever takes a cause:
// a line's bytes hold that and CR LF, and need no limit when it is built.
constexpr unsigned longest_of(unsigned first, unsigned count, unsigned longest = 0) {
  for (unsigned place = first; place < first + count; ++place) {
    const unsigned length = length_of(text_in_place(place));
    if (length > longest) longest = length;
  }
  return longest;
}
constexpr unsigned kDigitsOfACode = 5;  // 65535
constexpr unsigned kLongestCause =
    longest_of(kFirstCausePlace, kCauseCount, length_of(kDosErrorText) + kDigitsOfACode);
constexpr unsigned kLongestLine =
    sizeof dos_program_line_start - 1 + longest_of(0, kFirstCausePlace) + sizeof ": " - 1 +
    kLongestCause + length_of(kWritableDirectoryText) + sizeof "\r\n" - 1;

// One line, built up and written in one go so that lines never interleave.
// Its bytes are in the platform's fixed room for it rather than on the
// stack, and its functions static: fixed addresses make shorter code than
// a pointer to the line, and the program builds one line at a time. Not in
// the memory lent to the interpreter: the lines that say the program could
// not take that memory back are built after it, when it may belong to what
// the interpreter left behind.
static_assert(kLongestLine <= platform::kMessageLineRoom, "the longest line fits its room");

class line {
 public:
  static void start(unsigned place) {
    end_ = platform::message_line_room();
    add_plain(dos_program_line_start);
    add(place);
  }

  static void add(unsigned place) { expand(place); }

  static void add_number(error_code number) {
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

  static void add_cause(error_code code) {
    add_plain(": ");
    for (unsigned i = 0; i < kCauseCount; ++i) {
      if (kCauseCodes.codes[i] == code) return add(kFirstCausePlace + i);
    }
    add(kDosErrorPlace);
    add_number(code);
  }

  static void write() {
    end_[0] = '\r';
    end_[1] = '\n';
    char* const bytes = platform::message_line_room();
    platform::write_block(platform::kStandardError, reinterpret_cast<unsigned char*>(bytes),
                          static_cast<unsigned>(end_ + 2 - bytes));
  }

 private:
  static void add_plain(const char* text) { end_ = copy_plain(end_, text); }

  // The line ends where expand() writes next.
  static constexpr char*& end_ = expanded_end;
  static inline char digits_[kDigitsOfACode + 1];
};

unsigned place_of(message what) { return static_cast<unsigned>(what); }

}  // namespace

void report(message what) {
  line::start(place_of(what));
  line::write();
}

void report(message what, error_code why) {
  line::start(place_of(what));
  line::add_cause(why);
  if (what == message::cannot_prepare_listing_file) line::add(kWritableDirectoryPlace);
  line::write();
}

void report(run_result what) {
  if (what == run_result::command_too_long) return report(message::argument_too_long);
  line::start(kFirstRunResultPlace + static_cast<unsigned>(what));
  if (what == run_result::not_started) line::add_cause(platform::last_error());
  line::write();
}

const char* const* message_catalog() {
  static const char* catalog[3 + kTextCount + 1] = {TRANSLIT_NEEDS_386, TRANSLIT_NO_MEMORY,
                                                    TRANSLIT_OLD_DOS};
  // The texts as printed: expanded, and each ended by its zero.
  static char expanded[total_size_of_the_texts()];
  char* end = expanded;
  unsigned count = 3;
  for (unsigned place = 0; place < kTextCount; ++place) {
    if (*text_in_place(place) == 0) continue;
    catalog[count++] = end;
    expanded_end = end;
    expand(place);
    end = expanded_end;
    *end++ = 0;
  }
  catalog[count] = nullptr;
  return catalog;
}

}  // namespace driver
