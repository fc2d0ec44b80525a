// DOS text mode over real files: carriage returns dropped and Ctrl-Z ending
// the text on reading, CR LF on writing, at every buffer boundary.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "listing_model.h"
#include "test_files.h"
#include "textio/text_streams.h"

namespace {

template <unsigned Size>
std::string read_all_through(const test_files::scratch_dir& dir, const std::string& file) {
  test_files::write_file(dir / "in", file);
  const int handle = open((dir / "in").c_str(), O_RDONLY);
  static textio::input_storage<Size> storage;
  textio::text_input<storage> in(handle);
  std::string text;
  for (int c; (c = in.get()) != textio::kEndOfText;) text += static_cast<char>(c);
  EXPECT_EQ(0u, in.error());
  EXPECT_EQ(textio::kEndOfText, in.peek());
  close(handle);
  return text;
}

TEST(TextInput, DropsCarriageReturnsAndEndsAtCtrlZInEveryBufferSize) {
  const std::string files[] = {
      "",
      "DIR\r\nline two\r\n",
      "\r\r\r\r\r\r\r\r\r\r\r\r\rx",          // whole blocks of nothing but CRs
      "before\x1A" "after\r\nmore",           // nothing after Ctrl-Z is text
      "\x1A",
      "lone\rCR and \xFF\x00 bytes\n" + std::string(40, 'x') + "\x1A\x1A",
  };
  test_files::scratch_dir dir;
  for (const std::string& file : files) {
    const std::string expected = model::read_as_dos_text(file);
    EXPECT_EQ(expected, read_all_through<1>(dir, file));
    EXPECT_EQ(expected, read_all_through<2>(dir, file));
    EXPECT_EQ(expected, read_all_through<7>(dir, file));
    EXPECT_EQ(expected, read_all_through<4096>(dir, file));
  }
}

TEST(TextInput, PeekLooksPastCarriageReturnsWithoutTakingTheCharacter) {
  test_files::scratch_dir dir;
  test_files::write_file(dir / "in", "a\r\r\nb");
  const int handle = open((dir / "in").c_str(), O_RDONLY);
  static textio::input_storage<2> storage;
  textio::text_input<storage> in(handle);
  EXPECT_EQ('a', in.get());
  EXPECT_EQ('\n', in.peek());
  EXPECT_EQ('\n', in.peek());
  EXPECT_EQ('\n', in.get());
  EXPECT_EQ('b', in.get());
  EXPECT_EQ(textio::kEndOfText, in.get());
  close(handle);
}

TEST(TextInput, PeekedCharacterIsTheFirstOneInTheLentBuffer) {
  // The filter takes a peeked character by skipping it in the buffer.
  test_files::scratch_dir dir;
  test_files::write_file(dir / "in", "a\r\r\nb");
  const int handle = open((dir / "in").c_str(), O_RDONLY);
  static textio::input_storage<2> storage;
  textio::text_input<storage> in(handle);
  EXPECT_EQ('a', in.peek());
  EXPECT_EQ('a', *in.buffered_begin());
  in.skip_to(in.buffered_begin() + 1);
  EXPECT_EQ('\n', in.peek());  // past two CRs and a refill
  ASSERT_NE(in.buffered_begin(), in.buffered_end());
  EXPECT_EQ('\n', *in.buffered_begin());
  in.skip_to(in.buffered_begin() + 1);
  EXPECT_EQ('b', in.get());
  EXPECT_EQ(textio::kEndOfText, in.get());
  close(handle);
}

TEST(TextInput, NoHandleReadsAsAnEmptyText) {
  static textio::input_storage<8> storage;
  textio::text_input<storage> in(platform::kNoHandle);
  EXPECT_EQ(textio::kEndOfText, in.get());
  EXPECT_EQ(0u, in.error());
}

TEST(TextInput, ReadErrorEndsTheTextAndIsReported) {
  test_files::scratch_dir dir;
  // Linux opens a folder for reading, but read() fails on it.
  const int handle = open(dir.path().c_str(), O_RDONLY);
  static textio::input_storage<8> storage;
  textio::text_input<storage> in(handle);
  EXPECT_EQ(textio::kEndOfText, in.get());
  EXPECT_NE(0u, in.error());
  close(handle);
}

template <unsigned Size>
std::string write_all_through(const test_files::scratch_dir& dir, const std::string& text) {
  const int handle = open((dir / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  static textio::output_storage<Size> storage;
  {
    textio::text_output<storage> out(handle);
    for (const char c : text) out.put(c);
    EXPECT_TRUE(out.flush());
    EXPECT_EQ(0u, out.error());
  }
  close(handle);
  return test_files::read_file(dir / "out");
}

TEST(TextOutput, WritesEachLineFeedAsCrLfInEveryBufferSize) {
  const std::string texts[] = {"", "\n", "one\ntwo\n\n", "no end", std::string(100, '\n') + "x\xFF"};
  test_files::scratch_dir dir;
  for (const std::string& text : texts) {
    const std::string expected = model::written_as_dos_text(text);
    EXPECT_EQ(expected, write_all_through<1>(dir, text));
    EXPECT_EQ(expected, write_all_through<2>(dir, text));
    EXPECT_EQ(expected, write_all_through<3>(dir, text));
    EXPECT_EQ(expected, write_all_through<4096>(dir, text));
  }
}

TEST(TextOutput, FullDiskFailsTheStreamAndDropsTheRest) {
  const int handle = open("/dev/full", O_WRONLY);
  ASSERT_GE(handle, 0);
  static textio::output_storage<4> storage;
  textio::text_output<storage> out(handle);
  for (const char c : std::string("a line longer than the buffer\n")) out.put(c);
  EXPECT_NE(0u, out.error());
  EXPECT_FALSE(out.flush());
  close(handle);
}

}  // namespace
