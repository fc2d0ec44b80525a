// How the DOS layer notes why a call failed, for platform::last_error().
#ifndef TRANSLIT_DIR_PLATFORM_DOS_DOS_FAILURE_H
#define TRANSLIT_DIR_PLATFORM_DOS_DOS_FAILURE_H

#include "int21.h"
#include "platform/platform.h"

namespace platform {

// Keeps the cause for last_error(); returns true, for "return failed(...)".
bool note_failure(error_code cause);

// True when the call failed, with its DOS error code noted.
inline bool failed(const dos::result& r) { return r.failed && note_failure(r.value); }

}  // namespace platform

#endif
