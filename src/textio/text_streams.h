// Buffered DOS text streams over the platform's block reads and writes.
//
// Reading drops every carriage return and ends the text at Ctrl-Z; writing
// sends each line feed as CR LF. The text work is done here once, for both
// builds; only the block calls underneath belong to a platform.
//
// Text mode touches control characters only (CR, LF, Ctrl-Z). So besides
// get(), peek() and put(), the streams lend out their buffers, and a reader
// may move printable bytes (20h and up) straight from one to the other, and
// CR LF pairs too: the input reads one as a line feed, for which the output
// writes the same pair. Every other control character must go through get()
// and put().
#ifndef TRANSLIT_DIR_TEXTIO_TEXT_STREAMS_H
#define TRANSLIT_DIR_TEXTIO_TEXT_STREAMS_H

#include "listing/buffer_lending.h"
#include "platform/platform.h"

namespace textio {

inline constexpr int kEndOfText = -1;
inline constexpr unsigned char kCarriageReturn = 0x0D;
inline constexpr unsigned char kLineFeed = 0x0A;
inline constexpr unsigned char kCtrlZ = 0x1A;

// The fields of the streams below.
struct input_fields {
  platform::stored_handle handle;  // kNoHandle once the text has ended
  platform::error_code error;
  unsigned char* buffer;
  const unsigned char* next;
  const unsigned char* end;
};

struct output_fields {
  platform::stored_handle handle;
  platform::error_code error;
  unsigned char* buffer;
  unsigned char* next;
};

// Where a stream keeps its fields.
// - in_object: in the stream itself, as any object does.
// - at_fixed_place: in one static place for all streams of a kind, which
//   the code reaches by its address instead of through the stream's
//   pointer. In 16-bit code each access through a pointer costs prefix
//   bytes: the DOS program, which has one stream of each kind at a time,
//   keeps its two there (platform::kStreamsAtFixedPlaces).
struct in_object {
  template <class Fields>
  class holder {
   protected:
    Fields& fields() { return fields_; }
    const Fields& fields() const { return fields_; }

   private:
    Fields fields_;
  };
};

// The fixed places, one for each kind of stream, each set by its stream's
// constructor. A platform that keeps its streams there defines them, in
// memory of its choice.
extern input_fields fixed_input_place;
extern output_fields fixed_output_place;

namespace detail {
inline input_fields& fixed_place(const input_fields*) { return fixed_input_place; }
inline output_fields& fixed_place(const output_fields*) { return fixed_output_place; }
}  // namespace detail

struct at_fixed_place {
  template <class Fields>
  class holder {
   protected:
    static Fields& fields() { return detail::fixed_place(static_cast<const Fields*>(nullptr)); }
  };
};

// The place of the program's own streams.
// (Chosen without <type_traits>, which the freestanding 16-bit build has
// not got.)
template <bool AtFixedPlaces>
struct stream_place_for {
  using type = in_object;
};
template <>
struct stream_place_for<true> {
  using type = at_fixed_place;
};
using program_stream_place = stream_place_for<platform::kStreamsAtFixedPlaces>::type;

// An input text stream over an open handle (or kNoHandle, which reads as an
// empty text), reading through a buffer of the caller's. It owns neither.
template <unsigned BufferSize, class Place = in_object>
class text_input : private Place::template holder<input_fields> {
  using Place::template holder<input_fields>::fields;

 public:
  text_input(int handle, unsigned char (&buffer)[BufferSize]) {
    // Nothing buffered yet: the first peek() reads.
    fields() = {static_cast<platform::stored_handle>(handle), 0, buffer, nullptr, nullptr};
  }
  text_input(const text_input&) = delete;
  text_input& operator=(const text_input&) = delete;

  int get() {
    const int c = peek();
    if (c != kEndOfText) ++fields().next;
    return c;
  }

  int peek() {
    input_fields& f = fields();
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

  // The bytes read but not yet taken, as they are in the file: a reader
  // takes only printable ones and CR LF pairs from here, and says how far
  // with skip_to(). A character that peek() has given is the first one.
  const unsigned char* buffered_begin() const { return fields().next; }
  const unsigned char* buffered_end() const { return fields().end; }
  void skip_to(const unsigned char* next) { fields().next = next; }

  // Why a read failed, 0 while none has; what came before it was
  // delivered.
  platform::error_code error() const { return fields().error; }

 private:
  bool refill() {
    input_fields& f = fields();
    // After Ctrl-C or Ctrl-Break the text ends at the next block.
    if (f.handle == platform::kNoHandle || platform::stop_requested()) return false;
    const int count = platform::read_block(f.handle, f.buffer, BufferSize);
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

// An output text stream over an open handle, writing through a buffer of
// the caller's. After a failed write it drops everything further, so the
// output never gets a hole in its middle; after Ctrl-C or Ctrl-Break it
// drops what is still buffered.
template <unsigned BufferSize, class Place = in_object>
class text_output : private Place::template holder<output_fields> {
  using Place::template holder<output_fields>::fields;

 public:
  text_output(int handle, unsigned char (&buffer)[BufferSize]) {
    fields() = {static_cast<platform::stored_handle>(handle), 0, buffer, buffer};
  }
  text_output(const text_output&) = delete;
  text_output& operator=(const text_output&) = delete;

  void put(char c) {
    if (static_cast<unsigned char>(c) == kLineFeed) put_byte(kCarriageReturn);
    put_byte(static_cast<unsigned char>(c));
  }

  // The free part of the buffer, for printable bytes and CR LF pairs only;
  // a writer says how far it filled it with filled_to().
  unsigned char* free_begin() const { return fields().next; }
  unsigned char* free_end() { return fields().buffer + BufferSize; }
  void filled_to(unsigned char* next) { fields().next = next; }

  // Writes out what is buffered; false once any write has failed.
  bool flush() {
    output_fields& f = fields();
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
    output_fields& f = fields();
    if (flush() && !platform::stop_requested() && !platform::commit_file(f.handle)) {
      f.error = platform::last_error();
    }
    return f.error == 0;
  }

  // Why a write failed, 0 while none has.
  platform::error_code error() const { return fields().error; }

 private:
  // Not inlined: put() needs it twice, and one copy is shorter.
  [[gnu::noinline]] void put_byte(unsigned char byte) {
    output_fields& f = fields();
    if (f.next == f.buffer + BufferSize) flush();
    *f.next++ = byte;
  }
};

}  // namespace textio

namespace listing {
template <unsigned BufferSize, class Place>
inline constexpr bool lends_buffers<textio::text_input<BufferSize, Place>> = true;
template <unsigned BufferSize, class Place>
inline constexpr bool lends_buffers<textio::text_output<BufferSize, Place>> = true;
}  // namespace listing

#endif
