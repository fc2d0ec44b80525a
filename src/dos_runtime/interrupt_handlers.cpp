#include "dos_runtime/interrupt_handlers.h"

#include "dos_runtime/memory_policy.h"

extern "C" void dos_break_handler();
extern "C" void dos_critical_error_handler();
extern "C" volatile dos::byte dos_break_flag;
extern "C" volatile dos::byte dos_critical_error_flag;
extern "C" volatile dos::byte dos_critical_error_code;  // the low byte of the cause's word

namespace dos {

namespace {

constexpr byte kBreakVector = 0x23;
constexpr byte kCriticalErrorVector = 0x24;

void set_vector(byte vector, void (*handler)()) {
  int21_set_vector(vector, dos_psp_segment,
                   register_value(reinterpret_cast<const void*>(handler)));
}

void set_vector(byte vector, const far_pointer& handler) {
  int21_set_vector(vector, handler.segment, handler.offset);
}

}  // namespace

void install_own_handlers() {
  set_vector(kBreakVector, dos_break_handler);
  set_vector(kCriticalErrorVector, dos_critical_error_handler);
}

RUN_ONCE_BEFORE_CHILD void install_parents_handlers() {
  // As DOS saved them in the PSP when it started the program.
  set_vector(kBreakVector, dos_psp.break_vector);
  set_vector(kCriticalErrorVector, dos_psp.critical_error_vector);
}

bool break_seen() { return dos_break_flag != 0; }

RUN_ONCE_BEFORE_CHILD word critical_error_of_last_call() {
  // As int21.S maps it for a failed call.
  return dos_critical_error_flag != 0 ? DOS_FIRST_CRITICAL_ERROR_CODE + dos_critical_error_code : 0;
}

}  // namespace dos
