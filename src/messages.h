// The program's own messages: one line each on standard error, after the
// program's name. Every failure is turned into its text here and nowhere else.
#ifndef TRANSLIT_DIR_MESSAGES_H
#define TRANSLIT_DIR_MESSAGES_H

#include "platform/platform.h"

namespace driver {

enum class failure {
  argument_too_long,
  argument_unsafe,
  listing_not_opened,
  listing_not_read,
  output_not_written,
};

void report(failure what);
// For any result but run_result::ran.
void report(platform::run_result what);

}  // namespace driver

#endif
