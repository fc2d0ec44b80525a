# The INT 21h routine, its three ways in (over a register block, over
# registers, and for setting an interrupt vector), and a far-memory read,
# for code built with -m16 -mregparm=3: arguments arrive in EAX, EDX, ECX;
# EBX, ESI, EDI and EBP belong to the caller; return with a 32-bit RET.

#include "dos_runtime/int21.h"

        .code16

        .section .text.dos_interrupt_21,"ax",@progbits
# The one place where the program calls DOS (but for the start-up code's
# 8086 message). The compiled code addresses its stack through ESP and
# assumes the direction flag clear; a child process, a resident program or
# DOS itself may leave either otherwise. MOVZX and CLD leave the carry flag
# as DOS set it.
#
# A call that failed after the program's critical-error handler answered
# Fail gives the cause that the handler kept, as the extended error code
# 19 + cause (19 write-protected disk, 21 drive not ready, ...): DOS itself
# says 83 ("fail on INT 24h") or, in FreeDOS, whatever the failing step
# behind the call gave. CS addresses the handler's flag and cause whatever
# DS is.
dos_interrupt_21:
        movb    $0, %cs:dos_critical_error_flag
        int     $0x21
        movzwl  %sp, %esp
        cld
        jnc     .Lsucceeded
        cmpb    $0, %cs:dos_critical_error_flag
        je      .Lfailed
        movb    %cs:dos_critical_error_code, %al
        movb    $0, %ah
        addw    $19, %ax
.Lfailed:
        stc
.Lsucceeded:
        retw

# What a call may destroy and the compiled code keeps (-mregparm=3): EBP,
# EBX, ESI and EDI, and DS and ES, which it takes to be the program's
# segment. Each way in saves them first; they are taken back in the
# reverse order.
        .macro  save_callers_registers
        pushl   %ebp
        pushl   %ebx
        pushl   %esi
        pushl   %edi
        pushw   %ds
        pushw   %es
        .endm

        .section .text.int21_registers,"ax",@progbits
        .globl  int21_registers
# void int21_registers(registers* block)  EAX = block (an SS-relative offset)
#
# Block layout: DOS_REGISTERS_* in int21.h, checked against the struct.
# EXEC may destroy every register but SS:SP (DOS 3.0 and later restore
# those), so the block pointer waits on the stack, and EBP-based addressing
# goes through SS, which stays the program's segment whatever DS becomes.
int21_registers:
        save_callers_registers
        movl    %eax, %ebp
        pushl   %ebp
        movw    DOS_REGISTERS_BX(%ebp), %bx
        movw    DOS_REGISTERS_CX(%ebp), %cx
        movw    DOS_REGISTERS_DX(%ebp), %dx
        movw    DOS_REGISTERS_SI(%ebp), %si
        movw    DOS_REGISTERS_DI(%ebp), %di
        movw    DOS_REGISTERS_ES(%ebp), %es
        movw    DOS_REGISTERS_AX(%ebp), %ax
        movw    DOS_REGISTERS_DS(%ebp), %ds
        callw   dos_interrupt_21
        popl    %ebp                    # POP and MOV leave the carry flag
        movw    %ax, DOS_REGISTERS_AX(%ebp)
        movw    %bx, DOS_REGISTERS_BX(%ebp)
        movw    %cx, DOS_REGISTERS_CX(%ebp)
        movw    %dx, DOS_REGISTERS_DX(%ebp)
        movw    %si, DOS_REGISTERS_SI(%ebp)
        movw    %di, DOS_REGISTERS_DI(%ebp)
        movw    %ds, DOS_REGISTERS_DS(%ebp)
        movw    %es, DOS_REGISTERS_ES(%ebp)
        pushfw
        popw    DOS_REGISTERS_FLAGS(%ebp)
        popw    %es
        popw    %ds
        popl    %edi
        popl    %esi
        popl    %ebx
        popl    %ebp
        retl

        .section .text.int21_ax_to_dx,"ax",@progbits
        .globl  int21_ax_to_dx
        .globl  int21_set_vector
# result int21_ax_to_dx(unsigned ax, unsigned bx, unsigned cx, unsigned dx)
#                                 ax in EAX, bx in EDX, cx in ECX; dx on the
#                                 stack, above the return address (cdecl:
#                                 the caller takes it off)
# INT 21h with AX, BX, CX and DX as given, and DS and ES at the program's
# segment, where the compiled code keeps them. The result comes back as
# -freg-struct-return returns an 8-byte struct (dos::result): EAX = AX,
# and the carry flag in bit 16; EDX = CX, and DX in the upper half.
# As in int21_registers: EXEC may destroy every register but SS:SP, and
# on return the upper half of ESP and the direction flag are clear again.
int21_ax_to_dx:
        save_callers_registers
        movw    %dx, %bx
        # 16 bytes of registers, 4 of segments, 4 of return address.
        movw    24(%esp), %dx
        jmp     .Lcall

# void int21_set_vector(unsigned vector, unsigned segment, unsigned offset)
#                                 AL, DX, CX
# INT 21h AH=25h: point interrupt AL at segment:offset (DS:DX), the one
# call whose DS is not the program's own.
int21_set_vector:
        save_callers_registers
        movb    $0x25, %ah
        movw    %dx, %ds
        movw    %cx, %dx
.Lcall:
        callw   dos_interrupt_21
        popw    %es
        popw    %ds
        setc    %bl
        shll    $DOS_RESULT_DX_SHIFT, %edx
        movw    %cx, %dx
        movzbl  %bl, %ebx
        shll    $DOS_RESULT_FAILED_SHIFT, %ebx
        movw    %ax, %bx
        movl    %ebx, %eax
        popl    %edi
        popl    %esi
        popl    %ebx
        popl    %ebp
        retl

        .section .text.current_drive_without_free_cluster,"ax",@progbits
        .globl  current_drive_without_free_cluster
# bool current_drive_without_free_cluster()
# INT 21h AH=36h on the current drive (DL = 0): AX sectors per cluster
# (FFFFh where DOS cannot tell), BX free clusters. True (AL = 1) where no
# cluster is free; false where one is, or where DOS cannot tell. The call
# sets no carry of its own: XOR clears it on the way in, so that a carry
# out is DOS's, and counts as cannot tell. It changes no register but AX
# to DX, and DS and ES stay.
current_drive_without_free_cluster:
        pushl   %ebx
        movb    $0x36, %ah
        xorw    %dx, %dx
        callw   dos_interrupt_21
        jc      .Lroom_or_unknown
        incw    %ax
        jz      .Lroom_or_unknown
        testw   %bx, %bx
        jnz     .Lroom_or_unknown
        movl    $1, %eax
        popl    %ebx
        retl
.Lroom_or_unknown:
        xorl    %eax, %eax
        popl    %ebx
        retl

        .section .text.dos_version,"ax",@progbits
        .globl  dos_version
# word dos_version()
# INT 21h AX=3000h: the version in AX (major in AL, minor in AH); the
# number of the DOS's maker, which comes in BH, is kept in
# dos_maker_number; the serial number in BL and CX is dropped.
dos_version:
        pushl   %ebx
        movw    $0x3000, %ax
        callw   dos_interrupt_21
        movb    %bh, dos_maker_number
        popl    %ebx
        retl

        .section .text.dos_file_table_entry,"ax",@progbits
        .globl  dos_file_table_entry
# bool dos_file_table_entry(unsigned index, void* to, unsigned bytes)
#                                 EAX, EDX, ECX
# Copies the first `bytes` bytes of entry `index` of DOS's file table to
# DS:to; false (AL = 0) where the table holds no entry of that index.
# INT 21h AH=52h gives DOS's list of lists in ES:BX, whose far pointer at 4
# is the table's first block: a block holds the far pointer to the next
# (offset FFFFh after the last), the count of its entries and the entries,
# 3Bh bytes each in DOS 4.00 and later. Each block's address is moved to
# an offset below 16 first, so that none of its entries (at most 255 are
# asked for) crosses the segment's end. The walk gives up after 64 blocks,
# for a chain that does not end.
dos_file_table_entry:
        save_callers_registers
        movw    %dx, %di
        pushw   %cx
        pushw   %ax
        movb    $0x52, %ah
        callw   dos_interrupt_21
        ldsw    %es:4(%bx), %si
        popw    %ax
        popw    %cx
        movw    $64, %bx
.Lnext_block:
        cmpw    $0xffff, %si
        je      .Lno_entry
        movw    %si, %dx
        shrw    $4, %dx
        movw    %ds, %bp
        addw    %dx, %bp
        movw    %bp, %ds
        andw    $15, %si
        cmpw    4(%si), %ax
        jb      .Lentry_found
        subw    4(%si), %ax
        ldsw    (%si), %si
        decw    %bx
        jnz     .Lnext_block
.Lno_entry:
        xorl    %eax, %eax
        jmp     .Lentry_done
.Lentry_found:
        movw    $0x3b, %dx
        mulw    %dx
        addw    %ax, %si
        addw    $6, %si
        movw    %ss, %dx                # the program's segment
        movw    %dx, %es
        rep movsb
        movl    $1, %eax
.Lentry_done:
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
