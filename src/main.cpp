// TRANSDIR: runs DIR for one argument and prints the listing with code page
// 866 Cyrillic letters in Latin, for screens and printers that cannot show
// them. The steps run in a fixed order: build the command, run it through
// the interpreter into CATALOG.TMP, filter the file to standard output,
// close it, delete it.
#include "listing/listing_filter.h"
#include "listing_command.h"
#include "messages.h"
#include "platform/platform.h"
#include "textio/text_streams.h"

namespace {

using listing_stream = textio::text_input<platform::kListingBufferSize>;
using output_stream = textio::text_output<platform::kOutputBufferSize>;

constexpr int kSuccess = 0;
constexpr int kFailure = 1;

// Filters the listing that the interpreter left and deletes it; the file is
// closed before it is deleted.
int print_listing(output_stream& out) {
  const int handle = platform::open_for_reading(driver::kListingFile);
  bool read_failed = false;
  {
    listing_stream in(handle, platform::listing_stream_buffer());
    listing::filter_listing(in, out);
    read_failed = in.failed();
  }
  if (handle != platform::kNoHandle) platform::close_file(handle);
  platform::delete_file(driver::kListingFile);

  const bool write_failed = !out.flush();
  if (handle == platform::kNoHandle) {
    driver::report(driver::failure::listing_not_opened);
    return kFailure;
  }
  if (read_failed) driver::report(driver::failure::listing_not_read);
  if (write_failed) driver::report(driver::failure::output_not_written);
  return read_failed || write_failed ? kFailure : kSuccess;
}

}  // namespace

int main(int argc, char** argv) {
  // Without an argument DIR lists the current directory.
  const char* argument = argc > 1 ? argv[1] : "";

  char command_text[driver::kCommandCapacity] = "DIR ";
  if (!driver::build_listing_command(argument, command_text)) {
    driver::report(driver::failure::argument_too_long);
    return kFailure;
  }
  if (!driver::argument_is_safe(argument)) {
    driver::report(driver::failure::argument_unsafe);
    return kFailure;
  }

  const platform::run_result ran = platform::run_command(command_text);
  if (ran != platform::run_result::ran) {
    // The listing file is neither read nor deleted: when nothing ran, a
    // CATALOG.TMP from before is left as it was.
    driver::report(ran);
    return kFailure;
  }

  output_stream out(platform::kStandardOutput, platform::output_stream_buffer());
  return print_listing(out);
}
