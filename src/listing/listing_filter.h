// Copies a DIR listing through the transliteration table, rewriting the
// Russian folder marker "<ПАПКА>" to the Latin "<DIR>  " of the same width.
//
// The filter works on any input with get() and peek() and any output with
// put(), in the manner of the standard streams: get() and peek() return the
// next character as 0..255, or a negative value at the end of the input or
// when it can no longer be read. Both builds and the tests share it.
//
// Streams that lend out their buffers (the program's text streams; see
// textio/buffer_lending.h) get a fast path for the printable bytes between one '<' or control character
// and the next: they go from buffer to buffer without a call each, and
// everything else takes the character-by-character path.
#ifndef TRANSLIT_DIR_LISTING_LISTING_FILTER_H
#define TRANSLIT_DIR_LISTING_LISTING_FILTER_H

#include "listing/translit_table.h"
#include "textio/buffer_lending.h"

namespace listing {

// "ПАПКА" (folder) in code page 866.
inline constexpr unsigned char kFolderMarker[5] = {0x8F, 0x80, 0x8F, 0x8A, 0x80};
inline constexpr char kDirMarkerText[] = "DIR>  ";
// The five marker letters and the character after them, which is '>' in a
// real listing and is replaced with the letters.
inline constexpr int kMarkerReadLimit = 6;
static_assert(sizeof kDirMarkerText - 1 == kMarkerReadLimit,
              "the Latin marker takes the place of what was read");

namespace detail {

inline bool starts_with_folder_marker(const unsigned char* read, int count) {
  if (count < 5) return false;
  for (int i = 0; i < 5; ++i) {
    if (read[i] != kFolderMarker[i]) return false;
  }
  return true;
}

// Reads what follows a '<': up to kMarkerReadLimit characters, stopping at
// the end of the input and in front of a line feed, which stays unread so
// that a marker never swallows the end of its line.
template <class In>
int read_behind_angle(In& in, unsigned char* read) {
  int count = 0;
  while (count < kMarkerReadLimit) {
    const int next = in.peek();
    if (next < 0 || next == '\n') break;
    in.get();
    read[count++] = static_cast<unsigned char>(next);
  }
  read[count] = 0;
  return count;
}

}  // namespace detail

// The fast path's view of the table: each byte's transliteration, except
// that '<' and the control characters map to 0, which no transliteration
// is, and which ends a run of plain bytes.
using plain_byte_map = unsigned char[256];

namespace detail {

inline void fill_plain_byte_map(plain_byte_map& map) {
  for (unsigned c = 0; c < 256; ++c) {
    const unsigned char byte = static_cast<unsigned char>(c);
    map[c] = byte < 0x20 || byte == '<' ? 0 : transliterate(byte);
  }
}

// Moves plain bytes from the input's buffer to the output's, transliterated,
// as far as both buffers allow.
template <class In, class Out>
void pass_plain_run(In& in, Out& out, const plain_byte_map& map) {
  const unsigned char* from = in.buffered_begin();
  unsigned char* to = out.free_begin();
  const auto in_left = in.buffered_end() - from;
  const auto out_left = out.free_end() - to;
  const unsigned char* const stop = from + (in_left < out_left ? in_left : out_left);
  for (; from != stop; ++from) {
    const unsigned char plain = map[*from];
    if (plain == 0) break;
    *to++ = plain;
  }
  in.skip_to(from);
  out.filled_to(to);
}

// Not inlined: the filter writes a transliterated character in two places
// (see -Oz in cmake/dos_program.cmake).
template <class Out>
[[gnu::noinline]] void put_transliterated(Out& out, unsigned char c) {
  out.put(static_cast<char>(transliterate(c)));
}

}  // namespace detail

// Filters with the fast path's table in the caller's storage, which it
// fills afresh (the DOS program keeps it out of its stack).
template <class In, class Out>
void filter_listing(In& in, Out& out, plain_byte_map& map) {
  constexpr bool fast = textio::lends_buffers<In> && textio::lends_buffers<Out>;
  if constexpr (fast) detail::fill_plain_byte_map(map);
  for (;;) {
    if constexpr (fast) detail::pass_plain_run(in, out, map);
    const int c = in.get();
    if (c < 0) return;
    if (c != '<') {
      detail::put_transliterated(out, static_cast<unsigned char>(c));
      continue;
    }
    out.put('<');
    unsigned char read[kMarkerReadLimit + 1];
    int count = detail::read_behind_angle(in, read);
    if (detail::starts_with_folder_marker(read, count)) {
      // The marker and what followed it become the Latin one, which is
      // ASCII and comes through the table unchanged.
      for (count = 0; kDirMarkerText[count] != 0; ++count) {
        read[count] = static_cast<unsigned char>(kDirMarkerText[count]);
      }
    }
    // A '<' among these is written as it is and opens no marker.
    for (int i = 0; i < count; ++i) detail::put_transliterated(out, read[i]);
  }
}

template <class In, class Out>
void filter_listing(In& in, Out& out) {
  plain_byte_map map;
  filter_listing(in, out, map);
}

}  // namespace listing

#endif
