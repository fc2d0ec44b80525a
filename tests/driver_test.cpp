// The host program end to end, with a stand-in interpreter that records what
// it was given and writes a prepared listing into CATALOG.TMP (or none).
// The program runs as an ordinary user would run it: where the tests run as
// root (as CI does), it runs as nobody, so that file permissions hold for it.
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <thread>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "listing_model.h"
#include "test_files.h"
#include "texts.h"

namespace {

namespace fs = std::filesystem;

const std::string kFixtures = TRANSLIT_FIXTURES_DIR;
const std::string kOldListing = "an old CATALOG.TMP of the user's\r\n";
using driver::message;
using platform::run_result;
const std::string kTooLong = texts::of(message::argument_too_long);
const std::string kUnsafe = texts::of(message::argument_unsafe);

struct outcome {
  int status = -1;
  std::string out;
  std::string err;
};

// A run that takes longer has hung: the stand-in interpreter waiting on a
// FIFO, say. It is stopped and counts as a failure.
constexpr auto kRunLimit = std::chrono::seconds(5);

// The user that the program runs as where the tests run as root: root
// passes every permission check, and a read-only file would not be one.
struct unprivileged_user {
  uid_t uid;
  gid_t gid;
};

unprivileged_user nobody() {
  if (const passwd* entry = getpwnam("nobody")) return {entry->pw_uid, entry->pw_gid};
  return {65534, 65534};
}

bool running_as_root() { return geteuid() == 0; }

// Copies of the programs and the fixtures that the user nobody can read:
// the build and source trees may lie in root's home.
class copies_for_nobody {
 public:
  copies_for_nobody() {
    fs::permissions(dir_.path(), fs::perms::owner_all | fs::perms::group_read |
                                     fs::perms::group_exec | fs::perms::others_read |
                                     fs::perms::others_exec);
    fs::copy(kFixtures, dir_ / "fixtures");
    fs::copy_file(TRANSLIT_DIR_PROGRAM, dir_ / "translit_dir");
    fs::copy_file(TRANSLIT_FAKE_INTERPRETER, dir_ / "fake_interpreter");
  }
  fs::path operator/(const std::string& name) const { return dir_ / name; }

 private:
  test_files::scratch_dir dir_;
};

const copies_for_nobody& copies() {
  static const copies_for_nobody made;
  return made;
}

std::string program() {
  return running_as_root() ? (copies() / "translit_dir").string() : TRANSLIT_DIR_PROGRAM;
}
std::string interpreter() {
  return running_as_root() ? (copies() / "fake_interpreter").string() : TRANSLIT_FAKE_INTERPRETER;
}
std::string fixtures() { return running_as_root() ? (copies() / "fixtures").string() : kFixtures; }

void give_to(const fs::path& root, const unprivileged_user& user) {
  lchown(root.c_str(), user.uid, user.gid);
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    lchown(entry.path().c_str(), user.uid, user.gid);
  }
}

// In the child, before exec: no way back to root.
bool become(const unprivileged_user& user) {
  return setgroups(0, nullptr) == 0 && setgid(user.gid) == 0 && setuid(user.uid) == 0;
}

// The child's exit status, -1 for a signal; a child still running at the
// limit is killed with its whole process group (the interpreter too).
int wait_within_limit(pid_t child) {
  const auto deadline = std::chrono::steady_clock::now() + kRunLimit;
  int status = 0;
  while (waitpid(child, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(-child, SIGKILL);
      waitpid(child, &status, 0);
      ADD_FAILURE() << "the program did not end within " << kRunLimit.count() << " s";
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class Driver : public ::testing::Test {
 protected:
  // Runs the program in the work folder with the environment env, standard
  // output to stdout_path (a file of the test's by default).
  outcome run(const std::vector<std::string>& args, const std::string& stdout_path = "") {
    const std::string out_path = stdout_path.empty() ? (logs / "stdout").string() : stdout_path;
    const std::string err_path = (logs / "stderr").string();
    std::vector<std::string> env_strings;
    for (const auto& [name, value] : env) env_strings.push_back(name + "=" + value);

    const std::string program_path = program();
    std::vector<char*> argv{const_cast<char*>(program_path.c_str())};
    for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (auto& entry : env_strings) envp.push_back(entry.data());
    envp.push_back(nullptr);

    const bool drop = running_as_root();
    const unprivileged_user user = nobody();
    if (drop) {
      give_to(work.path(), user);
      give_to(logs.path(), user);
    }
    const pid_t child = fork();
    if (child == 0) {
      setpgid(0, 0);
      if (chdir(work.path().c_str()) != 0) _exit(126);
      // An ignored signal stays ignored across exec, as a caller may leave it.
      if (ignore_sigchld) signal(SIGCHLD, SIG_IGN);
      const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(out, 1);
      dup2(err, 2);
      if (drop && !become(user)) _exit(125);
      execve(argv[0], argv.data(), envp.data());
      _exit(127);
    }
    setpgid(child, child);  // as the child does, whichever comes first
    outcome result;
    result.status = wait_within_limit(child);
    if (stdout_path.empty()) result.out = test_files::read_file(out_path);
    result.err = test_files::read_file(err_path);
    return result;
  }

  void use_listing(const std::string& fixture) { env["FAKE_LISTING"] = fixtures() + "/" + fixture; }

  // What the stand-in interpreter was given: its folder, its argument
  // count, its arguments; empty when it did not run.
  std::vector<std::string> record() const {
    std::istringstream lines(test_files::read_file(logs / "record"));
    std::vector<std::string> result;
    for (std::string line; std::getline(lines, line);) result.push_back(line);
    return result;
  }

  std::vector<std::string> record_of(const std::string& command_text) const {
    return {fs::canonical(work.path()).string(), "2", "/c", command_text};
  }

  bool listing_file_exists() const { return fs::exists(work / "CATALOG.TMP"); }
  void leave_old_listing_file() { test_files::write_file(work / "CATALOG.TMP", kOldListing); }
  std::string listing_file() const { return test_files::read_file(work / "CATALOG.TMP"); }

  // The one line on standard error, whole.
  static void expect_message(const outcome& result, const std::string& text) {
    EXPECT_EQ("translit_dir: " + text + "\r\n", result.err);
  }

  test_files::scratch_dir work;
  test_files::scratch_dir logs;
  bool ignore_sigchld = false;
  std::map<std::string, std::string> env{{"COMSPEC", interpreter()},
                                         {"FAKE_RECORD", (logs / "record").string()}};
};

TEST_F(Driver, PrintsEachListingTransliteratedAndDeletesIt) {
  for (const char* fixture : {"russian.lst", "corners.lst", "not_found.lst", "empty.lst"}) {
    use_listing(fixture);
    const outcome result = run({"C:\\WORK"});
    EXPECT_EQ(0, result.status) << fixture;
    EXPECT_EQ("", result.err) << fixture;
    EXPECT_EQ(model::printed_listing(test_files::read_file(kFixtures + "/" + fixture)), result.out)
        << fixture;
    EXPECT_EQ(record_of("DIR C:\\WORK > CATALOG.TMP"), record()) << fixture;
    EXPECT_FALSE(listing_file_exists()) << fixture;
  }
}

TEST_F(Driver, RussianListingReadsAsExpected) {
  use_listing("russian.lst");
  EXPECT_EQ(test_files::read_file(kFixtures + "/russian.out"), run({}).out);
}

TEST_F(Driver, OldListingFileIsReplacedThenDeleted) {
  leave_old_listing_file();
  use_listing("not_found.lst");
  const outcome result = run({"*.XYZ"});
  EXPECT_EQ(0, result.status);
  EXPECT_EQ(model::printed_listing(test_files::read_file(kFixtures + "/not_found.lst")), result.out);
  EXPECT_FALSE(listing_file_exists());
}

TEST_F(Driver, ArgumentReachesDirUnchangedAndOnlyTheFirstCounts) {
  use_listing("russian.lst");
  const struct {
    std::vector<std::string> args;
    std::string command_text;
  } cases[] = {
      {{}, "DIR  > CATALOG.TMP"},
      {{"/W"}, "DIR /W > CATALOG.TMP"},
      {{"*.TXT", "/W", "EXTRA"}, "DIR *.TXT > CATALOG.TMP"},
      {{"C:\\DOS /W"}, "DIR C:\\DOS /W > CATALOG.TMP"},
      {{"\x8F\x80\x8F\x8A\x80.\x92\x95\x92"}, "DIR \x8F\x80\x8F\x8A\x80.\x92\x95\x92 > CATALOG.TMP"},
      {{std::string(105, 'A')}, "DIR " + std::string(105, 'A') + " > CATALOG.TMP"},
  };
  for (const auto& c : cases) {
    const outcome result = run(c.args);
    EXPECT_EQ(0, result.status) << c.command_text;
    EXPECT_EQ(record_of(c.command_text), record());
  }
}

TEST_F(Driver, RefusesWhatCannotGoAheadAndLeavesTheOldListingFileAlone) {
  const struct {
    const char* why;
    std::vector<std::string> args;
    std::map<std::string, std::string> env_changes;  // an empty value unsets
    std::string message;
  } cases[] = {
      {"106 characters overflow the command tail", {std::string(106, 'A')}, {}, kTooLong},
      {"181 characters still fit the command text", {std::string(181, 'A')}, {}, kTooLong},
      {"182 characters do not", {std::string(182, 'A')}, {}, kTooLong},
      {"a pipe", {"A:|FORMAT C:"}, {}, kUnsafe},
      {"a redirection", {"> C:\\AUTOEXEC.BAT"}, {}, kUnsafe},
      {"an input redirection", {"<NUL"}, {}, kUnsafe},
      {"a control character", {"A:\x01"}, {}, kUnsafe},
      {"COMSPEC unset", {"C:\\"}, {{"COMSPEC", ""}}, texts::of(run_result::no_interpreter)},
      {"COMSPEC empty", {"C:\\"}, {{"COMSPEC", "="}}, texts::of(run_result::no_interpreter)},
      {"COMSPEC names no program", {"C:\\"}, {{"COMSPEC", "/no/such/COMMAND.COM"}},
       texts::with_cause(run_result::not_started, platform::kFileNotFound)},
  };
  for (const auto& c : cases) {
    leave_old_listing_file();
    fs::remove(logs / "record");
    auto saved_env = env;
    for (const auto& [name, value] : c.env_changes) {
      if (value.empty()) env.erase(name);
      else env[name] = value == "=" ? "" : value;
    }
    use_listing("russian.lst");
    const outcome result = run(c.args);
    env = saved_env;
    EXPECT_EQ(1, result.status) << c.why;
    EXPECT_EQ("", result.out) << c.why;
    expect_message(result, c.message);
    EXPECT_TRUE(record().empty()) << c.why << ": the interpreter ran";
    EXPECT_EQ(kOldListing, listing_file()) << c.why;
  }
}

TEST_F(Driver, ExitStatusOfTheListingCommandDoesNotMatter) {
  use_listing("russian.lst");
  env["FAKE_EXIT"] = "1";
  const outcome result = run({"C:\\"});
  EXPECT_EQ(0, result.status);
  EXPECT_FALSE(result.out.empty());
}

TEST_F(Driver, InterpreterStoppedBeforeItsEndIsAFailureAndItsListingGoes) {
  const struct {
    const char* how;
    run_result message;
  } cases[] = {{"kill", run_result::stopped}, {"interrupt", run_result::stopped_by_break}};
  for (const auto& c : cases) {
    leave_old_listing_file();
    use_listing("russian.lst");
    env["FAKE_EXIT"] = c.how;
    const outcome result = run({"C:\\"});
    EXPECT_EQ(1, result.status) << c.how;
    EXPECT_EQ("", result.out) << c.how;
    expect_message(result, texts::of(c.message));
    EXPECT_FALSE(listing_file_exists()) << c.how;
  }
}

TEST_F(Driver, RunsForACallerThatIgnoresChildSignals) {
  use_listing("russian.lst");
  ignore_sigchld = true;
  const outcome result = run({"C:\\"});
  EXPECT_EQ(0, result.status) << result.err;
  EXPECT_EQ(model::printed_listing(test_files::read_file(kFixtures + "/russian.lst")), result.out);
}

// The interpreter's redirection could not replace these, and the program
// would print the user's file as the listing: it refuses before running
// anything, and the file stays as it was.
TEST_F(Driver, RefusesAListingFileThatCannotBeReplaced) {
  const fs::path file = work / "CATALOG.TMP";
  const auto read_only = fs::perms::owner_read | fs::perms::owner_exec;
  const struct {
    const char* what;
    void (*make)(const fs::path& file, fs::perms read_only);
    platform::error_code cause;
  } cases[] = {
      {"a read-only file",
       [](const fs::path& f, fs::perms ro) {
         test_files::write_file(f, kOldListing);
         fs::permissions(f, ro);
       },
       platform::kAccessDenied},
      {"a read-only directory",
       [](const fs::path& f, fs::perms ro) {
         test_files::write_file(f, kOldListing);
         fs::permissions(f.parent_path(), ro);
       },
       platform::kAccessDenied},
      {"a folder", [](const fs::path& f, fs::perms) { fs::create_directory(f); },
       platform::kAccessDenied},
      {"a device (a FIFO)", [](const fs::path& f, fs::perms) { mkfifo(f.c_str(), 0644); },
       platform::kIsDevice},
  };
  for (const auto& c : cases) {
    fs::remove_all(file);
    fs::remove(logs / "record");
    c.make(file, read_only);
    const auto kind = fs::symlink_status(file).type();
    use_listing("russian.lst");
    const outcome result = run({"C:\\"});
    fs::permissions(work.path(), fs::perms::owner_all);
    EXPECT_EQ(1, result.status) << c.what;
    EXPECT_EQ("", result.out) << c.what;
    expect_message(result, texts::with_cause(message::cannot_prepare_listing_file, c.cause));
    EXPECT_TRUE(record().empty()) << c.what << ": the interpreter ran";
    EXPECT_EQ(kind, fs::symlink_status(file).type()) << c.what;
    if (kind == fs::file_type::regular) {
      EXPECT_EQ(kOldListing, listing_file()) << c.what;
    }
  }
}

// The shell's handle, the redirection and the program's delete would all
// reach one file: refused before anything runs, the file as the shell
// left it.
TEST_F(Driver, StandardOutputThatIsTheListingFileIsRefused) {
  use_listing("russian.lst");
  leave_old_listing_file();  // the user's, which the shell empties
  const outcome result = run({"C:\\"}, (work / "CATALOG.TMP").string());
  EXPECT_EQ(1, result.status);
  expect_message(result, texts::of(message::standard_output_is_listing_file));
  EXPECT_TRUE(record().empty()) << "the interpreter ran";
  EXPECT_TRUE(listing_file_exists());
  EXPECT_EQ("", listing_file());
}

TEST_F(Driver, NoListingFileIsAFailure) {
  const outcome result = run({"C:\\"});
  EXPECT_EQ(1, result.status);
  EXPECT_EQ("", result.out);
  expect_message(result, texts::with_exit_code(message::made_no_listing, 0));
}

// An interpreter that could not run DIR leaves the CATALOG.TMP from before
// as it was: that file is no listing of this run, and it stays; an
// interpreter stopped before its end leaves it too.
TEST_F(Driver, CatalogFromBeforeUntouchedIsNoListingAndStays) {
  const struct {
    const char* exit;
    std::string message;
  } cases[] = {{"0", texts::with_exit_code(message::made_no_listing, 0)},
               {"3", texts::with_exit_code(message::made_no_listing, 3)},
               {"interrupt", texts::of(run_result::stopped_by_break)}};
  for (const auto& c : cases) {
    leave_old_listing_file();
    env["FAKE_EXIT"] = c.exit;
    const outcome result = run({"C:\\"});
    EXPECT_EQ(1, result.status) << c.exit;
    EXPECT_EQ("", result.out) << c.exit;
    expect_message(result, c.message);
    EXPECT_EQ(kOldListing, listing_file()) << c.exit;
  }
}

TEST_F(Driver, UnreadableListingIsAFailure) {
  env["FAKE_LISTING"] = "folder";
  const outcome result = run({"C:\\"});
  EXPECT_EQ(1, result.status);
  EXPECT_EQ("", result.out);
  expect_message(result, texts::with_cause(message::cannot_read_listing, platform::kAccessDenied));
}

TEST_F(Driver, FullDiskBehindStandardOutputIsAFailure) {
  use_listing("russian.lst");
  const outcome result = run({"C:\\"}, "/dev/full");
  EXPECT_EQ(1, result.status);
  expect_message(result, texts::with_cause(message::cannot_write_listing, platform::kDiskFull));
  EXPECT_FALSE(listing_file_exists());
}

}  // namespace
