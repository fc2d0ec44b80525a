// STANDIN.COM: a stand-in for COMMAND.COM in the DOS tests, named by COMSPEC.
//
// It keeps what it was started with, each in a file of the current
// directory:
//   TAIL.TXT     its command tail, the bytes that the length byte counts;
//   RAWTAIL.TXT  the tail as it lies in the PSP from 80h: the length byte,
//                the text and the byte after it, which DOS wants a CR;
//   VECTORS.TXT  the INT 23h and INT 24h vectors that DOS saved in the PSP
//                when it started the program (offset, segment; 8 bytes);
//   MEM.TXT      the largest free block of memory, in bytes;
//   PARENV.TXT   the size in bytes of its parent's environment block, which
//                DOS made for the parent and which the parent holds;
//   HANDLES.TXT  what its standard input and output are: the device
//                information word of handles 0 and 1 (INT 21h AX=4400h;
//                bit 7 a device, bit 2 NUL), FFFFh for a handle that DOS
//                refused (4 bytes);
//   WROTE.TXT    whether its standard output takes a write: one byte
//                written to handle 1 (INT 21h AH=40h), then AX, the count
//                written or DOS's error code, and 0 written or 1 refused
//                (2 words). A NUL opened for reading only refuses it on
//                FreeDOS and MS-DOS 4.00; DOSBox does not look.
// Then, if LISTING.TXT exists, it copies it into the file that the tail
// redirects to (the name after '>'), as DIR's redirection would. Without
// LISTING.TXT it creates nothing, like a redirection that failed.
//
// Last it fills the first 64 KiB of the largest free block with '|', as
// an interpreter leaves the memory it was lent full of its own data: the
// memory that its parent lent it lies there, and a parent that read what
// it had kept there before the run (its argument, say) would find bars,
// which no listing and no message of TRANSDIR's holds.
#include "dos_runtime/int21.h"
#include "platform/platform.h"
#include "stand_in_files.h"

namespace {

using dos::word;
using stand_in::copy_listing;
using stand_in::largest_free_paragraphs;
using stand_in::redirect_target;
using stand_in::write_file;
using stand_in::write_number;

unsigned parents_environment_bytes() {
  const word parent = stand_in::parent_psp_segment();
  const word environment =
      dos::far_peek_word(parent, offsetof(dos::program_segment_prefix, environment));
  return static_cast<unsigned>(dos::block_paragraphs(environment)) * 16;
}

void write_vectors() {
  const dos::far_pointer vectors[2] = {dos::dos_psp.break_vector,
                                       dos::dos_psp.critical_error_vector};
  write_file("VECTORS.TXT", reinterpret_cast<const unsigned char*>(vectors), sizeof vectors);
}

void write_handles() {
  word information[2];
  for (unsigned handle = 0; handle < 2; ++handle) {
    // INT 21h AX=4400h: the device information of handle BX in DX.
    const dos::result r = dos::int21(0x4400, handle, nullptr);
    information[handle] = r.failed ? 0xFFFF : r.dx;
  }
  write_file("HANDLES.TXT", reinterpret_cast<const unsigned char*>(information),
             sizeof information);
}

// Fills the first 64 KiB of the largest free block (or all of a smaller
// one) with kScribble, and gives the block back.
constexpr dos::byte kScribble = '|';
void scribble_on_free_memory() {
  const word paragraphs = largest_free_paragraphs();
  if (paragraphs == 0) return;
  // INT 21h AH=48h: allocate BX paragraphs; the block's segment in AX.
  dos::registers r = dos::registers_for(0x4800);
  r.bx = paragraphs;
  dos::int21_registers(&r);
  if (r.carry()) return;
  const word segment = r.ax;
  word bytes = paragraphs >= 0x1000 ? 0xFFFF : static_cast<word>(paragraphs * 16);
  asm volatile(
      "pushw %%es\n\t"
      "movw %w1, %%es\n\t"
      "xorw %%di, %%di\n\t"
      "rep stosb\n\t"
      "popw %%es"
      : "+c"(bytes)
      : "r"(segment), "a"(kScribble)
      : "di", "memory");
  // INT 21h AH=49h: free the block at ES.
  r = dos::registers_for(0x4900);
  r.es = segment;
  dos::int21_registers(&r);
}

void write_to_standard_output() {
  static const char byte = 'x';
  // INT 21h AH=40h: write CX bytes from DS:DX to handle BX.
  const dos::result r = dos::int21(0x4000, 1, 1, &byte);
  const word wrote[2] = {r.value, static_cast<word>(r.failed ? 1 : 0)};
  write_file("WROTE.TXT", reinterpret_cast<const unsigned char*>(wrote), sizeof wrote);
}

}  // namespace

int main(int, char**) {
  const dos::program_segment_prefix& psp = dos::dos_psp;
  const unsigned length = psp.tail_length;
  write_file("TAIL.TXT", reinterpret_cast<const unsigned char*>(psp.tail_text), length);
  write_file("RAWTAIL.TXT", &psp.tail_length, 1 + length + 1);
  write_vectors();
  write_handles();
  write_to_standard_output();
  write_number("MEM.TXT", static_cast<unsigned>(largest_free_paragraphs()) * 16);
  write_number("PARENV.TXT", parents_environment_bytes());
  char target[80];
  redirect_target(psp.tail_text, length, target);
  if (target[0] != 0) copy_listing(target);
  scribble_on_free_memory();
  return 0;
}
