# SWITCHAR.COM: sets DOS's switch character to the first character of its
# command tail (SWITCHAR -, SWITCHAR /), then writes on standard output the
# one that DOS reports afterwards, so that a test can tell a DOS that took
# the change from one that ignored it. With an empty tail it only reports.
        .code16
        .section .text
        .globl  _start
_start:
        movw    $0x81, %si              # the tail, after its length byte
skip:
        lodsb
        cmpb    $' ', %al
        je      skip
        cmpb    $'\r', %al
        je      report
        movb    %al, %dl
        movw    $0x3701, %ax            # set the switch character to DL
        int     $0x21
report:
        movw    $0x3700, %ax            # the switch character in DL; AL = FFh
        int     $0x21                   # where DOS has not the call
        cmpb    $0xFF, %al
        je      done
        movb    $0x02, %ah              # write the character DL
        int     $0x21
done:
        int     $0x20
