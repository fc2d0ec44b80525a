# STACKUSE.COM: run after a measuring copy of a DOS program has ended
# (bench/stack_depth.py). It reads the note that the copy left in
# 0040:00F0 (stack_fill.S): where the copy lay and the depth of its stack
# that its reading routine took at the program's end; and reads the stack
# area again, now. It writes one line into the file its command tail names
# (STACKUSE A:\STACK1.TXT), over the start of what the file holds, so that
# a file made beforehand keeps its size and the disk its free space (a
# listing of that disk that follows stays as it was); on standard output
# without a name. The line:
#   DEPTH NOW STATE
# DEPTH: the depth at the end, bytes from the top of the stack to the
# deepest word that is no longer the fill pattern (0: untouched; 65535: the
# program has not ended through its terminate address); NOW: the same read
# now, which differs where something has written over that memory since
# the end (COMMAND.COM's transient part reloaded there, a program loaded
# there); STATE: "free" or "self" when the block of DOS's chain that holds
# the deepest word (by DEPTH) is free or STACKUSE's own, as it should be
# after the program's end, else its owner's PSP segment in hex. "none"
# alone when no measuring copy ran since the last reading. The note is
# cleared, so that each run is read once.
        .code16
        .section .text
        .globl  _start
_start:
        movw    $0x40, %ax
        movw    %ax, %es
        cmpw    $MAGIC, %es:0xF0
        jne     no_note
        movw    $0, %es:0xF0
        movw    %es:0xF2, %bp           # the program's segment
        movw    %es:0xF6, %bx           # the top of its stack
        movw    %es:0xF8, %ax           # the depth at the end
        pushw   %ax
        call    write_decimal
        movb    $' ', %dl
        call    write_character
        movw    %es:0xF4, %si           # the start of the pattern
        # The lowest word that is not the pattern now, from the start of
        # the pattern up; BX when there is none.
        movw    %bp, %es
        movw    %si, %di
scan:
        cmpw    %bx, %di
        jae     found
        cmpw    $PATTERN, %es:(%di)
        jne     found
        addw    $2, %di
        jmp     scan
found:
        movw    %bx, %ax
        subw    %di, %ax
        call    write_decimal
        movb    $' ', %dl
        call    write_character
        # The deepest word by the end's reading.
        popw    %ax
        movw    %bx, %di
        subw    %ax, %di
        # The block of DOS's chain that holds the deepest stack word's
        # paragraph: INT 21h AH=52h, ES:BX-2 = the first block's segment.
        shrw    $4, %di
        addw    %bp, %di                # the paragraph to look for
        movb    $0x52, %ah
        int     $0x21
        movw    %es:-2(%bx), %ax
walk:
        movw    %ax, %es
        movw    %es:3, %cx              # the block's size in paragraphs
        movw    %ax, %dx
        incw    %dx                     # its first paragraph
        cmpw    %dx, %di
        jb      next
        addw    %cx, %dx
        cmpw    %dx, %di
        jb      owner
next:
        cmpb    $0x5A, %es:0            # 'Z': the last block
        je      unknown
        addw    %cx, %ax
        incw    %ax
        jmp     walk
owner:
        movw    %es:1, %ax
        testw   %ax, %ax
        jz      free
        movw    %cs, %dx
        cmpw    %dx, %ax
        je      self
        call    write_hex
        jmp     done
free:
        movw    $free_text, %si
        jmp     put_text
self:
        movw    $self_text, %si
        jmp     put_text
unknown:
        movw    $unknown_text, %si
        jmp     put_text
no_note:
        movw    $none_text, %si
put_text:
        call    append_text
done:
        movw    $end_text, %si
        call    append_text
        # The file the tail names (standard output without one).
        movw    $1, %bx
        movw    $0x81, %si
1:
        lodsb
        cmpb    $' ', %al
        je      1b
        cmpb    $'\r', %al
        je      write
        leaw    -1(%si), %dx            # the name's start
2:
        lodsb
        cmpb    $' ', %al
        ja      2b
        movb    $0, -1(%si)             # the name's end
        movw    $0x3D01, %ax            # open DS:DX for writing
        int     $0x21
        jc      quit
        movw    %ax, %bx
write:
        movw    $line, %dx
        movw    out_at, %cx
        subw    %dx, %cx
        movb    $0x40, %ah              # write CX bytes at DS:DX to BX
        int     $0x21
        movb    $0x3E, %ah              # close BX (standard output too: at
        int     $0x21                   # the end it makes no difference)
quit:
        int     $0x20

# AX in decimal.
write_decimal:
        movw    $10, %cx
        xorw    %si, %si                # digits waiting on the stack
1:
        xorw    %dx, %dx
        divw    %cx
        pushw   %dx
        incw    %si
        testw   %ax, %ax
        jnz     1b
2:
        popw    %dx
        addb    $'0', %dl
        call    write_character
        decw    %si
        jnz     2b
        ret

# AX in four hex digits.
write_hex:
        movw    $4, %si
1:
        rolw    $4, %ax
        movw    %ax, %dx
        andb    $0x0F, %dl
        addb    $'0', %dl
        cmpb    $'9', %dl
        jbe     2f
        addb    $'A' - '9' - 1, %dl
2:
        call    write_character
        decw    %si
        jnz     1b
        ret

# DL onto the end of the line.
write_character:
        pushw   %bx
        movw    out_at, %bx
        movb    %dl, (%bx)
        incw    out_at
        popw    %bx
        ret

# The zero-ended text at SI onto the end of the line.
append_text:
        lodsb
        testb   %al, %al
        jz      1f
        movb    %al, %dl
        call    write_character
        jmp     append_text
1:
        ret

free_text:
        .asciz  "free"
self_text:
        .asciz  "self"
unknown_text:
        .asciz  "unknown"
none_text:
        .asciz  "none"
end_text:
        .asciz  "\r\n"
out_at:
        .word   line
line:                                   # at most 5 + 1 + 5 + 1 + 7 + 2 bytes

        .set    PATTERN, 0x5AA5
        .set    MAGIC, 0x4B53
