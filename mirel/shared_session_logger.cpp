// Session log: counters in memory while the player plays, one CSV row
// appended when the session closes. See shared_session_logger.h.
#include "shared_session_logger.h"


#include <cerrno>
#include <cstdio>
#include <ctime>
#include <exception>
#include <system_error>
#include <utility>

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <fstream>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace mirel {

namespace {

#ifdef __EMSCRIPTEN__
// The browser keeps the session folder in memory; this copies it to the
// page's persistent storage (IndexedDB, mounted by the page at /persistent)
// so the rows survive a reload. The copy finishes in the background.
void persist_browser_storage() {
  EM_ASM({
    try {
      FS.syncfs(false, function(err) {});
    } catch (e) {
    }
  });
}
#endif

std::string errno_message(int error) {
  return error != 0 ? std::generic_category().message(error) : std::string("write failed");
}

// ---------------------------------------------------------------------------
// The few file operations an append needs, per platform; failures leave
// their reason in errno.

#ifdef _WIN32

using FileSize = long long;

bool path_exists(const std::filesystem::path& path) {
  struct _stat64 st;
  return ::_wstat64(path.c_str(), &st) == 0;
}
int open_append(const std::filesystem::path& path) {
  return ::_wopen(path.c_str(), _O_WRONLY | _O_APPEND | _O_CREAT | _O_BINARY,
                  _S_IREAD | _S_IWRITE);
}
bool file_size(int fd, FileSize& size, bool& regular) {
  struct _stat64 st;
  if (::_fstat64(fd, &st) != 0) return false;
  regular = (st.st_mode & _S_IFMT) == _S_IFREG;
  size = regular ? st.st_size : 0;
  return true;
}
bool sync_file(int fd) { return ::_commit(fd) == 0; }
void cut_back(int fd, FileSize size) {
  const int error = ::_chsize_s(fd, size);
  (void)error;
}
void close_file(int fd) { ::_close(fd); }
void remove_created_file(const std::filesystem::path& path) { ::_wremove(path.c_str()); }
// The last byte of a non-empty file, or -1 when it cannot be read.
int last_byte(const std::filesystem::path& path, FileSize size) {
  std::ifstream in(path, std::ios::binary);
  if (!in.seekg(size - 1)) return -1;
  const int c = in.get();
  return in ? c : -1;
}
ssize_t default_write(int fd, const void* data, std::size_t size) {
  return ::_write(fd, data, static_cast<unsigned int>(size));
}

#else

using FileSize = off_t;

bool path_exists(const std::filesystem::path& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}
int open_append(const std::filesystem::path& path) {
  int fd;
  do {
    fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  } while (fd < 0 && errno == EINTR);
  return fd;
}
bool file_size(int fd, FileSize& size, bool& regular) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return false;
  regular = S_ISREG(st.st_mode);
  size = regular ? st.st_size : 0;
  return true;
}
bool sync_file(int fd) { return ::fsync(fd) == 0; }
void cut_back(int fd, FileSize size) {
  const int result = ::ftruncate(fd, size);
  (void)result;
}
void close_file(int fd) { ::close(fd); }
// Removes a file this append created; a symbolic link that led to it stays.
void remove_created_file(const std::filesystem::path& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) ::unlink(path.c_str());
}
int last_byte(const std::filesystem::path& path, FileSize size) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  unsigned char c = 0;
  ssize_t n;
  do {
    n = ::pread(fd, &c, 1, size - 1);
  } while (n < 0 && errno == EINTR);
  ::close(fd);
  return n == 1 ? c : -1;
}
ssize_t default_write(int fd, const void* data, std::size_t size) { return ::write(fd, data, size); }

#endif

// One open session file. Each append writes one row whole or leaves the file
// as it was.
class SessionFile {
 public:
  SessionFile(std::filesystem::path path, const SessionLogger::WriteFn& write_fn)
      : path_(std::move(path)), write_fn_(write_fn) {}
  ~SessionFile() {
    if (fd_ >= 0) close_file(fd_);
  }
  SessionFile(const SessionFile&) = delete;
  SessionFile& operator=(const SessionFile&) = delete;

  // Opens for appending, creating the file if missing; notes first whether
  // it existed, because only the append that creates it writes the header.
  bool open(std::string& error) {
    existed_ = path_exists(path_);
    fd_ = open_append(path_);
    if (fd_ >= 0) return true;
    error = errno_message(errno);
    return false;
  }

  bool append(const std::string& row, std::string& error) {
    FileSize old_size = 0;
    bool regular = false;
    if (!file_size(fd_, old_size, regular)) {
      error = errno_message(errno);
      return false;
    }

    // Only the append that creates the file writes the header; a file found
    // empty gets none.
    std::string data;
    if (!existed_ && old_size == 0) data = csv_row(SessionLogger::COLUMNS);
    // A row cut short earlier (a crash, another program) must not swallow
    // this one: start on a line of its own.
    if (regular && old_size > 0) {
      const int last = last_byte(path_, old_size);
      if (last >= 0 && last != '\n') data += "\r\n";
    }
    data += row;

    // One write per row; a short write is not continued but undone, so the
    // file never holds half a row.
    ssize_t written;
    do {
      errno = 0;
      written = write_fn_(fd_, data.data(), data.size());
    } while (written < 0 && errno == EINTR);

    bool ok = true;
    if (written < 0) {
      error = errno_message(errno);
      ok = false;
    } else if (static_cast<std::size_t>(written) != data.size()) {
      error = "short write (" + std::to_string(written) + " of " + std::to_string(data.size()) +
              " bytes)";
      ok = false;
    } else if (!sync_file(fd_)) {
      error = errno_message(errno);
      ok = false;
    }
    if (ok) return true;

    if (regular) cut_back(fd_, old_size);
    if (!existed_ && old_size == 0) {
      // Leave no empty file behind: the next attempt must create it again
      // and write the header.
      close_file(fd_);
      fd_ = -1;
      remove_created_file(path_);
    }
    return false;
  }

 private:
  std::filesystem::path path_;
  const SessionLogger::WriteFn& write_fn_;
  int fd_ = -1;
  bool existed_ = false;
};

long long metric_or_zero(const std::map<std::string, long long>& metrics, const char* key) {
  const auto it = metrics.find(key);
  return it == metrics.end() ? 0 : it->second;
}

}  // namespace

// ---------------------------------------------------------------------------

LocalDateTime local_now() {
  using namespace std::chrono;
  const auto now = time_point_cast<microseconds>(system_clock::now());
  const auto whole = floor<seconds>(now);
  const std::time_t tt = system_clock::to_time_t(whole);
  std::tm tm{};
#ifdef _WIN32
  localtime_s(&tm, &tt);
#else
  localtime_r(&tt, &tm);
#endif
  const local_days date{year{tm.tm_year + 1900} / month{static_cast<unsigned>(tm.tm_mon + 1)} /
                        day{static_cast<unsigned>(tm.tm_mday)}};
  return date + hours{tm.tm_hour} + minutes{tm.tm_min} + seconds{tm.tm_sec} + (now - whole);
}

std::string format_iso_local(LocalDateTime t) {
  using namespace std::chrono;
  const auto date = floor<days>(t);
  const year_month_day ymd{date};
  const hh_mm_ss<seconds> time{floor<seconds>(t - date)};
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d", static_cast<int>(ymd.year()),
                static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                static_cast<int>(time.seconds().count()));
  return text;
}

std::string csv_row(const std::vector<std::string>& fields) {
  std::string row;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) row += ',';
    const std::string& field = fields[i];
    if (field.find_first_of(",\"\r\n") == std::string::npos) {
      row += field;
      continue;
    }
    row += '"';
    for (const char c : field) {
      if (c == '"') row += '"';
      row += c;
    }
    row += '"';
  }
  row += "\r\n";
  return row;
}

const std::vector<std::string> SessionLogger::COLUMNS = {
    "game",          "status",          "started_at",    "ended_at",
    "duration_seconds", "language",     "levels_cleared", "correct_actions",
    "wrong_actions", "hints_used",      "restarts",      "score",
};

SessionLogger::SessionLogger(std::string game_key_, std::filesystem::path log_dir_, Clock clock, WriteFn write_fn)
    : game_key(std::move(game_key_)),
      log_dir(std::move(log_dir_)),
      clock_(clock ? std::move(clock) : Clock(local_now)),
      write_fn_(write_fn ? std::move(write_fn) : WriteFn(default_write)) {}

SessionLogger::~SessionLogger() {
  try {
    if (pending_.empty() || flush_pending()) return;
    const std::size_t count = pending_.size();
    std::fprintf(stderr, "%s: %zu session %s could not be written to %s: %s\n",
                 (program_name.empty() ? game_key : program_name).c_str(), count,
                 count == 1 ? "row" : "rows", file_path().string().c_str(), last_error_.c_str());
  } catch (...) {
  }
}

void SessionLogger::start(const std::string& language) {
  if (!log_dir.empty()) {
    std::error_code ec;
    std::filesystem::create_directories(log_dir, ec);
    if (ec) last_error_ = ec.message();  // finish tries again before writing
  }
  active = true;
  started_at = clock_();
  metrics = {{"levels_cleared", 0}, {"correct_actions", 0}, {"wrong_actions", 0},
             {"hints_used", 0},     {"restarts", 0},        {"score", 0}};
  metadata = {{"language", language}};
}

void SessionLogger::increment(const std::string& key, long long amount) {
  if (active) metrics[key] += amount;
}

void SessionLogger::set_metric(const std::string& key, long long value) {
  if (active) metrics[key] = value;
}

void SessionLogger::set_metadata(const std::string& key, const std::string& value) {
  if (active) metadata[key] = value;
}

void SessionLogger::finish(const std::string& status) {
  if (!active || !started_at) return;
  const LocalDateTime ended_at = clock_();
  // Local wall-clock readings, so a clock change in between shows up as is.
  const auto duration = std::chrono::duration_cast<std::chrono::seconds>(ended_at - *started_at);

  const auto language = metadata.find("language");
  std::vector<std::string> fields = {
      game_key,
      status,
      format_iso_local(*started_at),
      format_iso_local(ended_at),
      std::to_string(duration.count()),
      language == metadata.end() ? std::string("ko") : language->second,
  };
  for (const char* key :
       {"levels_cleared", "correct_actions", "wrong_actions", "hints_used", "restarts", "score"}) {
    fields.push_back(std::to_string(metric_or_zero(metrics, key)));
  }

  active = false;
  started_at.reset();
  metrics.clear();
  metadata.clear();

  pending_.push_back(csv_row(fields));
  flush_pending();
}

std::filesystem::path SessionLogger::file_path() const {
  return log_dir / (game_key + "_sessions.csv");
}

bool SessionLogger::flush_pending() {
  if (pending_.empty()) return true;
  std::size_t written = 0;
  try {
    if (!log_dir.empty()) {
      std::error_code ec;
      std::filesystem::create_directories(log_dir, ec);
      if (ec) {
        last_error_ = ec.message();
        return false;
      }
    }
    SessionFile file(file_path(), write_fn_);
    std::string error;
    if (!file.open(error)) {
      last_error_ = error;
      return false;
    }
    while (written < pending_.size() && file.append(pending_[written], error)) ++written;
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(written));
    last_error_ = pending_.empty() ? std::string() : error;
  } catch (const std::exception& e) {
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(written));
    last_error_ = e.what();
  }
#ifdef __EMSCRIPTEN__
  if (written > 0) persist_browser_storage();
#endif
  return pending_.empty();
}

}  // namespace mirel
