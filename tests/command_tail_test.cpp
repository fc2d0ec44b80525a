// The DOS program's arguments, split from its PSP command tail.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dos_runtime/command_tail.h"

namespace {

// More than a tail of 126 characters can split into, but not unbounded.
constexpr int kMostArguments = 32;

std::vector<std::string> split(const std::string& tail, int most = kMostArguments) {
  char storage[dos::kTailStorage];
  char* argv[kMostArguments + 1];
  const int argc = dos::split_command_tail(tail.data(), static_cast<unsigned>(tail.size()),
                                           "TRANSDIR", storage, argv, most);
  EXPECT_EQ(nullptr, argv[argc]);
  EXPECT_EQ(std::string("TRANSDIR"), argv[0]);
  return std::vector<std::string>(argv + 1, argv + argc);
}

using args = std::vector<std::string>;

TEST(CommandTail, BlanksSeparateAndQuotesGroup) {
  EXPECT_EQ(args{}, split(""));
  EXPECT_EQ(args{}, split("   \t "));
  EXPECT_EQ(args{"C:\\DOS"}, split(" C:\\DOS"));
  EXPECT_EQ(args({"A:", "/W"}), split(" A:\t /W  "));
  EXPECT_EQ(args{"C:\\DOS /W"}, split(" \"C:\\DOS /W\""));
  EXPECT_EQ(args{"ab cd"}, split(" a\"b c\"d"));
  EXPECT_EQ(args{""}, split(" \"\""));
  EXPECT_EQ(args{"open to the end "}, split(" \"open to the end "));
  EXPECT_EQ(args({"C:\\", "x"}), split(" \"C:\\\" x"));
  // TRANSDIR's main takes its name and the first argument only.
  EXPECT_EQ(args{"C:\\DOS /W"}, split(" \"C:\\DOS /W\" A: B:", 2));
}

TEST(CommandTail, FullTailFitsTheStorage) {
  // 127 one-letter arguments would be more than the vector holds: the
  // arguments past the limit are dropped.
  std::string tail;
  for (int i = 0; i < 63; ++i) tail += " x";
  tail += " ";
  const args split_args = split(tail);
  EXPECT_EQ(static_cast<std::size_t>(kMostArguments - 1), split_args.size());
  // DOS gives a program at most 126 characters of tail.
  const std::string longest(126, 'L');
  EXPECT_EQ(args{longest}, split(longest));
}

}  // namespace
