// TRANSDIR: runs DIR for one argument and prints the listing with code page
// 866 Cyrillic letters in Latin, for screens and printers that cannot show
// them. The steps run in a fixed order: build the command, make sure that
// CATALOG.TMP can be replaced, run the command through the interpreter into
// it, filter the file to standard output, close it, delete it.
#include "listing/listing_filter.h"
#include "listing_command.h"
#include "messages.h"
#include "platform/platform.h"
#include "textio/text_streams.h"

namespace {

// The streams' fields and buffers. The program makes its streams only
// after the interpreter has run, so they lie in the memory lent to it.
LENT_WHILE_CHILD_RUNS textio::input_storage<platform::kListingBufferSize> listing_storage;
LENT_WHILE_CHILD_RUNS textio::output_storage<platform::kOutputBufferSize> output_storage;
using listing_stream = textio::text_input<listing_storage>;
using output_stream = textio::text_output<output_storage>;

constexpr int kSuccess = 0;
constexpr int kFailure = 1;

int fail_with(driver::message what, platform::error_code why) {
  driver::report(what, why);
  return kFailure;
}

// Filters the listing that the interpreter left and deletes it; the file is
// closed before it is deleted.
int print_listing() {
  const int handle = platform::open_listing_of_this_run(driver::kListingFile);
  const platform::error_code open_error = platform::last_error();
  if (handle == platform::kMadeNone) {
    driver::report_with_exit_code(driver::message::made_no_listing,
                                  platform::interpreter_exit_code());
    return kFailure;
  }
  // A listing that the disk may have cut short is not printed: no part
  // of it could be told whole.
  if (handle != platform::kNoHandle && platform::current_drive_full()) {
    platform::close_file(handle);
    platform::delete_file(driver::kListingFile);
    driver::report(driver::message::disk_filled);
    return kFailure;
  }
  output_stream out(platform::kStandardOutput);
  platform::error_code read_error = 0;
  {
    listing_stream in(handle);
    LENT_WHILE_CHILD_RUNS static listing::plain_byte_map map;
    listing::filter_listing(in, out, map);
    read_error = in.error();
  }
  if (handle != platform::kNoHandle) platform::close_file(handle);
  platform::delete_file(driver::kListingFile);
  out.finish();

  if (platform::stop_requested()) {
    driver::report(driver::message::stopped_by_break);
    return kFailure;
  }
  if (handle == platform::kNoHandle) return fail_with(driver::message::cannot_open_listing, open_error);
  if (read_error != 0) return fail_with(driver::message::cannot_read_listing, read_error);
  if (out.error() != 0) return fail_with(driver::message::cannot_write_listing, out.error());
  return kSuccess;
}

// The first drive that the argument names and DOS cannot read (1 for A:),
// or 0 where there is none.
unsigned unreadable_drive_named(const char* argument) {
  driver::drive_set drives = driver::drives_named(argument);
  for (unsigned drive = 1; drives != 0; ++drive, drives >>= 1) {
    if ((drives & 1) != 0 && !platform::drive_readable(drive)) return drive;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Without an argument DIR lists the current directory.
  const char* argument = argc > 1 ? argv[1] : "";

  // run_command() copies the text into the interpreter's command tail
  // before the interpreter runs.
  LENT_WHILE_CHILD_RUNS static char command_text[driver::kCommandCapacity];
  if (!driver::build_listing_command(argument, command_text)) {
    driver::report(driver::message::argument_too_long);
    return kFailure;
  }
  if (!driver::argument_is_safe(argument)) {
    driver::report(driver::message::argument_unsafe);
    return kFailure;
  }

  // The interpreter's redirection cannot replace a read-only CATALOG.TMP,
  // a folder or a device of that name, or a file on a write-protected
  // disk; it would leave the file as it was, and the program would print
  // a file that this run did not make.
  // On a disk without a free cluster, nothing of DIR's listing could be
  // written.
  if (!platform::listing_file_replaceable(driver::kListingFile) ||
      platform::current_drive_full()) {
    if (platform::last_error() == platform::kIsStandardOutput) {
      driver::report(driver::message::standard_output_is_listing_file);
      return kFailure;
    }
    return fail_with(driver::message::cannot_prepare_listing_file, platform::last_error());
  }

  // A drive that DIR cannot read raises a critical error inside DIR,
  // whose Abort, Retry, Fail question 4DOS reads from its standard input,
  // which is NUL: it would never end. Read with the program's own
  // handler, which answers Fail, such a drive is refused before anything
  // runs, under every interpreter alike.
  if (const unsigned drive = unreadable_drive_named(argument)) {
    driver::report_unreadable_drive(drive, platform::last_error());
    return kFailure;
  }

  const platform::run_result ran = platform::run_command(command_text);
  if (ran != platform::run_result::ran) {
    // When nothing ran, a CATALOG.TMP from before is left as it was, and
    // so where the interpreter made none; one that it made in this run
    // goes.
    if (platform::interpreter_ran(ran)) {
      const int handle = platform::open_listing_of_this_run(driver::kListingFile);
      if (handle != platform::kMadeNone) {
        if (handle != platform::kNoHandle) platform::close_file(handle);
        platform::delete_file(driver::kListingFile);
      }
    }
    driver::report(ran);
    return kFailure;
  }
  return print_listing();
}
