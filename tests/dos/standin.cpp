// STANDIN.COM: a stand-in for COMMAND.COM in the DOS tests, named by COMSPEC.
//
// It keeps its command tail in TAIL.TXT and the largest free block of
// memory, in bytes, in MEM.TXT; then, if LISTING.TXT exists, it copies it
// into the file that the tail redirects to (the name after '>'), as DIR's
// redirection would. Without LISTING.TXT it creates nothing, like a
// redirection that failed. All files are in the current directory.
#include "int21.h"
#include "platform/platform.h"
#include "stand_in_files.h"

extern "C" const unsigned char dos_psp_tail_length;
extern "C" const char dos_psp_tail_text[];

namespace {

using stand_in::copy_listing;
using stand_in::redirect_target;
using stand_in::write_file;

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
