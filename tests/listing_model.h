// A second, independent statement of the listing rules, for differential
// tests: it works on the whole text at once with string searches, where the
// program reads a character at a time.
#ifndef TRANSLIT_DIR_TESTS_LISTING_MODEL_H
#define TRANSLIT_DIR_TESTS_LISTING_MODEL_H

#include <algorithm>
#include <string>

namespace model {

// Code page 866 upper half, as a run of 128 characters.
inline const std::string kUpperHalf =
#include "model_chart.inc"
    ;

inline std::string transliterated(const std::string& text) {
  std::string out = text;
  std::transform(out.begin(), out.end(), out.begin(), [](char c) {
    const unsigned char byte = static_cast<unsigned char>(c);
    return byte < 0x80 ? c : kUpperHalf[byte - 0x80];
  });
  return out;
}

// The filter: '<' opens a field of up to six characters that ends early at
// a line feed; a field starting with ПАПКА becomes "DIR>  ".
inline std::string filtered(const std::string& in) {
  static const std::string kMarker = "\x8F\x80\x8F\x8A\x80";
  std::string out;
  std::string::size_type at = 0;
  while (at < in.size()) {
    const auto angle = std::min(in.find('<', at), in.size());
    out += transliterated(in.substr(at, angle - at));
    if (angle == in.size()) break;
    out += '<';
    const auto field_start = angle + 1;
    const auto field_end = std::min({field_start + 6, in.size(), in.find('\n', field_start)});
    const std::string field = in.substr(field_start, field_end - field_start);
    out += field.compare(0, 5, kMarker) == 0 && field.size() >= 5 ? "DIR>  " : transliterated(field);
    at = field_end;
  }
  return out;
}

// DOS text mode: what a program reads from a file, and what a file gets
// from what a program writes.
inline std::string read_as_dos_text(const std::string& file) {
  std::string text = file.substr(0, file.find('\x1A'));
  text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
  return text;
}

inline std::string written_as_dos_text(const std::string& text) {
  std::string file;
  for (const char c : text) {
    if (c == '\n') file += '\r';
    file += c;
  }
  return file;
}

// The whole program, from the listing file to standard output.
inline std::string printed_listing(const std::string& listing_file) {
  return written_as_dos_text(filtered(read_as_dos_text(listing_file)));
}

}  // namespace model

#endif
