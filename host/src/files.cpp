#include "host/files.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <signal.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "host/error.hpp"
#include "host/text.hpp"
#include "host/ui.hpp"

namespace host {

namespace {

std::string& cwd_setting() {
#ifdef FV_SOURCE_INSTALL_DIR
  static std::string folder = FV_SOURCE_INSTALL_DIR;
#else
  static std::string folder;
#endif
  return folder;
}

// A path as a C string, or nullopt when it cannot name a file (empty, or a NUL
// inside).
std::optional<std::string> c_path(std::string_view path) {
  if (path.empty() || path.find('\0') != std::string_view::npos) return std::nullopt;
  return std::string(path);
}

std::string errno_text(int err) { return std::strerror(err); }

std::string too_large(std::size_t limit) {
  return limit >= (std::size_t(1) << 30) ? "larger than " + std::to_string(limit >> 30) + " GiB"
                                         : "larger than " + std::to_string(limit >> 20) + " MiB";
}

[[noreturn]] void fail_path(std::string_view what, std::string_view path, int err) {
  std::string msg(what);
  msg += " \"";
  msg += path;
  msg += '"';
  if (err) {
    msg += ": ";
    msg += errno_text(err);
  }
  throw HostError(msg);
}

FileStamp stamp_of(const struct stat& st) {
  auto ns = [](const timespec& t) { return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec; };
  return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
          static_cast<std::uint64_t>(st.st_size), ns(st.st_mtim), ns(st.st_ctim)};
}

// A file's bytes up to a limit: one that grows past it while it is read is refused.
class FdSource final : public ByteSource {
public:
  FdSource(int fd, std::size_t limit) : fd_(fd), limit_(limit), left_(limit) {}
  ~FdSource() override { close(); }
  std::size_t read(char* buf, std::size_t n) override {
    for (;;) {
      const ssize_t r = ::read(fd_, buf, std::min(n, left_ + 1));
      if (r < 0 && errno == EINTR) continue;
      if (r < 0) throw HostError(errno_text(errno));
      if (static_cast<std::size_t>(r) > left_) throw HostError(too_large(limit_));
      left_ -= static_cast<std::size_t>(r);
      return static_cast<std::size_t>(r);
    }
  }
  void close() noexcept override {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

private:
  int fd_;
  std::size_t limit_;
  std::size_t left_;
};

class TextSource final : public ByteSource {
public:
  explicit TextSource(std::string text) : text_(std::move(text)) {}
  std::size_t read(char* buf, std::size_t n) override {
    const std::size_t k = std::min(n, text_.size() - pos_);
    std::memcpy(buf, text_.data() + pos_, k);
    pos_ += k;
    return k;
  }
  void close() noexcept override { text_.clear(), pos_ = 0; }

private:
  std::string text_;
  std::size_t pos_ = 0;
};

constexpr std::size_t kReadChunk = 64 * 1024;

}  // namespace

void set_current_working_directory(std::string_view folder) { cwd_setting() = std::string(folder); }

std::vector<std::string> list_directory(std::string_view pattern) {
  std::vector<std::string> names;
  const auto slash = pattern.rfind('/');
  const std::string_view prefix = slash == std::string_view::npos ? std::string_view() : pattern.substr(0, slash + 1);
  const std::string_view glob = pattern.substr(prefix.size());
  std::string folder(slash == std::string_view::npos ? std::string_view(".")
                     : slash == 0                    ? std::string_view("/")
                                                     : pattern.substr(0, slash));
  if (glob.empty() || folder.find('\0') != std::string::npos) return names;
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return names;
  const bool hidden_ok = glob.front() == '.';
  while (const dirent* e = ::readdir(dir)) {
    const std::string_view name(e->d_name);
    if (name == "." || name == "..") continue;
    if (name.front() == '.' && !hidden_ok) continue;
    if (!oli::sd_string_match_pattern_p(glob, name)) continue;
    std::string full(prefix);
    full += name;
    struct stat st{};
    if (::stat(full.c_str(), &st) == 0 && S_ISREG(st.st_mode)) names.push_back(std::move(full));
  }
  ::closedir(dir);
  std::sort(names.begin(), names.end());
  return names;
}

std::string join_path(std::string_view folder, std::string_view name) {
  if (folder.empty()) throw HostError("no folder given for file \"" + std::string(name) + "\"");
  if (name.empty() || name == "." || name == ".." || name.find_first_of(std::string_view("/\\\0", 3)) != std::string_view::npos)
    throw HostError("not a file name: \"" + std::string(name) + "\"");
  std::string path(folder);
  if (path.back() != '/') path += '/';
  path += name;
  return path;
}

namespace {

struct Target {
  std::string dir, base;
};

Target split_target(const std::string& path) {
  if (path.empty() || path.find('\0') != std::string::npos || path.back() == '/')
    fail_path("cannot write file", path, 0);
  const auto slash = path.rfind('/');
  return {slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash),
          slash == std::string::npos ? path : path.substr(slash + 1)};
}

// The file a write to path replaces: path itself or, when path is a symbolic
// link, the file it names, link after link, as editors save through a link
// (renamed over, the link would become a file of its own and the file it
// names keep the old contents). A link in a folder anyone may write (sticky,
// as /tmp) is followed only when it is this user's or the folder owner's, as
// the system follows links there.
std::string written_path(const std::string& path) {
  std::string at = path;
  for (int hops = 0;; ++hops) {
    struct stat st{};
    if (::lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return at;
    if (hops == 40) fail_path("cannot write file", path, ELOOP);
    const Target t = split_target(at);
    struct stat folder{};
    if (::stat(t.dir.c_str(), &folder) == 0 && (folder.st_mode & S_ISVTX) && (folder.st_mode & S_IWOTH) &&
        st.st_uid != ::geteuid() && st.st_uid != folder.st_uid)
      throw HostError("cannot write file \"" + path + "\": \"" + at +
                      "\" is another user's link in a folder anyone may write, and is not followed");
    char buf[4096];
    const ssize_t n = ::readlink(at.c_str(), buf, sizeof buf);
    if (n < 0) fail_path("cannot write file", path, errno);
    if (n == 0 || static_cast<std::size_t>(n) == sizeof buf) fail_path("cannot write file", path, n ? ENAMETOOLONG : ENOENT);
    const std::string next(buf, static_cast<std::size_t>(n));
    at = next.front() == '/' ? next : (t.dir == "/" ? "/" : t.dir + "/") + next;
  }
}

// FNV-1a, 64 bits: the temporary's name folds a long target name and signs itself with it.
std::uint64_t fnv1a(std::string_view text, std::uint64_t h = 14695981039346656037ull) {
  for (unsigned char c : text) h = (h ^ c) * 1099511628211ull;
  return h;
}

std::string hex16(std::uint64_t h) {
  std::string hex(16, '0');
  for (int i = 15; i >= 0; --i, h >>= 4) hex[static_cast<std::size_t>(i)] = "0123456789abcdef"[h & 15];
  return hex;
}

// The part of a temporary's name taken from its target: the whole name, or
// for a long one its start and a hash of all of it, so that the temporary's
// name stays within the file system's limit of 255 bytes.
std::string temp_stem(const std::string& base) {
  constexpr std::size_t kKept = 160;
  if (base.size() <= kKept) return base;
  return base.substr(0, kKept - 17) + "~" + hex16(fnv1a(base));
}

// A temporary is ".<stem>.fluvane-tmp.<process>.<n>.<random>.<check>": a name
// no other tool uses, whose check (a hash of the rest under this program's
// own prefix) tells it from any name a person or another program would write,
// and whose random part nobody can foresee, so that names planted in a folder
// others may write cannot stop a save.
constexpr std::string_view kTempMark = ".fluvane-tmp.";

std::string temp_check(std::string_view signed_part) { return hex16(fnv1a(signed_part, fnv1a("fluvane temporary\n"))); }

std::uint64_t random_u64() {
  std::uint64_t r = 0;
  for (;;) {
    const ssize_t n = ::getrandom(&r, sizeof r, 0);
    if (n == static_cast<ssize_t>(sizeof r)) return r;
    if (n < 0 && errno != EINTR) throw HostError("no random bytes for a temporary's name: " + errno_text(errno));
  }
}

std::string temp_name(const std::string& stem, long pid, unsigned n) {
  std::string name = "." + stem + std::string(kTempMark) + std::to_string(pid) + "." + std::to_string(n) + "." +
                     hex16(random_u64());
  return name + "." + temp_check(name);
}

// Whether the process can still hold a file open: running, or of another
// user's; a zombie (ended, not yet waited for) holds none.
bool holds_files(long pid) {
  if (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) return false;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return true;
  const auto name_end = line.rfind(')');
  return name_end == std::string::npos || name_end + 2 >= line.size() || line[name_end + 2] != 'Z';
}

// The process id in a temporary's name this program made, or 0 for any
// other name.
long temp_owner(std::string_view name) {
  const auto mark = name.rfind(kTempMark);
  const auto last_dot = name.rfind('.');
  if (name.size() < 2 || name.front() != '.' || mark == std::string_view::npos || mark < 2 || last_dot <= mark)
    return 0;
  const std::string_view signed_part = name.substr(0, last_dot);
  if (name.substr(last_dot + 1) != temp_check(signed_part)) return 0;
  std::string_view rest = signed_part.substr(mark + kTempMark.size());
  const auto dot = rest.find('.');
  auto digits = [](std::string_view d) { return !d.empty() && d.find_first_not_of("0123456789") == std::string_view::npos; };
  // The random part; temporaries of versions before it have none.
  if (const auto last = rest.rfind('.'); last != dot && last != std::string_view::npos) {
    const std::string_view random = rest.substr(last + 1);
    if (random.size() != 16 || random.find_first_not_of("0123456789abcdef") != std::string_view::npos) return 0;
    rest = rest.substr(0, last);
  }
  if (dot == std::string_view::npos || !digits(rest.substr(0, dot)) || !digits(rest.substr(dot + 1))) return 0;
  long pid = 0;
  if (std::from_chars(rest.data(), rest.data() + dot, pid).ec != std::errc()) return 0;
  return pid;
}

// Temporaries this program made in the folder that ended processes of this
// user's left (killed during a save), of any target: the next save into the
// folder removes them. A folder is read at most every few seconds, so that
// quick writes into a folder of thousands of files do not read it every time.
void remove_stale_temps(const Target& t) {
  using Clock = std::chrono::steady_clock;
  struct Swept {
    std::mutex m;
    std::map<std::string, Clock::time_point> at;
  };
  // Never destroyed: the persistent data's write at exit comes after static destruction has begun.
  static Swept* const swept = new Swept;
  {
    std::lock_guard lock(swept->m);
    const auto now = Clock::now();
    const auto [at, first] = swept->at.try_emplace(t.dir, now);
    if (!first && now - at->second < std::chrono::seconds(5)) return;
    at->second = now;
  }
  DIR* dir = ::opendir(t.dir.c_str());
  if (!dir) return;
  std::vector<std::string> stale;
  while (const dirent* e = ::readdir(dir)) {
    const long pid = temp_owner(e->d_name);
    struct stat st{};
    if (pid > 0 && pid != ::getpid() && ::fstatat(::dirfd(dir), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && !holds_files(pid))
      stale.emplace_back(e->d_name);
  }
  ::closedir(dir);
  for (const auto& n : stale) ::unlink((t.dir + "/" + n).c_str());
}

// The temporary beside the file path names (written_path), the folders
// above path made first. It is made writable for this process whatever the
// target's mode: the target's mode is given to it only when it is complete
// (commit_temp), so that a read-only file can be replaced by its owner.
int open_temp(const std::string& path, std::string& tmp) {
  create_parent_folders(path);
  const std::string target = written_path(path);
  const Target t = split_target(target);
  remove_stale_temps(t);
  static std::atomic<unsigned> counter{0};
  const std::string folder = target.substr(0, target.size() - t.base.size()), stem = temp_stem(t.base);
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    tmp = folder + temp_name(stem, ::getpid(), counter++);
    fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) fail_path("cannot write file", path, errno);
  }
  if (fd < 0) fail_path("cannot write file", path, EEXIST);
  return fd;
}

}  // namespace

void create_parent_folders(const std::string& path) {
  const Target t = split_target(path);
  // The missing folders, the deepest first (a file in a folder's place fails
  // where it is opened).
  struct stat st{};
  std::vector<std::string> missing;
  for (std::string dir = t.dir;;) {
    if (::stat(dir.c_str(), &st) == 0) break;
    missing.push_back(dir);
    const auto slash = dir.rfind('/');
    if (slash == std::string::npos || slash == 0) break;
    dir.resize(slash);
  }
  for (auto it = missing.rbegin(); it != missing.rend(); ++it)
    if (::mkdir(it->c_str(), 0777) != 0 && errno != EEXIST) {
      const int err = errno;
      throw HostError("cannot create folder \"" + *it + "\" for \"" + path + "\": " + errno_text(err));
    }
  if (!missing.empty()) host::show_report("Created folder \"" + t.dir + "\" for \"" + path + "\"");
}

void check_replaceable(const std::string& path, bool overwrite_read_only) {
  struct stat st{};
  if (overwrite_read_only || ::lstat(path.c_str(), &st) != 0) return;
  if (S_ISLNK(st.st_mode) && ::stat(written_path(path).c_str(), &st) != 0) return;
  if (!S_ISREG(st.st_mode)) return;
  if ((st.st_mode & 0222) == 0)
    throw HostError("\"" + path + "\" is read-only and was not replaced (:overwrite replaces it)");
}

std::string create_temp_beside(const std::string& path) {
  std::string tmp;
  ::close(open_temp(path, tmp));
  return tmp;
}

void commit_temp(const std::string& tmp, const std::string& path, bool sync_folder) {
  auto abandon = [&](int fd, int err) {
    if (fd >= 0) ::close(fd);
    ::unlink(tmp.c_str());
    fail_path("cannot write file", path, err);
  };
  // The file a link names, beside which the temporary was made.
  std::string target;
  try {
    target = written_path(path);
  } catch (const HostError&) {
    ::unlink(tmp.c_str());
    throw;
  }
  if (target.substr(0, target.rfind('/') + 1) != tmp.substr(0, tmp.rfind('/') + 1)) {
    ::unlink(tmp.c_str());
    throw HostError("cannot write file \"" + path + "\": the link was changed while the file was written");
  }
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) abandon(-1, errno);
  if (::fsync(fd) != 0) abandon(fd, errno);
  // A replaced file keeps its mode, a read-only one too.
  struct stat st{};
  if (::stat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::fchmod(fd, st.st_mode & 07777) != 0)
    abandon(fd, errno);
  if (::close(fd) != 0) abandon(-1, errno);
  if (::rename(tmp.c_str(), target.c_str()) != 0) abandon(-1, errno);
  if (!sync_folder) return;
  // Make the rename itself durable; the new contents are in place either way.
  const int dfd = ::open(split_target(target).dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
}

void write_file_atomic(const std::string& path, std::string_view contents, bool overwrite_read_only,
                       bool sync_folder) {
  split_target(path);
  check_replaceable(path, overwrite_read_only);
  std::string tmp;
  int fd = open_temp(path, tmp);
  const char* p = contents.data();
  std::size_t left = contents.size();
  while (left > 0) {
    const ssize_t w = ::write(fd, p, left);
    if (w < 0) {
      if (errno == EINTR) continue;
      const int err = errno;
      ::close(fd);
      ::unlink(tmp.c_str());
      fail_path("cannot write file", path, err);
    }
    p += w;
    left -= static_cast<std::size_t>(w);
  }
  if (::close(fd) != 0) {
    const int err = errno;
    ::unlink(tmp.c_str());
    fail_path("cannot write file", path, err);
  }
  commit_temp(tmp, path, sync_folder);
}

void write_file_atomic(const std::string& path, const std::function<void(std::ostream&)>& write,
                       bool overwrite_read_only) {
  split_target(path);
  check_replaceable(path, overwrite_read_only);
  const std::string tmp = create_temp_beside(path);
  try {
    errno = 0;
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    if (out) write(out);
    if (out) out.close();
    if (!out) fail_path("cannot write file", path, errno);
  } catch (...) {
    ::unlink(tmp.c_str());
    throw;
  }
  commit_temp(tmp, path);
}

namespace {

// The temporary folders and helper process groups alive now. Made and ended
// under the lock, so that an ending on a signal, which takes the lock for
// good, finds every one.
struct Leftovers {
  std::mutex m;
  std::set<std::string> folders;
  std::set<pid_t> helpers;
};
Leftovers& leftovers() {
  static Leftovers* l = new Leftovers;  // used until the process ends
  return *l;
}

int g_signal_pipe[2] = {-1, -1};
pid_t g_signal_owner = 0;

void on_end_signal(int sig) {
  const int saved = errno;
  if (::getpid() != g_signal_owner) {
    // A child forked without exec (a body check) ends as the signal would end it.
    ::signal(sig, SIG_DFL);
    ::raise(sig);  // delivered as the handler returns
    errno = saved;
    return;
  }
  const unsigned char b = static_cast<unsigned char>(sig);
  [[maybe_unused]] const ssize_t w = ::write(g_signal_pipe[1], &b, 1);
  errno = saved;
}

// The signals whose default action ends the process, but those of a fault in
// the process itself, which keep their core dump.
std::vector<int> ending_signals() {
  std::vector<int> s{SIGHUP,  SIGINT,  SIGQUIT, SIGPIPE,   SIGALRM, SIGTERM,   SIGUSR1, SIGUSR2,
                     SIGIO,   SIGPROF, SIGVTALRM, SIGXCPU, SIGXFSZ, SIGSTKFLT, SIGPWR};
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) s.push_back(sig);
  return s;
}

}  // namespace

void end_cleanly_on_signals() {
  static const bool installed = [] {
    if (::pipe2(g_signal_pipe, O_CLOEXEC) != 0) return false;
    std::thread([] {
      unsigned char sig = 0;
      while (::read(g_signal_pipe[0], &sig, 1) < 0 && errno == EINTR) {
      }
      Leftovers& l = leftovers();
      l.m.lock();  // held until the end: nothing new is made meanwhile
      for (pid_t g : l.helpers) ::kill(-g, SIGKILL);
      for (pid_t g : l.helpers)
        while (::waitpid(g, nullptr, 0) < 0 && errno == EINTR) {
        }
      for (const std::string& f : l.folders) {
        std::error_code ec;
        std::filesystem::remove_all(f, ec);
      }
      ::_exit(128 + sig);
    }).detach();
    g_signal_owner = ::getpid();
    struct sigaction sa {};
    sa.sa_handler = on_end_signal;
    sigemptyset(&sa.sa_mask);
    // An ignored one stays ignored (nohup's SIGHUP, the file-size limit's SIGXFSZ), but those a
    // script's shell ignores for every job it starts in the background, and SIGTERM.
    for (int sig : ending_signals()) {
      struct sigaction was {};
      const bool always = sig == SIGINT || sig == SIGQUIT || sig == SIGTERM;
      if (always || (::sigaction(sig, nullptr, &was) == 0 && was.sa_handler != SIG_IGN)) ::sigaction(sig, &sa, nullptr);
    }
    return true;
  }();
  (void)installed;
}

pid_t fork_helper() {
  Leftovers& l = leftovers();
  std::lock_guard lock(l.m);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::setpgid(0, 0);
    return 0;
  }
  if (pid > 0) {
    ::setpgid(pid, pid);
    l.helpers.insert(pid);
  }
  return pid;
}

void forget_helper(pid_t group) {
  Leftovers& l = leftovers();
  std::lock_guard lock(l.m);
  l.helpers.erase(group);
}

TempFolder::TempFolder(std::string_view prefix) {
  const char* t = std::getenv("TMPDIR");
  const std::string base = t && *t ? t : "/tmp";
  std::string pattern = base + "/" + std::string(prefix) + "-XXXXXX";
  Leftovers& l = leftovers();
  std::lock_guard lock(l.m);
  if (!::mkdtemp(pattern.data())) fail_path("cannot create a temporary folder in", base, errno);
  path_ = std::move(pattern);
  l.folders.insert(path_);
}

TempFolder::~TempFolder() {
  Leftovers& l = leftovers();
  std::lock_guard lock(l.m);
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
  l.folders.erase(path_);
}

std::optional<FileStamp> file_stamp(std::string_view path) {
  const auto p = c_path(path);
  struct stat st{};
  if (!p || ::stat(p->c_str(), &st) != 0) return std::nullopt;
  return stamp_of(st);
}

bool stamp_settled(const FileStamp& stamp) {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  const std::int64_t now_ns = static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
  return stamp.modified_ns < now_ns - kFileTimeTickNs;
}

// ---- LineReader ----

std::pair<int, std::uint64_t> open_regular_file(const std::string& path, std::size_t limit, std::string_view named) {
  auto refuse = [&](const std::string& why) {
    throw HostError(named.empty() ? "cannot open file \"" + path + "\": " + why : std::string(named) + ": " + why);
  };
  const auto p = c_path(path);
  if (!p) refuse(errno_text(ENOENT));
  // Why the file at st is not one to read, or "".
  auto refusal = [&](const struct stat& st) -> std::string {
    if (S_ISDIR(st.st_mode)) return errno_text(EISDIR);
    if (!S_ISREG(st.st_mode)) return "not a regular file";
    if (static_cast<std::uintmax_t>(st.st_size) > limit) return too_large(limit);
    return {};
  };
  // A FIFO or a device is refused before it is opened, and the file is opened
  // without waiting, so that nothing swapped in meanwhile is waited on.
  struct stat st{};
  if (::stat(p->c_str(), &st) != 0) refuse(errno_text(errno));
  if (const std::string why = refusal(st); !why.empty()) refuse(why);
  int fd;
  do fd = ::open(p->c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) refuse(errno_text(errno));
  std::string why = ::fstat(fd, &st) != 0 ? errno_text(errno) : refusal(st);
  if (why.empty() && ::fcntl(fd, F_SETFL, 0) != 0) why = errno_text(errno);
  if (!why.empty()) {
    ::close(fd);
    refuse(why);
  }
  return {fd, static_cast<std::uint64_t>(st.st_size)};
}

std::size_t read_regular_file(const std::string& path, std::size_t limit, std::unique_ptr<char[]>& block,
                              std::string_view named) {
  const auto [fd, size] = open_regular_file(path, limit, named);
  FdSource in(fd, limit);
  // In one block of the size the file has, nothing written in it first; a
  // file that grew meanwhile is read on into a larger one.
  std::size_t cap = std::max<std::size_t>(static_cast<std::size_t>(size), 1), n = 0;
  block = std::make_unique_for_overwrite<char[]>(cap);
  try {
    for (;;) {
      if (n == cap) {
        auto grown = std::make_unique_for_overwrite<char[]>(std::min(2 * cap, limit + 1));
        std::memcpy(grown.get(), block.get(), n);
        block = std::move(grown);
        cap = std::min(2 * cap, limit + 1);
      }
      const std::size_t got = in.read(block.get() + n, cap - n);
      if (got == 0) return n;
      n += got;
    }
  } catch (const HostError& e) {
    throw HostError((named.empty() ? "cannot read file \"" + path + "\"" : std::string(named)) + ": " + e.what());
  }
}

LineReader::LineReader(const std::string& path) : name_(path) {
  const int fd = open_regular_file(path, kTextFileLimit).first;
  // The state of the file as it was opened: what a reader that keeps its parse read.
  struct stat st{};
  if (::fstat(fd, &st) == 0) stamp_ = stamp_of(st);
  source_ = std::make_unique<FdSource>(fd, kTextFileLimit);
}

LineReader::LineReader(std::unique_ptr<ByteSource> source, std::string name)
    : source_(std::move(source)), name_(std::move(name)) {}

LineReader LineReader::from_text(std::string text, std::string name) {
  return LineReader(std::make_unique<TextSource>(std::move(text)), std::move(name));
}

LineReader::LineReader(LineReader&&) noexcept = default;

LineReader& LineReader::operator=(LineReader&& o) noexcept {
  if (this != &o) {
    close();
    source_ = std::move(o.source_);
    name_ = std::move(o.name_);
    stamp_ = std::move(o.stamp_);
    buf_ = std::move(o.buf_);
    pos_ = o.pos_;
    line_no_ = o.line_no_;
    eof_ = o.eof_;
  }
  return *this;
}

LineReader::~LineReader() { close(); }

void LineReader::close() noexcept {
  if (source_) {
    source_->close();
    source_.reset();
  }
  buf_.clear();
  pos_ = 0;
  eof_ = true;
}

bool LineReader::fill() {
  if (!source_ || eof_) return false;
  buf_.resize(kReadChunk);
  std::size_t n = 0;
  try {
    n = source_->read(buf_.data(), buf_.size());
  } catch (const std::exception& e) {
    close();
    throw HostError("cannot read file \"" + name_ + "\" after line " + std::to_string(line_no_) + ": " + e.what());
  }
  buf_.resize(n);
  pos_ = 0;
  if (n == 0) eof_ = true;
  return n > 0;
}

bool LineReader::read_line(std::string& line) {
  line.clear();
  bool any = false;
  for (;;) {
    if (pos_ < buf_.size()) {
      const auto nl = buf_.find('\n', pos_);
      if (nl != std::string::npos) {
        line.append(buf_, pos_, nl - pos_);
        pos_ = nl + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        ++line_no_;
        return true;
      }
      line.append(buf_, pos_, std::string::npos);
      pos_ = buf_.size();
      any = true;
    }
    if (!fill()) {
      close();
      if (!any) return false;
      if (line.back() == '\r') line.pop_back();
      ++line_no_;
      return true;
    }
  }
}

std::optional<std::string> LineReader::next() {
  std::string line;
  if (!read_line(line)) return std::nullopt;
  return line;
}

}  // namespace host

namespace frame2_ui {
std::string sd_get_current_working_directory() { return host::cwd_setting(); }
}  // namespace frame2_ui

namespace oli {

bool sd_inq_file_status(std::string_view path, host::FileStatus status) {
  const auto p = host::c_path(path);
  if (!p) return false;
  if (status == host::FileStatus::ReadAccess) return ::access(p->c_str(), R_OK) == 0;
  struct stat st{};
  return ::stat(p->c_str(), &st) == 0;
}

bool sd_inq_file_status(std::string_view path, const host::Value& status) {
  if (status.is_keyword("existence")) return sd_inq_file_status(path, host::FileStatus::Existence);
  if (status.is_keyword("read-access") || status.is_keyword("read_access"))
    return sd_inq_file_status(path, host::FileStatus::ReadAccess);
  throw host::HostError("sd-inq-file-status: unknown status " + host::to_readable(status) +
                        " (expected :existence or :read-access)");
}

bool sd_directory_p(std::string_view path) {
  const auto p = host::c_path(path);
  if (!p) return false;
  struct stat st{};
  return ::stat(p->c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string sd_convert_filename_to_platform(std::string_view path) { return std::string(path); }
std::string sd_convert_filename_from_platform(std::string_view path) { return std::string(path); }

}  // namespace oli
