// The block calls of the text streams over memory, for the fuzzer: its
// program's text streams read the one input and write the one output here,
// with no files and no system calls. Every handle is the same.
#include "memory_platform.h"

#include <algorithm>
#include <cstring>

#include "platform/platform.h"

namespace memory_platform {
namespace {

std::string input;
std::size_t read_at = 0;
std::string output;

}  // namespace

void start(const std::string& file) {
  input = file;
  read_at = 0;
  output.clear();
}

const std::string& written() { return output; }

}  // namespace memory_platform

namespace platform {

int read_block(int, unsigned char* buffer, unsigned size) {
  using memory_platform::input;
  using memory_platform::read_at;
  const std::size_t count = std::min<std::size_t>(size, input.size() - read_at);
  std::memcpy(buffer, input.data() + read_at, count);
  read_at += count;
  return static_cast<int>(count);
}

bool write_block(int, const unsigned char* data, unsigned size) {
  memory_platform::output.append(reinterpret_cast<const char*>(data), size);
  return true;
}

error_code last_error() { return 0; }
bool commit_file(int) { return true; }
bool stop_requested() { return false; }

}  // namespace platform
