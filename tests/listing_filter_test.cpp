// The filter on a table of cases, through each kind of stream it meets: the
// standard streams (character by character), in-memory streams that lend
// their buffers in small pieces (the fast path and its piece ends), and the
// program's own text streams over a file.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "listing/listing_filter.h"
#include "listing_model.h"
#include "memory_streams.h"
#include "test_files.h"
#include "textio/text_streams.h"

namespace {

const std::string kPapka = "\x8F\x80\x8F\x8A\x80";  // ПАПКА

// Lines of 0 to 17 letters before the same text, so that with every
// buffer size the text and the line end fall at every place against the
// end of the input's buffer, and of the output's when it is full.
std::string lines_at_every_offset(const std::string& text, const std::string& line_end) {
  std::string lines;
  for (std::size_t letters = 0; letters < 18; ++letters) {
    lines += std::string(letters, 'x') + text + line_end;
  }
  return lines;
}

struct filter_case {
  const char* name;
  std::string in;
  std::string out;
};

const filter_case kCases[] = {
    {"empty listing", "", ""},
    {"no marker keeps every place", "A\xA0\x80 z\xEF\xFF.\xB3\n", "AaA za_._\n"},
    {"FF is an ordinary character", "\xFF\xFF\n\xFF", "__\n_"},
    {"Russian folder line keeps its width",
     "\x84\x8E\x8A     <" + kPapka + ">  01.01.95\n", "DOK     <DIR>    01.01.95\n"},
    {"Latin marker passes unchanged", "SUB          <DIR>  12-05-95\n",
     "SUB          <DIR>  12-05-95\n"},
    {"angle last in the input", "ab<", "ab<"},
    {"angle before a line feed", "<\nx", "<\nx"},
    {"marker then line feed keeps the line feed", "<" + kPapka + "\nx", "<DIR>  \nx"},
    {"any sixth character goes with the marker", "<" + kPapka + "\xFFy", "<DIR>  y"},
    {"marker at the end of the input", "<" + kPapka, "<DIR>  "},
    {"four letters then the end", "<\x8F\x80\x8F\x8A", "<PAPK"},
    {"a fifth letter that differs is no marker", "<\x8F\x80\x8F\x8A\x81>", "<PAPKB>"},
    {"six characters that are no marker", "<\x8F\x80\x8Fxyzq", "<PAPxyzq"},
    {"FF inside a marker read", "<\xFF\x8F\x80\x8F\x8A\x80>", "<_PAPKA>"},
    {"two angles: the second opens no marker", "<<" + kPapka + ">", "<<PAPKA>"},
    {"angle inside a field is written as it is", "<ab<" + kPapka + ">", "<ab<PAP" "KA>"},
    {"line feed inside the field ends it", "<\x8F\x80\n" + kPapka, "<PA\nPAPKA"},
    {"markers on consecutive lines",
     "<" + kPapka + ">\n<" + kPapka + ">\n", "<DIR>  \n<DIR>  \n"},
    {"marker right after marker", "a<" + kPapka + "><" + kPapka + ">", "a<DIR>  <DIR>  "},
    {"an angle after the letters goes with the marker", "a<" + kPapka + "<" + kPapka + ">",
     "a<DIR>  PAPKA>"},
    {"a control character after the letters goes with the marker", "a<" + kPapka + "\x01x",
     "a<DIR>  x"},
    {"marker then line feed, after text", "a<" + kPapka + "\nx", "a<DIR>  \nx"},
    {"markers at every place in a line", lines_at_every_offset("<" + kPapka + ">", "\n"),
     lines_at_every_offset("<DIR>  ", "\n")},
};

// Each path below is the one it says it is.
textio::input_storage<5> some_input_storage;
textio::output_storage<3> some_output_storage;
static_assert(!textio::lends_buffers<std::istringstream> &&
              !textio::lends_buffers<std::ostringstream>);
static_assert(textio::lends_buffers<testing_streams::lending_input> &&
              textio::lends_buffers<testing_streams::lending_output>);
static_assert(textio::lends_buffers<textio::text_input<some_input_storage>> &&
              textio::lends_buffers<textio::text_output<some_output_storage>>);

void PrintTo(const filter_case& c, std::ostream* os) { *os << c.name; }

// A case's name as a test's name: letters and digits, the rest '_'.
std::string case_name(const char* case_title) {
  std::string name = case_title;
  for (char& c : name) {
    if (!isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return name;
}

class FilterCases : public ::testing::TestWithParam<filter_case> {};

TEST_P(FilterCases, StandardStreams) {
  std::istringstream in(GetParam().in);
  std::ostringstream out;
  listing::filter_listing(in, out);
  EXPECT_EQ(GetParam().out, out.str());
}

TEST_P(FilterCases, LendingStreamsInEveryPieceSize) {
  for (std::size_t in_piece = 1; in_piece <= 9; ++in_piece) {
    for (std::size_t out_piece = 1; out_piece <= 9; out_piece += 2) {
      testing_streams::lending_input in(GetParam().in, in_piece);
      testing_streams::lending_output out(out_piece);
      listing::filter_listing(in, out);
      EXPECT_EQ(GetParam().out, out.text()) << "pieces " << in_piece << "/" << out_piece;
    }
  }
}

TEST_P(FilterCases, ProgramTextStreamsOverFiles) {
  // The same text with DOS line ends on both sides.
  test_files::scratch_dir dir;
  const std::string file = model::written_as_dos_text(GetParam().in);
  const std::string printed = test_files::filter_file_through_text_streams<5, 3>(dir, file);
  EXPECT_EQ(model::written_as_dos_text(GetParam().out), printed);
}

TEST_P(FilterCases, ProgramTextStreamsInEveryBufferSize) {
  test_files::scratch_dir dir;
  const std::string file = model::written_as_dos_text(GetParam().in);
  const std::string expected = model::written_as_dos_text(GetParam().out);
  for (std::size_t in = 0; in < text_stream_sizes::kCount; ++in) {
    for (std::size_t out = 0; out < text_stream_sizes::kCount; ++out) {
      EXPECT_EQ(expected, test_files::filter_file_through_text_streams(dir, file, in, out))
          << "buffers " << text_stream_sizes::kSizes[in] << "/" << text_stream_sizes::kSizes[out];
    }
  }
}

TEST_P(FilterCases, ModelAgrees) { EXPECT_EQ(GetParam().out, model::filtered(GetParam().in)); }

INSTANTIATE_TEST_SUITE_P(Listing, FilterCases, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return case_name(info.param.name); });

// DOS text mode around the fast path: the file as the interpreter left it
// and what the program prints, with CRs and Ctrl-Zs where the cases above
// cannot have them.
struct dos_file_case {
  const char* name;
  std::string file;
  std::string printed;
};

// Each corner has text on both sides: the first character of a buffer
// takes the slow path, and the fast one takes a line end or a marker only
// with room for a whole marker, seven bytes, left in the window.
const std::string kTail = " 01.01.95\r\n";

const dos_file_case kDosFileCases[] = {
    {"line ends pass whole", "ab\r\n\x8F\r\n\r\n" + kTail, "ab\r\nP\r\n\r\n" + kTail},
    {"a line feed alone gets its CR", "ab\ncd\n" + kTail, "ab\r\ncd\r\n" + kTail},
    {"a CR alone is dropped", "ab\rcd\r" + kTail, "abcd" + kTail},
    {"two CRs before a line feed", "ab\r\r\ncd" + kTail, "ab\r\ncd" + kTail},
    {"Ctrl-Z right after a CR ends the text", "ab\r\x1A" + kTail, "ab"},
    {"Ctrl-Z right after a line end", "ab\r\n\x1A" + kTail, "ab\r\n"},
    {"CR in the middle of a marker", "ab <\x8F\x80\r\x8F\x8A\x80>" + kTail, "ab <DIR>  " + kTail},
    {"CR before the character after the letters", "ab <" + kPapka + "\r>" + kTail,
     "ab <DIR>  " + kTail},
    {"marker then line end keeps the line end", "ab <" + kPapka + "\r\n" + kTail,
     "ab <DIR>  \r\n" + kTail},
    {"marker cut by Ctrl-Z after its letters", "ab <" + kPapka + "\x1A>" + kTail, "ab <DIR>  "},
    {"Ctrl-Z inside the letters", "ab <\x8F\x80\x8F\x1A\x8A\x80>" + kTail, "ab <PAP"},
    {"CR and Ctrl-Z in the field of a plain angle", "ab <ab\r\x1A" + kTail, "ab <ab"},
    {"markers and line ends at every place against the buffers' ends",
     lines_at_every_offset("<" + kPapka + ">", "\r\n"), lines_at_every_offset("<DIR>  ", "\r\n")},
    {"line ends at every place after Russian letters",
     lines_at_every_offset("\x8F\xE0", "\r\n"), lines_at_every_offset("Pr", "\r\n")},
};

void PrintTo(const dos_file_case& c, std::ostream* os) { *os << c.name; }

class DosFileCases : public ::testing::TestWithParam<dos_file_case> {};

TEST_P(DosFileCases, ProgramTextStreamsInEveryBufferSize) {
  test_files::scratch_dir dir;
  for (std::size_t in = 0; in < text_stream_sizes::kCount; ++in) {
    for (std::size_t out = 0; out < text_stream_sizes::kCount; ++out) {
      EXPECT_EQ(GetParam().printed,
                test_files::filter_file_through_text_streams(dir, GetParam().file, in, out))
          << "buffers " << text_stream_sizes::kSizes[in] << "/" << text_stream_sizes::kSizes[out];
    }
  }
}

TEST_P(DosFileCases, ModelAgrees) {
  EXPECT_EQ(GetParam().printed, model::printed_listing(GetParam().file));
}

INSTANTIATE_TEST_SUITE_P(Listing, DosFileCases, ::testing::ValuesIn(kDosFileCases),
                         [](const auto& info) { return case_name(info.param.name); });

}  // namespace
