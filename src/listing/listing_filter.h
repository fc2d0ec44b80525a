// Copies a DIR listing through the transliteration table, rewriting the
// Russian folder marker "<ПАПКА>" to the Latin "<DIR>  " of the same width.
//
// The filter works on any input with get() and peek() and any output with
// put(), in the manner of the standard streams: get() and peek() return the
// next character as 0..255, or a negative value at the end of the input or
// when it can no longer be read. Both builds and the tests share it.
#ifndef TRANSLIT_DIR_LISTING_LISTING_FILTER_H
#define TRANSLIT_DIR_LISTING_LISTING_FILTER_H

#include "listing/translit_table.h"

namespace listing {

// "ПАПКА" (folder) in code page 866.
inline constexpr unsigned char kFolderMarker[5] = {0x8F, 0x80, 0x8F, 0x8A, 0x80};
inline constexpr char kDirMarkerText[] = "DIR>  ";
// The five marker letters and the character after them, which is '>' in a
// real listing and is replaced with the letters.
inline constexpr int kMarkerReadLimit = 6;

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

template <class In, class Out>
void filter_listing(In& in, Out& out) {
  for (;;) {
    const int c = in.get();
    if (c < 0) return;
    if (c != '<') {
      out.put(static_cast<char>(transliterate(static_cast<unsigned char>(c))));
      continue;
    }
    out.put('<');
    unsigned char read[kMarkerReadLimit + 1];
    const int count = detail::read_behind_angle(in, read);
    if (detail::starts_with_folder_marker(read, count)) {
      for (const char* p = kDirMarkerText; *p != 0; ++p) out.put(*p);
    } else {
      // A '<' among these is written as it is and opens no marker.
      for (int i = 0; i < count; ++i) out.put(static_cast<char>(transliterate(read[i])));
    }
  }
}

}  // namespace listing

#endif
