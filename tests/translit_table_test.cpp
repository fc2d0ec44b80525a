#include <gtest/gtest.h>

#include <string>

#include "listing/translit_table.h"

namespace {

using listing::kTranslitTable;
using listing::transliterate;

TEST(TranslitTable, HoldsTheChartRowByRow) {
  const std::string expected = std::string("ABVGDEGZIJKLMNOPRSTUFHC4SSPEPEUAabvgdegzijklmnop") +
                               std::string(48, '_') + "rstufhc4sspepeuaEeEeIiYy" +
                               std::string(8, '_');
  ASSERT_EQ(expected.size(), sizeof kTranslitTable);
  EXPECT_EQ(expected, std::string(reinterpret_cast<const char*>(kTranslitTable), 128));
}

TEST(TranslitTable, LowerHalfComesBackUnchanged) {
  for (int c = 0; c <= 0x7F; ++c) EXPECT_EQ(c, transliterate(static_cast<unsigned char>(c))) << c;
}

TEST(TranslitTable, LettersThatReadersMightNotExpect) {
  const struct {
    unsigned char in;
    char out;
  } cases[] = {{0x80, 'A'}, {0x8F, 'P'}, {0x86, 'G'}, {0xA6, 'g'}, {0x89, 'J'}, {0x95, 'H'},
               {0x96, 'C'}, {0x97, '4'}, {0xE7, '4'}, {0x98, 'S'}, {0xE9, 's'}, {0x9A, 'P'},
               {0xEC, 'p'}, {0x9B, 'E'}, {0xED, 'e'}, {0x9E, 'U'}, {0xEF, 'a'}, {0xB0, '_'},
               {0xDF, '_'}, {0xF0, 'E'}, {0xF6, 'Y'}, {0xF7, 'y'}, {0xF8, '_'}, {0xFF, '_'}};
  for (const auto& c : cases) EXPECT_EQ(c.out, transliterate(c.in)) << std::hex << int(c.in);
}

TEST(TranslitTable, OutputIsPrintableAsciiSoASecondPassChangesNothing) {
  for (int c = 0x80; c <= 0xFF; ++c) {
    const unsigned char once = transliterate(static_cast<unsigned char>(c));
    EXPECT_GE(once, 0x20) << c;
    EXPECT_LT(once, 0x7F) << c;
    EXPECT_EQ(once, transliterate(once)) << c;
  }
}

}  // namespace
