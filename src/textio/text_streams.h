// Buffered DOS text streams over the platform's block reads and writes.
//
// Reading drops every carriage return and ends the text at Ctrl-Z; writing
// sends each line feed as CR LF. The text work is done here once, for both
// builds; only the block calls underneath belong to a platform.
//
// Text mode touches control characters only (CR, LF, Ctrl-Z). So besides
// get(), peek() and put(), the streams lend out their buffers, on the terms
// of buffer_lending.h: a CR LF pair may move too, since the input reads one
// as a line feed, for which the output writes the same pair.
#ifndef TRANSLIT_DIR_TEXTIO_TEXT_STREAMS_H
#define TRANSLIT_DIR_TEXTIO_TEXT_STREAMS_H

#include "platform/platform.h"
#include "textio/buffer_lending.h"

namespace textio {

inline constexpr int kEndOfText = -1;
inline constexpr unsigned char kCarriageReturn = 0x0D;
inline constexpr unsigned char kLineFeed = 0x0A;
inline constexpr unsigned char kCtrlZ = 0x1A;

// A stream's fields and its buffer, in one block that the stream's owner
// places: a stream type names its block (text_input<block>), so that its
// code reaches every field by its fixed address rather than through a
// pointer, which in 16-bit code costs prefix bytes at each access. A
// program has one block for each kind of stream it uses at a time.
template <unsigned BufferSize>
struct input_storage {
  platform::stored_handle handle;  // kNoHandle once the text has ended
  platform::error_code error;
  const unsigned char* next;
  const unsigned char* end;
  unsigned char buffer[BufferSize];
};

template <unsigned BufferSize>
struct output_storage {
  platform::stored_handle handle;
  platform::error_code error;
  unsigned char* next;
  unsigned char buffer[BufferSize];
};

// An input text stream over an open handle (or kNoHandle, which reads as an
// empty text), reading through the buffer of its block, an input_storage.
// It does not own the handle.
template <auto& Storage>
class text_input {
 public:
  explicit text_input(int handle) {
    // Nothing buffered yet: the first peek() reads.
    f.handle = static_cast<platform::stored_handle>(handle);
    f.error = 0;
    f.next = f.end = nullptr;
  }
  text_input(const text_input&) = delete;
  text_input& operator=(const text_input&) = delete;

  int get() {
    const int c = peek();
    if (c != kEndOfText) ++f.next;
    return c;
  }

  int peek() {
    for (;;) {
      if (f.next == f.end && !refill()) return kEndOfText;
      const unsigned char c = *f.next;
      if (c == kCtrlZ) {
        // Nothing after a Ctrl-Z is text, not even what is buffered.
        f.handle = platform::kNoHandle;
        f.next = f.end;
        return kEndOfText;
      }
      if (c != kCarriageReturn) return c;
      ++f.next;
    }
  }

  // The bytes read but not yet taken, as they are in the file (see
  // buffer_lending.h); a reader says how far it took them with skip_to().
  const unsigned char* buffered_begin() const { return f.next; }
  const unsigned char* buffered_end() const { return f.end; }
  void skip_to(const unsigned char* next) { f.next = next; }

  // Why a read failed, 0 while none has; what came before it was
  // delivered.
  platform::error_code error() const { return f.error; }

 private:
  static constexpr auto& f = Storage;

  bool refill() {
    // After Ctrl-C or Ctrl-Break the text ends at the next block.
    if (f.handle == platform::kNoHandle || platform::stop_requested()) return false;
    const int count = platform::read_block(f.handle, f.buffer, sizeof f.buffer);
    if (count <= 0) {
      // The stream reads no further; its owner closes the handle.
      f.handle = platform::kNoHandle;
      if (count < 0) f.error = platform::last_error();
      return false;
    }
    f.next = f.buffer;
    f.end = f.buffer + count;
    return true;
  }
};

// An output text stream over an open handle, writing through the buffer of
// its block, an output_storage. After a failed write it drops everything
// further, so the output never gets a hole in its middle; after Ctrl-C or
// Ctrl-Break it drops what is still buffered.
template <auto& Storage>
class text_output {
 public:
  explicit text_output(int handle) {
    f.handle = static_cast<platform::stored_handle>(handle);
    f.error = 0;
    f.next = f.buffer;
  }
  text_output(const text_output&) = delete;
  text_output& operator=(const text_output&) = delete;

  void put(char c) {
    if (static_cast<unsigned char>(c) == kLineFeed) put_byte(kCarriageReturn);
    put_byte(static_cast<unsigned char>(c));
  }

  // The free part of the buffer (see buffer_lending.h); a writer says how
  // far it filled it with filled_to().
  unsigned char* free_begin() const { return f.next; }
  unsigned char* free_end() const { return f.buffer + sizeof f.buffer; }
  void filled_to(unsigned char* next) { f.next = next; }

  // Writes out what is buffered; false once any write has failed.
  bool flush() {
    const unsigned count = static_cast<unsigned>(f.next - f.buffer);
    f.next = f.buffer;
    if (f.error == 0 && count > 0 && !platform::stop_requested() &&
        !platform::write_block(f.handle, f.buffer, count)) {
      f.error = platform::last_error();
    }
    return f.error == 0;
  }

  // Writes out what is buffered, and has the system write out what it
  // holds: the end of the output. False once any write has failed.
  bool finish() {
    if (flush() && !platform::stop_requested() && !platform::commit_file(f.handle)) {
      f.error = platform::last_error();
    }
    return f.error == 0;
  }

  // Why a write failed, 0 while none has.
  platform::error_code error() const { return f.error; }

 private:
  static constexpr auto& f = Storage;

  // Not inlined: put() needs it twice (see -Oz in cmake/dos_program.cmake).
  [[gnu::noinline]] void put_byte(unsigned char byte) {
    if (f.next == f.buffer + sizeof f.buffer) flush();
    *f.next++ = byte;
  }
};

template <auto& Storage>
inline constexpr bool lends_buffers<text_input<Storage>> = true;
template <auto& Storage>
inline constexpr bool lends_buffers<text_output<Storage>> = true;
}  // namespace textio

#endif
