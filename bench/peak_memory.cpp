// peak_memory COMMAND [ARGUMENTS...]: runs the command and prints its peak
// resident memory in kilobytes on standard error. A small process of its
// own starts the command, since Linux carries the larger peak of whatever
// forked a process over into the command's figure.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const pid_t child = fork();
  if (child == 0) {
    execvp(argv[1], argv + 1);
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (wait4(child, &status, 0, &usage) < 0) return 2;
  std::fprintf(stderr, "peak_kb=%ld\n", usage.ru_maxrss);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 2;
}
