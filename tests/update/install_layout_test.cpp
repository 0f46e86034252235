/*
 * Runs programVersion on small shell scripts and beginInstalledStart on a folder of two fake
 * versions. The first group checks that a version check ends in time, whatever the script does
 * with its output, and can be stopped early. The second uses a real child process, because whether
 * a start counts as failed depends on whether the process that began it is still there. Time
 * limits are wide enough for a slow machine, yet shorter than the scripts' sleep of 60 seconds.
 */
#include "update/install_layout.h"

#include "base/failure.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <optional>
#include <poll.h>
#include <stop_token>
#include <string>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace zindle::install_layout_test {
namespace {

using namespace std::chrono_literals;

// The script first changes to its own folder, so relative names in a body, such as `started` and
// `running`, land in the test's folder.
std::filesystem::path writeProgram(const std::filesystem::path& folder, const std::string& body) {
  const std::filesystem::path program = folder / "zindle";
  std::ofstream(program) << "#!/bin/sh\ncd \"$(dirname \"$0\")\"\n" << body << "\n";
  ::chmod(program.c_str(), 0755);
  return program;
}

// Whether the process `pid` (not ours to reap) ends within `limit`; a zombie has.
bool endsWithin(pid_t pid, std::chrono::milliseconds limit) {
  // A pidfd becomes readable when its process terminates, which works for a process that is not
  // our child, where waitpid would not.
  const int fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  // ESRCH means the process is already gone; any other error counts as not ended.
  if (fd < 0)
    return errno == ESRCH;
  pollfd wait{fd, POLLIN, 0};
  const bool ended = ::poll(&wait, 1, static_cast<int>(limit.count())) == 1;
  ::close(fd);
  return ended;
}

// A program that outlives the bound sleeps for a minute; one the check waited for
// would take that long.
TEST(ProgramVersion, TheCheckEndsWithinItsBoundWhateverTheProgramDoesWithItsOutput) {
  struct Case {
    const char* what;
    const char* body;
    std::optional<std::string> line;
  };
  const Case cases[] = {
      {"prints its line", "echo 'Zindle 2.0 (200)'", "Zindle 2.0 (200)"},
      {"prints 64 KB after its line",
       "echo 'Zindle 2.0 (200)'; head -c 65536 /dev/zero | tr '\\0' x; echo", "Zindle 2.0 (200)"},
      {"prints 64 KB and keeps running",
       "echo 'Zindle 2.0 (200)'; head -c 65536 /dev/zero | tr '\\0' x; exec sleep 60",
       std::nullopt},
      {"closes its output and keeps running, and what it started too",
       "exec >&-; sleep 60 & echo $! > started; wait", std::nullopt},
      {"prints one line longer than is kept", "head -c 65536 /dev/zero | tr '\\0' x", std::nullopt},
      {"prints nothing", "exit 0", std::nullopt},
      {"fails", "echo 'Zindle 2.0 (200)'; exit 3", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const test::TempDir folder;
    const auto program = writeProgram(folder.path(), c.body);
    const auto began = std::chrono::steady_clock::now();
    // A thrown Failure leaves the line empty, so a case expecting nullopt passes whether the check
    // throws or returns nothing.
    std::optional<std::string> line;
    try {
      line = programVersion(program, {}, 1s);
    } catch (const Failure&) {
    }
    // The check is given 1 second. The 30 seconds allowed here absorb a loaded machine and still
    // fail if the check waited for a script's sleep of 60.
    EXPECT_LT(std::chrono::steady_clock::now() - began, 30s);
    EXPECT_EQ(line, c.line);
    // One case writes this file, with the process id of its background sleep; in the others the
    // extraction fails and the step is skipped.
    std::ifstream started(folder / "started");
    pid_t descendant = 0;
    if (started >> descendant) {
      EXPECT_TRUE(endsWithin(descendant, 10s)) << "what the program started is ended with it";
    }
  }
}

TEST(ProgramVersion, AStopEndsTheCheckAtOnce) {
  const test::TempDir folder;
  // The script's write to the FIFO blocks until the thread below opens the reading end, so the two
  // meet whichever comes first.
  ASSERT_EQ(::mkfifo((folder / "running").c_str(), 0600), 0);
  const auto program = writeProgram(folder.path(), ": > running; exec sleep 60");
  std::stop_source quit;
  std::jthread quitting([&] {
    // Opening without blocking lets the poll bound the wait. It wakes once the script has opened
    // and closed the FIFO, so the stop arrives while the program runs, or after 30 seconds at the
    // latest.
    const int fd = ::open((folder / "running").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    pollfd wait{fd, POLLIN, 0};
    ::poll(&wait, 1, 30000);
    ::close(fd);
    quit.request_stop();
  });
  const auto began = std::chrono::steady_clock::now();
  EXPECT_THROW(programVersion(program, quit.get_token(), 60s), Failure);
  // 40 seconds lies above the thread's longest wait of 30 and below the 60 that both the bound and
  // the sleep would take.
  EXPECT_LT(std::chrono::steady_clock::now() - began, 40s);
}

// PREFIX/lib/zindle with 2.0-2 just installed over 1.0-1 and not yet started.
class InstalledStartTest : public ::testing::Test {
protected:
  void SetUp() override {
    for (const char* version : {"1.0-1", "2.0-2"}) {
      std::filesystem::create_directories(versions_ / version / "bin");
      std::ofstream(versions_ / version / "bin/zindle") << "";
    }
    // The links hold bare version names, relative to their own folder, which is why current() can
    // be compared with a plain "2.0-2".
    std::filesystem::create_directory_symlink("2.0-2", versions_ / "current");
    std::filesystem::create_directory_symlink("1.0-1", versions_ / "previous");
    const auto layout = InstallLayout::of(versions_ / "2.0-2/bin/zindle");
    ASSERT_TRUE(layout);
    layout_ = *layout;
  }

  // Starts the new version in a child process that stays in its start until killed.
  pid_t startElsewhere() {
    // The child sends one byte once its start has begun, and the parent waits for it, so the
    // caller knows the start is under way. The caller must kill and reap the child.
    int report[2];
    if (::pipe(report) != 0)
      return -1;
    const pid_t child = ::fork();
    if (child == 0) {
      // The endless pause keeps this object from being destroyed, so the start stays open until
      // the process is killed.
      const InstalledStart start = beginInstalledStart(layout_);
      const char said = start.rolledBack() ? 'r' : 's';
      [[maybe_unused]] const ssize_t written = ::write(report[1], &said, 1);
      while (true)
        ::pause();
    }
    ::close(report[1]);
    char said = 0;
    const bool heard = ::read(report[0], &said, 1) == 1;
    ::close(report[0]);
    EXPECT_TRUE(heard);
    EXPECT_EQ(said, 's') << "the first start goes on";
    return child;
  }

  std::string current() const { return std::filesystem::read_symlink(versions_ / "current"); }

  test::TempDir prefix_;
  std::filesystem::path versions_ = prefix_ / "lib/zindle";
  InstallLayout layout_;
};

TEST_F(InstalledStartTest, OnlyAStartWhoseProcessIsGoneCountsAsFailed) {
  const pid_t first = startElsewhere();
  ASSERT_GT(first, 0);
  EXPECT_FALSE(beginInstalledStart(layout_).rolledBack())
      << "a second start while the first waits, at a keyring prompt say";
  EXPECT_EQ(current(), "2.0-2");
  EXPECT_TRUE(std::filesystem::is_symlink(versions_ / "previous"));

  ::kill(first, SIGKILL);
  int status = 0;
  // Reaping makes sure the process is gone before the next start looks for it.
  ASSERT_EQ(::waitpid(first, &status, 0), first);
  EXPECT_TRUE(beginInstalledStart(layout_).rolledBack())
      << "the first ended without getting through its launch";
  EXPECT_EQ(current(), "1.0-1");
  EXPECT_FALSE(std::filesystem::exists(versions_ / "previous"));
  EXPECT_FALSE(std::filesystem::exists(versions_ / ".starting-2.0-2"));
  EXPECT_TRUE(std::filesystem::exists(versions_ / "2.0-2/bin/zindle"))
      << "the failed version goes only once the previous one has started";
}

TEST_F(InstalledStartTest, AStartThatGotThroughItsLaunchIsNeverRolledBack) {
  {
    // The block ends this start before the next begins, so what prevents the rollback is the
    // confirmation and not a start still open.
    const InstalledStart first = beginInstalledStart(layout_);
    EXPECT_FALSE(first.rolledBack());
    confirmInstalledStart(layout_);
  }
  EXPECT_FALSE(beginInstalledStart(layout_).rolledBack());
  EXPECT_EQ(current(), "2.0-2");
  EXPECT_FALSE(std::filesystem::exists(versions_ / "1.0-1"));
}

} // namespace
} // namespace zindle::install_layout_test
