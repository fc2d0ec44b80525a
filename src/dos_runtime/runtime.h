// What the runtime's assembly, its linker script (com.ld) and the C++ code
// built on it share: DOS's own structures, the symbols that com.ld sets,
// and the hooks that each program on the runtime provides.
//
// The assembly includes this header too, for the PSP offsets below; the
// C++ part checks them against the struct.
#ifndef TRANSLIT_DIR_DOS_RUNTIME_RUNTIME_H
#define TRANSLIT_DIR_DOS_RUNTIME_RUNTIME_H

// Offsets in the PSP that the assembly reads.
#define DOS_PSP_MEMORY_END 0x02

#ifndef __ASSEMBLER__

#include <stddef.h>  // offsetof, which the freestanding compiler provides

namespace dos {

using word = unsigned short;
using byte = unsigned char;

// A real-mode far pointer as DOS stores it: offset first.
struct far_pointer {
  word offset;
  word segment;
};

// The program segment prefix: the 256 bytes in front of a program, which
// DOS fills when it starts it.
struct program_segment_prefix {
  byte int20[2];                        // 00h: INT 20h, for CP/M's way out
  word memory_end;                      // 02h: the segment past the program's memory
  byte reserved_04[6];                  // 04h
  far_pointer terminate_vector;         // 0Ah: INT 22h as the parent had it
  far_pointer break_vector;             // 0Eh: INT 23h as the parent had it
  far_pointer critical_error_vector;    // 12h: INT 24h as the parent had it
  word parent;                          // 16h: the parent's PSP segment
  byte handle_table[20];                // 18h: the program's handles
  word environment;                     // 2Ch: the environment's segment
  byte reserved_2e[46];                 // 2Eh
  byte fcb1[16];                        // 5Ch: the first argument as an FCB
  byte fcb2[20];                        // 6Ch: the second
  byte tail_length;                     // 80h: the command tail's length
  char tail_text[127];                  // 81h: its text, ended by a CR
};
static_assert(sizeof(program_segment_prefix) == 256, "the PSP is 256 bytes");
static_assert(offsetof(program_segment_prefix, memory_end) == DOS_PSP_MEMORY_END &&
                  offsetof(program_segment_prefix, environment) == 0x2C &&
                  offsetof(program_segment_prefix, fcb1) == 0x5C &&
                  offsetof(program_segment_prefix, tail_length) == 0x80,
              "the PSP's fields at DOS's offsets");

// The program's own PSP, at offset 0 of its segment (com.ld), so that a
// field's offsetof is its address too; and that segment, which is also its
// code, data and stack segment (set by the start-up code).
//
// Once the start-up code has read the arguments, the FCBs and the command
// tail (5Ch to FFh) are room that the program holds anyway, which it may
// build in: what it hands a child there is copied into the child's own PSP
// by EXEC. Its owners in turn, each done before the next begins:
// 1. the start-up code, which copies the arguments out of the tail before
//    main runs (start.cpp);
// 2. the command runner, which builds the child's tail and FCBs there and
//    hands them to EXEC within one call (platform/dos/run_command.cpp);
// 3. the driver's message line, built only outside that call.
// The runner cannot print: no layer below the driver includes the driver's
// messages (tests/layers_test.py holds that), and STANDIN's record of the
// tail it was given (TAIL.TXT, checked by the DOSBox suite) would show a
// line built over it.
extern "C" program_segment_prefix dos_psp;
inline constexpr unsigned kPspRoomStart = offsetof(program_segment_prefix, fcb1);
inline constexpr unsigned kPspRoom = sizeof(program_segment_prefix) - kPspRoomStart;
extern "C" word dos_psp_segment;

// The number of the DOS's maker, as its INT 21h AH=30h gave it at the
// start (dos_version() in int21.h): for the DOS layer's rules that hold
// for one kernel alone.
extern "C" byte dos_maker_number;
inline constexpr byte kDrDosMaker = 0xEE;

// The parameter block of EXEC, INT 21h AX=4B00h.
struct exec_parameters {
  word environment;  // 0: the child gets a copy of the caller's
  far_pointer tail;  // the command tail: a length byte, the text, a CR
  far_pointer fcb1;  // the FCBs for the child's PSP
  far_pointer fcb2;
};

// Reads one byte of memory outside the program's segment.
extern "C" byte far_peek(word segment, word offset);

inline word far_peek_word(word segment, word offset) {
  return static_cast<word>(far_peek(segment, offset) |
                           far_peek(segment, static_cast<word>(offset + 1)) << 8);
}

// DOS's memory control block, the paragraph in front of every block of
// memory; `block` is the segment of the block itself.
inline word block_paragraphs(word block) {
  // MCB: 00h 'M' or 'Z' (the last), 01h the owner's PSP, 03h the size in
  // paragraphs, the MCB's own not counted.
  return far_peek_word(static_cast<word>(block - 1), 3);
}

}  // namespace dos

// Set by com.ld: the paragraphs from the PSP to the end of the stack, which
// the program holds while a child runs, and to the end of the image (see
// memory_policy.h). Counts, not addresses: read them as register values.
extern "C" const char __held_paragraphs[];
extern "C" const char __image_paragraphs[];

// What each program on the runtime provides for the lines of its start-up
// failures (written by crt0.S, some before any 386 instruction may run):
// the start of every line of the program's, and the texts. The first three
// are printed before the start-up code has unpacked a packed program and
// moved the run-once part (memory_policy.h), so they are defined
// IN_UNPACKED_HEAD (cmake/pack_com.py refuses a program where one is not
// there); the old DOS's is printed after both: that one may be marked
// RUN_ONCE_BEFORE_CHILD.
#define IN_UNPACKED_HEAD [[gnu::section(".rodata.crt0")]]
extern "C" const char dos_program_line_start[];
extern "C" const char dos_program_needs_386_text[];
extern "C" const char dos_program_no_memory_text[];
extern "C" const char dos_program_old_dos_text[];

#endif  // __ASSEMBLER__

#endif
