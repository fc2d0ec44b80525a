#include "int21.h"

#include "interrupt_handlers.h"

namespace dos {

namespace {

// DOS error 83: the critical-error handler answered Fail.
constexpr word kFailedOnCriticalError = 83;
// Extended error codes 19 and up stand for critical-error causes 0 and up
// (19 write-protected disk, 21 drive not ready, ...).
constexpr word kFirstCriticalError = 19;

}  // namespace

result int21_result(registers& r) {
  int21(&r);
  if (!r.carry()) return {r.ax, false};
  if (r.ax == kFailedOnCriticalError) {
    return {static_cast<word>(kFirstCriticalError + critical_error_cause()), true};
  }
  return {r.ax, true};
}

result simple_int21(word ax, word bx, word cx, const void* dx) {
  registers r = registers_for(ax);
  r.bx = bx;
  r.cx = cx;
  r.dx = offset_of(dx);
  return int21_result(r);
}

void exit_program(int status) {
  // INT 21h AH=4Ch: end the program with AL as the errorlevel.
  registers r = registers_for(static_cast<word>(0x4C00 | static_cast<byte>(status)));
  int21(&r);
  __builtin_unreachable();
}

}  // namespace dos
