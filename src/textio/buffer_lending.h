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
template <class Stream>
inline constexpr bool lends_buffers = false;

}  // namespace textio

#endif
