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

TEST_P(FilterCases, ModelAgrees) { EXPECT_EQ(GetParam().out, model::filtered(GetParam().in)); }

INSTANTIATE_TEST_SUITE_P(Listing, FilterCases, ::testing::ValuesIn(kCases),
                         [](const auto& info) {
                           std::string name = info.param.name;
                           for (char& c : name) {
                             if (!isalnum(static_cast<unsigned char>(c))) c = '_';
                           }
                           return name;
                         });

}  // namespace
