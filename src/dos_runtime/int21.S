# The INT 21h routine, its three ways in (over a register block, over
# registers, and for setting an interrupt vector), and a far-memory read,
# for code built with -m16 -mregparm=3: arguments arrive in EAX, EDX, ECX;
# EBX, ESI, EDI and EBP belong to the caller; return with a 32-bit RET.

#include "dos_runtime/int21.h"

        .code16

        .section .text.dos_interrupt_21,"ax",@progbits
        .globl  dos_interrupt_21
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
        addw    $DOS_FIRST_CRITICAL_ERROR_CODE, %ax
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

        .macro  restore_callers_registers
        popw    %es
        popw    %ds
        popl    %edi
        popl    %esi
        popl    %ebx
        popl    %ebp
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
        restore_callers_registers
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
# True (AL = 1) where no cluster of the current drive is free; false where
# one is, or where DOS cannot tell.
#
# First INT 21h AX=7303h, the extended free space of the DOS kernels that
# know FAT32 (DS:DX the root "X:\", ES:DI a buffer of CX bytes): its count
# of free clusters (a double word at 0Ch) is the drive's own. AH=36h
# answers a FAT32 drive of FreeDOS and the Enhanced DR-DOS kernel in 16-bit
# counts, doubling the cluster and halving the free count until the total
# fits, the remainder dropped: three free clusters of a 1 GB drive read as
# none there. A DOS without the function answers with AL = 0 and the carry
# flag as it was (MS-DOS 4.00, DOSBox 0.74), the buffer untouched, while
# the Enhanced DR-DOS kernel answers the call itself with AX = 0: that the
# structure's first word, its size, was written tells. CLC on the way in,
# and the size zeroed.
#
# Where it is not answered, AH=36h (DL = 0): AX sectors per cluster (FFFFh
# where DOS cannot tell), BX free clusters. That call sets no carry of its
# own: XOR clears it on the way in, so that a carry out is DOS's, and
# counts as cannot tell.
#
# It changes no register but AX to DX, and DS and ES stay: the buffer and
# the path lie on the stack, which is the program's segment, as DS and ES.
        .set    FREE_SPACE_SIZE, 0x30     # the structure and a little more
        .set    FREE_SPACE_CLUSTERS, 0x0c
current_drive_without_free_cluster:
        pushl   %ebx
        pushl   %edi
        movb    $0x19, %ah              # the current drive, 0 for A:
        callw   dos_interrupt_21
        addb    $'A', %al
        movb    $':', %ah
        pushl   $0x5c                   # "X:\", ended by a zero
        pushw   %ax
        movw    %sp, %dx
        subw    $FREE_SPACE_SIZE, %sp
        movw    %sp, %di
        # The structure's size word (0 where DOS does not answer) and its
        # version, which the caller sets to 0.
        movl    $0, (%di)
        movw    $FREE_SPACE_SIZE, %cx
        movw    $0x7303, %ax
        clc
        callw   dos_interrupt_21
        jc      .Lnot_answered
        cmpw    $0, (%di)
        je      .Lnot_answered
        cmpl    $0, FREE_SPACE_CLUSTERS(%di)
        jmp     .Lanswered
.Lnot_answered:
        movb    $0x36, %ah
        xorw    %dx, %dx
        callw   dos_interrupt_21
        jc      .Lroom_or_unknown
        incw    %ax
        jz      .Lroom_or_unknown
        testw   %bx, %bx
.Lanswered:
        jnz     .Lroom_or_unknown
        movl    $1, %eax
        jmp     .Lfree_space_told
.Lroom_or_unknown:
        xorl    %eax, %eax
.Lfree_space_told:
        addw    $FREE_SPACE_SIZE + 6, %sp
        popl    %edi
        popl    %ebx
        retl

        .section .text.current_volume_serial,"ax",@progbits
        .globl  current_volume_serial
# unsigned long current_volume_serial()
# INT 21h AX=440Dh, CX=0866h (the generic IOCTL "get media ID") on the
# current drive (BL = 0): DOS 4.0 and later fill in DS:DX an info level
# (0, given), the volume serial number (a double word at 2), the volume
# label and the file system's name, 25 bytes, from the boot sector. The
# serial number in EAX; 0 where the call fails. The buffer lies on the
# stack, as in current_drive_without_free_cluster.
        .set    MEDIA_ID_SIZE, 26
        .set    MEDIA_ID_SERIAL, 2
current_volume_serial:
        pushl   %ebx
        subw    $MEDIA_ID_SIZE, %sp
        movw    %sp, %dx
        movw    %dx, %bx
        movw    $0, (%bx)
        xorw    %bx, %bx
        movw    $0x0866, %cx
        movw    $0x440d, %ax
        callw   dos_interrupt_21
        movl    MEDIA_ID_SERIAL(%esp), %eax
        jnc     .Lserial_told
        xorl    %eax, %eax
.Lserial_told:
        addw    $MEDIA_ID_SIZE, %sp
        popl    %ebx
        retl

        # Used only before the interpreter runs: in the run-once part
        # (memory_policy.h), in a section of that part's names.
        .section .runonce.int21.S.dos_file_table_entry,"ax",@progbits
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
        restore_callers_registers
        retl

        # Asked once, by the start-up before main: in the run-once part.
        .section .runonce.int21.S.dos_version,"ax",@progbits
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
