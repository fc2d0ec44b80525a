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
//               the rest being taken by ERRTO for the time.
// PROGRAM is a full path; TAIL, from the blank in front of it, is its
// command tail as given. The errorlevel is the program's own exit code;
// 255 when it could not be run, with a line saying so in ERRFILE.
#include "dos_runtime/int21.h"
#include "platform/platform.h"
#include "stand_in_files.h"

// While /T:, /V: or /D is in force, INT 21h comes here first. AH=4Dh is
// answered with errto_reported_end (AH the way the child ended, AL its
// exit code) and AH=30h with errto_reported_version (AL the major
// version), where they are set; every other call goes on to DOS. Under /D
// (errto_set_direction) every call comes back with the direction flag set.
// The hook runs with the caller's DS: its data is addressed through CS.
extern "C" void errto_int21_hook();
extern "C" dos::word errto_dos_int21[2];  // offset, segment
extern "C" dos::word errto_reported_end;
extern "C" dos::word errto_reported_version;
extern "C" dos::byte errto_set_direction;
dos::word errto_dos_int21[2];
dos::word errto_reported_end;
dos::word errto_reported_version;
dos::byte errto_set_direction;
asm(R"(
        .section .text.errto_int21_hook,"ax",@progbits
        .code16
        .globl  errto_int21_hook
errto_int21_hook:
        cmpb    $0x4d, %ah
        jne     1f
        cmpw    $0, %cs:errto_reported_end
        je      1f
        movw    %cs:errto_reported_end, %ax
        jmp     .Lerrto_answered
1:      cmpb    $0x30, %ah
        jne     2f
        cmpw    $0, %cs:errto_reported_version
        je      2f
        movw    %cs:errto_reported_version, %ax
        jmp     .Lerrto_answered
2:      cmpb    $0, %cs:errto_set_direction
        jne     3f
        ljmp    *%cs:errto_dos_int21
        # DOS is called as an interrupt would call it (the flags, then a far
        # call), and the caller gets DOS's flags with DF set, and IF set as
        # a caller of DOS has it.
3:      pushfw
        lcallw  *%cs:errto_dos_int21
        std
        sti
        lretw   $2
        # ERRTO's own answer: the caller's flags, with DF set under /D.
.Lerrto_answered:
        cmpb    $0, %cs:errto_set_direction
        je      4f
        pushw   %bp
        movw    %sp, %bp
        orw     $0x0400, 6(%bp)         # above BP, IP and CS
        popw    %bp
4:      iret
        .code16gcc
        .previous
)");

namespace {

using dos::word;

constexpr int kStandardOutput = 1;
constexpr int kStandardError = 2;
constexpr int kNotRun = 255;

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
  return errto_reported_end != 0 || errto_reported_version != 0 || errto_set_direction != 0;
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

int run(const char* program, const unsigned char* tail) {
  const word segment = dos::dos_psp_segment;
  const dos::exec_parameters parameters = {0,
                                           {dos::offset_of(tail), segment},
                                           {offsetof(dos::program_segment_prefix, fcb1), segment},
                                           {offsetof(dos::program_segment_prefix, fcb2), segment}};
  // INT 21h AX=4B00h: run the program DS:DX with the parameter block ES:BX.
  dos::registers r = dos::registers_for(0x4B00);
  r.dx = dos::offset_of(program);
  r.bx = dos::offset_of(&parameters);
  if (free_memory_for_program != 0) leave_free_only(free_memory_for_program);
  if (hook_wanted()) hook_int21();
  dos::int21_registers(&r);
  const bool failed = r.carry();
  if (hook_wanted()) unhook_int21();
  if (failed) return say_not_run(program);
  // INT 21h AH=4Dh: the child's exit code in AL.
  return static_cast<dos::byte>(dos::int21(0x4D00, 0, 0, nullptr).value);
}

word decimal(const char* digits) {
  word value = 0;
  for (; *digits >= '0' && *digits <= '9'; ++digits) {
    value = static_cast<word>(value * 10 + (*digits - '0'));
  }
  return value;
}

// Puts an option in force; false for one that ERRTO does not know, or an
// output file that cannot be opened.
bool take_option(const char* option) {
  const char* const value = option + 3;
  if (starts_with(option, "/R:")) {
    const int output_handle = platform::open_for_reading(value);
    if (output_handle == platform::kNoHandle) return false;
    put_on_handle(output_handle, kStandardOutput);
  } else if (starts_with(option, "/T:")) {
    errto_reported_end = static_cast<word>((value[0] - '0') << 8);
  } else if (starts_with(option, "/V:")) {
    errto_reported_version = static_cast<word>(value[0] - '0');
  } else if (starts_with(option, "/M:")) {
    free_memory_for_program = decimal(value);
  } else if (starts_with(option, "/D") && option[2] == 0) {
    errto_set_direction = 1;
  } else {
    return false;
  }
  return true;
}

}  // namespace

int main(int, char**) {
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
