# The register-block INT 21h routine and a far-memory read, for code built
# with -m16 -mregparm=3: arguments arrive in EAX, EDX, ECX; EBX, ESI, EDI and
# EBP belong to the caller; return with a 32-bit RET.

        .code16

        .section .text.int21,"ax",@progbits
        .globl  int21
# void int21(registers* block)           EAX = block (an SS-relative offset)
#
# Block layout, in words: ax bx cx dx si di ds es flags.
# EXEC may destroy every register but SS:SP (DOS 3.0 and later restore
# those), so the block pointer waits on the stack, and EBP-based addressing
# goes through SS, which stays the program's segment whatever DS becomes.
int21:
        pushl   %ebp
        pushl   %ebx
        pushl   %esi
        pushl   %edi
        pushw   %ds
        pushw   %es
        movl    %eax, %ebp
        pushl   %ebp
        movw    2(%ebp), %bx
        movw    4(%ebp), %cx
        movw    6(%ebp), %dx
        movw    8(%ebp), %si
        movw    10(%ebp), %di
        movw    14(%ebp), %es
        movw    0(%ebp), %ax
        movw    12(%ebp), %ds
        int     $0x21
        # The compiled code addresses its stack through ESP and assumes the
        # direction flag clear; a child process, a resident program or DOS
        # itself may leave either otherwise. MOVZX, CLD, POP and MOV leave
        # the carry flag as DOS set it.
        movzwl  %sp, %esp
        cld
        popl    %ebp
        movw    %ax, 0(%ebp)
        movw    %bx, 2(%ebp)
        movw    %cx, 4(%ebp)
        movw    %dx, 6(%ebp)
        movw    %si, 8(%ebp)
        movw    %di, 10(%ebp)
        movw    %ds, 12(%ebp)
        movw    %es, 14(%ebp)
        pushfw
        popw    16(%ebp)
        popw    %es
        popw    %ds
        popl    %edi
        popl    %esi
        popl    %ebx
        popl    %ebp
        retl

        .section .text.far_peek,"ax",@progbits
        .globl  far_peek
# byte far_peek(word segment, word offset)        AX = segment, DX = offset
# FS is not used by the compiled code, so it is free to point anywhere.
far_peek:
        movw    %ax, %fs
        movzwl  %dx, %edx
        movzbl  %fs:(%edx), %eax
        retl

        .section .note.GNU-stack,"",@progbits
