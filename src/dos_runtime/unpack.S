# The unpacker of a packed program (cmake/pack_com.py), appended to its
# file with the packed bytes behind it. crt0.S moves the two out of the way
# of the image and calls this routine, which writes the image back from the
# end of the start-up code on. Its bytes are never the program's: they lie
# where the run-once part and the lent memory go, and are overwritten.
#
# The packed bytes hold one stream: flag bits, eight to a byte and the
# highest first, and whole bytes between them, each byte in the order in
# which the routine comes to need it. Per step, a flag bit 0: one byte
# as it stands; a flag bit 1: a copy of bytes already written, its offset
# less one as a count of 256s (a number, below) and a low byte, its length
# less one as a number (at least two bytes). A number n >= 1 goes with no
# leading zeros as its bits past the highest, each behind a 0, and a 1
# ends it: 1 is "1", 2 is "0 0 1", 5 is "0 0 0 1 1".
#
# In: DI = the routine's own address, SI = where the image goes on. The
# image ends at the address that the packer writes over unpack_end_field.
# Out: every register but the segments and SP changed; DF clear as before.

        .code16
        .text
        .globl  unpack
unpack:
        xchgw   %si, %di
        addw    $.Lpacked - unpack, %si
        movb    $0x80, %dl              # no flag bits: the next is read
.Lnext:
        cmpw    $0x1234, %di            # the end: the packer's word
        .globl  unpack_end_field
        unpack_end_field = . - 2
        jae     .Ldone
        # .Lflag in line: every step takes a flag bit, and a call and its
        # return cost a 386 some 20 clocks, more than the rest of the step
        # that copies a byte (6 bytes more).
        addb    %dl, %dl
        jnz     .Lstep
        movb    (%si), %dl
        incw    %si
        adcb    %dl, %dl
.Lstep:
        jc      .Lcopy
        movsb
        jmp     .Lnext
.Lcopy:
        call    .Lnumber                # the offset's 256s, plus one
        movb    %cl, %ah
        decb    %ah                     # 256 gives 0: 255, as it should
        lodsb                           # AX = the offset less one
        xchgw   %ax, %bx
        call    .Lnumber
        incw    %cx                     # the length
        pushw   %si
        movw    %di, %si
        subw    %bx, %si
        decw    %si
        rep movsb                       # forwards: a copy may overlap
        popw    %si
        jmp     .Lnext
.Ldone:
        ret

# CX = the next number.
.Lnumber:
        movw    $1, %cx
.Lnumber_bit:
        call    .Lflag
        jc      .Lnumber_end
        call    .Lflag
        adcw    %cx, %cx
        jmp     .Lnumber_bit
.Lnumber_end:
        ret

# CF = the next flag bit. DL holds the bits of the byte not yet taken,
# shifted up, with a 1 below them: when only that 1 is left, the next byte
# comes in.
.Lflag:
        addb    %dl, %dl
        jnz     .Lflag_end
        movb    (%si), %dl
        incw    %si
        adcb    %dl, %dl
.Lflag_end:
        ret

.Lpacked:

        .section .note.GNU-stack,"",@progbits
