// The way into DOS: one assembly routine (int21.S) that interrupts, clears
// again what DOS or a child may leave set (ESP's upper half, the direction
// flag) and gives a call failed at a critical error the handler's cause.
//
// Which way a call takes (the one rule):
// - int21(): every call of TRANSDIR's whose registers are AX to DX, with
//   DS and ES the program's own; it answers AX, the carry flag, CX and DX.
//   A call that can fail and whose cause the program reports goes through
//   the DOS layer's int21_noting_failure() (platform/dos/dos_failure.h),
//   which is int21() with the cause noted; nothing else calls DOS.
// - int21_set_vector(): the one call whose DS is not the program's own;
// - current_drive_without_free_cluster(), current_volume_serial() and
//   dos_version(): the calls that answer in BX (AH=36h, 30h) or in a
//   buffer that ES:DI or DS:DX point at (AX=7303h, AX=440Dh), which they
//   keep on the stack; another drive's AH=36h, which asks only whether AX
//   is FFFFh, goes through int21(); dos_file_table_entry(): the one that
//   answers in ES:BX (AH=52h).
// - the DOS layer's file_fingerprint() (platform/dos/fingerprint.S): the
//   three calls that tell an open file apart, in one routine on the INT
//   21h routine itself, shorter than three int21() calls.
// - int21_registers(): over a block of every register, in the manner of
//   the BIOS calls of a real-mode boot loader, for any other call: only
//   the test programs make such calls. Filling a block at each call site
//   costs more code than passing registers, so TRANSDIR does not.
// The overloads of int21() and int21_noting_failure() that leave registers
// out exist only because each is shorter at its call sites (their
// comments say by how much); they are the same call.
#ifndef TRANSLIT_DIR_DOS_RUNTIME_INT21_H
#define TRANSLIT_DIR_DOS_RUNTIME_INT21_H

// A call failed at a critical error that the program's handler answered
// Fail gives this plus the handler's cause (0 write-protected disk, ...):
// int21.S maps it so, and critical_error_of_last_call() reads it so.
#define DOS_FIRST_CRITICAL_ERROR_CODE 19

// The layouts that int21.S and the structs below share: the register
// block's fields (byte offsets) and where a result's fields lie in the two
// registers it comes back in (bit shifts).
#define DOS_REGISTERS_AX 0
#define DOS_REGISTERS_BX 2
#define DOS_REGISTERS_CX 4
#define DOS_REGISTERS_DX 6
#define DOS_REGISTERS_SI 8
#define DOS_REGISTERS_DI 10
#define DOS_REGISTERS_DS 12
#define DOS_REGISTERS_ES 14
#define DOS_REGISTERS_FLAGS 16
#define DOS_RESULT_FAILED_SHIFT 16  // in EAX, above AX
#define DOS_RESULT_DX_SHIFT 16      // in EDX, above CX

#ifndef __ASSEMBLER__

#include "dos_runtime/runtime.h"

namespace dos {

// What a register gets for a near pointer (its offset: the whole program
// lives in one 64 KiB segment), a handle, or a count that com.ld set: the
// calls below take only the low 16 bits of what they are given, so the
// value goes as it is, with nothing cut off for the compiler to widen
// again.
inline unsigned register_value(const void* pointer) {
  return static_cast<unsigned>(reinterpret_cast<unsigned long>(pointer));
}
inline unsigned register_value(int value) { return static_cast<unsigned>(value); }

// The offset of a near pointer, for a field of a DOS structure or a
// register block (the test programs').
inline word offset_of(const void* pointer) { return static_cast<word>(register_value(pointer)); }

// What a call gave back: AX, which is the DOS error code when it failed,
// and CX and DX, which some calls answer in. (Small enough to come back in
// registers.)
struct result {
  word value;
  bool failed;
  word cx, dx;
};

// A call that fails after the program's critical-error handler answered
// Fail (error 83) reports the error behind it instead, such as a
// write-protected disk (the routine maps it).
//
// INT 21h with AX, BX, CX and DX as given, DS and ES at the program's
// segment. DX comes on the stack, and the caller takes it off again: cdecl,
// whatever -mrtd says for the compiled code, because the routine's tail is
// int21_set_vector's too, which has no stack argument, and one RET serves
// both only so.
extern "C" [[gnu::cdecl]] result int21_ax_to_dx(unsigned ax, unsigned bx, unsigned cx,
                                                 unsigned dx);
// INT 21h AH=25h: points the interrupt vector at segment:offset.
extern "C" void int21_set_vector(unsigned vector, unsigned segment, unsigned offset);
// INT 21h AX=3000h: the DOS version (major in the low byte); the number
// of its maker (BH: FFh Microsoft, FDh FreeDOS, EEh DR-DOS) is kept in
// dos_maker_number (runtime.h).
extern "C" word dos_version();
// INT 21h AX=7303h, else AH=36h, on the current drive: true where no
// cluster is free; false where one is, or where DOS cannot tell.
extern "C" bool current_drive_without_free_cluster();
// INT 21h AX=440Dh, CX=0866h on the current drive: its volume serial
// number; 0 where DOS gives none.
extern "C" unsigned long current_volume_serial();

// INT 21h AH=52h, and the chain of DOS's file table that it leads to: copies
// the first `bytes` bytes of the table's entry `index` (an entry of a
// program's handle table) to `to`; false where the chain holds none.
extern "C" bool dos_file_table_entry(unsigned index, void* to, unsigned bytes);

// The common shape of a call: AX (function in AH, subfunction in AL), BX,
// CX and DX as given, DS and ES at the program's segment. Register values
// are taken as unsigned, so that callers pass what they hold without a
// conversion each.
inline result int21(unsigned ax, unsigned bx, unsigned cx, const void* dx) {
  return int21_ax_to_dx(ax, bx, cx, register_value(dx));
}
// The same with CX = 0, which most calls leave unused.
inline result int21(unsigned ax, unsigned bx, const void* dx) { return int21(ax, bx, 0, dx); }
// The same with BX = CX = DX = 0, for the calls that take AX alone. Not
// inlined: each call is then 6 bytes or more shorter, and TRANSDIR's four
// (19h, 37h, 4Ch, 4Dh) pay for the function (bench/README.md).
[[gnu::noinline]] inline result int21(unsigned ax) { return int21(ax, 0, nullptr); }

// Every register of a call, for int21_registers.
struct registers {
  word ax, bx, cx, dx, si, di, ds, es;
  word flags;  // after the call

  bool carry() const { return (flags & 1) != 0; }
};

// A block for the call AX (function in AH, subfunction in AL), with DS and
// ES at the program's own segment.
inline registers registers_for(word ax) {
  registers r{};
  r.ax = ax;
  r.ds = r.es = dos_psp_segment;
  return r;
}

// INT 21h with every register from the block, and every register back in
// it after the call.
extern "C" void int21_registers(registers* block);

static_assert(offsetof(registers, ax) == DOS_REGISTERS_AX &&
                  offsetof(registers, bx) == DOS_REGISTERS_BX &&
                  offsetof(registers, cx) == DOS_REGISTERS_CX &&
                  offsetof(registers, dx) == DOS_REGISTERS_DX &&
                  offsetof(registers, si) == DOS_REGISTERS_SI &&
                  offsetof(registers, di) == DOS_REGISTERS_DI &&
                  offsetof(registers, ds) == DOS_REGISTERS_DS &&
                  offsetof(registers, es) == DOS_REGISTERS_ES &&
                  offsetof(registers, flags) == DOS_REGISTERS_FLAGS,
              "struct registers as int21.S reads and writes it");
// A result comes back as -freg-struct-return returns 8 bytes: the first
// four in EAX, the next four in EDX.
static_assert(sizeof(result) == 8 && offsetof(result, value) == 0 &&
                  offsetof(result, failed) * 8 == DOS_RESULT_FAILED_SHIFT &&
                  offsetof(result, cx) == 4 &&
                  (offsetof(result, dx) - 4) * 8 == DOS_RESULT_DX_SHIFT,
              "struct result as int21.S packs it");

}  // namespace dos

#endif  // __ASSEMBLER__

#endif
