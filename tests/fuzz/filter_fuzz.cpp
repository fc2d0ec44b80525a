// libFuzzer target: the filter against the model on any input. The first
// byte picks the piece sizes of the lending streams, and the buffer sizes
// of the program's text streams, which read the same input as a DOS file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "differential.h"
#include "memory_platform.h"
#include "text_stream_sizes.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t in_piece = 1 + data[0] % 8;
  const std::size_t out_piece = 1 + data[0] / 32;
  const std::string input(reinterpret_cast<const char*>(data + 1), size - 1);
  if (!differential::run(input, in_piece, out_piece).agree()) std::abort();

  memory_platform::start(input);
  text_stream_sizes::filter_with(data[0] % 8, data[0] / 32)(0, 1);
  if (memory_platform::written() != model::printed_listing(input)) std::abort();
  return 0;
}
