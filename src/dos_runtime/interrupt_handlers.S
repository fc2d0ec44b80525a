# The INT 23h and INT 24h handlers themselves. They run inside DOS, on the
# stack DOS is on; they touch nothing but their flag in the program's
# segment, which CS addresses.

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
        movb    $1, %cs:dos_critical_error_flag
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
