// The command runner: EXEC of the interpreter that COMSPEC names, with the
// command tail "/c command_text".
#include "dos_call.h"
#include "environment.h"
#include "platform/platform.h"

// Set by the linker script: the paragraphs up to the end of the stack, and
// those of the whole image with the stream buffers.
extern "C" const char __held_paragraphs[];
extern "C" const char __image_paragraphs[];

namespace platform {

namespace {

dos::word paragraphs_of(const char* symbol) {
  return static_cast<dos::word>(reinterpret_cast<unsigned long>(symbol));
}

// DOS error codes that EXEC returns in AX.
constexpr dos::word kFileNotFound = 2;
constexpr dos::word kPathNotFound = 3;
constexpr dos::word kNotEnoughMemory = 8;
constexpr dos::word kBadEnvironment = 10;

// The EXEC parameter block of INT 21h AX=4B00h.
struct exec_parameters {
  dos::word environment;  // 0: the child gets a copy of ours
  dos::word tail_offset, tail_segment;
  dos::word fcb1_offset, fcb1_segment;
  dos::word fcb2_offset, fcb2_segment;
};

char switch_character() {
  // INT 21h AX=3700h: the switch character in DL; AL = FFh where DOS does
  // not have the call.
  dos::registers r = dos::call_for(0x37);
  dos::dos_call(&r);
  return r.al() == 0xFF ? '/' : static_cast<char>(r.dx);
}

run_result result_of_exec_error(dos::word error) {
  switch (error) {
    case kFileNotFound:
    case kPathNotFound:
      return run_result::interpreter_not_found;
    case kNotEnoughMemory:
    case kBadEnvironment:
      return run_result::no_memory;
    default:
      return run_result::not_started;
  }
}

}  // namespace

run_result run_command(const char* command_text) {
  // COMSPEC unset, empty, or longer than any DOS path: no interpreter.
  char interpreter[128];
  if (!dos::get_environment("COMSPEC", interpreter, sizeof interpreter) || interpreter[0] == 0) {
    return run_result::no_interpreter;
  }

  // The tail: a length byte, "/c ", the command text and a CR, 128 bytes in
  // all; the length counts neither itself nor the CR.
  unsigned char tail[128];
  unsigned length = 0;
  tail[++length] = static_cast<unsigned char>(switch_character());
  tail[++length] = 'c';
  tail[++length] = ' ';
  for (const char* c = command_text; *c != 0; ++c) {
    if (length == 3 + kCommandTextLimit) return run_result::command_too_long;
    tail[++length] = static_cast<unsigned char>(*c);
  }
  tail[0] = static_cast<unsigned char>(length);
  tail[length + 1] = '\r';

  // The PSP's two FCBs, at 5Ch and 6Ch, serve as the child's.
  const dos::word segment = dos::dos_psp_segment;
  exec_parameters parameters = {0, dos::offset_of(tail), segment, 0x5C, segment, 0x6C, segment};

  // The interpreter and DIR get all memory but the program's code, data and
  // stack; the stream buffers come back when it has ended, empty. Shrinking
  // cannot fail, and growing back fails only if the interpreter left
  // something resident just past the program.
  dos::resize_program(paragraphs_of(__held_paragraphs));

  // INT 21h AX=4B00h: load and run the program DS:DX with the parameter
  // block ES:BX, and wait for it to end.
  dos::registers r = dos::call_for(0x4B);
  r.dx = dos::offset_of(interpreter);
  r.bx = dos::offset_of(&parameters);
  dos::dos_call(&r);

  const bool buffers_back = dos::resize_program(paragraphs_of(__image_paragraphs));
  if (r.carry()) return result_of_exec_error(r.ax);
  return buffers_back ? run_result::ran : run_result::no_memory;
}

}  // namespace platform
