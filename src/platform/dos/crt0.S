# Start-up of TRANSDIR.COM (and of the DOS test programs).
#
# DOS loads a .COM file at offset 100h of a segment whose first 100h bytes
# are the PSP, with CS = DS = ES = SS = that segment, and hands it all free
# conventional memory. Here the program moves its stack to the end of its own
# image, clears the BSS and gives back every paragraph beyond the image, so
# that a program it runs has that memory.

        .code16
        .section .text.crt0,"ax",@progbits
        .globl  _start
_start:
        cld
        # PSP:02h holds the segment just past the memory DOS gave us.
        movw    0x02, %ax
        movw    %cs, %bx
        subw    %bx, %ax
        cmpw    $__image_paragraphs, %ax
        jb      .Lno_memory

        # The compiled code addresses the stack through ESP; its upper half
        # is not promised to be zero.
        movl    $__stack_top, %esp

        movw    $__bss_start, %di
        movw    $__bss_end, %cx
        subw    %di, %cx
        xorb    %al, %al
        rep stosb
        movw    %cs, dos_psp_segment

        # INT 21h AH=4Ah: resize the block at ES (the PSP) to BX paragraphs.
        # Shrinking does not fail.
        movb    $0x4a, %ah
        movw    $__image_paragraphs, %bx
        int     $0x21

        calll   dos_start               # does not return

.Lno_memory:
        # INT 21h AH=09h: write the $-terminated string at DS:DX.
        movw    $.Lno_memory_text, %dx
        movb    $0x09, %ah
        int     $0x21
        # INT 21h AH=4Ch: end the program, errorlevel in AL.
        movw    $0x4c01, %ax
        int     $0x21

.Lno_memory_text:
        .ascii  "Not enough memory\r\n$"

        .section .bss
        .globl  dos_psp_segment
        .balign 2
dos_psp_segment:
        .skip   2

        .section .note.GNU-stack,"",@progbits
