// Constants of the real-mode DOS build.
#ifndef TRANSLIT_DIR_PLATFORM_CONFIG_H
#define TRANSLIT_DIR_PLATFORM_CONFIG_H

// LENT_WHILE_CHILD_RUNS, the memory policy's.
#include "dos_runtime/memory_policy.h"
#include "dos_runtime/runtime.h"

// The program's name, a macro for texts put together at compile time.
#define TRANSLIT_PROGRAM_NAME "TRANSDIR"

namespace platform {

// The buffers lie in memory lent to the interpreter while it runs, so they
// can be large: every DOS call saved counts.
inline constexpr unsigned kListingBufferSize = 8192;
inline constexpr unsigned kOutputBufferSize = 8192;

// A handle as the text streams keep it: DOS's handles are 16-bit, and a
// 16-bit field makes shorter code.
using stored_handle = short;

// The room for the one message line that the program builds at a time:
// the PSP's FCBs and tail, held memory that is the program's whatever the
// interpreter left behind (runtime.h), rather than bytes held for the line
// alone.
inline char* message_line_room() {
  return reinterpret_cast<char*>(&dos::dos_psp) + dos::kPspRoomStart;
}
inline constexpr unsigned kMessageLineRoom = dos::kPspRoom;

}  // namespace platform

#endif
