// The program's memory, one segment from the PSP up, as com.ld lays it out:
//
//   0      100h                              __held_paragraphs      __image_paragraphs
//   | PSP  | code | constants | data | BSS | stack | .after_exec           |
//
// - DOS starts a .COM program with all free conventional memory. The
//   start-up code checks that this covers the image (crt0.S); then
//   keep_image_only() hands back the rest, so that there is room for the
//   interpreter.
// - While a child process (the interpreter) runs, the program holds its
//   code, data and stack only (com.ld's STACK_SIZE, 1 KiB): the part past
//   the stack, section .after_exec, is handed back, so that DIR gets that
//   memory too. What lies there holds nothing across the call: it is
//   marked DOS_GIVEN_BACK_WHILE_CHILD_RUNS (memory_policy.h) and used only
//   before the call, or after it once the memory is back. In TRANSDIR
//   that is the arguments, the command text, the text streams and their
//   buffers (16 KiB) and the listing filter's table; not the message line,
//   which also says that the memory could not be taken back.
// - Afterwards the program takes that memory back. That fails only when
//   the child left something right behind the program, which then owns
//   that memory: the program's command runner ends the run, and nothing
//   of .after_exec may be touched any more.
//
// The environment copy that DOS makes for the child is the child's, and is
// freed when it ends.
#include "dos_runtime/memory_policy.h"

#include "dos_runtime/int21.h"

// Set by the linker script.
extern "C" const char __held_paragraphs[];
extern "C" const char __image_paragraphs[];

namespace {

// A count that the linker script set, below 1000h, taken as a register
// value: nothing to cut to 16 bits and widen again.
unsigned paragraphs_of(const char* symbol) {
  return static_cast<unsigned>(reinterpret_cast<unsigned long>(symbol));
}

bool resize_program(unsigned paragraphs) {
  // INT 21h AH=4Ah: resize the block at ES (the PSP, the program's own) to
  // BX paragraphs; carry set when DOS has not that much room.
  return !dos::simple_int21(0x4A00, paragraphs, nullptr).failed;
}

}  // namespace

namespace dos {

// Shrinking does not fail.
void keep_image_only() { resize_program(paragraphs_of(__image_paragraphs)); }

void give_back_buffers() { resize_program(paragraphs_of(__held_paragraphs)); }

bool take_back_buffers() { return resize_program(paragraphs_of(__image_paragraphs)); }

}  // namespace dos
