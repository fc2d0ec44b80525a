#include "int21.h"

#include "interrupt_handlers.h"

namespace dos {

namespace {

// Extended error codes 19 and up stand for critical-error causes 0 and up
// (19 write-protected disk, 21 drive not ready, ...).
constexpr word kFirstCriticalError = 19;

}  // namespace

// A call that failed after a critical error answered Fail reports that
// error: DOS itself says 83 ("fail on INT 24h") or, in FreeDOS, whatever
// the failing step behind the call gave.
result int21_result(registers& r) {
  forget_critical_error();
  int21(&r);
  if (!r.carry()) return {r.ax, false};
  if (critical_error_seen()) {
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
