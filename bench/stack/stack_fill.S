# The start of a measuring copy of a DOS program (bench/stack_depth.py):
# appended to a copy of the .COM file, with the start of crt0.S's MOVL
# $__stack_top, %ESP at _start_stack turned into a jump here: the start-up
# code has moved the run-once part, which lay over the stack, by then.
# Nothing here is in the product.
#
# It puts the reading routine (end_reading, below) at the bottom of the
# program's stack, fills the rest of the stack, up to its top, with a
# pattern, makes the routine the program's terminate address (PSP:0Ah,
# INT 22h, where DOS goes once the program has ended; the routine goes on
# to the address that was there), notes where the program lies in the
# BIOS's inter-application area (0040:00F0, 16 bytes kept for programs),
# sets the stack pointer as the instruction it displaced does and goes on
# behind it (RESUME).
#
# DOS sets the INT 22h vector from PSP:0Ah before it goes there, so the
# vector points at the freed routine until the parent's next EXEC sets it
# again; no DOS goes through the vector but at a program's end, and then
# from that program's own PSP.
#
# The reading is taken at the program's end, not after: DOS has closed the
# program's files (a critical error there runs the parent's INT 24h
# handler on the program's stack, the deepest use found) and freed its
# memory, and nothing has run since, so the stack is as the program and
# what ran on its stack left it. Once the parent runs again, that memory is
# free for anything: COMMAND.COM 4.00 reloads its transient part over it
# where it lay in the program's memory, as it does in little memory.
#
# The note:
#   0040:00F0  MAGIC: a measuring copy has started since the last reading
#   0040:00F2  the program's segment
#   0040:00F4  the start of the pattern, past the routine
#   0040:00F6  the top of the stack
#   0040:00F8  the depth at the end, in bytes from the top of the stack to
#              the deepest word that is no longer the pattern (0: none);
#              0FFFFh until the program has ended
# STACKUSE.COM, run after the program, reports it.
#
# Assembled by the script with --defsym BSS_END=..., STACK_TOP=...
# (com.ld's __bss_end and __stack_top), RESUME=...; the script links it
# at the address where it lands, past the run-once part's place. The
# routine takes the lowest ROUTINE_BYTES of the stack: a use that deep
# overwrites it and stops the copy at its end (the margin kept is far
# larger).
        .code16
        # Even, so that the pattern's words lie as the stack's do; a figure,
        # not the routine's length, which the assembler does not know where
        # the filling code needs it.
        .set    ROUTINE_BYTES, 38
        .set    PATTERN_FROM, BSS_END + ROUTINE_BYTES
        .set    PATTERN, 0x5AA5
        .section .text
        .globl  _start
_start:
        # At entry SP is still where DOS put it, at the top of the segment,
        # far above the stack area filled here; CS = DS = ES.
        pushw   %si
        pushw   %di
        pushw   %cx
        pushw   %ax
        pushw   %es
        cld
        movw    $end_reading, %si
        movw    $BSS_END, %di
        movw    $ROUTINE_BYTES, %cx
        rep movsb
        movw    $(STACK_TOP - PATTERN_FROM) / 2, %cx
        movw    $PATTERN, %ax
        rep stosw
        # The program's terminate address: the routine, which goes on to
        # the one DOS gave.
        movl    0x0A, %eax
        movl    %eax, BSS_END + (parent_address - end_reading)
        movw    $BSS_END, 0x0A
        movw    %cs, 0x0C
        movw    $0x40, %ax
        movw    %ax, %es
        movw    $MAGIC, %es:0xF0
        movw    %cs, %es:0xF2
        movw    $PATTERN_FROM, %es:0xF4
        movw    $STACK_TOP, %es:0xF6
        movw    $0xFFFF, %es:0xF8
        popw    %es
        popw    %ax
        popw    %cx
        popw    %di
        popw    %si
        # What the jump here replaced.
        movl    $STACK_TOP, %esp
        jmp     RESUME

# The reading at the program's end, copied to BSS_END. DOS comes here with
# the parent's stack and registers, which it gets back as they were. Only
# constants are addressed, and the far jump, whose operand the filling
# code sets, so that the code runs where it is copied to.
end_reading:
        pushfw
        pushaw
        pushw   %es
        pushw   %cs
        popw    %es
        movw    $PATTERN_FROM, %di
        movw    $(STACK_TOP - PATTERN_FROM) / 2, %cx
        movw    $PATTERN, %ax
        cld
        repe scasw
        je      1f                      # all the pattern: CX = 0
        incw    %cx                     # the word that is not, and those above it
1:      addw    %cx, %cx
        pushw   $0x40
        popw    %es
        movw    %cx, %es:0xF8
        popw    %es
        popaw
        popfw
        .byte   0xEA                    # JMP FAR to the parent's address
parent_address:
        .word   0, 0
        # Up to ROUTINE_BYTES (the assembler refuses a routine longer).
        .org    end_reading + ROUTINE_BYTES
        # For the script, which reads it from the binary's end: the bytes
        # at the stack's bottom that the pattern does not cover.
        .word   ROUTINE_BYTES


        .set    MAGIC, 0x4B53           # "SK"
