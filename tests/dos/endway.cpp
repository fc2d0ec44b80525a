// ENDWAY.COM: a stand-in for COMMAND.COM, named by COMSPEC in the DOS tests,
// that writes a listing as STANDIN.COM does and then ends in one of the
// ways that the program running it has to survive. The way is the word
// after "DIR " in its command tail, that is the argument TRANSDIR was
// given:
//
//   ESP       ends with the upper half of ESP not zero, which DOS hands on
//             to the parent: SS:SP comes back, ESP's upper half does not
//   RESIDENT  stays resident (INT 21h AH=31h) with all its memory, right
//             behind the parent
//   LEAVE     ends normally, but leaves its environment block allocated,
//             as a resident program started by an interpreter would leave
//             memory behind: the parent finds the block behind it taken
//   CTRLC     tries to end by Ctrl-C (exit type 1): Ctrl-C in the keyboard
//             buffer, read from the console, and an INT 23h handler that
//             asks DOS to end the program
//   CRITICAL  tries to end at a critical error (exit type 2): a write to a
//             drive that is not there, with an INT 24h handler answering
//             Abort
//   NONE      makes no listing and ends normally, exit code 0, as an
//             interpreter that could not run DIR may
//   NONE1     the same with exit code 1
//   OPENONLY  opens the file after '>' without emptying it, if it is
//             there, writes nothing into it and ends normally: a file from
//             before, were it there, stays as it was
//   EMPTY     creates the file after '>' and writes nothing: an empty
//             listing of this run
//   OLDER     puts OTHER.TMP of the current directory in the place of the
//             file after '>', by renaming it: a file that this run did not
//             write, with the date of its own writing, as another
//             diskette's CATALOG.TMP put in the drive while DIR ran is
//             (DOSBox 0.74 sets no date, AX=5701h, on a folder drive's
//             file; a rename keeps it)
//   SWAP      writes the listing (where the tail names a file), then shows
//             "SWAP THE DISKETTE" on the screen (INT 10h: the console may
//             be a serial port) and waits for a key (INT 16h), for the test
//             to change or take out the diskette in the drive meanwhile
//   anything else: ends normally
//
// When an attempt at CTRLC or CRITICAL comes back (DOS never took the way
// out), it leaves NOBREAK.TXT or NOCRIT.TXT, so that a test can tell a
// DOS that cannot end a program so from a program that ignored the end,
// and then ends normally.
//
// The listing: LISTING.TXT, copied into the file after the tail's '>'.
//
// First of all it walks DOS's chain of memory blocks and leaves BADMCB.TXT
// when the chain is broken: a parent that wrote into memory it had given
// back breaks it without DOS saying so. When it leaves memory taken
// (RESIDENT, LEAVE), it keeps a copy of the start of the block right
// behind its parent in KEPTMEM.TXT: the segment of the block's MCB, then
// the bytes from there. At its next start it leaves BADMEM.TXT when they
// have changed, as they would under a parent that wrote into memory it
// could not take back. Run with an empty tail, it does only these checks.
#include "dos_runtime/int21.h"
#include "platform/platform.h"
#include "stand_in_files.h"

extern "C" void endway_break_handler();
extern "C" void endway_critical_error_handler();

// INT 23h: RETF with the carry flag set asks DOS to end the program, as
// Ctrl-C does by default. INT 24h: AL = 2 answers Abort.
// The compiler's own code is .code16gcc; the handlers are plain 16-bit.
asm(R"(
        .pushsection .text.endway_handlers,"ax",@progbits
        .code16
        .globl  endway_break_handler
endway_break_handler:
        stc
        lretw
        .globl  endway_critical_error_handler
endway_critical_error_handler:
        movb    $2, %al
        iret
        .code16gcc
        .popsection
)");

namespace {

using dos::word;
using stand_in::copy_listing;
using stand_in::create_file;
using stand_in::redirect_target;

void leave_flag(const char* name) {
  static const unsigned char flag[] = {'f', 'l', 'a', 'g', '\r', '\n'};
  stand_in::write_file(name, flag, sizeof flag);
}

// The word of the tail that starts at `from`, or at the end of the tail.
unsigned word_end(const char* tail, unsigned length, unsigned from) {
  while (from < length && tail[from] != ' ') ++from;
  return from;
}

// True when DIR's argument, the word after "DIR ", is `way`.
bool asked_for(const char* tail, unsigned length, const char* way) {
  unsigned i = 0;
  while (i + 4 <= length && !(tail[i] == 'D' && tail[i + 1] == 'I' && tail[i + 2] == 'R' &&
                              tail[i + 3] == ' ')) {
    ++i;
  }
  i += 4;
  const unsigned end = word_end(tail, length, i);
  for (; i < end; ++i, ++way) {
    if (*way != tail[i]) return false;
  }
  return *way == 0;
}

// Each block of memory starts with a paragraph (its MCB) holding 'M', or
// 'Z' for the last block, and its size in paragraphs at 3; the next block
// follows at once.
bool memory_chain_whole() {
  // INT 21h AH=52h: DOS's list of lists at ES:BX; the segment of the first
  // MCB is the word in front of it.
  dos::registers r = dos::registers_for(0x5200);
  dos::int21_registers(&r);
  word mcb = dos::far_peek_word(r.es, static_cast<word>(r.bx - 2));
  for (unsigned blocks = 0; blocks < 4096; ++blocks) {
    const dos::byte type = dos::far_peek(mcb, 0);
    if (type == 'Z') return true;
    if (type != 'M') return false;
    mcb = static_cast<word>(mcb + dos::block_paragraphs(static_cast<word>(mcb + 1)) + 1);
  }
  return false;
}

// The MCB and the start of the block: where a parent that writes past the
// memory it holds would write first. Where the block is a program's own,
// it starts with its PSP, two words of which DOS itself rewrites: the end
// of the program's memory at 02h when it stays resident (MS-DOS), and the
// caller's SS:SP at 2Eh at every call. The copy ends before the second,
// and the check passes over the first.
constexpr unsigned kKeptBytes = 16 + 0x2E;
constexpr unsigned kMemoryEndWord = 16 + 0x02;

bool rewritten_by_dos(unsigned i) { return i == kMemoryEndWord || i == kMemoryEndWord + 1; }
constexpr char kKeptMemoryFile[] = "KEPTMEM.TXT";

// Keeps a copy of the block right behind the parent's own, into which a
// parent that writes past what it holds would write: the environment
// block that DOS made for this program, or this program itself.
void keep_copy_of_block_behind_parent() {
  const word parent = stand_in::parent_psp_segment();
  const word mcb = static_cast<word>(parent + dos::block_paragraphs(parent));
  unsigned char copy[2 + kKeptBytes] = {static_cast<unsigned char>(mcb),
                                        static_cast<unsigned char>(mcb >> 8)};
  for (unsigned i = 0; i < kKeptBytes; ++i) copy[2 + i] = dos::far_peek(mcb, static_cast<word>(i));
  stand_in::write_file(kKeptMemoryFile, copy, sizeof copy);
}

// True where no block was left behind, or where it is as it was left.
bool block_left_behind_unchanged() {
  const int handle = platform::open_for_reading(kKeptMemoryFile);
  if (handle == platform::kNoHandle) return true;
  unsigned char copy[2 + kKeptBytes];
  const int count = platform::read_block(handle, copy, sizeof copy);
  platform::close_file(handle);
  if (count != static_cast<int>(sizeof copy)) return false;
  const word mcb = static_cast<word>(copy[0] | copy[1] << 8);
  for (unsigned i = 0; i < kKeptBytes; ++i) {
    if (!rewritten_by_dos(i) && dos::far_peek(mcb, static_cast<word>(i)) != copy[2 + i]) return false;
  }
  return true;
}

void set_vector(dos::byte vector, void (*handler)()) {
  // INT 21h AH=25h: point interrupt AL at DS:DX.
  dos::registers r = dos::registers_for(static_cast<word>(0x2500 | vector));
  r.dx = dos::offset_of(reinterpret_cast<const void*>(handler));
  dos::int21_registers(&r);
}

[[noreturn]] void end_with_esp_upper_half_set() {
  // ESP's upper half becomes 1234h, SP stays, and nothing touches the
  // stack between that and INT 21h AH=4Ch: the interrupt itself pushes
  // through SP only.
  asm volatile(
      "movl   %%esp, %%eax\n\t"
      "andl   $0xFFFF, %%eax\n\t"
      "orl    $0x12340000, %%eax\n\t"
      "movl   %%eax, %%esp\n\t"
      "movw   $0x4C00, %%ax\n\t"
      "int    $0x21"
      :
      :
      : "eax", "memory");
  __builtin_unreachable();
}

word own_paragraphs() {
  return dos::block_paragraphs(dos::dos_psp_segment);
}

[[noreturn]] void stay_resident() {
  keep_copy_of_block_behind_parent();
  // INT 21h AH=31h: end, keeping DX paragraphs of the program's block.
  dos::registers r = dos::registers_for(0x3100);
  r.dx = own_paragraphs();
  dos::int21_registers(&r);
  __builtin_unreachable();
}

void leave_environment_block() {
  // The owner of a block is the word at 1 in its MCB; DOS frees the blocks
  // of an ending program by that owner. Owner 8 is DOS itself.
  const word mcb = static_cast<word>(dos::dos_psp.environment - 1);
  asm volatile(
      "movw   %0, %%fs\n\t"
      "movw   $8, %%fs:1"
      :
      : "r"(mcb)
      : "memory");
  keep_copy_of_block_behind_parent();
}

void try_to_end_by_ctrl_c() {
  set_vector(0x23, endway_break_handler);
  // The interpreter's standard input is NUL: read the console itself.
  const dos::result console = dos::int21(0x3D02, 0, 0, "CON");
  if (!console.failed) {
    // INT 21h AH=46h: handle CX (standard input) to the file of handle BX.
    dos::int21(0x4600, console.value, 0, nullptr);
  }
  // INT 16h AH=05h: CH scan code 2Eh and CL ASCII 03h, Ctrl-C, into the
  // keyboard buffer.
  asm volatile("movw $0x0500, %%ax\n\tint $0x16" : : "c"(0x2E03) : "eax", "memory");
  // INT 21h AH=0Bh (input status) and AH=01h (read a character): calls at
  // which DOS looks for Ctrl-C.
  dos::int21(0x0B00, 0, 0, nullptr);
  dos::int21(0x0100, 0, 0, nullptr);
  leave_flag("NOBREAK.TXT");
}

void try_to_end_at_a_critical_error() {
  set_vector(0x24, endway_critical_error_handler);
  // A drive that DOSBox has not mounted, and one that a DOS with drive B:
  // and no diskette in it reports through INT 24h.
  create_file("B:\\ENDWAY.TMP");
  leave_flag("NOCRIT.TXT");
}

// INT 21h AH=56h: renames the file DS:DX to ES:DI, where no file of that
// name is (AH=41h deletes one first).
void put_in_place(const char* from, const char* to) {
  dos::int21(0x4100, 0, to);
  dos::registers r = dos::registers_for(0x5600);
  r.dx = dos::register_value(from);
  r.di = dos::register_value(to);
  dos::int21_registers(&r);
}

// The text on the screen, whatever the console is, and a key read from
// the keyboard.
void wait_for_the_diskette_swap() {
  // The BIOS may change AX: both calls have it as an output too.
  for (const char* text = "SWAP THE DISKETTE"; *text != 0; ++text) {
    // INT 10h AH=0Eh: the character AL on the screen, page BH.
    unsigned ax = 0x0E00 | static_cast<unsigned char>(*text);
    asm volatile("int $0x10" : "+a"(ax) : "b"(0) : "memory");
  }
  // INT 16h AH=00h: waits for a key, and gives it in AX.
  unsigned ax = 0;
  asm volatile("int $0x16" : "+a"(ax) : : "memory");
}

}  // namespace

int main(int, char**) {
  const unsigned length = dos::dos_psp.tail_length;
  const char* const tail = dos::dos_psp.tail_text;
  if (!memory_chain_whole()) leave_flag("BADMCB.TXT");
  if (!block_left_behind_unchanged()) leave_flag("BADMEM.TXT");
  char target[80];
  redirect_target(tail, length, target);
  const bool none = asked_for(tail, length, "NONE") || asked_for(tail, length, "NONE1");
  if (asked_for(tail, length, "OPENONLY")) {
    // INT 21h AX=3D01h: open for writing, the file's bytes kept.
    const dos::result opened = dos::int21(0x3D01, 0, target);
    if (!opened.failed) dos::int21(0x3E00, opened.value, nullptr);
  } else if (asked_for(tail, length, "EMPTY")) {
    const int made = create_file(target);
    if (made != platform::kNoHandle) dos::int21(0x3E00, dos::register_value(made), nullptr);
  } else if (asked_for(tail, length, "OLDER")) {
    put_in_place("OTHER.TMP", target);
  } else if (!none && target[0] != 0) {
    copy_listing(target);
  }
  if (asked_for(tail, length, "SWAP")) wait_for_the_diskette_swap();
  if (asked_for(tail, length, "NONE1")) return 1;

  if (asked_for(tail, length, "ESP")) end_with_esp_upper_half_set();
  if (asked_for(tail, length, "RESIDENT")) stay_resident();
  if (asked_for(tail, length, "LEAVE")) leave_environment_block();
  if (asked_for(tail, length, "CTRLC")) try_to_end_by_ctrl_c();
  if (asked_for(tail, length, "CRITICAL")) try_to_end_at_a_critical_error();
  return 0;
}
