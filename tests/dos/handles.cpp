// HANDLES.COM: counts how many more files DOS can open, for the DOS tests
// of what a run of TRANSDIR leaves of DOS's file table: the same count
// before and after runs means that every file a run opened, and every
// reference EXEC counted for a child, was given back.
//
//   HANDLES FILE
//
// FILE gets the count in decimal. The program first asks DOS for a handle
// table of its own larger than DOS's file table (INT 21h AH=67h), so that
// the count is that of DOS's free entries rather than of the 20 handles a
// program has by default; where DOS cannot give one, the count is the
// program's free handles, and so says less.
#include "dos_runtime/int21.h"
#include "platform/platform.h"
#include "stand_in_files.h"

namespace {

constexpr unsigned kMostHandles = 250;

void enlarge_handle_table() {
  // INT 21h AH=67h: a handle table of BX entries for the program.
  dos::int21(0x6700, kMostHandles, nullptr);
}

// Opens NUL until DOS refuses, then closes every one again.
unsigned files_dos_can_open() {
  static int opened[kMostHandles];
  unsigned count = 0;
  while (count < kMostHandles) {
    const int handle = platform::open_for_reading("NUL");
    if (handle == platform::kNoHandle) break;
    opened[count++] = handle;
  }
  for (unsigned i = 0; i < count; ++i) platform::close_file(opened[i]);
  return count;
}

}  // namespace

int main(int, char**) {
  char name[80];
  const dos::program_segment_prefix& psp = dos::dos_psp;
  unsigned length = 0;
  for (unsigned i = 0; i < psp.tail_length && length < sizeof name - 1; ++i) {
    if (psp.tail_text[i] != ' ') name[length++] = psp.tail_text[i];
  }
  name[length] = 0;
  enlarge_handle_table();
  stand_in::write_number(name, files_dos_can_open());
  return 0;
}
