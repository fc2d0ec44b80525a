# Start-up of TRANSDIR.COM (and of the DOS test programs).
#
# DOS loads a .COM file at offset 100h of a segment whose first 100h bytes
# are the PSP, with CS = DS = ES = SS = that segment, and hands it all free
# conventional memory. Here the program makes sure that it runs on a 386
# and has room for its image, unpacks the image where the file is packed,
# moves the run-once part to its place, moves
# its stack to the end of the image and clears the BSS; dos_start
# (start.cpp) goes on from there.
#
# Up to the processor check, only 8086 instructions may run: on an 8086 or
# an 80286 the compiled code would hang.

#include "dos_runtime/runtime.h"

        .code16
        .section .text.crt0,"ax",@progbits
        .globl  _start
_start:
        cld
        # FLAGS bits 12 to 15 cannot be cleared on an 8086 and cannot be set
        # on an 80286 in real mode; a 386 can change bits 12 to 14 (IOPL and
        # NT), and bit 15 stays clear. So one try at setting bits 12 to 14
        # tells all three apart: bit 15 set, an 8086; none of the four, an
        # 80286. (One try rather than a try at clearing them and one at
        # setting them: shorter, bench/README.md.) CX keeps the
        # flags as they were.
        pushf
        popw    %cx
        movw    $0x7000, %ax
        pushw   %ax
        popf
        pushf
        popw    %ax
        pushw   %cx
        popf
        andw    $0xf000, %ax
        jz      .Lnot_386               # 80286
        js      .Lnot_386               # 8086 (bit 15)

# From here on the processor is a 386 or later.
_start_386:
        # The PSP holds the segment just past the memory DOS gave us; the
        # image (see memory_policy.h) must fit below it.
        movw    dos_psp + DOS_PSP_MEMORY_END, %ax
        movw    %cs, %bx
        subw    %bx, %ax
        cmpw    $__image_paragraphs, %ax
        jb      .Lno_memory

        # A packed program (cmake/pack_com.py) has the rest of its image
        # packed behind this head, and the unpacker first: the packer
        # writes the three words below. The two go up past the image's
        # file end, from their last byte down (the places may overlap), and
        # the unpacker writes the image back from the head's end on: SI and
        # DI, one below where the two started and now start, tell it where.
        # A program as linked has a length of 0 and moves nothing.
        movw    $0, %cx
        .globl  dos_unpack_length, dos_unpack_from, dos_unpack_to
        dos_unpack_length = . - 2
        jcxz    _start_unpacked
        movw    $0, %si
        dos_unpack_from = . - 2
        movw    $0, %di
        dos_unpack_to = . - 2
        std
        rep movsb
        cld
        incw    %si
        incw    %di
        callw   *%di
        # (tests/dos/unpack_test.py runs the start-up code up to here.)
        .globl  _start_unpacked
_start_unpacked:

        # The run-once part (memory_policy.h) goes from the end of the file
        # to its place past the stack: upwards, over the BSS and the stack,
        # so from its last byte down, since the two may overlap. SP is still
        # where DOS put it, at the top of the memory it gave, above the
        # image; but a hardware interrupt's frame pushed below a lower SP
        # would overwrite bytes not yet moved (it did, with the stack already
        # at __stack_top: wrong messages, a stray file, hangs), so interrupts
        # stay off while they move (2 bytes). A program without a run-once
        # part moves nothing.
        movw    $__file_end - 1, %si
        movw    $__runonce_end - 1, %di
        movw    $__runonce_size, %cx
        cli
        std
        rep movsb
        cld
        sti

        # The compiled code addresses the stack through ESP; its upper half
        # is not promised to be zero. (bench/stack_depth.py's measuring copy
        # fills the stack from here, where the run-once part has left it.)
        .globl  _start_stack
_start_stack:
        movl    $__stack_top, %esp

        movw    $__bss_start, %di
        movw    $__bss_end, %cx
        subw    %di, %cx
        xorb    %al, %al
        rep stosb
        movw    %cs, dos_psp_segment

        calll   dos_start               # does not return

.Lnot_386:
        movw    $dos_program_needs_386_text, %ax
        jmp     dos_fail_with
.Lno_memory:
        movw    $dos_program_no_memory_text, %ax
# void dos_fail_with(const char* text)      EAX = text; does not return
# The same way out for the compiled code's start-up failures, so that the
# program has one routine that prints such a line, not two; the text comes
# in AX on every way in, so that none moves it (shorter: bench/README.md).
#
# Writes the line for the zero-terminated text at AX to standard error, in
# three pieces: the program's line start (dos_program_line_start,
# "TRANSDIR: " in TRANSDIR, which its messages share), the text and CR LF.
# Then ends the program with errorlevel 1. 8086 instructions only; the
# pieces wait on the stack, the first on top, and BP counts them.
        .globl  dos_fail_with
dos_fail_with:
        movw    $.Lline_end, %si
        pushw   %si
        pushw   %ax
        movw    $dos_program_line_start, %ax
        pushw   %ax
        movw    $3, %bp
.Lnext_piece:
        popw    %si
        movw    %si, %di
        movw    $-1, %cx
        xorb    %al, %al
        # DOS, or a resident program behind it, may come back from the
        # piece before with the direction flag set.
        cld
        repne scasb
        notw    %cx
        decw    %cx
        movw    %si, %dx
        # INT 21h AH=40h: write CX bytes from DS:DX to handle BX (2).
        movw    $2, %bx
        movb    $0x40, %ah
        int     $0x21
        decw    %bp
        jne     .Lnext_piece
        # INT 21h AH=4Ch: end the program, errorlevel in AL.
        movw    $0x4c01, %ax
        int     $0x21
.Lline_end:
        .asciz  "\r\n"

        .section .bss
        .globl  dos_psp_segment
        .balign 2
dos_psp_segment:
        .skip   2

        .section .note.GNU-stack,"",@progbits
