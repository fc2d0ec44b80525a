// The POSIX stand-in for DOS: plain file calls, and a command runner that
// behaves as DOS EXEC of COMMAND.COM does where the program relies on it.
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/platform.h"

extern char** environ;

namespace platform {

namespace {

error_code last_cause = 0;

// errno in DOS's words.
error_code dos_code_of(int error) {
  switch (error) {
    case ENOENT: return kFileNotFound;
    case ENOTDIR: return kPathNotFound;
    case EMFILE:
    case ENFILE: return kTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EISDIR:
    case ELOOP: return kAccessDenied;
    case ENOMEM: return kNotEnoughMemory;
    case E2BIG: return kBadEnvironment;
    case EROFS: return kWriteProtected;
    case ENOSPC: return kDiskFull;
    case ENXIO:  // a FIFO without a reader
    case ENODEV: return kIsDevice;
    default: return 1000 + static_cast<error_code>(error);
  }
}

// Notes errno as the cause of a failure.
void note_errno() { last_cause = dos_code_of(errno); }

// Ctrl-C, as DOS's INT 23h: noted, and the program stops at the next block.
volatile std::sig_atomic_t break_seen = 0;

extern "C" void note_break(int) { break_seen = 1; }

// Installed before main runs, as the DOS start-up code installs its own.
// Once only: a second Ctrl-C ends the program at once.
[[maybe_unused]] const bool break_handler_installed = [] {
  struct sigaction action {};
  action.sa_handler = note_break;
  action.sa_flags = SA_RESETHAND;
  sigemptyset(&action.sa_mask);
  return sigaction(SIGINT, &action, nullptr) == 0;
}();

int open_retrying(const char* name, int flags, mode_t mode = 0) {
  int handle;
  do {
    handle = open(name, flags | O_CLOEXEC, mode);
  } while (handle < 0 && errno == EINTR);
  return handle;
}

bool is_plain_file(int handle) {
  struct stat status;
  return fstat(handle, &status) == 0 && S_ISREG(status.st_mode);
}

bool refused(error_code cause) {
  last_cause = cause;
  return false;
}

}  // namespace

error_code last_error() { return last_cause; }

int open_for_reading(const char* name) {
  const int handle = open_retrying(name, O_RDONLY);
  if (handle >= 0) return handle;
  note_errno();
  return kNoHandle;
}

int read_block(int handle, unsigned char* buffer, unsigned size) {
  for (;;) {
    const ssize_t count = read(handle, buffer, size);
    if (count >= 0) return static_cast<int>(count);
    if (errno != EINTR) {
      note_errno();
      return -1;
    }
  }
}

bool write_block(int handle, const unsigned char* data, unsigned size) {
  // Pipes and terminals may take a block in parts.
  while (size > 0) {
    const ssize_t count = write(handle, data, size);
    if (count < 0) {
      if (errno == EINTR) continue;
      note_errno();
      return false;
    }
    data += count;
    size -= static_cast<unsigned>(count);
  }
  return true;
}

void close_file(int handle) { close(handle); }

// The kernel reports a full disk at write() already; nothing is held back
// that a later close could fail on.
bool commit_file(int) { return true; }

void delete_file(const char* name) { unlink(name); }

namespace {

// What identified the file of the listing's name before the run, where
// there was one (st_ino 0 where not).
struct stat from_before_file {};

// The interpreter's exit code.
unsigned char exit_code = 0;

}  // namespace

int open_listing_of_this_run(const char* name) {
  const int handle = open_for_reading(name);
  if (handle == kNoHandle) return last_error() == kFileNotFound ? kMadeNone : kNoHandle;
  struct stat now {};
  const bool from_before = from_before_file.st_ino != 0 && fstat(handle, &now) == 0 &&
                           now.st_dev == from_before_file.st_dev &&
                           now.st_ino == from_before_file.st_ino &&
                           now.st_size == from_before_file.st_size &&
                           now.st_mtim.tv_sec == from_before_file.st_mtim.tv_sec &&
                           now.st_mtim.tv_nsec == from_before_file.st_mtim.tv_nsec;
  if (!from_before) return handle;
  close_file(handle);
  return kMadeNone;
}

unsigned char interpreter_exit_code() { return exit_code; }

bool listing_file_replaceable(const char* name) {
  // A read-only file or a folder cannot be opened for writing; a FIFO or a
  // device can, but is no plain file. O_NONBLOCK keeps a FIFO from waiting
  // for a reader; nothing is written.
  const int existing = open_retrying(name, O_WRONLY | O_NOFOLLOW | O_NONBLOCK);
  if (existing < 0 && errno != ENOENT) return refused(dos_code_of(errno));
  if (existing >= 0) {
    const bool plain = is_plain_file(existing);
    // Standard output that is this very file: the interpreter's redirection
    // and the delete afterwards would take it from under the caller.
    struct stat file {};
    struct stat output {};
    const bool same = fstat(existing, &file) == 0 && fstat(kStandardOutput, &output) == 0 &&
                      file.st_dev == output.st_dev && file.st_ino == output.st_ino;
    from_before_file = file;
    close(existing);
    if (!plain) return refused(kIsDevice);
    if (same) return refused(kIsStandardOutput);
  }
  // The directory must take a new file, as the redirection's create needs.
  char probe[] = "CATALOG.XXXXXX";
  const int made = mkstemp(probe);
  if (made < 0) return refused(dos_code_of(errno));
  close(made);
  unlink(probe);
  return true;
}

bool current_drive_full() {
  // The blocks that an unprivileged writer may still take, as DIR's
  // redirection would.
  struct statvfs space;
  if (statvfs(".", &space) != 0 || space.f_bavail != 0) return false;
  last_cause = kDiskFull;
  return true;
}

// "B:" is a file name here, which DIR may or may not find: nothing to read
// before it runs.
bool drive_readable(unsigned) { return true; }

bool stop_requested() { return break_seen != 0; }

namespace {

// While the interpreter runs, the program ignores Ctrl-C and Ctrl-\ (the
// interpreter gets them, as with system()), and SIGCHLD has its default
// action, so that waiting works even for a caller that ignores it.
class signals_while_waiting {
 public:
  signals_while_waiting() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    struct sigaction by_default {};
    by_default.sa_handler = SIG_DFL;
    sigemptyset(&by_default.sa_mask);
    sigaction(SIGINT, &ignore, &interrupt_);
    sigaction(SIGQUIT, &ignore, &quit_);
    sigaction(SIGCHLD, &by_default, &child_);
  }
  ~signals_while_waiting() {
    sigaction(SIGINT, &interrupt_, nullptr);
    sigaction(SIGQUIT, &quit_, nullptr);
    sigaction(SIGCHLD, &child_, nullptr);
  }
  signals_while_waiting(const signals_while_waiting&) = delete;
  signals_while_waiting& operator=(const signals_while_waiting&) = delete;

  // The child starts with the signal actions that the program's caller
  // gave it.
  void give_child_the_callers(posix_spawnattr_t& attributes) const {
    sigset_t defaults;
    sigemptyset(&defaults);
    if (interrupt_.sa_handler != SIG_IGN) sigaddset(&defaults, SIGINT);
    if (quit_.sa_handler != SIG_IGN) sigaddset(&defaults, SIGQUIT);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
  }

 private:
  struct sigaction interrupt_ {};
  struct sigaction quit_ {};
  struct sigaction child_ {};
};

run_result result_of_status(int status) {
  // Like EXEC, whatever the interpreter's exit code, it ran.
  if (WIFEXITED(status)) {
    exit_code = static_cast<unsigned char>(WEXITSTATUS(status));
    return run_result::ran;
  }
  if (WIFSIGNALED(status) && (WTERMSIG(status) == SIGINT || WTERMSIG(status) == SIGQUIT)) {
    return run_result::stopped_by_break;
  }
  return run_result::stopped;
}

}  // namespace

run_result run_command(const char* command_text) {
  const char* interpreter = std::getenv("COMSPEC");
  if (interpreter == nullptr || *interpreter == 0) return run_result::no_interpreter;
  // DOS's limit of the command tail, kept here too (listing_command.h).
  if (std::strlen(command_text) > kCommandTextLimit) return run_result::command_too_long;

  // Exactly two arguments, as COMMAND.COM gets them in its command tail.
  char switch_c[] = "/c";
  char* arguments[] = {const_cast<char*>(interpreter), switch_c,
                       const_cast<char*>(command_text), nullptr};
  const signals_while_waiting signals;
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  signals.give_child_the_callers(attributes);
  pid_t child;
  // glibc reports a failed exec as posix_spawn's own result.
  const int error = posix_spawn(&child, interpreter, nullptr, &attributes, arguments, environ);
  posix_spawnattr_destroy(&attributes);
  if (error != 0) {
    last_cause = dos_code_of(error);
    return run_result::not_started;
  }

  int status;
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return run_result::stopped;
  }
  return result_of_status(status);
}

}  // namespace platform
