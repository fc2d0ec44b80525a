// The one way into DOS: INT 21h over a register block, in the manner of the
// BIOS calls of a real-mode boot loader. The caller fills the block, the
// routine loads it, interrupts, and stores what DOS left in the registers.
#ifndef TRANSLIT_DIR_DOS_DOS_CALL_H
#define TRANSLIT_DIR_DOS_DOS_CALL_H

namespace dos {

using word = unsigned short;
using byte = unsigned char;

struct registers {
  word ax, bx, cx, dx, si, di, ds, es;
  word flags;  // after the call

  byte ah() const { return static_cast<byte>(ax >> 8); }
  byte al() const { return static_cast<byte>(ax); }
  bool carry() const { return (flags & 1) != 0; }
};

// The segment of the program's PSP, which is also its code, data and stack
// segment; set by the start-up code.
extern "C" word dos_psp_segment;

// Offsets are the low 16 bits of a near pointer: the whole program lives in
// one 64 KiB segment.
inline word offset_of(const void* pointer) {
  return static_cast<word>(reinterpret_cast<unsigned long>(pointer));
}

// A block for function AH, with DS and ES at the program's own segment.
inline registers call_for(byte function) {
  registers r{};
  r.ax = static_cast<word>(function << 8);
  r.ds = r.es = dos_psp_segment;
  return r;
}

// INT 21h with every register from the block. Carry set means failure, with
// the DOS error code in AX.
extern "C" void dos_call(registers* block);

// The common shape of a DOS call: AH = function (AL = 0) with BX, CX and DX
// as given, DS and ES at the program's segment. Returns AX, or -1 when DOS
// set the carry flag.
int call(byte function, word bx, word cx, const void* dx);

// INT 21h AH=4Ah: resizes the program's memory block to the paragraphs
// given. False when DOS has not that much room.
bool resize_program(word paragraphs);

// Reads one byte of memory outside the program's segment.
extern "C" byte dos_far_peek(word segment, word offset);

[[noreturn]] void exit_program(int status);

}  // namespace dos

#endif
