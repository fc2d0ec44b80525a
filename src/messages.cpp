#include "messages.h"

#include "listing_command.h"

// The start of every line, and the texts of the start-up failures of the
// DOS program, which its start-up code prints before main (some before any
// 386 instruction may run) after that start, ending them with CR LF: the
// hooks of the DOS runtime (src/dos_runtime/runtime.h).
extern "C" IN_UNPACKED_HEAD const char dos_program_line_start[] = TRANSLIT_PROGRAM_NAME ": ";
extern "C" IN_UNPACKED_HEAD const char dos_program_needs_386_text[] = TRANSLIT_TEXT_NEEDS_386;
extern "C" IN_UNPACKED_HEAD const char dos_program_no_memory_text[] = TRANSLIT_TEXT_NO_MEMORY;
// The old DOS's is printed after the start-up code has moved the run-once
// part (memory_policy.h), and only then: it lies there. The two before
// it are printed before the move.
extern "C" RUN_ONCE_BEFORE_CHILD const char dos_program_old_dos_text[] = TRANSLIT_TEXT_OLD_DOS;

namespace driver {

namespace {

using platform::error_code;
using platform::run_result;

// The longest argument that runs (listing_command.h), written out in the
// text of message::argument_too_long.
static_assert(kLongestRunnableArgument == 105, "the text of message::argument_too_long");

// The texts, packed, and their places: made by the build from
// src/texts/messages.txt (cmake/make_texts.py says how they are packed),
// with checks that hold them to the enums' order and DOS's codes.
#include "message_tables.inc"

// --- Expanding, as a line is built -------------------------------------------

// The packed text after the place-th marked byte.
const unsigned char* text_at(unsigned place) {
  const unsigned char* text = kPackedTexts;
  for (; place != 0; --place) {
    while ((*text++ & kLastMark) == 0) {
    }
  }
  return text;
}

// Where expand() writes: the end of the line being built (or of the
// catalogue's texts). A fixed place rather than an argument and a result:
// the recursion then passes the place alone (shorter: bench/README.md).
char* expanded_end;

// Writes the text in place at expanded_end, its codes expanded. Not for an
// empty text.
void expand(unsigned place) {
  for (const unsigned char* text = text_at(place);; ++text) {
    const unsigned char c = static_cast<unsigned char>(*text & ~kLastMark);
    if (c < kFirstCharacter && c != ' ') {
      expand(kTextCount + c);
    } else {
      *expanded_end++ = static_cast<char>(c);
    }
    if ((*text & kLastMark) != 0) return;
  }
}

// Copies the zero-ended plain text to `to`; returns where the copy ends.
// Not inlined: it is then the very function that listing_command.cpp's
// append() is, and the link keeps one of the two (bench/README.md).
[[gnu::noinline]] char* copy_plain(char* to, const char* text) {
  while (*text != 0) *to++ = *text++;
  return to;
}

// No line is longer than a line start, the longest text, ": ", the
// longest cause and the writable-directory piece, whatever takes a cause:
// a line's bytes hold that and CR LF, and need no limit when it is built.
constexpr unsigned kDigitsOfACode = 5;  // 65535
constexpr unsigned kLongestCause = kDosErrorTextLength + kDigitsOfACode > kLongestCauseText
                                       ? kDosErrorTextLength + kDigitsOfACode
                                       : kLongestCauseText;
constexpr unsigned kLongestLine = sizeof dos_program_line_start - 1 + kLongestReportText +
                                  sizeof ": " - 1 + kLongestCause +
                                  kWritableDirectoryTextLength + sizeof "\r\n" - 1;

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

  // " B" for drive 2: the letter after a blank. (The writability piece,
  // which a line with a drive has not, leaves room for it in kLongestLine.)
  static void add_drive(unsigned drive) {
    end_[0] = ' ';
    end_[1] = static_cast<char>('A' - 1 + drive);
    end_ += 2;
  }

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
      if (kCauseCodes[i] == code) return add(kFirstCausePlace + i);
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

RUN_ONCE_BEFORE_CHILD void report_unreadable_drive(unsigned drive, error_code why) {
  line::start(place_of(message::cannot_read_drive));
  line::add_drive(drive);
  line::add_cause(why);
  line::write();
}

void report_with_exit_code(message what, unsigned char code) {
  line::start(place_of(what));
  line::add(kExitCodePlace);
  line::add_number(code);
  line::write();
}

void report(run_result what) {
  if (what == run_result::command_too_long) return report(message::argument_too_long);
  line::start(kFirstRunResultPlace + static_cast<unsigned>(what));
  if (what == run_result::not_started) line::add_cause(platform::last_error());
  line::write();
}

const char* const* message_catalog() {
  static const char* catalog[3 + kTextCount + 1] = {TRANSLIT_TEXT_NEEDS_386, TRANSLIT_TEXT_NO_MEMORY,
                                                    TRANSLIT_TEXT_OLD_DOS};
  // The texts as printed: expanded, and each ended by its zero; a text is
  // at most a line long.
  static char expanded[kTextCount * (kLongestLine + 1)];
  char* end = expanded;
  unsigned count = 3;
  for (unsigned place = 0; place < kTextCount; ++place) {
    if (*text_at(place) == kEmptyText) continue;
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
