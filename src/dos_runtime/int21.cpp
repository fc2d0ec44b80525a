#include "int21.h"

namespace dos {

void exit_program(int status) {
  // INT 21h AH=4Ch: end the program with AL as the errorlevel.
  int21_registers(0x4C00u | static_cast<byte>(status), 0, 0, 0);
  __builtin_unreachable();
}

}  // namespace dos
