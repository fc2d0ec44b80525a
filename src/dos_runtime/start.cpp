// From the start-up code to main and back to DOS.
#include "dos_runtime/command_tail.h"
#include "dos_runtime/int21.h"
#include "dos_runtime/interrupt_handlers.h"
#include "dos_runtime/memory_policy.h"

int main(int argc, char** argv);

namespace {

// Fail at a critical error, which the program's own handler answers, came
// with DOS 3.1; so did the EXEC that keeps SS:SP.
constexpr dos::word kLowestDosVersion = 0x030A;  // 3.10: major high, minor low

constexpr int kArgumentsForMain = 2;  // the program's name and one argument

[[noreturn]] void exit_program(int status) {
  // INT 21h AH=4Ch: end the program with AL as the errorlevel.
  dos::int21(0x4C00u | static_cast<dos::byte>(status));
  __builtin_unreachable();
}

bool dos_is_recent_enough() {
  // INT 21h AH=30h: the DOS version, major in AL, minor in AH (and the
  // maker's number, kept for the DOS layer).
  const dos::word ax = dos::dos_version();
  const dos::word version = static_cast<dos::word>((ax << 8) | (ax >> 8));
  return version >= kLowestDosVersion;
}

}  // namespace

// In the BSS: zero until dos_version() sets it.
dos::byte dos::dos_maker_number;

// crt0.S: writes the program's line for the zero-terminated text to
// standard error and ends the program with errorlevel 1, as for the
// failures found before dos_start.
extern "C" [[noreturn]] void dos_fail_with(const char* text);

namespace {

// Everything before main: the memory past the image handed back, DOS's
// version checked, the program's own handlers, main's arguments. In the
// run-once part (memory_policy.h), and a call of its own so that it stays
// there. argc, with argv filled.
//
// main reads its arguments before it runs the interpreter, never after.
// It gets its name and its first argument only: no program of the
// project takes more (TRANSDIR ignores the rest). The name is empty, as
// C allows where it is not at hand: no program of the project reads it,
// and the bytes of one are saved. The arguments' text lies in lent
// memory.
RUN_ONCE_BEFORE_CHILD [[gnu::noinline]] int start_up(char** argv) {
  dos::keep_image_only();
  if (!dos_is_recent_enough()) dos_fail_with(dos_program_old_dos_text);
  dos::install_own_handlers();
  LENT_WHILE_CHILD_RUNS static char storage[dos::kTailStorage];
  return dos::split_command_tail(dos::dos_psp.tail_text, dos::dos_psp.tail_length, "", storage,
                                 argv, kArgumentsForMain);
}

}  // namespace

extern "C" [[noreturn]] void dos_start() {
  // argv is a local, which the compiler keeps in registers where main,
  // inlined here, reads only what it needs: shorter than a static argv,
  // and no more stack (bench/README.md).
  char* argv[kArgumentsForMain + 1];
  const int argc = start_up(argv);
  exit_program(main(argc, argv));
}
