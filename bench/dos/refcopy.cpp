// REFCOPY.COM FILE: the yardstick of the DOS speed benchmark. It copies FILE
// to standard output through the transliteration table in 4 KiB blocks:
// the least work any filter of a listing must do, without the folder marker
// or the text-mode handling.
#include "listing/translit_table.h"
#include "platform/platform.h"

int main(int argc, char** argv) {
  if (argc < 2) return 1;
  const int handle = platform::open_for_reading(argv[1]);
  if (handle == platform::kNoHandle) return 1;
  static unsigned char block[4096];
  for (;;) {
    const int count = platform::read_block(handle, block, sizeof block);
    if (count <= 0) break;
    for (int i = 0; i < count; ++i) block[i] = listing::transliterate(block[i]);
    platform::write_block(platform::kStandardOutput, block, static_cast<unsigned>(count));
  }
  platform::close_file(handle);
  return 0;
}
