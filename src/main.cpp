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

// The listing file of this run goes: closed where it is open (not for
// kNoHandle), then deleted. One routine for the three ways that end so
// (bench/README.md).
[[gnu::noinline]] void close_and_delete_listing(int handle) {
  if (handle != platform::kNoHandle) platform::close_file(handle);
  platform::delete_file(driver::kListingFile);
}

// Filters the listing that the interpreter left and deletes it; the file is
// closed before it is deleted.
int print_listing() {
  const int handle = platform::open_listing_of_this_run(driver::kListingFile);
  const platform::error_code open_error = platform::last_error();
  if (platform::no_listing_of_this_run(handle)) {
    if (handle == platform::kOtherDiskette) {
      driver::report(driver::message::diskette_changed);
    } else {
      driver::report_with_exit_code(driver::message::made_no_listing,
                                    platform::interpreter_exit_code());
    }
    return kFailure;
  }
  // A listing that the disk may have cut short is not printed: no part
  // of it could be told whole.
  if (handle != platform::kNoHandle && platform::current_drive_full()) {
    close_and_delete_listing(handle);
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
  close_and_delete_listing(handle);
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
RUN_ONCE_BEFORE_CHILD unsigned unreadable_drive_named(const char* argument) {
  driver::drive_set drives = driver::drives_named(argument);
  for (unsigned drive = 1; drives != 0; ++drive, drives >>= 1) {
    if ((drives & 1) != 0 && !platform::drive_readable(drive)) return drive;
  }
  return 0;
}

// Every check before the interpreter runs, with the command built and
// readied for it: false, with the failure reported, where nothing may run.
// In the run-once part (memory_policy.h), and a call of its own so that it
// stays there.
RUN_ONCE_BEFORE_CHILD [[gnu::noinline]] bool ready_to_run(
    const char* argument, char (&command_text)[driver::kCommandCapacity]) {
  if (!driver::build_listing_command(argument, command_text)) {
    driver::report(driver::message::argument_too_long);
    return false;
  }
  if (!driver::argument_is_safe(argument)) {
    driver::report(driver::message::argument_unsafe);
    return false;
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
      return false;
    }
    driver::report(driver::message::cannot_prepare_listing_file, platform::last_error());
    return false;
  }

  // A drive that DIR cannot read raises a critical error inside DIR,
  // whose Abort, Retry, Fail question 4DOS reads from its standard input,
  // which is NUL: it would never end. Read with the program's own
  // handler, which answers Fail, such a drive is refused before anything
  // runs, under every interpreter alike.
  if (const unsigned drive = unreadable_drive_named(argument)) {
    driver::report_unreadable_drive(drive, platform::last_error());
    return false;
  }

  const platform::run_result ready = platform::prepare_command(command_text);
  if (ready != platform::run_result::ran) {
    driver::report(ready);
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  // Without an argument DIR lists the current directory.
  const char* argument = argc > 1 ? argv[1] : "";

  // prepare_command() copies the text into the interpreter's command tail
  // before the interpreter runs.
  LENT_WHILE_CHILD_RUNS static char command_text[driver::kCommandCapacity];
  if (!ready_to_run(argument, command_text)) return kFailure;

  const platform::run_result ran = platform::run_command();
  if (ran != platform::run_result::ran) {
    // When nothing ran, a CATALOG.TMP from before is left as it was, and
    // so where the interpreter made none, or where another diskette is in
    // the drive; one that it made in this run goes.
    if (platform::interpreter_ran(ran)) {
      const int handle = platform::open_listing_of_this_run(driver::kListingFile);
      if (!platform::no_listing_of_this_run(handle)) {
        close_and_delete_listing(handle);
      }
    }
    driver::report(ran);
    return kFailure;
  }
  return print_listing();
}
