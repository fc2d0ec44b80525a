// The memory policy of memory_policy.h, over INT 21h AH=4Ah.
#include "dos_runtime/memory_policy.h"

#include "dos_runtime/int21.h"

namespace {

bool resize_program(unsigned paragraphs) {
  // INT 21h AH=4Ah: resize the block at ES (the PSP, the program's own) to
  // BX paragraphs; carry set when DOS has not that much room.
  return !dos::int21(0x4A00, paragraphs, nullptr).failed;
}

}  // namespace

namespace dos {

// Shrinking does not fail.
void keep_image_only() { resize_program(dos::register_value(__image_paragraphs)); }

void lend_memory_to_child() { resize_program(dos::register_value(__held_paragraphs)); }

bool take_lent_memory_back() { return resize_program(dos::register_value(__image_paragraphs)); }

}  // namespace dos
