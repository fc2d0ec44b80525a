#include <gtest/gtest.h>

#include <string>

#include "listing_command.h"

namespace {

std::string command_for(const std::string& argument) {
  char text[driver::kCommandCapacity] = "DIR ";
  EXPECT_TRUE(driver::build_listing_command(argument.c_str(), text));
  return text;
}

TEST(ListingCommand, WrapsTheArgumentUnchanged) {
  EXPECT_EQ("DIR C:\\DOS > CATALOG.TMP", command_for("C:\\DOS"));
  EXPECT_EQ("DIR /W > CATALOG.TMP", command_for("/W"));
  EXPECT_EQ("DIR *.TXT > CATALOG.TMP", command_for("*.TXT"));
  EXPECT_EQ("DIR C:\\DOS /W > CATALOG.TMP", command_for("C:\\DOS /W"));
  EXPECT_EQ("DIR \x8F\x80\x8F\x8A\x80 > CATALOG.TMP", command_for("\x8F\x80\x8F\x8A\x80"));
  EXPECT_EQ("DIR  > CATALOG.TMP", command_for(""));
}

TEST(ListingCommand, LongestArgumentFillsTheCommandTextExactly) {
  ASSERT_EQ(181u, driver::kArgumentLimit);
  char text[driver::kCommandCapacity];
  ASSERT_TRUE(driver::build_listing_command(std::string(181, 'A').c_str(), text));
  EXPECT_EQ(199u, std::string(text).size());
  EXPECT_EQ(0, text[199]);
}

TEST(ListingCommand, LongerArgumentLeavesTheCommandTextAlone) {
  char text[driver::kCommandCapacity] = "DIR ";
  EXPECT_FALSE(driver::build_listing_command(std::string(182, 'A').c_str(), text));
  EXPECT_EQ("DIR ", std::string(text));
}

TEST(ListingCommand, ArgumentsThatAnInterpreterWouldChangeAreUnsafe) {
  for (const char* safe : {"", "C:\\DOS", "*.*", "/W /P", "A:", "\x8F\x80\x8F\x8A\x80.TXT", "\xFF",
                           "A!B", "A&B", "(1);[2],=+'", "~1.TXT", "\x7F"}) {
    EXPECT_TRUE(driver::argument_is_safe(safe)) << safe;
  }
  for (const char* unsafe : {"|", "A|FORMAT C:", "> C:\\AUTOEXEC.BAT", "<NUL", "X\r", "\t", "\x1F",
                             "%PATH%", "A%B", "A^DEL *.*", "`X`"}) {
    EXPECT_FALSE(driver::argument_is_safe(unsafe)) << unsafe;
  }
}

// The drives that an argument names, as letters.
std::string drives_of(const std::string& argument) {
  std::string letters;
  const driver::drive_set drives = driver::drives_named(argument.c_str());
  for (unsigned bit = 0; bit < 32; ++bit) {
    if ((drives >> bit & 1) != 0) letters += static_cast<char>('A' + bit);
  }
  return letters;
}

TEST(ListingCommand, DrivesNamedAreEachWordsLetterAndColon) {
  const struct {
    const char* argument;
    const char* drives;
  } cases[] = {
      {"", ""},
      {"B:", "B"},
      {"b:", "B"},
      {"B:\\WORK", "B"},
      {"B:*.TXT", "B"},
      {"B:\\WORK /W", "B"},
      {"  B:\\WORK", "B"},
      {"/W B:\\WORK", "B"},
      {"/W/P B:", "B"},
      {"A:\\X B:\\Y", "AB"},
      {"Z:\\X,Q:\\Y;C:=D:", "CDQZ"},
      {"B:\\X B:\\Y", "B"},
      {"/A:D", ""},
      {"/O:N C:", "C"},
      {"\\DOS", ""},
      {"WORK\\B:", ""},
      {"AB:", ""},
      {"1:", ""},
      {"@:", ""},
      {"[:", ""},
      {"\x80:", ""},
      {":", ""},
      {"B", ""},
      {"*.TXT", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(c.drives, drives_of(c.argument)) << c.argument;
}

}  // namespace

