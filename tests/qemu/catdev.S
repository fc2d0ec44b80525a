# CATDEV.SYS: a character device named CATALOG, for the tests: DOS then
# opens the device for any name CATALOG.*, CATALOG.TMP among them. It takes
# every request and does nothing: reads give no bytes, writes are dropped.
        .code16
        .section .text
        .globl  _start
_start:
header:
        .long   -1                      # the next driver: none
        .word   0x8000                  # a character device
        .word   strategy
        .word   interrupt
        .ascii  "CATALOG "              # its name, eight characters

request:
        .word   0, 0                    # ES:BX of the request header

# DOS hands the request header in ES:BX.
strategy:
        movw    %bx, %cs:request
        movw    %es, %cs:request+2
        lret

interrupt:
        pushw   %bx
        pushw   %ds
        ldsw    %cs:request, %bx
        cmpb    $0, 2(%bx)              # the command: 0 is initialisation
        jne     1f
        movw    $end, 14(%bx)           # the first byte past the driver
        movw    %cs, 16(%bx)
1:      cmpb    $4, 2(%bx)              # 4 is input: nothing to read
        jne     2f
        movw    $0, 18(%bx)
2:      movw    $0x0100, 3(%bx)         # status: done
        popw    %ds
        popw    %bx
        lret
end:
