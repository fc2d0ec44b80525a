// The manual against the program: every text the program can print is
// explained there, and the manual reads with TYPE or MORE on the machine the
// program is for (plain ASCII, CR LF, 79 columns).
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "message_catalogue.h"
#include "messages.h"

namespace {

constexpr std::size_t kMaxColumns = 79;

std::string manual() {
  std::ifstream in(TRANSLIT_MANUAL, std::ios::binary);
  EXPECT_TRUE(in) << "cannot read " << TRANSLIT_MANUAL;
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Runs of blanks as one space and none at the ends, so that a text matches
// however the manual wraps and indents it.
std::string with_single_spaces(const std::string& text) {
  std::string out;
  for (const char c : text) {
    const bool blank = c == ' ' || c == '\r' || c == '\n';
    if (!blank) {
      out += c;
    } else if (!out.empty() && out.back() != ' ') {
      out += ' ';
    }
  }
  if (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

// The manual's lines without their CR LF; a last line without one is kept.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::string::size_type at = 0;
  while (at < text.size()) {
    const auto end = text.find("\r\n", at);
    if (end == std::string::npos) {
      lines.push_back(text.substr(at));
      break;
    }
    lines.push_back(text.substr(at, end - at));
    at = end + 2;
  }
  return lines;
}

TEST(Manual, GivesEveryTextTheProgramPrints) {
  const char* const* catalog = driver::message_catalog();
  ASSERT_NE(catalog, nullptr);
  ASSERT_NE(catalog[0], nullptr) << "the program's message catalogue is empty";
  const std::string text = with_single_spaces(manual());
  for (const char* const* entry = catalog; *entry != nullptr; ++entry) {
    if (text.find(with_single_spaces(*entry)) == std::string::npos) {
      ADD_FAILURE() << "the manual does not give the text \"" << *entry << "\"";
    }
  }
}

// The catalogue is what the suites expect; the program prints its packed
// tables: both come from the one texts file, and must agree.
TEST(Manual, PackedTextsExpandToTheCatalogue) {
  std::vector<std::string> expected = {catalogue::kNeeds386, catalogue::kNoMemory,
                                       catalogue::kOldDos};
  for (const char* text : catalogue::kMessages) expected.push_back(text);
  for (const char* text : catalogue::kResults) {
    if (*text != 0) expected.push_back(text);
  }
  for (const catalogue::cause& cause : catalogue::kCauses) expected.push_back(cause.text);
  for (const char* piece : catalogue::kPieces) expected.push_back(piece);
  std::vector<std::string> printed;
  for (const char* const* entry = driver::message_catalog(); *entry != nullptr; ++entry) {
    printed.push_back(*entry);
  }
  EXPECT_EQ(expected, printed);
}

TEST(Manual, IsPlainAsciiInCrLfLinesOfAtMost79Columns) {
  const std::string text = manual();
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.substr(text.size() - 2), "\r\n") << "the last line has no CR LF";
  const std::vector<std::string> lines = lines_of(text);
  for (std::size_t number = 1; number <= lines.size(); ++number) {
    const std::string& line = lines[number - 1];
    EXPECT_LE(line.size(), kMaxColumns) << "line " << number << ": " << line;
    for (const char c : line) {
      const unsigned char byte = static_cast<unsigned char>(c);
      EXPECT_TRUE(byte >= 0x20 && byte <= 0x7E)
          << "line " << number << " holds byte " << static_cast<unsigned>(byte)
          << " (a lone CR or LF, a tab or a byte outside ASCII)";
    }
  }
}

TEST(Manual, NamesTheProjectVersion) {
  const std::string text = manual();
  EXPECT_NE(text.find("TRANSDIR " TRANSLIT_VERSION), std::string::npos)
      << "the manual does not say \"TRANSDIR " TRANSLIT_VERSION "\"";
  EXPECT_EQ(text.find('@'), std::string::npos) << "a placeholder was left unfilled";
}

}  // namespace
