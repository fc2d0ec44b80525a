// The command runner: EXEC of the interpreter that COMSPEC names, with the
// command tail "/c command_text".
#include "child_handles.h"
#include "dos_failure.h"
#include "environment.h"
#include "interrupt_handlers.h"
#include "memory_policy.h"

namespace platform {

namespace {

// The EXEC parameter block of INT 21h AX=4B00h.
struct exec_parameters {
  dos::word environment;  // 0: the child gets a copy of ours
  dos::word tail_offset, tail_segment;
  dos::word fcb1_offset, fcb1_segment;
  dos::word fcb2_offset, fcb2_segment;
};

// How a child ended, in AH after INT 21h AH=4Dh.
constexpr dos::byte kEndedByBreak = 1;
constexpr dos::byte kEndedAtCriticalError = 2;
constexpr dos::byte kStayedResident = 3;

char switch_character() {
  // INT 21h AX=3700h: the switch character in DL; AL = FFh where DOS does
  // not have the call.
  const dos::result r = dos::simple_int21(0x3700, 0, nullptr);
  return static_cast<dos::byte>(r.value) == 0xFF ? '/' : static_cast<char>(r.dx);
}

// The tail: a length byte, "/c ", the command text and a CR, 128 bytes in
// all; the length counts neither itself nor the CR. False when the text
// does not fit.
bool make_tail(const char* command_text, unsigned char (&tail)[128]) {
  unsigned length = 0;
  tail[++length] = static_cast<unsigned char>(switch_character());
  tail[++length] = 'c';
  tail[++length] = ' ';
  for (const char* c = command_text; *c != 0; ++c) {
    if (length == 3 + kCommandTextLimit) return false;
    tail[++length] = static_cast<unsigned char>(*c);
  }
  tail[0] = static_cast<unsigned char>(length);
  tail[length + 1] = '\r';
  return true;
}

dos::byte how_the_child_ended() {
  // INT 21h AH=4Dh: the child's exit code in AL, how it ended in AH.
  return static_cast<dos::byte>(dos::simple_int21(0x4D00, 0, nullptr).value >> 8);
}

// EXEC with everything the child gets for its time: NUL as standard input
// and output, the parent's Ctrl-Break and critical-error handlers, and the
// memory of the stream buffers.
run_result execute(const char* interpreter, const unsigned char* tail) {
  // The PSP's two FCBs, at 5Ch and 6Ch, serve as the child's. In a fixed
  // place, as interpreter and tail are: stores to a fixed address are
  // shorter than to the stack. environment stays 0 from the start.
  static exec_parameters parameters;
  const dos::word segment = dos::dos_psp_segment;
  parameters.tail_offset = dos::offset_of(tail);
  parameters.tail_segment = parameters.fcb1_segment = parameters.fcb2_segment = segment;
  parameters.fcb1_offset = 0x5C;
  parameters.fcb2_offset = 0x6C;

  parked_handles parked;
  if (!hand_child_nul(parked)) return run_result::not_started;
  dos::install_parents_handlers();
  dos::give_back_buffers();

  // INT 21h AX=4B00h: load and run the program DS:DX with the parameter
  // block ES:BX, and wait for it to end.
  const int started =
      int21_noting_failure(0x4B00, dos::register_offset_of(&parameters), 0, interpreter);

  const bool buffers_back = dos::take_back_buffers();
  dos::install_own_handlers();
  const bool output_back = take_handles_back(parked);

  if (started == kCallFailed) return run_result::not_started;
  switch (how_the_child_ended()) {
    case kEndedByBreak: return run_result::stopped_by_break;
    case kEndedAtCriticalError: return run_result::stopped_at_critical_error;
    case kStayedResident: return run_result::stayed_resident;
    default: break;
  }
  if (!buffers_back) return run_result::no_memory_after;
  return output_back ? run_result::ran : run_result::no_output_after;
}

}  // namespace

run_result run_command(const char* command_text) {
  // COMSPEC unset or empty: no interpreter; longer than any DOS path: none
  // that can be named. In fixed places rather than on the stack: the
  // program holds both while the interpreter runs, but fixed addresses
  // make shorter code, and the stack (com.ld's STACK_SIZE) stays small.
  static char interpreter[128];
  const dos::environment_value comspec =
      dos::get_environment("COMSPEC", interpreter, sizeof interpreter);
  if (comspec == dos::environment_value::too_long) return run_result::interpreter_name_too_long;
  if (comspec == dos::environment_value::not_set || interpreter[0] == 0) {
    return run_result::no_interpreter;
  }
  static unsigned char tail[128];
  if (!make_tail(command_text, tail)) return run_result::command_too_long;
  return execute(interpreter, tail);
}

}  // namespace platform
