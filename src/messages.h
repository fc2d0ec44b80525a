// The program's own messages: one line each on standard error, after the
// program's name. Every failure is turned into its text here and nowhere
// else, DOS's own error codes included.
#ifndef TRANSLIT_DIR_MESSAGES_H
#define TRANSLIT_DIR_MESSAGES_H

#include "message_ids.h"  // driver::message: made from src/texts/messages.txt
#include "platform/platform.h"

namespace driver {

void report(message what);
void report(message what, platform::error_code why);
// message::cannot_read_drive for drive (1 for A:), with the cause.
void report_unreadable_drive(unsigned drive, platform::error_code why);
// The text, then the interpreter's exit code.
void report_with_exit_code(message what, unsigned char code);
// For any result but run_result::ran; not_started takes its cause from
// platform::last_error().
void report(platform::run_result what);

// Every fixed part of every text above, and of the lines that the DOS
// start-up code prints, ended by a null pointer: for the manual, which
// must word them alike.
const char* const* message_catalog();

}  // namespace driver

#endif
