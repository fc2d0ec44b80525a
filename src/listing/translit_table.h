// Code page 866 to ASCII: one byte in, one byte out, so a transliterated
// listing keeps the widths of its columns.
#ifndef TRANSLIT_DIR_LISTING_TRANSLIT_TABLE_H
#define TRANSLIT_DIR_LISTING_TRANSLIT_TABLE_H

namespace listing {

// Entry i is the output for input byte 0x80 + i. Every entry is printable
// ASCII, so transliterating a text twice changes nothing the second time.
extern const unsigned char kTranslitTable[128];

// The lower half comes back unchanged; the upper half goes through the table.
inline unsigned char transliterate(unsigned char byte) {
  return byte < 0x80 ? byte : kTranslitTable[byte - 0x80];
}

}  // namespace listing

#endif
