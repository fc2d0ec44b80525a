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

// The room for the one message line that the program builds at a time.
inline char message_line_bytes[256];
inline char* message_line_room() { return message_line_bytes; }
inline constexpr unsigned kMessageLineRoom = sizeof message_line_bytes;

}  // namespace platform

// The host holds all its memory all the time: nothing is lent to the
// interpreter (see platform.h), and nothing is given back after it.
#define LENT_WHILE_CHILD_RUNS
#define RUN_ONCE_BEFORE_CHILD
// Nor is its file packed: no head to keep texts in (dos_runtime/runtime.h).
#define IN_UNPACKED_HEAD

#endif
