// Streams that lend out their buffers, so that the listing filter can move
// plain bytes from one to the other without a call each.
#ifndef TRANSLIT_DIR_TEXTIO_BUFFER_LENDING_H
#define TRANSLIT_DIR_TEXTIO_BUFFER_LENDING_H

namespace textio {

// True for a stream type that lends out its buffer: an input with
// buffered_begin(), buffered_end() and skip_to(), or an output with
// free_begin(), free_end() and filled_to(). Such a type says so by
// specialising this; the filter takes the fast path when both of its
// streams do.
//
// What a reader may move between the buffers as it is: printable bytes
// (20h and up), and a CR LF pair, which stands for the same in both
// buffers of a pair of streams (a line end, for the program's text streams;
// the two characters CR and LF, for streams without text mode). Every other
// control character must go through get() and put(). After peek() has
// given a character, it is the first one in the input's buffer.
template <class Stream>
inline constexpr bool lends_buffers = false;

}  // namespace textio

#endif
