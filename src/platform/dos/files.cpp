// Files through DOS handles, and the stream buffers. Names are ASCIIZ in
// the program's segment.
#include "dos_call.h"
#include "platform/platform.h"

namespace platform {

// Past the stack, in the memory the program gives up while the interpreter
// runs (see run_command.cpp and com.ld).
[[gnu::section(".after_exec")]] static listing_buffer listing_block;
[[gnu::section(".after_exec")]] static output_buffer output_block;

listing_buffer& listing_stream_buffer() { return listing_block; }
output_buffer& output_stream_buffer() { return output_block; }

int open_for_reading(const char* name) {
  // INT 21h AH=3Dh: open DS:DX for reading (AL = 0); handle in AX.
  return dos::call(0x3D, 0, 0, name);
}

int read_block(int handle, unsigned char* buffer, unsigned size) {
  // INT 21h AH=3Fh: read CX bytes from handle BX to DS:DX; count in AX,
  // 0 at the end of the file.
  return dos::call(0x3F, static_cast<dos::word>(handle), static_cast<dos::word>(size), buffer);
}

bool write_block(int handle, const unsigned char* data, unsigned size) {
  // INT 21h AH=40h: write CX bytes from DS:DX to handle BX; count in AX.
  // Fewer bytes than asked means the disk is full.
  const int written =
      dos::call(0x40, static_cast<dos::word>(handle), static_cast<dos::word>(size), data);
  return written == static_cast<int>(size);
}

void close_file(int handle) {
  // INT 21h AH=3Eh: close handle BX.
  dos::call(0x3E, static_cast<dos::word>(handle), 0, nullptr);
}

void delete_file(const char* name) {
  // INT 21h AH=41h: delete the file DS:DX.
  dos::call(0x41, 0, 0, name);
}

}  // namespace platform
