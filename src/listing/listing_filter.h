// Copies a DIR listing through the transliteration table, rewriting the
// Russian folder marker "<ПАПКА>" to the Latin "<DIR>  " of the same width.
//
// The filter works on any input with get() and peek() and any output with
// put(), in the manner of the standard streams: get() and peek() return the
// next character as 0..255, or a negative value at the end of the input or
// when it can no longer be read. Both builds and the tests share it.
//
// Streams that lend out their buffers (the program's text streams, on the
// terms of textio/buffer_lending.h) get a fast path: plain bytes, line ends
// and folder markers that lie whole in the input's buffer go from buffer
// to buffer without a call each; everything else (a '<' that opens no
// marker, a line end or a marker cut by the end of a buffer) takes the
// character-by-character path, which is the one that knows the rules.
#ifndef TRANSLIT_DIR_LISTING_LISTING_FILTER_H
#define TRANSLIT_DIR_LISTING_LISTING_FILTER_H

#include "listing/translit_table.h"
#include "textio/buffer_lending.h"

namespace listing {

namespace detail {

// Two and four bytes read as one number, so that a line end or a marker is
// compared in one or two steps; both sides of a comparison are read so, so
// the byte order does not matter.
inline unsigned short word_at(const unsigned char* at) {
  unsigned short word;
  __builtin_memcpy(&word, at, sizeof word);
  return word;
}
inline unsigned dword_at(const unsigned char* at) {
  unsigned dword;
  __builtin_memcpy(&dword, at, sizeof dword);
  return dword;
}

}  // namespace detail

// A '<' opens a field of up to six characters, which ends early in front
// of a line feed; a field that starts with "ПАПКА" (folder, in code page
// 866) is a folder marker, and the Latin "<DIR>  " of the same width takes
// its place and that of the character after the letters ('>' in a real
// listing).
inline constexpr int kFieldSize = 7;  // the '<' and the six after it
inline constexpr unsigned char kFolderMarker[6] = {'<', 0x8F, 0x80, 0x8F, 0x8A, 0x80};
inline constexpr int kFolderMarkerSize = sizeof kFolderMarker;
inline constexpr char kLatinMarker[] = "<DIR>  ";
static_assert(sizeof kLatinMarker - 1 == kFieldSize, "the Latin marker fills the whole field");

namespace detail {

// True where the kFolderMarkerSize bytes at at hold "<ПАПКА", compared as
// bytes 0 to 3 and 2 to 5. Inlined: a call costs more bytes than the two
// comparisons (bench/README.md).
static_assert(kFolderMarkerSize == 2 + 4, "two four-byte words cover the marker");
inline bool opens_folder_marker(const unsigned char* at) {
  return dword_at(at) == dword_at(kFolderMarker) && dword_at(at + 2) == dword_at(kFolderMarker + 2);
}

// Writes "<DIR>  " over the kFieldSize bytes at at. Not inlined: both paths
// write it, and one copy is shorter (bench/README.md).
[[gnu::noinline]] inline void write_latin_marker(unsigned char* at) {
  __builtin_memcpy(at, kLatinMarker, kFieldSize);
}

// Takes the character that peek() has just shown. A stream that lends its
// buffer has it first in there, and skipping it is shorter than a get(),
// which would look again.
template <class In>
void take_peeked(In& in) {
  if constexpr (textio::lends_buffers<In>) {
    in.skip_to(in.buffered_begin() + 1);
  } else {
    in.get();
  }
}

// Reads the rest of a field whose '<' field[0] holds: up to six characters,
// stopping at the end of the input and in front of a line feed, which stays
// unread so that a marker never swallows the end of its line. Returns the
// field's length.
template <class In>
int read_field(In& in, unsigned char* field) {
  int count = 1;
  while (count < kFieldSize) {
    const int next = in.peek();
    if (next < 0 || next == '\n') break;
    take_peeked(in);
    field[count++] = static_cast<unsigned char>(next);
  }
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

inline constexpr unsigned char kCrLf[2] = {'\r', '\n'};

// Moves what it can from the input's buffer to the output's, as far as both
// buffers allow: plain bytes transliterated, CR LF pairs as they are
// (see textio/buffer_lending.h), and folder markers as the Latin one. A
// marker moves only when the character after its letters is printable
// too: a control character there (a CR that text mode drops, a line feed
// that ends the field, a Ctrl-Z that ends the text) is the slow path's to
// read.
//
// The window is counted by a negative index up to 0, which keeps the plain
// run's loop at 9 instructions a byte against 10 with two moving pointers:
// as fast as the bare table copy in bench/dos_bench.py, for a few bytes
// more; the loop in a function of its own would be faster still, for as
// many bytes again (the figures: bench/README.md).
template <class In, class Out>
[[gnu::noinline]] void pass_through_buffers(In& in, Out& out, const plain_byte_map& map) {
  const unsigned char* from = in.buffered_begin();
  unsigned char* to = out.free_begin();
  const auto in_left = in.buffered_end() - from;
  const auto out_left = out.free_end() - to;
  const auto window = in_left < out_left ? in_left : out_left;
  from += window;
  to += window;
  auto at = -window;
  while (at != 0) {
    do {
      const unsigned char plain = map[from[at]];
      if (plain == 0) break;
      to[at] = plain;
    } while (++at != 0);
    // At the window's end, or too near it for a marker. One bound serves
    // the line end too: one in the window's last six bytes takes the slow
    // path, once a buffer, and a second test would cost more bytes
    // (bench/README.md).
    if (at > -kFieldSize) break;
    if (word_at(from + at) == word_at(kCrLf)) {
      __builtin_memcpy(to + at, kCrLf, 2);
      at += 2;
    } else if (from[at + kFieldSize - 1] >= 0x20 && opens_folder_marker(from + at)) {
      write_latin_marker(to + at);
      at += kFieldSize;
    } else {
      break;
    }
  }
  in.skip_to(from + at);
  out.filled_to(to + at);
}

// Not inlined: one copy beside the loop that writes a field is shorter
// than the call inlined (bench/README.md).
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
    if constexpr (fast) detail::pass_through_buffers(in, out, map);
    const int c = in.peek();
    if (c < 0) return;
    detail::take_peeked(in);
    // A character, or a field that a '<' opens.
    unsigned char field[kFieldSize];
    field[0] = static_cast<unsigned char>(c);
    int count = 1;
    if (c == '<') count = detail::read_field(in, field);
    // "<ПАПКА" and what followed it become the Latin marker, which is
    // ASCII and comes through the table unchanged.
    if (count >= kFolderMarkerSize && detail::opens_folder_marker(field)) {
      detail::write_latin_marker(field);
      count = kFieldSize;
    }
    // A '<' among the rest is written as it is and opens no marker.
    for (int i = 0; i < count; ++i) detail::put_transliterated(out, field[i]);
  }
}

template <class In, class Out>
void filter_listing(In& in, Out& out) {
  plain_byte_map map;
  filter_listing(in, out, map);
}

}  // namespace listing

#endif
