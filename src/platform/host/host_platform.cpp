// The POSIX stand-in for DOS: plain file calls, and a command runner that
// behaves as DOS EXEC of COMMAND.COM does where the program relies on it.
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/platform.h"

extern char** environ;

namespace platform {

listing_buffer& listing_stream_buffer() {
  static listing_buffer buffer;
  return buffer;
}

output_buffer& output_stream_buffer() {
  static output_buffer buffer;
  return buffer;
}

int open_for_reading(const char* name) {
  int handle;
  do {
    handle = open(name, O_RDONLY | O_CLOEXEC);
  } while (handle < 0 && errno == EINTR);
  return handle < 0 ? kNoHandle : handle;
}

int read_block(int handle, unsigned char* buffer, unsigned size) {
  for (;;) {
    const ssize_t count = read(handle, buffer, size);
    if (count >= 0) return static_cast<int>(count);
    if (errno != EINTR) return -1;
  }
}

bool write_block(int handle, const unsigned char* data, unsigned size) {
  // Pipes and terminals may take a block in parts.
  while (size > 0) {
    const ssize_t count = write(handle, data, size);
    if (count < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += count;
    size -= static_cast<unsigned>(count);
  }
  return true;
}

void close_file(int handle) { close(handle); }

void delete_file(const char* name) { unlink(name); }

namespace {

run_result result_of_spawn_error(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
      return run_result::interpreter_not_found;
    case ENOMEM:
    case E2BIG:
      return run_result::no_memory;
    default:
      return run_result::not_started;
  }
}

}  // namespace

run_result run_command(const char* command_text) {
  const char* interpreter = std::getenv("COMSPEC");
  if (interpreter == nullptr || *interpreter == 0) return run_result::no_interpreter;
  if (std::strlen(command_text) > kCommandTextLimit) return run_result::command_too_long;

  // Exactly two arguments, as COMMAND.COM gets them in its command tail.
  char switch_c[] = "/c";
  char* arguments[] = {const_cast<char*>(interpreter), switch_c,
                       const_cast<char*>(command_text), nullptr};
  pid_t child;
  // glibc reports a failed exec as posix_spawn's own result.
  const int error = posix_spawn(&child, interpreter, nullptr, nullptr, arguments, environ);
  if (error != 0) return result_of_spawn_error(error);

  int status;
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return run_result::interrupted;
  }
  // Like EXEC, whatever the interpreter's exit code, it ran.
  return WIFEXITED(status) ? run_result::ran : run_result::interrupted;
}

}  // namespace platform
