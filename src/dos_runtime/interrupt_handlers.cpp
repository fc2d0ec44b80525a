#include "interrupt_handlers.h"

extern "C" void dos_break_handler();
extern "C" void dos_critical_error_handler();
extern "C" volatile dos::byte dos_break_flag;

// The parent's handlers, as DOS saved them in the PSP when it started the
// program (far pointers, offset first).
extern "C" const dos::word dos_psp_break_vector[2];
extern "C" const dos::word dos_psp_critical_error_vector[2];

namespace dos {

namespace {

constexpr byte kBreakVector = 0x23;
constexpr byte kCriticalErrorVector = 0x24;

void set_vector(byte vector, void (*handler)()) {
  int21_set_vector(vector, dos_psp_segment,
                   register_offset_of(reinterpret_cast<const void*>(handler)));
}

void set_vector(byte vector, const word (&far_pointer)[2]) {
  int21_set_vector(vector, far_pointer[1], far_pointer[0]);
}

}  // namespace

void install_own_handlers() {
  set_vector(kBreakVector, dos_break_handler);
  set_vector(kCriticalErrorVector, dos_critical_error_handler);
}

void install_parents_handlers() {
  set_vector(kBreakVector, dos_psp_break_vector);
  set_vector(kCriticalErrorVector, dos_psp_critical_error_vector);
}

bool break_seen() { return dos_break_flag != 0; }

}  // namespace dos
