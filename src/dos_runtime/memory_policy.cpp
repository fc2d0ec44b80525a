// The memory policy of memory_policy.h, over INT 21h AH=4Ah.
#include "dos_runtime/memory_policy.h"

#include "dos_runtime/int21.h"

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

void lend_memory_to_child() { resize_program(paragraphs_of(__held_paragraphs)); }

bool take_lent_memory_back() { return resize_program(paragraphs_of(__image_paragraphs)); }

}  // namespace dos
