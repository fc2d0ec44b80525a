// A seeded random run of the differential check, for machines without
// libFuzzer (see fuzz/filter_fuzz.cpp for the coverage-guided one), and the
// whole program's text path against the model over real files.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "differential.h"
#include "test_files.h"

namespace {

// Inputs made mostly of the characters that matter to the rules.
std::string random_listing(std::mt19937& rng) {
  static const std::string kAlphabet = std::string("<<<\n\n\r\x1A >A") + "\x8F\x80\x8F\x8A\x80\xFF\xB3";
  std::uniform_int_distribution<int> length(0, 64);
  std::uniform_int_distribution<int> pick(0, static_cast<int>(kAlphabet.size()));
  std::uniform_int_distribution<int> any_byte(0, 255);
  std::string text;
  for (int n = length(rng); n > 0; --n) {
    const int choice = pick(rng);
    if (choice == static_cast<int>(kAlphabet.size())) {
      text += static_cast<char>(any_byte(rng));
    } else if (choice == 0 && n % 3 == 0) {
      text += "<\x8F\x80\x8F\x8A\x80>";  // a whole marker now and then
    } else {
      text += kAlphabet[choice];
    }
  }
  return text;
}

TEST(FilterDifferential, AgreesWithTheModelOnRandomListings) {
  std::mt19937 rng(866);
  std::uniform_int_distribution<std::size_t> piece(1, 12);
  for (int i = 0; i < 20000; ++i) {
    const std::string input = random_listing(rng);
    const auto result = differential::run(input, piece(rng), piece(rng));
    ASSERT_TRUE(result.agree()) << "input #" << i << " of " << input.size() << " bytes";
  }
}

// Files as the interpreter leaves them, mostly of CR LF line ends and
// markers, with CRs, line feeds and Ctrl-Zs of their own now and then.
std::string random_dos_file(std::mt19937& rng) {
  static const std::string kPieces[] = {
      "\r\n", "\r\n", "\r\n", "<\x8F\x80\x8F\x8A\x80>", "<\x8F\x80\x8F\x8A\x80>", "<",
      "\x8F\x80\x8F\x8A\x80", "\r", "\n", "\x1A", " ", "A", "\xE0", ">", "\x01"};
  std::uniform_int_distribution<int> length(0, 40);
  std::uniform_int_distribution<std::size_t> pick(0, std::size(kPieces) - 1);
  std::string file;
  for (int n = length(rng); n > 0; --n) file += kPieces[pick(rng)];
  return file;
}

TEST(FilterDifferential, TextStreamsInEveryBufferSizeAgreeWithTheModel) {
  std::mt19937 rng(866);
  std::uniform_int_distribution<std::size_t> size_index(0, text_stream_sizes::kCount - 1);
  test_files::scratch_dir dir;
  for (int i = 0; i < 2000; ++i) {
    const std::string file = random_dos_file(rng);
    const std::size_t in = size_index(rng);
    const std::size_t out = size_index(rng);
    ASSERT_EQ(model::printed_listing(file),
              test_files::filter_file_through_text_streams(dir, file, in, out))
        << "input #" << i << ", buffers " << text_stream_sizes::kSizes[in] << "/"
        << text_stream_sizes::kSizes[out];
  }
}

TEST(FilterDifferential, TextStreamsOverFilesAgreeWithTheModel) {
  std::mt19937 rng(1995);
  test_files::scratch_dir dir;
  for (int i = 0; i < 300; ++i) {
    const std::string file = random_listing(rng) + random_listing(rng);
    ASSERT_EQ(model::printed_listing(file),
              (test_files::filter_file_through_text_streams<3, 4>(dir, file)))
        << "input #" << i;
  }
}

}  // namespace
