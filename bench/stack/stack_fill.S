# The start of a measuring copy of a DOS program (bench/stack_depth.py):
# appended to a copy of the .COM file, with the start of crt0.S's MOVL
# $__stack_top, %ESP at _start_stack turned into a jump here: the start-up
# code has moved the run-once part, which lay over the stack, by then. It
# fills the
# program's stack, from the end of the BSS to the top of the stack, with a
# pattern, notes where the program lies in the BIOS's inter-application
# area (0040:00F0, 16 bytes kept for programs), sets the stack pointer as
# the instruction it displaced does and goes on behind it (RESUME). STACKUSE.COM, run after
# the program has ended, finds the deepest word that is no longer the
# pattern, and sums the words of a stretch of the program's constants
# (CHECK_FROM to CHECK_TO), which tells whether another program has been
# loaded over it since. Nothing here is in the product.
#
# Assembled by the script with --defsym BSS_END=..., STACK_TOP=...
# (com.ld's __bss_end and __stack_top), CHECK_FROM=..., CHECK_TO=...,
# RESUME=...; the script links it at the address where it lands, past the
# run-once part's place.
        .code16
        .section .text
        .globl  _start
_start:
        # At entry SP is still where DOS put it, at the top of the segment,
        # far above the stack area filled here.
        pushw   %di
        pushw   %cx
        pushw   %ax
        pushw   %es
        movw    $BSS_END, %di
        movw    $(STACK_TOP - BSS_END) / 2, %cx
        movw    $PATTERN, %ax
        cld
        rep stosw
        movw    $0x40, %ax
        movw    %ax, %es
        movw    $MAGIC, %es:0xF0
        movw    %cs, %es:0xF2
        movw    $BSS_END, %es:0xF4
        movw    $STACK_TOP, %es:0xF6
        movw    $CHECK_FROM, %es:0xF8
        movw    $CHECK_TO, %es:0xFA
        popw    %es
        popw    %ax
        popw    %cx
        popw    %di
        # What the jump here replaced.
        movl    $STACK_TOP, %esp
        jmp     RESUME

        .set    PATTERN, 0x5AA5
        .set    MAGIC, 0x4B53           # "SK"
