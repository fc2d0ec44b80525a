// ERRTO.COM: runs a program with its standard error in a file, for the DOS
// tests. DOSBox's COMMAND.COM cannot redirect handle 2, and DOSBox shows it
// only on its screen, which a headless session has not got.
//
//   ERRTO ERRFILE [OPTIONS] PROGRAM [TAIL]
//
// ERRFILE is created and becomes the program's handle 2. The options, in
// any order:
//   /R:OUTFILE  OUTFILE (which must exist) is opened for reading only and
//               becomes the program's handle 1, so that every write to
//               standard output fails;
//   /T:TYPE     a digit: every INT 21h AH=4Dh while the program runs
//               answers that its child ended in that way (1 Ctrl-C,
//               2 critical error, 3 resident), which neither DOSBox nor
//               FreeDOS can make a child do at a critical error;
//   /V:MAJOR    a digit: every INT 21h AH=30h while the program runs
//               answers DOS MAJOR.0 (a DOS older than ERRTO itself runs
//               on, which DOSBox's VER SET would make for both);
//   /D          every INT 21h while the program runs comes back with the
//               direction flag set, as a resident program may leave it;
//   /M:PARAS    decimal: the program is started with no more than PARAS
//               paragraphs of free memory for it and its environment copy,
//               the rest being taken by ERRTO for the time;
//   /F:N        decimal: the Nth INT 21h call that DOS may fail (AH=36h,
//               3Ch to 4Bh, 52h, 57h, 5Ah, 68h, 73h: free space, files,
//               handles, memory, EXEC, DOS's file table, a volume serial
//               number (AX=440Dh), the extended free space) made by the
//               program's own code fails: it comes back with the carry
//               flag set and AX the error code,
//               and DOS never sees it. AH=36h has no carry and no code: it
//               fails as DOS fails it (an invalid drive, or Fail at a
//               critical error), with AX = FFFFh and the carry flag clear,
//               whatever /C: says, and BX = 0, which DOS does not promise
//               either way: a program that took BX for the free clusters
//               without looking at AX would find none. AH=52h (DOS's list
//               of lists) has neither: it fails as on a DOS that shows
//               programs no file table, with ES:BX a list whose file table
//               chain is empty (offset FFFFh at 4), and the record's code 0.
//               The program's own code is that whose CS is a PSP whose
//               parent is ERRTO: the program's PSP, never the interpreter
//               it runs. 0 fails none and only counts;
//   /A:AH       hexadecimal: only calls of that function count for /F:
//               and the record;
//   /C:CODE     decimal: the code the call fails with; without it, a code
//               that fits the function (see kDefaultCodes);
//   /X:CAUSE    decimal: the call fails at a critical error: the INT 24h
//               handler in force (the program's own, once it has put it
//               in place) is called first with
//               DI = CAUSE (0 write-protected disk, 2 drive not ready,
//               ...), and the call comes back with the code (83, fail on
//               INT 24h, unless /C: says otherwise), as after Fail;
//   /G:EXT      decimal: with /X:, AH=59h (DOS's extended error) made
//               by that handler answers AX = EXT: the cause behind the
//               critical error, as MS-DOS 4.00 raises a sharing violation
//               (32) as a general failure (/X:12);
//   /N:FILE     FILE is made after the run with what ERRTO saw of it (see
//               write_record());
//   /U:FILE     FILE is made when no call was failed: the program made
//               fewer failable calls than /F: asked for, so that a batch
//               file going N = 1, 2, ... knows when to stop;
//   /K          with /F:N, the Nth call ends the program instead of failing:
//               DOS gets AX=4C01h in its place, from the program's own
//               context, and ends it as it does at an Abort, closing the
//               program's handles and freeing its memory;
//   /S          the program starts with the upper half of ESP set, as DOS
//               does not promise it clear: a real 386 faults at an offset
//               over 0FFFFh in real mode, DOSBox and QEMU do not, so /N:
//               records ESP at the program's calls;
//   /O          NUL may be open once at a time, as on a DOS that refuses a
//               second open of it: while a handle that the program got
//               from an open of "NUL" is not closed, its every other open
//               of "NUL" comes back with the carry flag set and AX = 15h
//               (drive not ready), as that DOS answers. These opens do not
//               count for /F:;
//   /B:N        decimal: the Nth call that /F: would count (/A: applies)
//               is met by a Ctrl-C: the INT 23h handler in force (the
//               program's own, once it has put it in place) is called first,
//               as DOS calls it, and the call then goes on to DOS, as after
//               a handler that comes back with IRET. DOSBox never calls
//               INT 23h itself;
//   /W:BYTES    decimal, 16 or more: at every call of the program's own
//               code, the BYTES below the caller's SP (the interrupt's six
//               among them) are written over, as a resident program on
//               INT 21h or a hardware interrupt may take the stack of the
//               program it interrupts;
//   /E:TEXT     the program is started with an environment block of
//               ERRTO's holding the one string TEXT (COMSPEC= for an empty
//               value, which no SET makes), in place of a copy of ERRTO's;
//   /H:K        decimal: ERRTO holds K more handles open while the
//               program runs, and the program inherits them, as from a
//               parent that shells out with files open: one open of NUL
//               and K - 1 duplicates of it, so that the program's handle
//               table is what runs short, not DOS's file table. Those it
//               could not get are said in ERRFILE ("ERRTO: held N");
//   /P:OUTFILE  OUTFILE (which must exist) is opened for reading and
//               writing, at its start, and becomes handle 1: a standard
//               output whose position (0) is not its size, as a parent
//               that opens a file without emptying it hands it on;
//   /I:DX       hexadecimal: every INT 21h AX=4409h (is the drive remote)
//               of the program comes back with DX = DX and the carry flag
//               clear, as DOS answers for a drive that a network
//               redirector serves (bit 12, 1000h) or a SUBST (bit 15,
//               8000h). These calls do not count for /F:;
//   /L          the files that the program makes by INT 21h AH=5Ah are
//               on a network drive: AX=4400h on the handle that DOS gave
//               for the last of them comes back with bit 15 of DX set, as
//               DOS answers for a remote file. Those creates do not count
//               for /F:;
//   /Z:OUTFILE  OUTFILE (which must exist) is opened for reading and
//               writing at its end, one byte back where its last byte is a
//               Ctrl-Z (1Ah), as COMMAND.COM 4.00 and 4DOS open a file for
//               >>, and becomes the program's handle 1.
// PROGRAM is a full path; TAIL, from the blank in front of it, is its
// command tail as given. The errorlevel is the program's own exit code;
// 255 when it could not be run, with a line saying so in ERRFILE.
#include "dos_runtime/int21.h"
#include "platform/platform.h"
#include "stand_in_files.h"

// While /T:, /V:, /D, /F:, /N:, /B:, /W:, /O, /I: or /L is in force, INT 21h
// comes here first. AH=4Dh is answered with errto_reported_end (AH the way
// the child ended, AL its exit code) and AH=30h with errto_reported_version
// (AL the major version), where they are set. Then, while errto_watching, a
// call of the program's own code is looked at (its ESP and at the first its
// memory kept, the stack below SP taken under /W:, AX=4409h answered under
// /I:, a remote file made and told under /L, a failable one counted, met by
// a Ctrl-C at errto_break_at, and the one of number errto_fail_at failed);
// every other call goes on to DOS. Under /D (errto_set_direction) every call comes
// back with the direction flag set. The hook runs with the caller's DS: its
// data is addressed through CS.
extern "C" void errto_int21_hook();
// The hook's data, defined here. [[gnu::used]]: some are read or written by
// the hook alone, which link-time optimisation does not see.
extern "C" {
[[gnu::used]] dos::word errto_dos_int21[2];  // offset, segment
[[gnu::used]] dos::word errto_reported_end;
[[gnu::used]] dos::word errto_reported_version;
[[gnu::used]] dos::byte errto_set_direction;
[[gnu::used]] dos::byte errto_watching;
// The failable calls: their count, which one fails, with what, and what
// it was (AX to DX and the first bytes at DS:DX, which for a call that
// names a file are its name).
[[gnu::used]] dos::word errto_failable_calls;
[[gnu::used]] dos::word errto_fail_at;
[[gnu::used]] dos::word errto_fail_code;  // 0: errto_default_code[AH]
[[gnu::used]] dos::byte errto_default_code[256];
[[gnu::used]] dos::byte errto_only_function;  // /A:, 0 for any
[[gnu::used]] dos::byte errto_critical;       // /X: given
[[gnu::used]] dos::byte errto_end_instead;    // /K given
[[gnu::used]] dos::word errto_critical_cause;
[[gnu::used]] dos::word errto_extended_error;      // /G:, 0 when not given
[[gnu::used]] dos::word errto_extended_error_now;  // the same while the handler runs
[[gnu::used]] dos::word errto_failed_ax;
[[gnu::used]] dos::word errto_failed_bx;
[[gnu::used]] dos::word errto_failed_cx;
[[gnu::used]] dos::word errto_failed_dx;
[[gnu::used]] dos::word errto_failed_with;  // the code it failed with
[[gnu::used]] char errto_failed_name[16];
// ESP at the program's first call, and the upper halves of ESP at all its
// calls ORed together.
[[gnu::used]] dos::byte errto_esp_seen;
[[gnu::used]] unsigned long errto_first_esp;
[[gnu::used]] unsigned long errto_esp_scratch;
[[gnu::used]] dos::word errto_esp_upper_seen;
// /O: given, and the handle of the NUL that the program holds (FFFFh:
// none).
[[gnu::used]] dos::byte errto_one_nul;
[[gnu::used]] dos::word errto_nul_handle = 0xFFFF;
// /B:, the call that a Ctrl-C meets; 0 for none.
[[gnu::used]] dos::word errto_break_at;
// /W:, the bytes of the caller's stack taken at each call; 0 for none.
[[gnu::used]] dos::word errto_stack_taken;
// The paragraphs the program was given, as its PSP says at its first call.
[[gnu::used]] dos::byte errto_memory_seen;
[[gnu::used]] dos::word errto_program_paragraphs;
// /I:, given, and the DX that AX=4409h answers.
[[gnu::used]] dos::byte errto_drive_answered;
[[gnu::used]] dos::word errto_drive_answer;
// /L: given, and the handle of the file that the program made last by
// AH=5Ah (FFFFh: none open).
[[gnu::used]] dos::byte errto_remote_made;
[[gnu::used]] dos::word errto_remote_handle = 0xFFFF;
// The list of lists that a failed AH=52h points at: its far pointer to the
// file table, at 4, is FFFFh:FFFFh, the end of a chain.
[[gnu::used]] dos::word errto_list_without_file_table[4] = {0, 0, 0xFFFF, 0xFFFF};
}
// The hook's PSP offsets, as runtime.h's struct has them.
static_assert(offsetof(dos::program_segment_prefix, int20) == 0x00 &&
                  offsetof(dos::program_segment_prefix, parent) == 0x16,
              "PSP_INT20 and PSP_PARENT in the hook");
static_assert(offsetof(dos::program_segment_prefix, memory_end) == 0x02,
              "PSP_MEMORY_END in the hook");
asm(R"(
        .section .text.errto_int21_hook,"ax",@progbits
        .code16
        .globl  errto_int21_hook
# Function AH answered with the word at `value` in AX, where that is not
# zero; else on to `next`.
.macro  ERRTO_ANSWER function, value, next
        cmpb    $\function, %ah
        jne     \next
        cmpw    $0, %cs:\value
        je      \next
        movw    %cs:\value, %ax
        jmp     .Lerrto_answered
.endm
errto_int21_hook:
        # Under /G:, the extended error that the program's INT 24h handler
        # asks for while ERRTO's critical error runs it; under /T: and /V:,
        # the child's end and DOS's version.
        ERRTO_ANSWER 0x59, errto_extended_error_now, 0f
0:      ERRTO_ANSWER 0x4d, errto_reported_end, 1f
1:      ERRTO_ANSWER 0x30, errto_reported_version, 2f
2:      cmpb    $0, %cs:errto_watching
        je      .Lerrto_to_dos
        # The caller's CS, above its IP: a PSP (it starts with INT 20h)
        # whose parent is ERRTO, which is the program's own segment.
        .set    PSP_INT20, 0x00
        .set    PSP_PARENT, 0x16
        pushw   %bp
        movw    %sp, %bp
        pushw   %ds
        pushw   %ax
        movw    4(%bp), %ds
        cmpw    $0x20cd, PSP_INT20
        jne     3f
        movw    %cs, %ax
        cmpw    %ax, PSP_PARENT
3:      popw    %ax
        popw    %ds
        popw    %bp
        jne     .Lerrto_to_dos
        # ESP as the program had it, less the interrupt's six bytes, which
        # go through SP alone.
        cmpb    $0, %cs:errto_esp_seen
        jne     4f
        movl    %esp, %cs:errto_first_esp
        movb    $1, %cs:errto_esp_seen
4:      movl    %esp, %cs:errto_esp_scratch
        pushw   %ax
        movw    %cs:errto_esp_scratch+2, %ax
        orw     %ax, %cs:errto_esp_upper_seen
        popw    %ax
        # The memory DOS gave the program, from its PSP (the caller's CS,
        # above BP and IP) to the end the PSP names, at its first call.
        cmpb    $0, %cs:errto_memory_seen
        jne     .Lerrto_memory_known
        movb    $1, %cs:errto_memory_seen
        .set    PSP_MEMORY_END, 0x02
        pushw   %bp
        movw    %sp, %bp
        pushw   %ds
        pushw   %ax
        movw    4(%bp), %ds
        movw    PSP_MEMORY_END, %ax
        subw    4(%bp), %ax
        movw    %ax, %cs:errto_program_paragraphs
        popw    %ax
        popw    %ds
        popw    %bp
.Lerrto_memory_known:
        # Under /W:, the bytes below the caller's SP are taken: written over
        # from SP - errto_stack_taken up to the registers saved here, which
        # lie below the interrupt's six bytes.
        cmpw    $0, %cs:errto_stack_taken
        je      .Lerrto_stack_left
        pushw   %ax
        pushw   %cx
        pushw   %di
        pushw   %es
        pushfw
        .set    ERRTO_STACK_SAVED, 6 + 10   # the interrupt's, and the pushes
        movw    %ss, %ax
        movw    %ax, %es
        movw    %sp, %di
        addw    $ERRTO_STACK_SAVED, %di
        subw    %cs:errto_stack_taken, %di
        movw    %cs:errto_stack_taken, %cx
        subw    $ERRTO_STACK_SAVED, %cx
        movb    $0xA5, %al
        cld
        rep stosb
        popfw
        popw    %es
        popw    %di
        popw    %cx
        popw    %ax
.Lerrto_stack_left:
        # Under /I:, AX=4409h is answered.
        cmpb    $0, %cs:errto_drive_answered
        je      .Lerrto_drive_not_answered
        cmpw    $0x4409, %ax
        jne     .Lerrto_drive_not_answered
        movw    %cs:errto_drive_answer, %dx
        pushw   %bp
        movw    %sp, %bp
        andw    $0xfffe, 6(%bp)         # the carry flag, above BP, IP and CS
        popw    %bp
        jmp     .Lerrto_answered
.Lerrto_drive_not_answered:
        # Under /L, the handle of a file made by AH=5Ah is kept, AX=4400h
        # on it answers a remote file, and its close forgets it. The
        # caller gets DOS's flags.
        cmpb    $0, %cs:errto_remote_made
        je      .Lerrto_not_remote
        cmpb    $0x5a, %ah
        jne     21f
        pushfw
        lcallw  *%cs:errto_dos_int21
        jc      22f
        movw    %ax, %cs:errto_remote_handle
22:     lretw   $2
21:     cmpw    %bx, %cs:errto_remote_handle
        jne     .Lerrto_not_remote
        cmpb    $0x3e, %ah
        jne     23f
        movw    $0xffff, %cs:errto_remote_handle
        jmp     .Lerrto_not_remote
23:     cmpw    $0x4400, %ax
        jne     .Lerrto_not_remote
        pushfw
        lcallw  *%cs:errto_dos_int21
        jc      22b
        orw     $0x8000, %dx
        lretw   $2
.Lerrto_not_remote:
        # Under /O, NUL is opened once at a time.
        cmpb    $0, %cs:errto_one_nul
        je      7f
        cmpb    $0x3e, %ah
        jne     8f
        cmpw    %bx, %cs:errto_nul_handle
        jne     7f
        movw    $0xffff, %cs:errto_nul_handle
        jmp     7f
8:      cmpb    $0x3d, %ah
        jne     7f
        callw   errto_names_nul
        jne     7f
        cmpw    $0xffff, %cs:errto_nul_handle
        je      9f
        movw    $0x15, %ax
        pushw   %bp
        movw    %sp, %bp
        orw     $1, 6(%bp)              # the carry flag, above BP, IP and CS
        popw    %bp
        jmp     .Lerrto_answered
        # The first: DOS opens it, and its handle is kept. The caller gets
        # DOS's flags.
9:      pushfw
        lcallw  *%cs:errto_dos_int21
        jc      10f
        movw    %ax, %cs:errto_nul_handle
10:     lretw   $2
        # A call that DOS may fail: AH=36h, 3Ch to 4Bh, 52h, 57h, 5Ah, 68h, 73h.
7:      cmpb    $0x36, %ah
        je      5f
        cmpb    $0x52, %ah
        je      5f
        cmpb    $0x3c, %ah
        jb      .Lerrto_to_dos
        cmpb    $0x4b, %ah
        jbe     5f
        cmpb    $0x57, %ah
        je      5f
        cmpb    $0x5a, %ah
        je      5f
        cmpb    $0x68, %ah
        je      5f
        cmpb    $0x73, %ah
        jne     .Lerrto_to_dos
        # Under /A:, of one function only.
5:      cmpb    $0, %cs:errto_only_function
        je      6f
        cmpb    %cs:errto_only_function, %ah
        jne     .Lerrto_to_dos
6:      incw    %cs:errto_failable_calls
        # Under /B:, a Ctrl-C meets this one before DOS sees it.
        pushw   %ax
        movw    %cs:errto_failable_calls, %ax
        cmpw    %cs:errto_break_at, %ax
        popw    %ax
        jne     .Lerrto_no_break
        callw   errto_raise_break
.Lerrto_no_break:
        pushw   %ax
        movw    %cs:errto_failable_calls, %ax
        cmpw    %cs:errto_fail_at, %ax
        popw    %ax
        jne     .Lerrto_to_dos
        # This one fails: what it was, first.
        movw    %ax, %cs:errto_failed_ax
        movw    %bx, %cs:errto_failed_bx
        movw    %cx, %cs:errto_failed_cx
        movw    %dx, %cs:errto_failed_dx
        pushw   %cx
        pushw   %si
        pushw   %di
        pushw   %es
        pushfw
        cld
        movw    %dx, %si
        pushw   %cs
        popw    %es
        movw    $errto_failed_name, %di
        movw    $15, %cx
        rep movsb
        popfw
        popw    %es
        popw    %di
        popw    %si
        popw    %cx
        # Under /K the program ends here instead.
        cmpb    $0, %cs:errto_end_instead
        je      15f
        movw    $0x4c01, %ax
        jmp     .Lerrto_to_dos
15:     cmpb    $0, %cs:errto_critical
        je      16f
        callw   errto_raise_critical_error
        # AH=52h fails as on a DOS without a file table for programs: a
        # list whose chain of file tables is empty.
16:     cmpb    $0x52, %cs:errto_failed_ax+1
        jne     21f
        movw    $0, %cs:errto_failed_with
        pushw   %cs
        popw    %es
        movw    $errto_list_without_file_table, %bx
        jmp     .Lerrto_answered
        # AH=36h fails as DOS fails it: AX = FFFFh, the carry flag clear.
21:     cmpb    $0x36, %cs:errto_failed_ax+1
        jne     20f
        movw    $0xffff, %ax
        movw    %ax, %cs:errto_failed_with
        xorw    %bx, %bx
        pushw   %bp
        movw    %sp, %bp
        andw    $0xfffe, 6(%bp)
        popw    %bp
        jmp     .Lerrto_answered
20:     movw    %cs:errto_fail_code, %ax
        testw   %ax, %ax
        jnz     17f
        pushw   %bx
        movzbw  %cs:errto_failed_ax+1, %bx
        movzbw  %cs:errto_default_code(%bx), %ax
        popw    %bx
        # The code, for the record; the carry flag set in the flags that
        # IRET takes back, above BP, IP and CS.
17:     movw    %ax, %cs:errto_failed_with
        pushw   %bp
        movw    %sp, %bp
        orw     $1, 6(%bp)
        popw    %bp
        jmp     .Lerrto_answered
.Lerrto_to_dos:
        cmpb    $0, %cs:errto_set_direction
        jne     18f
        ljmp    *%cs:errto_dos_int21
        # DOS is called as an interrupt would call it (the flags, then a far
        # call), and the caller gets DOS's flags with DF set, and IF set as
        # a caller of DOS has it.
18:     pushfw
        lcallw  *%cs:errto_dos_int21
        std
        sti
        lretw   $2
        # ERRTO's own answer: the caller's flags, with DF set under /D.
.Lerrto_answered:
        cmpb    $0, %cs:errto_set_direction
        je      19f
        pushw   %bp
        movw    %sp, %bp
        orw     $0x0400, 6(%bp)         # above BP, IP and CS
        popw    %bp
19:     iret

# ZF set when DS:DX names NUL: "NUL" in any case, ended by a zero.
errto_names_nul:
        pushw   %ax
        pushw   %bx
        movw    %dx, %bx
        movw    (%bx), %ax
        andw    $0xdfdf, %ax
        cmpw    $0x554e, %ax            # "NU"
        jne     1f
        movw    2(%bx), %ax
        andb    $0xdf, %al
        cmpw    $0x004c, %ax            # "L" and the zero
1:      popw    %bx
        popw    %ax
        retw

# A critical error as DOS raises one: the INT 24h handler in force (the
# vector at 0:90h) called as an interrupt, AH = a write to the data area
# of a disk, Fail, Retry and Ignore allowed; AL = drive C:; DI = the cause;
# BP:SI a device header, here ERRTO's PSP (the program's handler does not
# look at it). Its answer is taken as Fail whatever it is.
errto_raise_critical_error:
        pushw   %ax
        pushw   %bx
        pushw   %si
        pushw   %di
        pushw   %bp
        pushw   %ds
        pushw   %es
        movw    %cs:errto_critical_cause, %di
        movw    %cs:errto_extended_error, %ax
        movw    %ax, %cs:errto_extended_error_now
        movw    $0x3f02, %ax
        movw    %cs, %bp
        xorw    %si, %si
        xorw    %bx, %bx
        movw    %bx, %es
        pushfw
        lcallw  *%es:0x90
        movw    $0, %cs:errto_extended_error_now
        popw    %es
        popw    %ds
        popw    %bp
        popw    %di
        popw    %si
        popw    %bx
        popw    %ax
        retw

# Ctrl-C as DOS meets one: the INT 23h handler in force (the vector at
# 0:8Ch) called as an interrupt. However it comes back, the call goes on.
errto_raise_break:
        pushw   %bx
        pushw   %es
        xorw    %bx, %bx
        movw    %bx, %es
        pushfw
        lcallw  *%es:0x8c
        popw    %es
        popw    %bx
        retw

# int errto_exec(unsigned program, unsigned parameters, unsigned esp_upper)
#                                 EAX, EDX, ECX
# INT 21h AX=4B00h: runs the program DS:DX with the parameter block ES:BX,
# DS = ES = ERRTO's segment, ESP's upper half set to esp_upper for the
# call, which DOS hands on to the program it starts: nothing between the
# OR and the interrupt addresses through ESP. 1 when EXEC failed. EXEC may
# destroy every register but SS:SP, so everything the compiled code keeps
# waits on the stack (-mregparm=3: EBP, EBX, ESI, EDI, DS, ES).
        .section .text.errto_exec,"ax",@progbits
        .globl  errto_exec
errto_exec:
        pushl   %ebp
        pushl   %ebx
        pushl   %esi
        pushl   %edi
        pushw   %ds
        pushw   %es
        movw    %dx, %bx
        movw    %ax, %dx
        shll    $16, %ecx
        orl     %ecx, %esp
        movw    $0x4b00, %ax
        int     $0x21
        movzwl  %sp, %esp
        cld
        setc    %al
        movzbl  %al, %eax
        popw    %es
        popw    %ds
        popl    %edi
        popl    %esi
        popl    %ebx
        popl    %ebp
        retl
        .code16gcc
        .previous
)");
extern "C" int errto_exec(unsigned program, unsigned parameters, unsigned esp_upper);

namespace {

using dos::word;

constexpr int kStandardOutput = 1;
constexpr int kStandardError = 2;
constexpr int kNotRun = 255;
// What DOS 3.1 and later give for a call that the INT 24h handler answered
// Fail.
constexpr word kFailOnCriticalError = 83;

// The tail, split as the program needs it: words are copied out with a
// zero after them; the rest stays in place.
class tail_reader {
 public:
  tail_reader() : at_(0), length_(dos::dos_psp.tail_length) {}

  // The next word, without the blanks in front of it.
  const char* next_word(char (&word)[80]) {
    while (at_ < length_ && text_[at_] == ' ') ++at_;
    unsigned n = 0;
    while (at_ < length_ && text_[at_] != ' ' && n < sizeof word - 1) {
      word[n++] = text_[at_++];
    }
    word[n] = 0;
    return word;
  }

  // What is left, from the blank after the last word, as a DOS command
  // tail: a length byte, the text, a CR.
  void rest_as_tail(unsigned char (&tail)[128]) const {
    unsigned n = 0;
    for (unsigned i = at_; i < length_ && n < 126; ++i) tail[1 + n++] = text_[i];
    tail[0] = static_cast<unsigned char>(n);
    tail[1 + n] = '\r';
  }

 private:
  const char* const text_ = dos::dos_psp.tail_text;
  unsigned at_;
  unsigned length_;
};

bool starts_with(const char* text, const char* start) {
  for (; *start != 0; ++start, ++text) {
    if (*text != *start) return false;
  }
  return true;
}

void put_on_handle(int handle, int place) {
  // INT 21h AH=46h: make handle CX refer to the file of handle BX.
  dos::int21(0x4600, static_cast<word>(handle), static_cast<word>(place), nullptr);
  platform::close_file(handle);
}

// /Z: opens the file as a shell does for >> that steps back over a final
// Ctrl-Z, and puts it on handle 1; false where it does not open.
bool open_for_appending(const char* name) {
  // INT 21h AX=3D02h: open for reading and writing.
  const dos::result opened = dos::int21(0x3D02, 0, name);
  if (opened.failed) return false;
  const unsigned handle = opened.value;
  // INT 21h AX=4202h by CX:DX = -1: to the last byte; AH=3Fh: read it,
  // which leaves the position at the end; AX=4201h by -1: back over it.
  dos::int21(0x4202, handle, 0xFFFF, reinterpret_cast<const void*>(0xFFFF));
  unsigned char last = 0;
  dos::int21(0x3F00, handle, 1, &last);
  if (last == 0x1A) dos::int21(0x4201, handle, 0xFFFF, reinterpret_cast<const void*>(0xFFFF));
  put_on_handle(static_cast<int>(handle), kStandardOutput);
  return true;
}

int say_not_run(const char* program) {
  static const char text[] = "ERRTO: cannot run ";
  platform::write_block(kStandardError, reinterpret_cast<const unsigned char*>(text),
                        sizeof text - 1);
  unsigned length = 0;
  while (program[length] != 0) ++length;
  platform::write_block(kStandardError, reinterpret_cast<const unsigned char*>(program), length);
  platform::write_block(kStandardError, reinterpret_cast<const unsigned char*>("\r\n"), 2);
  return kNotRun;
}

void hook_int21() {
  // INT 21h AX=3521h: the vector of INT 21h in ES:BX.
  dos::registers r = dos::registers_for(0x3521);
  dos::int21_registers(&r);
  errto_dos_int21[0] = r.bx;
  errto_dos_int21[1] = r.es;
  // INT 21h AX=2521h: point INT 21h at DS:DX.
  r = dos::registers_for(0x2521);
  r.dx = dos::offset_of(reinterpret_cast<const void*>(errto_int21_hook));
  dos::int21_registers(&r);
}

void unhook_int21() {
  // INT 21h AX=2521h, with the vector DOS had.
  dos::registers r = dos::registers_for(0x2521);
  r.ds = errto_dos_int21[1];
  r.dx = errto_dos_int21[0];
  dos::int21_registers(&r);
}

bool hook_wanted() {
  return errto_reported_end != 0 || errto_reported_version != 0 || errto_set_direction != 0 ||
         errto_watching != 0;
}

// The code a failed call comes back with unless /C: gives one: for each
// function, one that DOS gives for it.
struct default_code {
  dos::byte function, code;
};
constexpr dos::byte kInvalidFunction = 1;
constexpr default_code kDefaultCodes[] = {
    {0x3C, 5},   // create: access denied
    {0x3D, 4},   // open: too many open files
    {0x3E, 6},   // close: invalid handle
    {0x3F, 5},   // read: access denied
    {0x40, 5},   // write: access denied
    {0x41, 5},   // delete: access denied
    {0x42, 6},   // seek: invalid handle
    {0x43, 3},   // attributes: path not found (not 2, which a plain run may get)
    {0x44, 6},   // device information: invalid handle
    {0x45, 4},   // duplicate: too many open files
    {0x46, 6},   // force duplicate: invalid handle
    {0x47, 15},  // current directory: invalid drive
    {0x48, 8},   // allocate: not enough memory
    {0x49, 9},   // free: invalid memory block
    {0x4A, 8},   // resize: not enough memory
    {0x4B, 8},   // EXEC: not enough memory
    {0x57, 6},   // file date and time: invalid handle
    {0x5A, 5},   // create a new file: access denied
    {0x68, 6},   // commit: invalid handle
    {0x73, 15},  // extended free space: invalid drive
};

void set_default_codes() {
  for (dos::byte& code : errto_default_code) code = kInvalidFunction;
  for (const default_code& entry : kDefaultCodes) errto_default_code[entry.function] = entry.code;
}

// /M: the free memory that the program is started in, in paragraphs; 0
// when not asked for.
word free_memory_for_program;

// Takes the front of the largest free block, so that what is left of it,
// past the MCB that DOS puts in front of the rest, is `paragraphs` long.
// DOS frees the block when ERRTO ends.
void leave_free_only(word paragraphs) {
  const word largest = stand_in::largest_free_paragraphs();
  if (largest <= paragraphs + 1) return;
  // INT 21h AH=48h: allocate BX paragraphs.
  dos::registers r = dos::registers_for(0x4800);
  r.bx = static_cast<word>(largest - paragraphs - 1);
  dos::int21_registers(&r);
}

// /N: and /U:, the files made after the run; /S, the upper half of ESP
// that the program starts with.
char record_file[80];
char unfailed_file[80];
constexpr unsigned kStartingEspUpperHalf = 0x0001;  // the least that is over 0FFFFh
unsigned starting_esp_upper_half;

dos::word interrupt_vector(dos::byte vector, dos::word& segment) {
  // INT 21h AH=35h: the vector AL in ES:BX.
  dos::registers r = dos::registers_for(static_cast<word>(0x3500 | vector));
  dos::int21_registers(&r);
  segment = r.es;
  return r.bx;
}

// What lies around the run: the largest free block and the INT 23h and
// INT 24h vectors, each before and after it.
struct surroundings {
  word largest_free;
  word vectors[4];  // INT 23h offset, segment, INT 24h offset, segment
};

surroundings surroundings_now() {
  surroundings now;
  now.largest_free = stand_in::largest_free_paragraphs();
  now.vectors[0] = interrupt_vector(0x23, now.vectors[1]);
  now.vectors[2] = interrupt_vector(0x24, now.vectors[3]);
  return now;
}

// The record's text, built piece by piece; in a fixed place, as the stack
// (com.ld's STACK_SIZE, which the test programs share) has no room for it.
class record_text {
 public:
  void add(const char* text) {
    while (*text != 0 && length_ < sizeof bytes_) bytes_[length_++] = *text++;
  }
  void add_decimal(unsigned long value) {
    char digits[11];
    unsigned n = 0;
    do {
      digits[n++] = static_cast<char>('0' + value % 10);
      value /= 10;
    } while (value != 0);
    while (n != 0 && length_ < sizeof bytes_) bytes_[length_++] = digits[--n];
  }
  void add_hex(unsigned long value, unsigned digits) {
    while (digits != 0 && length_ < sizeof bytes_) {
      bytes_[length_++] = "0123456789ABCDEF"[(value >> (4 * --digits)) & 0xF];
    }
  }
  void write(const char* name) const {
    stand_in::write_file(name, reinterpret_cast<const unsigned char*>(bytes_), length_);
  }
  void write_to(int handle) const {
    platform::write_block(handle, reinterpret_cast<const unsigned char*>(bytes_), length_);
  }

 private:
  char bytes_[400];
  unsigned length_ = 0;
};

// The record of /N:, a line for each thing seen:
//   exit CODE TYPE         the program's exit code (its errorlevel) and how
//                          it ended (INT 21h AH=4Dh: AL, AH)
//   calls K                the failable calls the program made
//   failed N AX BX CX DX NAME
//                          the one that failed (AX to DX in hex; NAME the
//                          printable text at DS:DX, which for a call that
//                          names a file is its name), or "failed none"
//   code CODE              the code it failed with, where one failed
//   esp FIRST UPPER        ESP at the program's first call and the upper
//                          halves of ESP at all its calls ORed (hex), or
//                          "esp none" when it made no call
//   memory PARAGRAPHS      the memory DOS gave the program, from its PSP to
//                          the end that the PSP names, as it was at its
//                          first call, or "memory none"
//   free BEFORE AFTER      the largest free block, in paragraphs
//   vectors BEFORE AFTER   INT 23h and INT 24h, each SEGMENT:OFFSET (hex)
void write_record(const surroundings& before, const surroundings& after, word ended) {
  static record_text text;
  text.add("exit ");
  text.add_decimal(ended & 0xFF);
  text.add(" ");
  text.add_decimal(ended >> 8);
  text.add("\r\ncalls ");
  text.add_decimal(errto_failable_calls);
  text.add("\r\nfailed ");
  if (errto_fail_at != 0 && errto_failable_calls >= errto_fail_at) {
    text.add_decimal(errto_fail_at);
    text.add(" ");
    text.add_hex(errto_failed_ax, 4);
    text.add(" ");
    const word registers[] = {errto_failed_bx, errto_failed_cx, errto_failed_dx};
    for (const word value : registers) {
      text.add_hex(value, 4);
      text.add(" ");
    }
    errto_failed_name[sizeof errto_failed_name - 1] = 0;
    char name[sizeof errto_failed_name];
    unsigned n = 0;
    for (const char* c = errto_failed_name; *c > ' ' && *c < 0x7F; ++c) name[n++] = *c;
    name[n] = 0;
    text.add(name);
    text.add("\r\ncode ");
    text.add_decimal(errto_failed_with);
  } else {
    text.add("none");
  }
  text.add("\r\nesp ");
  if (errto_esp_seen != 0) {
    text.add_hex(errto_first_esp, 8);
    text.add(" ");
    text.add_hex(errto_esp_upper_seen, 4);
  } else {
    text.add("none");
  }
  text.add("\r\nmemory ");
  if (errto_memory_seen != 0) {
    text.add_decimal(errto_program_paragraphs);
  } else {
    text.add("none");
  }
  text.add("\r\nfree ");
  text.add_decimal(before.largest_free);
  text.add(" ");
  text.add_decimal(after.largest_free);
  text.add("\r\nvectors");
  const surroundings* const moments[] = {&before, &after};
  for (const surroundings* moment : moments) {
    for (unsigned i = 0; i < 4; i += 2) {
      text.add(" ");
      text.add_hex(moment->vectors[i + 1], 4);
      text.add(":");
      text.add_hex(moment->vectors[i], 4);
    }
  }
  text.add("\r\n");
  text.write(record_file);
}

// /W:, the least that may be taken: the interrupt's six bytes and the
// hook's own ten.
constexpr word kLeastStackTaken = 16;

// /E:, the environment block the program gets: its one string, and the
// empty one that ends the block. DOS's copy adds the program's name.
// Its segment, or 0 for a copy of ERRTO's.
alignas(16) char environment_block[82];
word environment_segment;

void set_environment(const char* text) {
  unsigned n = 0;
  while (text[n] != 0 && n < sizeof environment_block - 2) {
    environment_block[n] = text[n];
    ++n;
  }
  environment_block[n] = environment_block[n + 1] = 0;
  environment_segment = static_cast<word>(dos::dos_psp_segment +
                                          dos::offset_of(environment_block) / 16);
}

// /H:, the handles held open for the program to inherit, and how many
// were got; they are closed once it has ended, so that ERRTO has handles
// for its record.
word handles_wanted;
word handles_held;
word held_handle[20];

void hold_handles() {
  if (handles_wanted == 0) return;
  // INT 21h AX=3D02h: open NUL, inheritable (bit 7 of AL clear).
  const dos::result first = dos::int21(0x3D02, 0, "NUL");
  if (!first.failed) held_handle[handles_held++] = first.value;
  while (handles_held != 0 && handles_held < handles_wanted &&
         handles_held < sizeof held_handle / sizeof held_handle[0]) {
    // INT 21h AH=45h: a duplicate of handle BX.
    const dos::result copy = dos::int21(0x4500, held_handle[0], nullptr);
    if (copy.failed) break;
    held_handle[handles_held++] = copy.value;
  }
  if (handles_held == handles_wanted) return;
  static record_text text;
  text.add("ERRTO: held ");
  text.add_decimal(handles_held);
  text.add("\r\n");
  text.write_to(kStandardError);
}

void release_handles() {
  while (handles_held != 0) platform::close_file(held_handle[--handles_held]);
}

int run(const char* program, const unsigned char* tail) {
  const word segment = dos::dos_psp_segment;
  const dos::exec_parameters parameters = {environment_segment,
                                           {dos::offset_of(tail), segment},
                                           {offsetof(dos::program_segment_prefix, fcb1), segment},
                                           {offsetof(dos::program_segment_prefix, fcb2), segment}};
  if (free_memory_for_program != 0) leave_free_only(free_memory_for_program);
  const surroundings before = surroundings_now();
  hold_handles();
  if (hook_wanted()) hook_int21();
  const bool failed = errto_exec(dos::register_value(program),
                                 dos::register_value(&parameters),
                                 starting_esp_upper_half) != 0;
  if (hook_wanted()) unhook_int21();
  release_handles();
  if (failed) return say_not_run(program);
  // INT 21h AH=4Dh: the child's exit code in AL, how it ended in AH.
  const word ended = dos::int21(0x4D00, 0, 0, nullptr).value;
  if (record_file[0] != 0) write_record(before, surroundings_now(), ended);
  if (unfailed_file[0] != 0 && errto_failable_calls < errto_fail_at) {
    stand_in::write_file(unfailed_file, reinterpret_cast<const unsigned char*>("none\r\n"), 6);
  }
  return static_cast<dos::byte>(ended);
}

void copy_name(const char* from, char (&to)[80]) {
  unsigned n = 0;
  while (from[n] != 0 && n < sizeof to - 1) {
    to[n] = from[n];
    ++n;
  }
  to[n] = 0;
}

word decimal(const char* digits) {
  word value = 0;
  for (; *digits >= '0' && *digits <= '9'; ++digits) {
    value = static_cast<word>(value * 10 + (*digits - '0'));
  }
  return value;
}

word hexadecimal(const char* digits) {
  word value = 0;
  for (;; ++digits) {
    const char c = static_cast<char>(*digits | 0x20);  // lower case
    if (c >= '0' && c <= '9') {
      value = static_cast<word>(value * 16 + (c - '0'));
    } else if (c >= 'a' && c <= 'f') {
      value = static_cast<word>(value * 16 + (c - 'a' + 10));
    } else {
      return value;
    }
  }
}

// Puts an option in force; false for one that ERRTO does not know, or an
// output file that cannot be opened.
bool take_option(const char* option) {
  const char* const value = option + 3;
  if (starts_with(option, "/R:")) {
    const int output_handle = platform::open_for_reading(value);
    if (output_handle == platform::kNoHandle) return false;
    put_on_handle(output_handle, kStandardOutput);
  } else if (starts_with(option, "/Z:")) {
    if (!open_for_appending(value)) return false;
  } else if (starts_with(option, "/T:")) {
    errto_reported_end = static_cast<word>((value[0] - '0') << 8);
  } else if (starts_with(option, "/V:")) {
    errto_reported_version = static_cast<word>(value[0] - '0');
  } else if (starts_with(option, "/M:")) {
    free_memory_for_program = decimal(value);
  } else if (starts_with(option, "/D") && option[2] == 0) {
    errto_set_direction = 1;
  } else if (starts_with(option, "/F:")) {
    errto_fail_at = decimal(value);
    errto_watching = 1;
  } else if (starts_with(option, "/A:")) {
    errto_only_function = static_cast<dos::byte>(hexadecimal(value));
  } else if (starts_with(option, "/C:")) {
    errto_fail_code = decimal(value);
  } else if (starts_with(option, "/X:")) {
    errto_critical = 1;
    errto_critical_cause = decimal(value);
    if (errto_fail_code == 0) errto_fail_code = kFailOnCriticalError;
  } else if (starts_with(option, "/G:")) {
    errto_extended_error = decimal(value);
  } else if (starts_with(option, "/N:")) {
    copy_name(value, record_file);
    errto_watching = 1;
  } else if (starts_with(option, "/U:")) {
    copy_name(value, unfailed_file);
  } else if (starts_with(option, "/K") && option[2] == 0) {
    errto_end_instead = 1;
  } else if (starts_with(option, "/S") && option[2] == 0) {
    starting_esp_upper_half = kStartingEspUpperHalf;
  } else if (starts_with(option, "/O") && option[2] == 0) {
    errto_one_nul = 1;
    errto_watching = 1;
  } else if (starts_with(option, "/B:")) {
    errto_break_at = decimal(value);
    errto_watching = 1;
  } else if (starts_with(option, "/W:")) {
    errto_stack_taken = decimal(value);
    if (errto_stack_taken < kLeastStackTaken) return false;
    errto_watching = 1;
  } else if (starts_with(option, "/E:")) {
    set_environment(value);
  } else if (starts_with(option, "/H:")) {
    handles_wanted = decimal(value);
  } else if (starts_with(option, "/P:")) {
    // INT 21h AX=3D02h: open DS:DX for reading and writing; handle in AX.
    const dos::result opened = dos::int21(0x3D02, 0, value);
    if (opened.failed) return false;
    put_on_handle(opened.value, kStandardOutput);
  } else if (starts_with(option, "/I:")) {
    errto_drive_answered = 1;
    errto_drive_answer = hexadecimal(value);
    errto_watching = 1;
  } else if (starts_with(option, "/L") && option[2] == 0) {
    errto_remote_made = 1;
    errto_watching = 1;
  } else {
    return false;
  }
  return true;
}

}  // namespace

int main(int, char**) {
  set_default_codes();
  tail_reader reader;
  char error_file[80];
  const int error_handle = stand_in::create_file(reader.next_word(error_file));
  if (error_handle == platform::kNoHandle) return kNotRun;
  put_on_handle(error_handle, kStandardError);

  char program[80];
  for (reader.next_word(program); program[0] == '/'; reader.next_word(program)) {
    if (!take_option(program)) return say_not_run(program);
  }
  unsigned char tail[128];
  reader.rest_as_tail(tail);
  return run(program, tail);
}
