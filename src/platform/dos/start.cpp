// From the start-up code to main and back to DOS.
#include "command_tail.h"
#include "dos_call.h"
#include "platform/platform.h"

int main(int argc, char** argv);

// The command tail: its length at PSP:80h, its text from PSP:81h.
extern "C" const unsigned char dos_psp_tail_length;
extern "C" const char dos_psp_tail_text[];

namespace dos {

void exit_program(int status) {
  // INT 21h AH=4Ch: end the program with AL as the errorlevel.
  registers r = call_for(0x4C);
  r.ax |= static_cast<byte>(status);
  dos_call(&r);
  __builtin_unreachable();
}

}  // namespace dos

extern "C" [[noreturn]] void dos_start() {
  static char storage[dos::kTailStorage];
  static char* argv[dos::kMaxArguments + 1];
  const int argc = dos::split_command_tail(dos_psp_tail_text, dos_psp_tail_length,
                                           platform::kProgramName, storage, argv);
  dos::exit_program(main(argc, argv));
}
