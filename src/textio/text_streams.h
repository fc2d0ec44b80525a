// Buffered DOS text streams over the platform's block reads and writes.
//
// Reading drops every carriage return and ends the text at Ctrl-Z; writing
// sends each line feed as CR LF. The text work is done here once, for both
// builds; only the block calls underneath belong to a platform.
//
// Text mode touches control characters only (CR, LF, Ctrl-Z). So besides
// get(), peek() and put(), the streams lend out their buffers, and a reader
// may move printable bytes (20h and up) straight from one to the other;
// every control character must go through get() and put().
#ifndef TRANSLIT_DIR_TEXTIO_TEXT_STREAMS_H
#define TRANSLIT_DIR_TEXTIO_TEXT_STREAMS_H

#include "listing/buffer_lending.h"
#include "platform/platform.h"

namespace textio {

inline constexpr int kEndOfText = -1;
inline constexpr unsigned char kCarriageReturn = 0x0D;
inline constexpr unsigned char kLineFeed = 0x0A;
inline constexpr unsigned char kCtrlZ = 0x1A;

// An input text stream over an open handle (or kNoHandle, which reads as an
// empty text), reading through a buffer of the caller's. It owns neither.
template <unsigned BufferSize>
class text_input {
 public:
  text_input(int handle, unsigned char (&buffer)[BufferSize])
      : handle_(handle), ended_(handle == platform::kNoHandle), buffer_(buffer) {}
  text_input(const text_input&) = delete;
  text_input& operator=(const text_input&) = delete;

  int get() {
    const int c = peek();
    if (c != kEndOfText) ++next_;
    return c;
  }

  int peek() {
    for (;;) {
      if (next_ == end_ && !refill()) return kEndOfText;
      const unsigned char c = *next_;
      if (c == kCtrlZ) {
        // Nothing after a Ctrl-Z is text, not even what is buffered.
        ended_ = true;
        next_ = end_;
        return kEndOfText;
      }
      if (c != kCarriageReturn) return c;
      ++next_;
    }
  }

  // The bytes read but not yet taken, as they are in the file: a reader
  // takes only printable ones from here, and says how far with skip_to().
  const unsigned char* buffered_begin() const { return next_; }
  const unsigned char* buffered_end() const { return end_; }
  void skip_to(const unsigned char* next) { next_ = next; }

  // Why a read failed, 0 while none has; what came before it was
  // delivered.
  platform::error_code error() const { return error_; }

 private:
  bool refill() {
    // After Ctrl-C or Ctrl-Break the text ends at the next block.
    if (ended_ || platform::stop_requested()) return false;
    const int count = platform::read_block(handle_, buffer_, BufferSize);
    if (count <= 0) {
      ended_ = true;
      if (count < 0) error_ = platform::last_error();
      return false;
    }
    next_ = buffer_;
    end_ = buffer_ + count;
    return true;
  }

  int handle_;
  bool ended_;
  platform::error_code error_ = 0;
  unsigned char* const buffer_;
  const unsigned char* next_ = buffer_;
  const unsigned char* end_ = buffer_;
};

// An output text stream over an open handle, writing through a buffer of
// the caller's. After a failed write it drops everything further, so the
// output never gets a hole in its middle; after Ctrl-C or Ctrl-Break it
// drops what is still buffered.
template <unsigned BufferSize>
class text_output {
 public:
  text_output(int handle, unsigned char (&buffer)[BufferSize]) : handle_(handle), buffer_(buffer) {}
  text_output(const text_output&) = delete;
  text_output& operator=(const text_output&) = delete;

  void put(char c) {
    if (static_cast<unsigned char>(c) == kLineFeed) put_byte(kCarriageReturn);
    put_byte(static_cast<unsigned char>(c));
  }

  // The free part of the buffer, for printable bytes only; a writer says
  // how far it filled it with filled_to().
  unsigned char* free_begin() const { return next_; }
  unsigned char* free_end() { return buffer_ + BufferSize; }
  void filled_to(unsigned char* next) { next_ = next; }

  // Writes out what is buffered; false once any write has failed.
  bool flush() {
    const unsigned count = static_cast<unsigned>(next_ - buffer_);
    next_ = buffer_;
    if (error_ == 0 && count > 0 && !platform::stop_requested() &&
        !platform::write_block(handle_, buffer_, count)) {
      error_ = platform::last_error();
    }
    return error_ == 0;
  }

  // Writes out what is buffered, and has the system write out what it
  // holds: the end of the output. False once any write has failed.
  bool finish() {
    if (flush() && !platform::stop_requested() && !platform::commit_file(handle_)) {
      error_ = platform::last_error();
    }
    return error_ == 0;
  }

  // Why a write failed, 0 while none has.
  platform::error_code error() const { return error_; }

 private:
  // Not inlined: put() needs it twice, and one copy is shorter.
  [[gnu::noinline]] void put_byte(unsigned char byte) {
    if (next_ == buffer_ + BufferSize) flush();
    *next_++ = byte;
  }

  int handle_;
  platform::error_code error_ = 0;
  unsigned char* const buffer_;
  unsigned char* next_ = buffer_;
};

}  // namespace textio

namespace listing {
template <unsigned BufferSize>
inline constexpr bool lends_buffers<textio::text_input<BufferSize>> = true;
template <unsigned BufferSize>
inline constexpr bool lends_buffers<textio::text_output<BufferSize>> = true;
}  // namespace listing

#endif
