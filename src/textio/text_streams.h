// Buffered DOS text streams over the platform's block reads and writes.
//
// Reading drops every carriage return and ends the text at Ctrl-Z; writing
// sends each line feed as CR LF. The text work is done here once, for both
// builds; only the block calls underneath belong to a platform.
#ifndef TRANSLIT_DIR_TEXTIO_TEXT_STREAMS_H
#define TRANSLIT_DIR_TEXTIO_TEXT_STREAMS_H

#include "platform/platform.h"

namespace textio {

inline constexpr int kEndOfText = -1;
inline constexpr unsigned char kCarriageReturn = 0x0D;
inline constexpr unsigned char kLineFeed = 0x0A;
inline constexpr unsigned char kCtrlZ = 0x1A;

// An input text stream over an open handle (or kNoHandle, which reads as an
// empty text). It does not own the handle.
template <unsigned BufferSize>
class text_input {
 public:
  explicit text_input(int handle) : handle_(handle), ended_(handle == platform::kNoHandle) {}
  text_input(const text_input&) = delete;
  text_input& operator=(const text_input&) = delete;

  int get() {
    if (next_ == end_ && !refill()) return kEndOfText;
    return *next_++;
  }

  int peek() {
    if (next_ == end_ && !refill()) return kEndOfText;
    return *next_;
  }

  // True once a read has failed; what came before it was delivered.
  bool failed() const { return failed_; }

 private:
  // Reads blocks until one leaves some text after the carriage returns are
  // squeezed out; false at the end of the text.
  bool refill() {
    while (!ended_) {
      const int count = platform::read_block(handle_, buffer_, BufferSize);
      if (count <= 0) {
        ended_ = true;
        failed_ = count < 0;
        break;
      }
      end_ = squeeze_text(buffer_, buffer_ + count);
      next_ = buffer_;
      if (next_ != end_) return true;
    }
    next_ = end_ = buffer_;
    return false;
  }

  // Drops carriage returns in place and cuts the block at a Ctrl-Z.
  unsigned char* squeeze_text(unsigned char* from, const unsigned char* to) {
    unsigned char* kept = from;
    for (; from != to; ++from) {
      const unsigned char c = *from;
      if (c == kCtrlZ) {
        ended_ = true;
        break;
      }
      *kept = c;
      kept += c != kCarriageReturn;
    }
    return kept;
  }

  int handle_;
  bool ended_;
  bool failed_ = false;
  unsigned char* next_ = buffer_;
  unsigned char* end_ = buffer_;
  unsigned char buffer_[BufferSize];
};

// An output text stream over an open handle. After a failed write it
// drops everything further, so the output never gets a hole in its middle.
template <unsigned BufferSize>
class text_output {
 public:
  explicit text_output(int handle) : handle_(handle) {}
  text_output(const text_output&) = delete;
  text_output& operator=(const text_output&) = delete;

  void put(char c) {
    if (static_cast<unsigned char>(c) == kLineFeed) put_byte(kCarriageReturn);
    put_byte(static_cast<unsigned char>(c));
  }

  // Writes out what is buffered; false once any write has failed.
  bool flush() {
    const unsigned count = static_cast<unsigned>(next_ - buffer_);
    next_ = buffer_;
    if (!failed_ && count > 0) failed_ = !platform::write_block(handle_, buffer_, count);
    return !failed_;
  }

  bool failed() const { return failed_; }

 private:
  void put_byte(unsigned char byte) {
    if (next_ == buffer_ + BufferSize) flush();
    *next_++ = byte;
  }

  int handle_;
  bool failed_ = false;
  unsigned char* next_ = buffer_;
  unsigned char buffer_[BufferSize];
};

}  // namespace textio

#endif
