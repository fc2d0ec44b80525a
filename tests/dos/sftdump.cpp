// SFTDUMP.COM: writes what DOS holds for the program's open files, for
// measuring which DOS keeps what in its system file table (the entry each
// handle names through the handle table), by hand on each system.
//
//   SFTDUMP NAME DUMPFILE [/N]
//
// NAME is opened twice for reading and once duplicated; a file SFTNEW.TMP is
// made; DUMPFILE gets, for handles 0 to 2 and those four: the handle
// table's byte (the PSP's table, through its far pointer at 34h), the
// entry's address found by walking the List of Lists' chain (INT 21h
// AH=52h, the chain at +4, entries of 3Bh bytes), the addresses that INT 2Fh
// AX=1220h (the handle table's byte) and AX=1216h (the entry) give, what
// AX=4400h and AX=5700h say, and the entry's first 66 bytes, from the
// address AX=1216h gave where it gave one. /N leaves AX=1216h out (DOSBox
// 0.74 ends at it for a file on a disk image).
#include "dos_runtime/int21.h"
#include "platform/platform.h"
#include "stand_in_files.h"

namespace {

using dos::byte;
using dos::word;

char out[2048];
unsigned used;

void put(const char* text) {
  while (*text != 0 && used < sizeof out) out[used++] = *text++;
}

void put_hex(unsigned value, unsigned digits) {
  static const char kDigits[] = "0123456789ABCDEF";
  while (digits-- > 0 && used < sizeof out) out[used++] = kDigits[(value >> (4 * digits)) & 15];
}

void put_far(word segment, word offset) {
  put_hex(segment, 4);
  put(":");
  put_hex(offset, 4);
}

void flush(int handle) {
  platform::write_block(handle, reinterpret_cast<const unsigned char*>(out), used);
  used = 0;
}

// INT 2Fh with AX and BX: the carry flag, and ES:DI after it.
bool int2f(word ax, word bx, word& es, word& di) {
  word flags, segment, offset;
  asm volatile(
      "pushw %%es\n\t"
      "pushw %%bp\n\t"
      "int $0x2f\n\t"
      "popw %%bp\n\t"
      "pushfw\n\t"
      "popw %%cx\n\t"
      "movw %%es, %%dx\n\t"
      "popw %%es"
      : "=c"(flags), "=d"(segment), "=D"(offset), "+a"(ax), "+b"(bx)
      :
      : "si", "memory", "cc");
  es = segment;
  di = offset;
  return (flags & 1) != 0;
}

// A far pointer moved so that its offset is below 16.
void normalise(word& segment, word& offset) {
  segment = static_cast<word>(segment + (offset >> 4));
  offset &= 15;
}

word sft_segment, sft_offset;

// The entry of index `index` in the chain, with entries of `size` bytes.
bool chain_entry(unsigned index, unsigned size, word& segment, word& offset) {
  word s = sft_segment, o = sft_offset;
  for (unsigned blocks = 0; blocks < 16 && o != 0xFFFF; ++blocks) {
    normalise(s, o);
    const word count = dos::far_peek_word(s, static_cast<word>(o + 4));
    if (index < count) {
      const unsigned long linear = (static_cast<unsigned long>(s) << 4) + o + 6 + index * size;
      segment = static_cast<word>(linear >> 4);
      offset = static_cast<word>(linear & 15);
      return true;
    }
    index -= count;
    const word next_offset = dos::far_peek_word(s, o);
    s = dos::far_peek_word(s, static_cast<word>(o + 2));
    o = next_offset;
  }
  return false;
}

bool skip_1216;

void describe(int handle, const char* what) {
  const byte* psp = reinterpret_cast<const byte*>(&dos::dos_psp);
  const word jft_offset = static_cast<word>(psp[0x34] | psp[0x35] << 8);
  const word jft_segment = static_cast<word>(psp[0x36] | psp[0x37] << 8);
  const byte index = dos::far_peek(jft_segment, static_cast<word>(jft_offset + handle));
  put(what);
  put(" h=");
  put_hex(static_cast<unsigned>(handle), 2);
  put(" jft=");
  put_hex(index, 2);
  word cs = 0, co = 0;
  put(" chain=");
  if (chain_entry(index, 0x3B, cs, co)) {
    put_far(cs, co);
  } else {
    put("none");
  }
  word es, di;
  put(" 1220=");
  if (int2f(0x1220, static_cast<word>(handle), es, di)) {
    put("CF");
  } else {
    put_far(es, di);
    put("(");
    put_hex(dos::far_peek(es, di), 2);
    put(")");
  }
  bool from_1216 = false;
  put(" 1216=");
  if (skip_1216) {
    put("skipped");
  } else if (int2f(0x1216, index, es, di)) {
    put("CF");
  } else {
    put_far(es, di);
    normalise(es, di);
    from_1216 = true;
  }
  const dos::result info = dos::int21(0x4400, static_cast<unsigned>(handle), nullptr);
  put(" 4400=");
  put_hex(info.failed ? 0xDEAD : info.dx, 4);
  const dos::result stamp = dos::int21(0x5700, static_cast<unsigned>(handle), nullptr);
  put(" 5700=");
  put_hex(stamp.failed ? 0xDEAD : stamp.cx, 4);
  put(",");
  put_hex(stamp.failed ? 0xDEAD : stamp.dx, 4);
  put("\r\n   ");
  const word s = from_1216 ? es : cs;
  const word o = from_1216 ? di : co;
  for (unsigned i = 0; i < 0x42; ++i) {
    put_hex(dos::far_peek(s, static_cast<word>(o + i)), 2);
    put(i % 16 == 15 ? "\r\n   " : " ");
  }
  put("\r\n");
}

}  // namespace

int main(int, char**) {
  char words[3][80];
  unsigned count = 0;
  const dos::program_segment_prefix& psp = dos::dos_psp;
  unsigned i = 0;
  while (count < 3) {
    while (i < psp.tail_length && psp.tail_text[i] == ' ') ++i;
    if (i >= psp.tail_length) break;
    unsigned n = 0;
    while (i < psp.tail_length && psp.tail_text[i] != ' ' && n < 79) {
      words[count][n++] = psp.tail_text[i++];
    }
    words[count++][n] = 0;
  }
  if (count < 2) return 1;
  skip_1216 = count == 3;
  const int dump = stand_in::create_file(words[1]);
  if (dump == platform::kNoHandle) return 2;

  const dos::result version = dos::int21(0x3000);
  put("30h=");
  put_hex(version.value, 4);
  dos::registers r = dos::registers_for(0x3306);
  dos::int21_registers(&r);
  put(" 3306h=");
  put_hex(r.ax, 4);
  put(",");
  put_hex(r.bx, 4);
  put(",");
  put_hex(r.dx, 4);
  r = dos::registers_for(0x5200);
  r.bx = 0xFFFF;
  dos::int21_registers(&r);
  put(" 52h=");
  put_far(r.es, r.bx);
  sft_offset = dos::far_peek_word(r.es, static_cast<word>(r.bx + 4));
  sft_segment = dos::far_peek_word(r.es, static_cast<word>(r.bx + 6));
  put("\r\n");
  {
    word s = sft_segment, o = sft_offset;
    for (unsigned blocks = 0; blocks < 16 && o != 0xFFFF; ++blocks) {
      put("block ");
      put_far(s, o);
      normalise(s, o);
      put(" count=");
      put_hex(dos::far_peek_word(s, static_cast<word>(o + 4)), 4);
      put("\r\n");
      const word next = dos::far_peek_word(s, o);
      s = dos::far_peek_word(s, static_cast<word>(o + 2));
      o = next;
    }
  }
  const byte* p = reinterpret_cast<const byte*>(&psp);
  put("jft size=");
  put_hex(p[0x32] | p[0x33] << 8, 4);
  put(" at ");
  put_far(static_cast<word>(p[0x36] | p[0x37] << 8), static_cast<word>(p[0x34] | p[0x35] << 8));
  put("\r\n");
  flush(dump);

  const int first = platform::open_for_reading(words[0]);
  const int second = platform::open_for_reading(words[0]);
  const int dup = dos::int21(0x4500, static_cast<unsigned>(first), nullptr).value;
  const int made = stand_in::create_file("SFTNEW.TMP");
  describe(0, "stdin ");
  flush(dump);
  describe(1, "stdout");
  flush(dump);
  describe(2, "stderr");
  flush(dump);
  describe(first, "first ");
  flush(dump);
  describe(second, "second");
  flush(dump);
  describe(dup, "dup   ");
  flush(dump);
  describe(made, "new   ");
  flush(dump);
  platform::close_file(made);
  platform::delete_file("SFTNEW.TMP");
  platform::close_file(dump);
  return 0;
}
