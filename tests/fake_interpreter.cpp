// A stand-in for COMMAND.COM in the driver tests, named by COMSPEC. Run as
// "fake_interpreter /c TEXT", it
//  - writes its working directory, its argument count and each argument, a
//    line each, into the file that FAKE_RECORD names;
//  - copies the file that FAKE_LISTING names into the file that TEXT
//    redirects to (the name after '>'), in the working directory, as DIR's
//    redirection would; FAKE_LISTING=folder makes a folder of that name
//    instead, and without FAKE_LISTING nothing is created;
//  - ends with the status FAKE_EXIT (0 by default), or with SIGKILL when
//    FAKE_EXIT is "kill", or with SIGINT (Ctrl-C) when it is "interrupt".
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

int main(int argc, char** argv) {
  if (const char* record = std::getenv("FAKE_RECORD")) {
    std::ofstream out(record, std::ios::binary);
    char cwd[4096];
    out << (getcwd(cwd, sizeof cwd) ? cwd : "?") << '\n' << argc - 1 << '\n';
    for (int i = 1; i < argc; ++i) out << argv[i] << '\n';
  }

  const std::string text = argc > 2 ? argv[2] : "";
  const auto angle = text.find('>');
  const char* listing = std::getenv("FAKE_LISTING");
  if (angle != std::string::npos && listing != nullptr) {
    const auto start = text.find_first_not_of(' ', angle + 1);
    const std::string target = text.substr(start, text.find(' ', start) - start);
    if (std::strcmp(listing, "folder") == 0) {
      mkdir(target.c_str(), 0755);
    } else {
      std::ifstream in(listing, std::ios::binary);
      std::ofstream(target, std::ios::binary | std::ios::trunc)
          << std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
  }

  const char* status = std::getenv("FAKE_EXIT");
  if (status != nullptr && std::strcmp(status, "kill") == 0) raise(SIGKILL);
  if (status != nullptr && std::strcmp(status, "interrupt") == 0) raise(SIGINT);
  return status != nullptr ? std::atoi(status) : 0;
}
