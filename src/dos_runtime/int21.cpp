#include "int21.h"

#include "interrupt_handlers.h"

namespace dos {

namespace {

// Extended error codes 19 and up stand for critical-error causes 0 and up
// (19 write-protected disk, 21 drive not ready, ...).
constexpr word kFirstCriticalError = 19;

// A call that failed after a critical error answered Fail reports the
// cause that the handler kept: DOS itself says 83 ("fail on INT 24h") or,
// in FreeDOS, whatever the failing step behind the call gave.
result with_critical_error_cause(result r) {
  if (r.failed && critical_error_seen()) {
    r.value = static_cast<word>(kFirstCriticalError + critical_error_cause());
  }
  return r;
}

}  // namespace

result int21_result(registers& r) {
  forget_critical_error();
  int21(&r);
  return with_critical_error_cause({r.ax, r.carry(), r.cx, r.dx});
}

result simple_int21(unsigned ax, unsigned bx, unsigned cx, const void* dx) {
  forget_critical_error();
  return with_critical_error_cause(int21_registers(ax, register_offset_of(dx), cx, bx));
}

result simple_int21(unsigned ax, unsigned bx, const void* dx) { return simple_int21(ax, bx, 0, dx); }

void exit_program(int status) {
  // INT 21h AH=4Ch: end the program with AL as the errorlevel.
  int21_registers(0x4C00u | static_cast<byte>(status), 0, 0, 0);
  __builtin_unreachable();
}

}  // namespace dos
