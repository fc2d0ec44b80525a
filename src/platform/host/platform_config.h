// Constants of the POSIX host build.
#ifndef TRANSLIT_DIR_PLATFORM_CONFIG_H
#define TRANSLIT_DIR_PLATFORM_CONFIG_H

// The program's name, a macro for texts put together at compile time.
#define TRANSLIT_PROGRAM_NAME "translit_dir"

namespace platform {

// Memory is plentiful here; large blocks keep system calls rare.
inline constexpr unsigned kListingBufferSize = 64 * 1024;
inline constexpr unsigned kOutputBufferSize = 64 * 1024;

// A handle as the text streams keep it: a descriptor, whole.
using stored_handle = int;

}  // namespace platform

// The host holds all its memory all the time: nothing is lent to the
// interpreter (see platform.h).
#define LENT_WHILE_CHILD_RUNS

#endif
