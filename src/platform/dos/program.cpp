// What the DOS layer owns for the program: its name, which the runtime
// gives main as argv[0], and the buffers of its text streams, which lie in
// the memory that the program gives back while the interpreter runs.
#include "platform/platform.h"

extern "C" const char dos_program_name[] = TRANSLIT_PROGRAM_NAME;

namespace platform {

namespace {

TRANSLIT_GIVEN_BACK_DURING_RUN listing_buffer listing_block;
TRANSLIT_GIVEN_BACK_DURING_RUN output_buffer output_block;

}  // namespace

listing_buffer& listing_stream_buffer() { return listing_block; }
output_buffer& output_stream_buffer() { return output_block; }

}  // namespace platform
