// The filter over the program's text streams, with buffer sizes chosen at
// run time from a table. Small sizes put every place of a line end and of
// a marker against the end of a buffer; sizes of 7 and more leave room for
// the fast path to move a whole marker or line end, and in between it has
// the window of the smaller of the two.
#ifndef TRANSLIT_DIR_TESTS_TEXT_STREAM_SIZES_H
#define TRANSLIT_DIR_TESTS_TEXT_STREAM_SIZES_H

#include <cstddef>
#include <utility>

#include "listing/listing_filter.h"
#include "textio/text_streams.h"

namespace text_stream_sizes {

inline constexpr unsigned kSizes[] = {1, 2, 3, 6, 7, 8, 9, 16};
inline constexpr std::size_t kCount = sizeof kSizes / sizeof kSizes[0];

// Filters from one open handle to another and writes out what is buffered.
template <unsigned InSize, unsigned OutSize>
void filter_handles(int in_handle, int out_handle) {
  static textio::input_storage<InSize> in_storage;
  static textio::output_storage<OutSize> out_storage;
  textio::text_input<in_storage> in(in_handle);
  textio::text_output<out_storage> out(out_handle);
  listing::filter_listing(in, out);
  out.flush();
}

using handle_filter = void (*)(int in_handle, int out_handle);

namespace detail {

template <std::size_t In, std::size_t... Out>
constexpr void fill_row(handle_filter* row, std::index_sequence<Out...>) {
  ((row[Out] = &filter_handles<kSizes[In], kSizes[Out]>), ...);
}

struct table {
  handle_filter entries[kCount][kCount];
};

template <std::size_t... In>
constexpr table make_table(std::index_sequence<In...>) {
  table made{};
  (fill_row<In>(made.entries[In], std::make_index_sequence<kCount>()), ...);
  return made;
}

inline constexpr table kTable = make_table(std::make_index_sequence<kCount>());

}  // namespace detail

// The filter with buffers of kSizes[in_index] and kSizes[out_index] bytes.
inline handle_filter filter_with(std::size_t in_index, std::size_t out_index) {
  return detail::kTable.entries[in_index % kCount][out_index % kCount];
}

}  // namespace text_stream_sizes

#endif
