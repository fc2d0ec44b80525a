// How the DOS layer notes why a call failed, for platform::last_error().
#ifndef TRANSLIT_DIR_PLATFORM_DOS_DOS_FAILURE_H
#define TRANSLIT_DIR_PLATFORM_DOS_DOS_FAILURE_H

#include "dos_runtime/int21.h"
#include "platform/platform.h"

namespace platform {

// Keeps the cause for last_error().
void note_failure(error_code cause);

// A call whose answer is AX alone (a handle, a count), as dos::int21: AX,
// or kCallFailed with the DOS error code noted: where the calls' own
// failures are noted (files.cpp notes the causes it finds itself).
inline constexpr int kCallFailed = -1;
int int21_noting_failure(unsigned ax, unsigned bx, unsigned cx, const void* dx);
// The same with BX = CX = 0, for the calls on a name at DS:DX. Not inlined:
// DX then goes in a register rather than on the stack, and each call is
// shorter (bench/README.md).
[[gnu::noinline]] int int21_noting_failure(unsigned ax, const void* dx);

}  // namespace platform

#endif
