#include "stand_in_files.h"

#include "dos_runtime/int21.h"
#include "platform/platform.h"

namespace stand_in {

dos::word parent_psp_segment() { return dos::dos_psp.parent; }

dos::word largest_free_paragraphs() {
  // INT 21h AH=48h with BX = FFFFh asks for more than exists; it fails and
  // leaves the largest free block, in paragraphs, in BX.
  dos::registers r = dos::registers_for(0x4800);
  r.bx = 0xFFFF;
  dos::int21_registers(&r);
  return r.bx;
}

int create_file(const char* name) {
  // INT 21h AH=3Ch: create or empty the file DS:DX, CX = 0 (no attributes).
  const dos::result made = dos::int21(0x3C00, 0, 0, name);
  return made.failed ? platform::kNoHandle : made.value;
}

void write_file(const char* name, const unsigned char* data, unsigned size) {
  const int handle = create_file(name);
  if (handle == platform::kNoHandle) return;
  platform::write_block(handle, data, size);
  platform::close_file(handle);
}

void write_number(const char* name, unsigned value) {
  unsigned char text[12];
  unsigned char* end = text + sizeof text;
  unsigned char* p = end;
  *--p = '\n';
  *--p = '\r';
  do {
    *--p = static_cast<unsigned char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  write_file(name, p, static_cast<unsigned>(end - p));
}

void redirect_target(const char* tail, unsigned length, char (&name)[80]) {
  unsigned i = 0;
  while (i < length && tail[i] != '>') ++i;
  if (i < length) ++i;
  while (i < length && tail[i] == ' ') ++i;
  unsigned n = 0;
  while (i < length && tail[i] != ' ' && n < sizeof name - 1) name[n++] = tail[i++];
  name[n] = 0;
}

void copy_listing(const char* to) {
  const int from = platform::open_for_reading("LISTING.TXT");
  if (from == platform::kNoHandle) return;
  const int handle = create_file(to);
  static unsigned char block[4096];
  for (;;) {
    const int count = platform::read_block(from, block, sizeof block);
    if (count <= 0) break;
    platform::write_block(handle, block, static_cast<unsigned>(count));
  }
  platform::close_file(handle);
  platform::close_file(from);
}

}  // namespace stand_in
