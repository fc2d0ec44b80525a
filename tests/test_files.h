// Scratch folders and files for the tests that need real files.
#ifndef TRANSLIT_DIR_TESTS_TEST_FILES_H
#define TRANSLIT_DIR_TESTS_TEST_FILES_H

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

#include "text_stream_sizes.h"

namespace test_files {

class scratch_dir {
 public:
  scratch_dir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "translit_dir.XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~scratch_dir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  scratch_dir(const scratch_dir&) = delete;
  scratch_dir& operator=(const scratch_dir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

inline void write_file(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Runs the filter from a file holding file_bytes to another file through
// the program's text streams with the given buffer sizes; returns what the
// output file holds.
template <unsigned InSize, unsigned OutSize>
std::string filter_file_through_text_streams(const scratch_dir& dir, const std::string& file_bytes) {
  write_file(dir / "in", file_bytes);
  const int in_handle = open((dir / "in").c_str(), O_RDONLY);
  const int out_handle = open((dir / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  text_stream_sizes::filter_handles<InSize, OutSize>(in_handle, out_handle);
  close(in_handle);
  close(out_handle);
  return read_file(dir / "out");
}

// The same with buffers of text_stream_sizes::kSizes[in_index] and
// kSizes[out_index] bytes.
inline std::string filter_file_through_text_streams(const scratch_dir& dir,
                                                    const std::string& file_bytes,
                                                    std::size_t in_index, std::size_t out_index) {
  write_file(dir / "in", file_bytes);
  const int in_handle = open((dir / "in").c_str(), O_RDONLY);
  const int out_handle = open((dir / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  text_stream_sizes::filter_with(in_index, out_index)(in_handle, out_handle);
  close(in_handle);
  close(out_handle);
  return read_file(dir / "out");
}

}  // namespace test_files

#endif
