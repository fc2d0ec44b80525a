// Files through DOS handles. The names are ASCIIZ in the program's segment.
#include "dos_call.h"
#include "platform/platform.h"

namespace platform {

int open_for_reading(const char* name) {
  // INT 21h AH=3Dh: open DS:DX, AL = 0 for reading; handle in AX.
  dos::registers r = dos::call_for(0x3D);
  r.dx = dos::offset_of(name);
  dos::dos_call(&r);
  return r.carry() ? kNoHandle : r.ax;
}

int read_block(int handle, unsigned char* buffer, unsigned size) {
  // INT 21h AH=3Fh: read CX bytes from handle BX to DS:DX; count in AX,
  // 0 at the end of the file.
  dos::registers r = dos::call_for(0x3F);
  r.bx = static_cast<dos::word>(handle);
  r.cx = static_cast<dos::word>(size);
  r.dx = dos::offset_of(buffer);
  dos::dos_call(&r);
  return r.carry() ? -1 : r.ax;
}

bool write_block(int handle, const unsigned char* data, unsigned size) {
  // INT 21h AH=40h: write CX bytes from DS:DX to handle BX; count in AX.
  // Fewer bytes than asked means the disk is full.
  dos::registers r = dos::call_for(0x40);
  r.bx = static_cast<dos::word>(handle);
  r.cx = static_cast<dos::word>(size);
  r.dx = dos::offset_of(data);
  dos::dos_call(&r);
  return !r.carry() && r.ax == size;
}

void close_file(int handle) {
  // INT 21h AH=3Eh: close handle BX.
  dos::registers r = dos::call_for(0x3E);
  r.bx = static_cast<dos::word>(handle);
  dos::dos_call(&r);
}

void delete_file(const char* name) {
  // INT 21h AH=41h: delete the file DS:DX.
  dos::registers r = dos::call_for(0x41);
  r.dx = dos::offset_of(name);
  dos::dos_call(&r);
}

}  // namespace platform
