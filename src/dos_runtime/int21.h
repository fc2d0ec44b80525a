// The way into DOS: one assembly routine that interrupts, clears again
// what DOS or a child may leave set (ESP's upper half, the direction
// flag) and gives a call failed at a critical error the handler's cause,
// reached in three shapes, each saving what a call may destroy:
// - int21_registers, for the calls that take AX to DX and answer in AX to DX,
//   with the carry flag: every call of TRANSDIR's but one, through
//   simple_int21;
// - int21_set_vector, for the one call whose DS is not the program's own;
// - int21, over a block of every register, in the manner of the BIOS calls
//   of a real-mode boot loader, for any other call (the test programs').
//   The caller fills the block, the routine loads it, interrupts, and
//   stores what DOS left in the registers. Filling a block at each call
//   site costs more code than passing registers, so TRANSDIR does not.
#ifndef TRANSLIT_DIR_DOS_RUNTIME_INT21_H
#define TRANSLIT_DIR_DOS_RUNTIME_INT21_H

#include "dos_runtime/runtime.h"

namespace dos {

struct registers {
  word ax, bx, cx, dx, si, di, ds, es;
  word flags;  // after the call

  byte al() const { return static_cast<byte>(ax); }
  bool carry() const { return (flags & 1) != 0; }
};

// Offsets are the low 16 bits of a near pointer: the whole program lives in
// one 64 KiB segment.
inline word offset_of(const void* pointer) {
  return static_cast<word>(reinterpret_cast<unsigned long>(pointer));
}
// The same for a register argument of the calls below, which take only the
// low 16 bits of what they are given: nothing to cut off, and nothing for
// the compiler to widen again.
inline unsigned register_offset_of(const void* pointer) {
  return static_cast<unsigned>(reinterpret_cast<unsigned long>(pointer));
}

// A block for the call AX (function in AH, subfunction in AL), with DS and
// ES at the program's own segment.
inline registers registers_for(word ax) {
  registers r{};
  r.ax = ax;
  r.ds = r.es = dos_psp_segment;
  return r;
}

// INT 21h with every register from the block. On return the upper half of
// ESP and the direction flag are clear again, whatever DOS, a resident
// program or a child process left in them.
extern "C" void int21(registers* block);

// What a call gave back: AX, which is the DOS error code when it failed,
// and CX and DX, which some calls answer in. (Small enough to come back in
// registers.)
struct result {
  word value;
  bool failed;
  word cx, dx;
};

// The calls below take register values as unsigned, so that callers pass
// what they hold without a conversion each; only the low 16 bits reach
// the register. A call that fails after the program's critical-error
// handler answered Fail (error 83) reports the error behind it instead,
// such as a write-protected disk (the routine maps it).
//
// INT 21h with AX, BX, CX and DX as given, DS and ES at the program's
// segment; saves what a call may destroy, as int21 does. DX comes on the
// stack, and the caller takes it off again (cdecl, whatever -mrtd says for
// the compiled code).
extern "C" [[gnu::cdecl]] result int21_registers(unsigned ax, unsigned bx, unsigned cx,
                                                  unsigned dx);
// INT 21h AH=25h: points the interrupt vector at segment:offset.
extern "C" void int21_set_vector(unsigned vector, unsigned segment, unsigned offset);

// The common shape of a call: AX (function in AH, subfunction in AL), BX,
// CX and DX as given, DS and ES at the program's segment.
inline result simple_int21(unsigned ax, unsigned bx, unsigned cx, const void* dx) {
  return int21_registers(ax, bx, cx, register_offset_of(dx));
}
// The same with CX = 0, which most calls leave unused.
inline result simple_int21(unsigned ax, unsigned bx, const void* dx) {
  return simple_int21(ax, bx, 0, dx);
}
// The same over the whole block.
inline result int21_result(registers& r) {
  int21(&r);
  return {r.ax, r.carry(), r.cx, r.dx};
}

}  // namespace dos

#endif
