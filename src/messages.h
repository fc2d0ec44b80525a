// The program's own messages: one line each on standard error, after the
// program's name. Every failure is turned into its text here and nowhere
// else, DOS's own error codes included.
#ifndef TRANSLIT_DIR_MESSAGES_H
#define TRANSLIT_DIR_MESSAGES_H

#include "platform/platform.h"

namespace driver {

enum class message : unsigned char {
  argument_too_long,
  argument_unsafe,
  stopped_by_break,
  disk_filled,
  // These take the cause that DOS gave:
  cannot_prepare_listing_file,
  cannot_open_listing,
  cannot_read_listing,
  cannot_write_listing,
  count  // not a message: how many there are
};

void report(message what);
void report(message what, platform::error_code why);
// For any result but run_result::ran; not_started takes its cause from
// platform::last_error().
void report(platform::run_result what);

// Every fixed part of every text above, and of the lines that the DOS
// start-up code prints, ended by a null pointer: for the manual, which
// must word them alike.
const char* const* message_catalog();

}  // namespace driver

#endif
