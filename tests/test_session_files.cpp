// The file operations under the session file and its journal, as each
// platform supplies them: the lock (one open file holds it against every
// other, waits end when the holder closes, data stays readable and
// writable), names that change while their file is open and locked
// (removal, a new version renamed over a locked one, a second name), and
// the errors the callers tell apart. Everything happens in a folder whose
// name is Hangul.
#include "game_harness.h"
#include "session_files.h"
#include "session_support.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <thread>

namespace fs = std::filesystem;
namespace files = mirel::session_files;
using files::Fd;
using files::Lock;
using mirel::testing::locked_by_another;
using mirel::testing::read_file;
using mirel::testing::ScratchDir;

namespace {

class SessionFilesTest : public ::testing::Test {
 protected:
  void SetUp() override { fs::create_directory(dir()); }

  fs::path dir() const { return scratch_.path() / u8"세션 기록"; }
  fs::path file(const char* name) const { return dir() / name; }

  // A new file holding `text`, still open.
  Fd made(const fs::path& path, const std::string& text) {
    Fd fd = files::create_new(path, /*append=*/false);
    EXPECT_TRUE(fd) << path << ": " << files::error_text(errno);
    if (fd) {
      EXPECT_TRUE(files::write_all(fd.get(), text));
    }
    return fd;
  }
  Fd opened(const fs::path& path) {
    bool not_regular = false;
    Fd fd = files::open_existing_regular(path, not_regular);
    EXPECT_TRUE(fd) << path << ": " << files::error_text(errno);
    return fd;
  }

 private:
  ScratchDir scratch_{"files"};
};

// Takes the lock of `fd` on a thread of its own, left to itself: a lock
// call that never returns fails the test instead of hanging the program.
std::future<Lock> lock_in_background(int fd) {
  auto promise = std::make_shared<std::promise<Lock>>();
  std::future<Lock> result = promise->get_future();
  std::thread([promise, fd] { promise->set_value(files::lock(fd)); }).detach();
  return result;
}

bool ready_within(std::future<Lock>& result, std::chrono::milliseconds time) {
  return result.wait_for(time) == std::future_status::ready;
}

// ---------------------------------------------------------------------------
// The lock

TEST_F(SessionFilesTest, OneOpenFileHoldsTheLockAgainstEveryOther) {
  Fd holder = made(file("a.csv"), "row\r\n");
  Fd other = opened(file("a.csv"));
  ASSERT_TRUE(holder && other);
  EXPECT_FALSE(locked_by_another(file("a.csv")));

  ASSERT_EQ(files::lock(holder.get()), Lock::Held);
  EXPECT_EQ(files::try_lock(other.get()), Lock::Busy);
  EXPECT_TRUE(locked_by_another(file("a.csv")));
  // Taken again through the descriptor that holds it, as the session file
  // is after it was made locked: it is kept, not waited for.
  std::future<Lock> again = lock_in_background(holder.get());
  ASSERT_TRUE(ready_within(again, std::chrono::seconds(5))) << "the holder waited for its own lock";
  EXPECT_EQ(again.get(), Lock::Held);
  EXPECT_EQ(files::try_lock(holder.get()), Lock::Held);

  // Closing the holder gives it up.
  holder.reset();
  EXPECT_EQ(files::try_lock(other.get()), Lock::Held);
  EXPECT_TRUE(locked_by_another(file("a.csv")));
  other.reset();
  EXPECT_FALSE(locked_by_another(file("a.csv")));
}

TEST_F(SessionFilesTest, AWaitingLockIsGrantedOnceTheHolderCloses) {
  Fd holder = made(file("a.csv"), "");
  Fd waiter = opened(file("a.csv"));
  ASSERT_TRUE(holder && waiter);
  ASSERT_EQ(files::lock(holder.get()), Lock::Held);

  std::future<Lock> granted = lock_in_background(waiter.get());
  EXPECT_FALSE(ready_within(granted, std::chrono::milliseconds(300)))
      << "the lock was granted while another file held it";
  holder.reset();
  ASSERT_TRUE(ready_within(granted, std::chrono::seconds(5))) << "the lock was not granted when its holder closed";
  EXPECT_EQ(granted.get(), Lock::Held);
}

// Where locks keep others from the bytes they cover (Windows), the lock
// covers none of the file's own: other programs still read and append.
TEST_F(SessionFilesTest, TheLockLeavesTheDataToEveryone) {
  made(file("a.csv"), "header\r\n").reset();
  Fd holder = opened(file("a.csv"));
  ASSERT_TRUE(holder);
  ASSERT_EQ(files::lock(holder.get()), Lock::Held);

  Fd reader = files::open_for_reading(file("a.csv"));
  ASSERT_TRUE(reader);
  std::string text;
  EXPECT_TRUE(files::read_up_to(reader.get(), 1000, text));
  EXPECT_EQ(text, "header\r\n");
  Fd writer = opened(file("a.csv"));
  ASSERT_TRUE(writer);
  EXPECT_TRUE(files::write_all(writer.get(), "other\r\n"));
  EXPECT_TRUE(files::write_all(holder.get(), "mine\r\n"));
  EXPECT_TRUE(files::sync(holder.get()));
  EXPECT_EQ(read_file(file("a.csv")), "header\r\nother\r\nmine\r\n");
}

// ---------------------------------------------------------------------------
// Names that change while their file is open and locked

TEST_F(SessionFilesTest, ANameIsRemovedWhileItsFileIsOpenAndLocked) {
  Fd fd = made(file("a.journal"), "version");
  ASSERT_TRUE(fd);
  ASSERT_EQ(files::lock(fd.get()), Lock::Held);
  EXPECT_TRUE(files::still_named(fd.get(), file("a.journal")));
  EXPECT_TRUE(files::remove_name(file("a.journal"))) << files::error_text(errno);
  fd.reset();
  EXPECT_FALSE(fs::exists(file("a.journal")));
}

// The journal's write: a new version, locked under its temporary name,
// renamed over the version its program holds locked. The name is locked
// throughout, before and after, and bears the new version.
TEST_F(SessionFilesTest, ANewLockedVersionReplacesTheLockedOne) {
  const fs::path journal = file("a.journal");
  const fs::path temp = file("a.journal.tmp");
  Fd held = made(journal, "first");
  ASSERT_TRUE(held);
  ASSERT_EQ(files::lock(held.get()), Lock::Held);
  Fd next = made(temp, "second");
  ASSERT_TRUE(next);
  ASSERT_EQ(files::lock(next.get()), Lock::Held);

  ASSERT_TRUE(files::rename_over_held(temp, journal, held)) << files::error_text(errno);
  EXPECT_EQ(read_file(journal), "second");
  EXPECT_FALSE(fs::exists(temp));
  EXPECT_TRUE(files::still_named(next.get(), journal));
  EXPECT_TRUE(locked_by_another(journal));
  held.reset();
  EXPECT_TRUE(locked_by_another(journal));
  next.reset();
  EXPECT_FALSE(locked_by_another(journal));
}

// A replacement that fails leaves the old version under the name, locked:
// no other program may take it for a dead program's journal.
TEST_F(SessionFilesTest, AFailedReplacementLeavesTheOldVersionLocked) {
  const fs::path journal = file("a.journal");
  Fd held = made(journal, "first");
  ASSERT_TRUE(held);
  ASSERT_EQ(files::lock(held.get()), Lock::Held);

  // Nothing to rename.
  EXPECT_FALSE(files::rename_over_held(file("missing.tmp"), journal, held));
  EXPECT_EQ(errno, ENOENT);
  EXPECT_EQ(read_file(journal), "first");
  EXPECT_TRUE(locked_by_another(journal));

  // Another program keeps the journal open. Where that stops a rename
  // (Windows) the rename gives up after a while and the old version is
  // locked again; elsewhere the rename goes through.
  Fd next = made(file("a.journal.tmp"), "second");
  ASSERT_TRUE(next);
  ASSERT_EQ(files::lock(next.get()), Lock::Held);
  Fd reader = files::open_for_reading(journal);
  ASSERT_TRUE(reader);
  const bool renamed = files::rename_over_held(file("a.journal.tmp"), journal, held);
  reader.reset();
  EXPECT_EQ(renamed, !files::renaming_over_may_unlock());
  if (!renamed) {
    EXPECT_EQ(read_file(journal), "first");
    ASSERT_TRUE(held) << "the old version was not locked again";
    EXPECT_TRUE(files::still_named(held.get(), journal));
    next.reset();
    EXPECT_TRUE(locked_by_another(journal));
  }
}

TEST_F(SessionFilesTest, ASecondNameIsGivenOnlyWhereNoneIsTaken) {
  Fd fd = made(file("a.csv.1-ab.tmp"), "header\r\n");
  ASSERT_TRUE(fd);
  ASSERT_EQ(files::lock(fd.get()), Lock::Held);
  ASSERT_TRUE(files::link_new(file("a.csv.1-ab.tmp"), file("a.csv"))) << files::error_text(errno);
  EXPECT_TRUE(files::still_named(fd.get(), file("a.csv")));
  EXPECT_TRUE(files::remove_name(file("a.csv.1-ab.tmp")));
  EXPECT_TRUE(locked_by_another(file("a.csv")));

  Fd other = made(file("b.tmp"), "");
  ASSERT_TRUE(other);
  EXPECT_FALSE(files::link_new(file("b.tmp"), file("a.csv")));
  EXPECT_EQ(errno, EEXIST);
  EXPECT_FALSE(files::still_named(other.get(), file("a.csv")));
  fd.reset();
  EXPECT_EQ(read_file(file("a.csv")), "header\r\n");
}

TEST_F(SessionFilesTest, StillNamedOnlyWhileTheNameLeadsToTheOpenFile) {
  Fd fd = made(file("a.journal"), "mine");
  ASSERT_TRUE(fd);
  EXPECT_TRUE(files::still_named(fd.get(), file("a.journal")));
  // Renamed away while open, then another file under the old name.
  ASSERT_TRUE(files::rename_over(file("a.journal"), file("b.journal")));
  EXPECT_FALSE(files::still_named(fd.get(), file("a.journal")));
  EXPECT_TRUE(files::still_named(fd.get(), file("b.journal")));
  Fd newcomer = made(file("a.journal"), "theirs");
  ASSERT_TRUE(newcomer);
  EXPECT_FALSE(files::still_named(fd.get(), file("a.journal")));
  EXPECT_TRUE(files::still_named(newcomer.get(), file("a.journal")));
}

// ---------------------------------------------------------------------------
// Opening

// The session file is created only when it is missing (ENOENT), and a
// program that finds its name taken meanwhile (EEXIST) opens the other's.
TEST_F(SessionFilesTest, FailuresSayWhy) {
  fs::create_directory(file("folder"));
  Fd existing = made(file("a.csv"), "");
  bool not_regular = false;

  EXPECT_FALSE(files::open_existing_regular(file("missing.csv"), not_regular));
  EXPECT_EQ(errno, ENOENT);
  EXPECT_FALSE(not_regular);
  EXPECT_FALSE(files::create_new(file("a.csv"), /*append=*/true));
  EXPECT_EQ(errno, EEXIST);
  EXPECT_FALSE(files::open_existing_regular(file("folder"), not_regular));
  EXPECT_TRUE(not_regular);
  EXPECT_FALSE(files::open_for_reading(file("folder")));
  EXPECT_FALSE(files::open_for_reading(file("missing.journal")));
  EXPECT_EQ(errno, ENOENT);
}

// Rows go at the end, wherever the last read left the file's position.
TEST_F(SessionFilesTest, AnOpenedSessionFileAppends) {
  made(file("a.csv"), "header\r\n").reset();
  Fd fd = opened(file("a.csv"));
  ASSERT_TRUE(fd);
  EXPECT_EQ(files::byte_at(fd.get(), 0), 'h');
  EXPECT_TRUE(files::write_all(fd.get(), "row\r\n"));
  EXPECT_EQ(files::size_of(fd.get()), 13);
  files::cut_back(fd.get(), 8);
  EXPECT_TRUE(files::write_all(fd.get(), "other\r\n"));
  fd.reset();
  EXPECT_EQ(read_file(file("a.csv")), "header\r\nother\r\n");
}

}  // namespace
