// One differential check of the filter against the model: the same input
// through the standard streams and through lending streams whose piece
// sizes come from the input itself.
#ifndef TRANSLIT_DIR_TESTS_DIFFERENTIAL_H
#define TRANSLIT_DIR_TESTS_DIFFERENTIAL_H

#include <sstream>
#include <string>

#include "listing/listing_filter.h"
#include "listing_model.h"
#include "memory_streams.h"

namespace differential {

struct outcome {
  std::string expected;
  std::string by_standard_streams;
  std::string by_lending_streams;
  bool agree() const { return expected == by_standard_streams && expected == by_lending_streams; }
};

inline outcome run(const std::string& input, std::size_t in_piece, std::size_t out_piece) {
  outcome result;
  result.expected = model::filtered(input);
  std::istringstream in(input);
  std::ostringstream out;
  listing::filter_listing(in, out);
  result.by_standard_streams = out.str();
  testing_streams::lending_input lending_in(input, in_piece);
  testing_streams::lending_output lending_out(out_piece);
  listing::filter_listing(lending_in, lending_out);
  result.by_lending_streams = lending_out.text();
  return result;
}

}  // namespace differential

#endif
