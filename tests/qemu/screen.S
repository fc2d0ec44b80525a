# SCREEN.COM: writes the characters of the text screen (80 x 25, at
# B800:0000) into SCREEN.TXT in the current folder, a line of text for
# each row. For the FreeDOS tests, where a message can reach only the
# screen: a program's handle 2 is the console, and the console cannot be
# COM1 when a prompt on it must be answered from the keyboard.
        .code16
        .section .text
        .globl  _start
_start:
        movw    $0x3C00, %ax            # create SCREEN.TXT, no attributes
        xorw    %cx, %cx
        movw    $name, %dx
        int     $0x21
        jc      done
        movw    %ax, %bx                # the handle, for every write
        movw    $0xB800, %ax
        movw    %ax, %es
        xorw    %si, %si                # the character of row 0, column 0
        movw    $25, %bp
row:
        movw    $line, %di
        movw    $80, %cx
column:
        movb    %es:(%si), %al          # the character; its colour follows
        movb    %al, (%di)
        addw    $2, %si
        incw    %di
        loop    column
        movw    $0x4000, %ax            # write the row and its CR LF
        movw    $82, %cx
        movw    $line, %dx
        int     $0x21
        decw    %bp
        jnz     row
        movw    $0x3E00, %ax            # close
        int     $0x21
done:
        int     $0x20

name:
        .asciz  "SCREEN.TXT"
line:
        .fill   80, 1, 0x20
        .byte   13, 10
