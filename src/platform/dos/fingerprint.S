# The fingerprint of an open file (file_identity.cpp says what it tells
# apart and why), its three DOS calls in one routine: shorter than the
# compiled function, which passes and unpacks every register of each call
# (bench/README.md). For code built with -m16 -mregparm=3.

        .code16
        .section .text.file_fingerprint,"ax",@progbits
        .globl  file_fingerprint
# void file_fingerprint(int handle, unsigned seek, word* f)
#                       EAX, EDX, ECX; f has 5 words
# On handle BX: INT 21h AX=4400h, the device information in DX, of which
# bits 7 (a device), 0 to 5 (a file's drive) and 15 (a file on a network
# drive) go into f[0]; AX=5700h, the time in CX into f[1] and the date in
# DX into f[2]; `seek` (AH=42h by CX:DX = 0 bytes), the position in DX:AX
# into f[3] (low) and f[4]. Each call with CX = DX = 0. A call that fails
# leaves a field that no open file matches but by chance; a failed AX=5700h
# a date of 0, which no file has.
file_fingerprint:
        pushl   %ebx
        pushl   %esi
        pushl   %edi
        movw    %ax, %bx
        movw    %dx, %si
        movw    %cx, %di
        movw    $0x4400, %ax
        call    .Lask
        andw    $0x80BF, %dx
        movw    %dx, (%di)
        movw    $0x5700, %ax
        call    .Lask
        jnc     1f
        xorw    %dx, %dx
1:      movw    %cx, 2(%di)
        movw    %dx, 4(%di)
        movw    %si, %ax
        call    .Lask
        movw    %ax, 6(%di)
        movw    %dx, 8(%di)
        popl    %edi
        popl    %esi
        popl    %ebx
        retl
# The call in AX on handle BX, with CX = DX = 0.
.Lask:
        xorw    %cx, %cx
        xorw    %dx, %dx
        jmp     dos_interrupt_21

        .section .note.GNU-stack,"",@progbits
