// In-memory streams that lend out their buffers in small pieces, as the
// program's text streams do, so that tests drive the filter's fast path
// and every place where a piece ends. No text mode: bytes pass as they are,
// so a CR LF pair that the filter moves whole stands for its two characters.
#ifndef TRANSLIT_DIR_TESTS_MEMORY_STREAMS_H
#define TRANSLIT_DIR_TESTS_MEMORY_STREAMS_H

#include <algorithm>
#include <string>

#include "textio/buffer_lending.h"

namespace testing_streams {

class lending_input {
 public:
  lending_input(const std::string& text, std::size_t piece) : text_(text), piece_(piece) {}

  int get() {
    const int c = peek();
    if (c >= 0) ++at_;
    return c;
  }
  int peek() const { return at_ < text_.size() ? static_cast<unsigned char>(text_[at_]) : -1; }

  const unsigned char* buffered_begin() const { return bytes() + at_; }
  // A piece ends at the next multiple of the piece size, like a block.
  const unsigned char* buffered_end() const {
    return bytes() + std::min(text_.size(), (at_ / piece_ + 1) * piece_);
  }
  void skip_to(const unsigned char* next) { at_ = static_cast<std::size_t>(next - bytes()); }

 private:
  const unsigned char* bytes() const { return reinterpret_cast<const unsigned char*>(text_.data()); }

  std::string text_;
  std::size_t piece_;
  std::size_t at_ = 0;
};

class lending_output {
 public:
  explicit lending_output(std::size_t piece) : buffer_(piece, '\0') {}

  void put(char c) {
    if (used_ == buffer_.size()) flush();
    buffer_[used_++] = c;
  }

  unsigned char* free_begin() { return bytes() + used_; }
  unsigned char* free_end() { return bytes() + buffer_.size(); }
  void filled_to(unsigned char* next) { used_ = static_cast<std::size_t>(next - bytes()); }

  const std::string& text() {
    flush();
    return written_;
  }

 private:
  void flush() {
    written_.append(buffer_, 0, used_);
    used_ = 0;
  }
  unsigned char* bytes() { return reinterpret_cast<unsigned char*>(&buffer_[0]); }

  std::string buffer_;
  std::size_t used_ = 0;
  std::string written_;
};

}  // namespace testing_streams

namespace textio {
template <>
inline constexpr bool lends_buffers<testing_streams::lending_input> = true;
template <>
inline constexpr bool lends_buffers<testing_streams::lending_output> = true;
}  // namespace textio

#endif
