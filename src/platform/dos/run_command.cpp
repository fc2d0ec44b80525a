// The command runner: EXEC of the interpreter that COMSPEC names, with the
// command tail "/c command_text".
#include "platform/dos/child_handles.h"
#include "platform/dos/dos_failure.h"
#include "dos_runtime/environment.h"
#include "dos_runtime/interrupt_handlers.h"
#include "dos_runtime/memory_policy.h"

namespace platform {

namespace {

// How a child ended, in AH after INT 21h AH=4Dh: 0 normally, or one of
// these.
constexpr dos::byte kEndedByBreak = 1;
constexpr dos::byte kEndedAtCriticalError = 2;
constexpr dos::byte kStayedResident = 3;
static_assert(static_cast<int>(run_result::ran) + kEndedByBreak ==
                      static_cast<int>(run_result::stopped_by_break) &&
                  static_cast<int>(run_result::ran) + kEndedAtCriticalError ==
                      static_cast<int>(run_result::stopped_at_critical_error) &&
                  static_cast<int>(run_result::ran) + kStayedResident ==
                      static_cast<int>(run_result::stayed_resident),
              "run_result follows DOS's types of a child's end from ran on");

RUN_ONCE_BEFORE_CHILD char switch_character() {
  // INT 21h AX=3700h: the switch character in DL; AL = FFh where DOS does
  // not have the call.
  const dos::result r = dos::int21(0x3700);
  return static_cast<dos::byte>(r.value) == 0xFF ? '/' : static_cast<char>(r.dx);
}

// The interpreter's tail, built in the program's own PSP, whose tail the
// start-up code has read (runtime.h): the switch character, "c ", the
// command text and a CR, 127 bytes at most; the length counts not the CR.
// False when the text does not fit (kCommandTextLimit; the argument's
// share: listing_command.h).
RUN_ONCE_BEFORE_CHILD bool make_tail(const char* command_text) {
  char* const text = dos::dos_psp.tail_text;
  unsigned length = 0;
  text[length++] = switch_character();
  text[length++] = 'c';
  text[length++] = ' ';
  for (const char* c = command_text; *c != 0; ++c) {
    if (length == 3 + kCommandTextLimit) return false;
    text[length++] = *c;
  }
  dos::dos_psp.tail_length = static_cast<dos::byte>(length);
  text[length] = '\r';
  return true;
}
static_assert(3 + kCommandTextLimit + 1 == sizeof dos::dos_psp.tail_text, "the tail and its CR");

// The child's exit code in the low byte, how it ended in the high byte:
// DOS may give them only once.
dos::word child_end;

dos::byte how_the_child_ended() {
  // INT 21h AH=4Dh: the child's exit code in AL, how it ended in AH.
  child_end = dos::int21(0x4D00).value;
  return static_cast<dos::byte>(child_end >> 8);
}

// The EXEC parameters. The PSP's two FCBs serve as the child's, and its
// tail holds the child's. In a fixed place: stores to a fixed address are
// shorter than to the stack. environment stays 0 from the start.
dos::exec_parameters parameters;

// The variable's name, for the one look-up.
RUN_ONCE_BEFORE_CHILD constexpr char kInterpreterVariable[] = "COMSPEC";

// The interpreter's name, which EXEC reads when the memory is lent
// already: held. (In a fixed place rather than on the stack of a function
// that lasts the whole run: as many held bytes, and shorter code.)
char interpreter[128];

}  // namespace

unsigned char interpreter_exit_code() { return static_cast<unsigned char>(child_end); }

// Everything the child gets for its time but the memory: the interpreter's
// name (COMSPEC unset or empty: no interpreter; longer than any DOS path:
// none that can be named), its command tail, NUL as standard input and
// output, the parent's Ctrl-Break and critical-error handlers.
RUN_ONCE_BEFORE_CHILD run_result prepare_command(const char* command_text) {
  const dos::environment_value comspec =
      dos::get_environment(kInterpreterVariable, interpreter, sizeof interpreter);
  if (comspec == dos::environment_value::too_long) return run_result::interpreter_name_too_long;
  if (comspec == dos::environment_value::not_set || interpreter[0] == 0) {
    return run_result::no_interpreter;
  }
  if (!make_tail(command_text)) return run_result::command_too_long;

  const dos::word segment = dos::dos_psp_segment;
  parameters.tail.offset = offsetof(dos::program_segment_prefix, tail_length);
  parameters.tail.segment = parameters.fcb1.segment = parameters.fcb2.segment = segment;
  parameters.fcb1.offset = offsetof(dos::program_segment_prefix, fcb1);
  parameters.fcb2.offset = offsetof(dos::program_segment_prefix, fcb2);

  if (!hand_child_nul()) return run_result::not_started;
  dos::install_parents_handlers();
  return run_result::ran;
}

// EXEC of the child that prepare_command() readied, with the memory lent
// to it (dos_runtime/memory_policy.h).
run_result run_command() {
  dos::lend_memory_to_child();

  // INT 21h AX=4B00h: load and run the program DS:DX with the parameter
  // block ES:BX, and wait for it to end.
  const int started =
      int21_noting_failure(0x4B00, dos::register_value(&parameters), 0, interpreter);

  const bool memory_back = dos::take_lent_memory_back();
  dos::install_own_handlers();
  take_handles_back();

  if (started == kCallFailed) return run_result::not_started;
  // The results follow DOS's types from ran on: the type added to ran
  // is shorter than a case for each (bench/README.md).
  const dos::byte ended = how_the_child_ended();
  if (ended != 0 && ended <= kStayedResident) {
    return static_cast<run_result>(static_cast<int>(run_result::ran) + ended);
  }
  return memory_back ? run_result::ran : run_result::no_memory_after;
}

}  // namespace platform
