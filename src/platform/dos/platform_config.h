// Constants of the real-mode DOS build.
#ifndef TRANSLIT_DIR_PLATFORM_CONFIG_H
#define TRANSLIT_DIR_PLATFORM_CONFIG_H

#include "dos_runtime/memory_policy.h"

// The program's name, a macro for texts put together at compile time.
#define TRANSLIT_PROGRAM_NAME "TRANSDIR"

namespace platform {

// The buffers lie in memory that the program gives back while the
// interpreter runs, so they can be large: every DOS call saved counts.
inline constexpr unsigned kListingBufferSize = 8192;
inline constexpr unsigned kOutputBufferSize = 8192;

// A handle as the text streams keep it: DOS's handles are 16-bit, and a
// 16-bit field makes shorter code.
using stored_handle = short;

}  // namespace platform

// For storage that is used only before the interpreter runs, or only after
// it once run_command() has said "ran": it goes into the memory that the
// program gives back to DOS for that time (see memory_policy.cpp), holds
// nothing across run_command(), and is not the program's after any other
// result. It is not cleared at start-up.
#define TRANSLIT_GIVEN_BACK_DURING_RUN DOS_GIVEN_BACK_WHILE_CHILD_RUNS

#endif
