// Whether a file of the listing's name that the program found open is in
// the way of the interpreter's redirection: a device, or the program's own
// standard output, which it would delete while the shell holds it.
#ifndef TRANSLIT_DIR_PLATFORM_DOS_STANDARD_OUTPUT_H
#define TRANSLIT_DIR_PLATFORM_DOS_STANDARD_OUTPUT_H

#include "platform/platform.h"

namespace platform {

// handle: the name, opened for reading. kIsDevice, kIsStandardOutput (it
// may be standard output), or 0 when neither. Moves the handle's position.
error_code in_the_way_of_the_redirection(int handle);

}  // namespace platform

#endif
