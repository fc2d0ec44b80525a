#include "dos_call.h"

namespace dos {

int call(byte function, word bx, word cx, const void* dx) {
  registers r = call_for(function);
  r.bx = bx;
  r.cx = cx;
  r.dx = offset_of(dx);
  dos_call(&r);
  return r.carry() ? -1 : r.ax;
}

bool resize_program(word paragraphs) {
  // ES is already the PSP, the program's block.
  return call(0x4A, paragraphs, 0, nullptr) != -1;
}

}  // namespace dos
