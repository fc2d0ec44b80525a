# The start of a measuring copy of a DOS program (bench/stack_depth.py):
# appended to a copy of the .COM file, with the copy's first three bytes
# (CLD, PUSHF, POP CX in crt0.S) turned into a jump here. It fills the
# program's stack, from the end of the BSS to the top of the stack, with a
# pattern, notes where the program lies in the BIOS's inter-application
# area (0040:00F0, 16 bytes kept for programs), does the three
# instructions it displaced and goes on at 103h. STACKUSE.COM, run after
# the program has ended, finds the deepest word that is no longer the
# pattern, and sums the words of a stretch of the program's constants
# (CHECK_FROM to CHECK_TO), which tells whether another program has been
# loaded over it since. Nothing here is in the product.
#
# Assembled by the script with --defsym BSS_END=..., STACK_TOP=...
# (com.ld's __bss_end and __stack_top), CHECK_FROM=..., CHECK_TO=...; the
# script links it at the address where it lands, the old end of the file.
        .code16
        .section .text
        .globl  _start
_start:
        # At entry SP is at the top of the segment, far above the stack
        # area filled here.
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
        cld
        pushfw
        popw    %cx
        jmp     0x103

        .set    PATTERN, 0x5AA5
        .set    MAGIC, 0x4B53           # "SK"
