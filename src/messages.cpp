#include "messages.h"

namespace driver {

namespace {

// The argument's share of the 123 characters that the command tail carries.
constexpr char kArgumentLimitText[] = "the argument may hold at most 105 characters";

const char* text_of(failure what) {
  switch (what) {
    case failure::argument_too_long: return kArgumentLimitText;
    case failure::argument_unsafe: return "the argument may not hold |, <, > or control characters";
    case failure::listing_not_opened: return "cannot open the listing file CATALOG.TMP";
    case failure::listing_not_read: return "cannot read the listing file CATALOG.TMP";
    case failure::output_not_written: return "cannot write the listing (disk full?)";
  }
  return "";
}

const char* text_of(platform::run_result what) {
  switch (what) {
    case platform::run_result::ran: break;
    case platform::run_result::no_interpreter: return "COMSPEC is not set";
    case platform::run_result::command_too_long: return kArgumentLimitText;
    case platform::run_result::interpreter_not_found:
      return "the command interpreter named by COMSPEC was not found";
    case platform::run_result::no_memory: return "not enough memory";
    case platform::run_result::not_started: return "cannot start the command interpreter";
    case platform::run_result::interrupted: return "the command interpreter was stopped";
  }
  return "";
}

void write_line(const char* text) {
  // Name, ": ", text and CR LF, in one write so that lines never interleave.
  unsigned char line[128];
  unsigned length = 0;
  const auto add = [&](const char* part) {
    while (*part != 0 && length < sizeof line - 2) line[length++] = static_cast<unsigned char>(*part++);
  };
  add(platform::kProgramName);
  add(": ");
  add(text);
  line[length++] = '\r';
  line[length++] = '\n';
  platform::write_block(platform::kStandardError, line, length);
}

}  // namespace

void report(failure what) { write_line(text_of(what)); }

void report(platform::run_result what) { write_line(text_of(what)); }

}  // namespace driver
