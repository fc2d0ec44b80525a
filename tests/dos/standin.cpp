// STANDIN.COM: a stand-in for COMMAND.COM in the DOS tests, named by COMSPEC.
//
// It keeps its command tail in TAIL.TXT and the largest free block of
// memory, in bytes, in MEM.TXT; then, if LISTING.TXT exists, it copies it
// into the file that the tail redirects to (the name after '>'), as DIR's
// redirection would. Without LISTING.TXT it creates nothing, like a
// redirection that failed. All files are in the current directory.
#include "int21.h"
#include "platform/platform.h"

extern "C" const unsigned char dos_psp_tail_length;
extern "C" const char dos_psp_tail_text[];

namespace {

int create_file(const char* name) {
  // INT 21h AH=3Ch: create or empty the file DS:DX, CX = 0 (no attributes).
  const dos::result made = dos::simple_int21(0x3C00, 0, 0, name);
  return made.failed ? platform::kNoHandle : made.value;
}

void write_file(const char* name, const unsigned char* data, unsigned size) {
  const int handle = create_file(name);
  if (handle == platform::kNoHandle) return;
  platform::write_block(handle, data, size);
  platform::close_file(handle);
}

unsigned largest_free_bytes() {
  // INT 21h AH=48h with BX = FFFFh asks for more than exists; it fails and
  // leaves the largest free block, in paragraphs, in BX.
  dos::registers r = dos::registers_for(0x4800);
  r.bx = 0xFFFF;
  dos::int21(&r);
  return static_cast<unsigned>(r.bx) * 16;
}

void report_memory() {
  unsigned char text[12];
  unsigned char* end = text + sizeof text;
  unsigned char* p = end;
  *--p = '\n';
  *--p = '\r';
  unsigned value = largest_free_bytes();
  do {
    *--p = static_cast<unsigned char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  write_file("MEM.TXT", p, static_cast<unsigned>(end - p));
}

// The name after the tail's '>', or an empty name when there is none.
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

}  // namespace

int main(int, char**) {
  const unsigned length = dos_psp_tail_length;
  write_file("TAIL.TXT", reinterpret_cast<const unsigned char*>(dos_psp_tail_text), length);
  report_memory();
  char target[80];
  redirect_target(dos_psp_tail_text, length, target);
  if (target[0] != 0) copy_listing(target);
  return 0;
}
