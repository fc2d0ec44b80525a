# The INT 23h and INT 24h handlers themselves. They run inside DOS, on the
# stack DOS is on; they write nothing but their flag and cause in the
# program's segment, which CS addresses. The INT 24h handler may ask DOS
# for its extended error (AH=59h), with every register saved around it on
# that stack.

        .code16
        .section .text.dos_break_handler,"ax",@progbits
        .globl  dos_break_handler
# INT 23h: Ctrl-C or Ctrl-Break. IRET makes DOS go on with its call.
dos_break_handler:
        movb    $1, %cs:dos_break_flag
        iret

        .section .text.dos_critical_error_handler,"ax",@progbits
        .globl  dos_critical_error_handler
# INT 24h: AL = 3 answers Fail; DI's low byte is the cause.
dos_critical_error_handler:
        movw    %di, %cs:dos_critical_error_code
        # A general failure (0Ch) may stand for a sharing or lock violation,
        # as MS-DOS 4.00 was seen to raise one where SHARE holds a file.
        # What DOS gives as the extended error tells (AH=59h, BX = 0: one of
        # the calls a handler may make; it changes every register but SS
        # and SP): 32 or 33, kept as the cause that gives it (13 or 14:
        # causes count from 19).
        cmpb    $0x0c, %cs:dos_critical_error_code
        jne     1f
        pushal
        pushw   %ds
        pushw   %es
        movb    $0x59, %ah
        xorw    %bx, %bx
        int     $0x21
        subw    $32, %ax
        cmpw    $1, %ax
        ja      2f
        addb    $13, %al
        movb    %al, %cs:dos_critical_error_code
2:      popw    %es
        popw    %ds
        popal
1:      movb    $1, %cs:dos_critical_error_flag
        movb    $3, %al
        iret

        .section .bss
        .globl  dos_break_flag
        .globl  dos_critical_error_code
        .globl  dos_critical_error_flag
dos_break_flag:
        .skip   1
dos_critical_error_flag:
        .skip   1
dos_critical_error_code:
        .skip   2

        .section .note.GNU-stack,"",@progbits
