// What the DOS layer owns for the program: its two text streams, whose fields and
// buffers lie in the memory that the program gives back while the
// interpreter runs: the program makes the streams only after it.
#include "platform/platform.h"
#include "textio/text_streams.h"

namespace textio {

TRANSLIT_GIVEN_BACK_DURING_RUN input_fields fixed_input_place;
TRANSLIT_GIVEN_BACK_DURING_RUN output_fields fixed_output_place;

}  // namespace textio

namespace platform {

namespace {

TRANSLIT_GIVEN_BACK_DURING_RUN listing_buffer listing_block;
TRANSLIT_GIVEN_BACK_DURING_RUN output_buffer output_block;

}  // namespace

listing_buffer& listing_stream_buffer() { return listing_block; }
output_buffer& output_stream_buffer() { return output_block; }

}  // namespace platform
