// The journal of a running game program: a small file beside the session
// file that holds what the program has not yet written there — the game in
// progress (its start, its counts, the time of its last answer) and rows of
// finished games still waiting to be written. It is replaced whole after
// every answer, so a program that dies without its exit path (killed, a
// crash, power lost) leaves its game behind, and the next start turns it
// into the "stopped" row the game would have written had it been left at
// its last answer.
//
// A live program keeps a lock (flock; LockFileEx on Windows) on its journal
// for as long as it runs; a journal whose lock can be taken belongs to a
// program that has ended. A process id would not tell: ids come back after
// a reboot.
//
// The record format and the rows a journal stands for are plain functions
// over text, so that a build with other storage (the browser's) can keep the
// same journal in its own store.
#pragma once

#include "local_time.h"
#include "session_files.h"

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mirel {

// A game in progress as its journal records it.
struct OpenSession {
  LocalDateTime started_at;
  // Absent until the first answer.
  std::optional<LocalDateTime> last_answer_at;
  std::map<std::string, long long> metrics;
  std::string language = "ko";
  // From the start to the last answer on a clock that never goes back, for
  // the row's length should the wall clock have gone back meanwhile (see
  // session_row). Absent until the first answer, and in journals of
  // versions that did not measure it.
  std::optional<std::chrono::microseconds> answered_after;
  // The level whose first trial would come next, should the game be left
  // now (the level in play, or the next one on a level's summary); 0 in
  // journals of versions that did not keep it.
  int level = 0;
};

struct SessionJournal {
  std::string game_key;
  // Rows of finished games not yet in the session file, CR LF included.
  std::vector<std::string> rows;
  std::optional<OpenSession> open;
};

// The journal as text: a first line naming the format and its version, one
// "key value" line per item, and a closing "end" line, so a cut-off file is
// never mistaken for a whole one. A reader skips kinds of lines it does not
// know, so a later version may add kinds without a new format line
// ("elapsed", the steady-clock span of OpenSession::answered_after, came so).
std::string format_journal(const SessionJournal& journal);
// None for text that is not a whole journal of this format.
std::optional<SessionJournal> parse_journal(std::string_view text);
// The rows a journal stands for, in order: its unwritten rows, then its game
// in progress as "stopped", ended at its last answer (at its start if it had
// none), with all six counts, zeros included.
std::vector<std::string> journal_rows(const SessionJournal& journal);

// "<game_key>-<tag>.journal": the journal of one program run.
std::string journal_file_name(const std::string& game_key, const std::string& tag);

// This program's own journal. Each write makes a temporary file, locks it,
// writes and syncs it, renames it over the journal and syncs the folder:
// the journal is always one whole version, and locked from the moment that
// version bears the journal's name. (Windows renames over no open file, so
// there the previous version is closed for the rename; take_dead_journals
// leaves a journal alone while its temporary file is locked.)
class JournalFile {
 public:
  explicit JournalFile(std::filesystem::path path);
  // Releases the lock; the file stays, for the next start to recover.
  ~JournalFile();
  JournalFile(const JournalFile&) = delete;
  JournalFile& operator=(const JournalFile&) = delete;

  bool write(const std::string& text, std::string& error);
  // Removes the journal (while still holding its lock) and releases it.
  void remove();
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
  session_files::Fd locked_;  // the version that bears the name now
};

// A journal left by a program that has ended, locked by this one so that no
// other program recovers it too.
struct DeadJournal {
  std::filesystem::path path;
  session_files::Fd locked;
  SessionJournal journal;
};

// At most this many dead journals are open (and locked) at once.
inline constexpr std::size_t MAX_OPEN_JOURNALS = 64;
// Journals set aside as unreadable that are kept, the newest ones.
inline constexpr std::size_t MAX_BAD_JOURNALS = 20;

// The journals of `game_key` that ended programs left in `folder`, taken a
// batch at a time, so that thousands of them neither run the program out of
// open files nor hold up its window: the names are listed once, and each
// next_batch opens the next few.
//
// A journal whose lock is free is taken when it reads as a whole journal of
// this game whose every row is a believable session row (is_session_row);
// a live program's journal (locked) is left alone; one that fails is renamed
// aside to "<name>.bad" (the newest MAX_BAD_JOURNALS kept) and reported once
// on standard error, so that nothing it holds reaches the session file. A
// journal of another version of the format is left for that version.
// Temporary files that a program dying mid-write left behind (unlocked and
// older than a minute) are removed. Creates nothing; a missing folder holds
// nothing.
class JournalRecovery {
 public:
  JournalRecovery(std::filesystem::path folder, std::string game_key);
  // Up to MAX_OPEN_JOURNALS taken journals, looking at no more than a few
  // times that many names; empty once every name has been looked at.
  std::vector<DeadJournal> next_batch();
  bool done() const { return next_ == names_.size(); }

 private:
  std::filesystem::path folder_;
  std::string game_key_;
  std::vector<std::filesystem::path> names_;  // candidates, sorted
  std::size_t next_ = 0;
};

// Every batch at once (for a folder known to hold few journals).
std::vector<DeadJournal> take_dead_journals(const std::filesystem::path& folder, const std::string& game_key);
// The rows of the taken journals, each journal's in its own order, the
// journals in the order their first games began.
std::vector<std::string> dead_journal_rows(const std::vector<DeadJournal>& dead);
// Removes a taken journal once its rows are in the session file.
void remove_dead_journal(DeadJournal& dead);

}  // namespace mirel
