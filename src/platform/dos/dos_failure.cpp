#include "dos_failure.h"

namespace platform {

namespace {

error_code last_cause = 0;

}  // namespace

bool note_failure(error_code cause) {
  last_cause = cause;
  return true;
}

error_code last_error() { return last_cause; }

}  // namespace platform
