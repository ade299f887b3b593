#include "host/persistent.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>

#include "host/files.hpp"
#include "host/json_value.hpp"
#include "host/ui.hpp"

namespace host {

namespace fs = std::filesystem;

namespace {

using Data = std::map<std::string, std::map<std::string, Value, std::less<>>, std::less<>>;

// An entry of the file that does not read: an application's entry that is
// no object, or a value no stored value reads from (key "" for the first).
struct BadEntry {
  std::string app, key, why;
};

std::string entry_name(const BadEntry& b) {
  return "\"" + b.app + "\"" + (b.key.empty() ? "" : ": \"" + b.key + "\"");
}

std::string entries_named(const std::vector<BadEntry>& bad) {
  std::string out;
  for (const BadEntry& b : bad) out += (out.empty() ? "" : ", ") + entry_name(b) + " (" + b.why + ")";
  return out;
}

// What is on disk: nothing yet, the file's document, or why it cannot be
// read at all. The file is shared with other applications: an entry that
// does not read is told apart and left as it is, and the rest is read.
struct OnDisk {
  bool exists = false;
  std::optional<nlohmann::json> doc;  // the top object, every entry as it stands
  Data data;                          // what reads of it
  std::vector<BadEntry> bad;
  std::string problem;
};

void read_entries(const nlohmann::json& doc, Data& data, std::vector<BadEntry>& bad) {
  for (const auto& [app, keys] : doc.items()) {
    if (!keys.is_object()) {
      bad.push_back({app, "", "not an object"});
      continue;
    }
    for (const auto& [k, v] : keys.items()) {
      try {
        data[app][k] = value_from_json(v);
      } catch (const std::exception& e) {
        bad.push_back({app, k, e.what()});
      }
    }
  }
}

OnDisk read_disk(const std::string& path) {
  OnDisk d;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    d.exists = errno != ENOENT;
    if (d.exists) d.problem = std::strerror(errno);
    else d.doc = nlohmann::json::object();
    return d;
  }
  d.exists = true;
  std::string text;
  char buf[1 << 16];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) d.problem = std::strerror(errno);
    if (n <= 0) break;
    text.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  if (!d.problem.empty()) return d;
  try {
    auto j = parse_json(text);
    if (!j.is_object()) throw std::runtime_error("not a JSON object");
    read_entries(j, d.data, d.bad);
    d.doc = std::move(j);
  } catch (const std::exception& e) {
    d.problem = e.what();
  }
  return d;
}

std::string utc_stamp() {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&now, &tm);
  char s[32];
  std::strftime(s, sizeof s, "%Y%m%dT%H%M%SZ", &tm);
  return s;
}

// An exclusive lock on "<path>.lock" for as long as it lives (none when the
// folder does not allow it: the write then goes on unlocked).
class FileLock {
public:
  explicit FileLock(const std::string& path) {
    fd_ = ::open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd_ >= 0)
      while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
      }
  }
  ~FileLock() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

private:
  int fd_ = -1;
};

}  // namespace

std::string default_persistent_path() {
  if (const char* s = std::getenv("FLUVANE_STATE"); s && *s) return s;
  if (const char* x = std::getenv("XDG_CONFIG_HOME"); x && *x) return std::string(x) + "/fluvane/persistent.json";
  if (const char* h = std::getenv("HOME"); h && *h) return std::string(h) + "/.config/fluvane/persistent.json";
  return "fluvane-persistent.json";
}

namespace {
// A folder is never the data file: it is not read, kept aside nor written over.
bool is_folder(const std::string& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}
std::string folder_refused(const std::string& path) {
  return "Persistent data file '" + path + "' is a folder; name a file for the persistent data";
}
}  // namespace

void PersistentStore::open(std::string path) {
  flush();  // what was set belongs to the file it was read from
  data_.clear();
  changed_.clear();
  failure_.clear();
  if (is_folder(path)) {
    path_.clear();
    throw HostError(folder_refused(path));
  }
  path_ = std::move(path);
  OnDisk d = read_disk(path_);
  if (d.doc) {
    data_ = std::move(d.data);
    if (!d.bad.empty())
      host::show_warning("Persistent data file '" + path_ + "': " + entries_named(d.bad) +
                         " cannot be read and is taken as empty; the file is kept aside before a value is set there.");
    return;
  }
  host::show_warning("Persistent data file '" + path_ + "' cannot be read (" + d.problem +
                     "). Starting with empty persistent data; the file is kept aside before the next change.");
}

Value PersistentStore::get(std::string_view app, std::string_view key, const Value& dflt) const {
  auto a = data_.find(app);
  if (a == data_.end()) return dflt;
  auto k = a->second.find(key);
  return k == a->second.end() ? dflt : k->second;
}

void PersistentStore::set(std::string_view app, std::string_view key, Value v) {
  auto& keys = data_[std::string(app)];
  if (auto k = keys.find(key); k != keys.end() && k->second == v) return;
  keys[std::string(key)] = v;
  changed_[std::string(app)][std::string(key)] = std::move(v);
  if (!held_) flush();
}

void PersistentStore::hold(bool on) {
  held_ = on;
  if (!on) flush();
}

void PersistentStore::flush() {
  if (changed_.empty() || path_.empty()) return;
  try {
    write();
    failure_.clear();
  } catch (const std::exception& e) {
    failure_ = e.what();
    host::show_warning(std::string("Cannot write persistent data: ") + e.what());
  }
}

void PersistentStore::clear_memory() {
  data_.clear();
  changed_.clear();
  failure_.clear();
}

void PersistentStore::write() {
  if (path_.empty()) return;  // memory only
  fs::path p(path_);
  if (p.has_parent_path()) fs::create_directories(p.parent_path());
  // Another process may have written since we read: under the lock, take the
  // file as it is now and put only this process's changes over it.
  FileLock lock(path_);
  if (is_folder(path_)) throw HostError(folder_refused(path_));
  OnDisk d = read_disk(path_);
  if (!d.doc) {
    const std::string kept = path_ + ".bad-" + utc_stamp();
    if (::rename(path_.c_str(), kept.c_str()) != 0)
      throw HostError("'" + path_ + "' cannot be read (" + d.problem + ") nor kept aside (" + std::strerror(errno) +
                      "); it is left as it is");
    host::show_warning("Persistent data file '" + path_ + "' could not be read (" + d.problem + "); kept as '" +
                       kept + "', a new one is written.");
    d.doc = nlohmann::json::object();
  }
  // This process's changes over the file as it stands: only the entries they
  // fall on are replaced, every other application's and key's left as it is.
  nlohmann::json& doc = *d.doc;
  std::vector<BadEntry> replaced;
  for (const BadEntry& b : d.bad)
    if (const auto a = changed_.find(b.app); a != changed_.end() && (b.key.empty() || a->second.count(b.key)))
      replaced.push_back(b);
  for (const auto& [app, keys] : changed_) {
    nlohmann::json& entry = doc[app];
    if (!entry.is_object()) entry = nlohmann::json::object();
    for (const auto& [k, v] : keys) entry[k] = value_to_json(v);
  }
  if (!replaced.empty()) {
    // The entries replaced stay in the file kept aside.
    const std::string kept = path_ + ".bad-" + utc_stamp();
    std::error_code ec;
    fs::copy_file(path_, kept, fs::copy_options::overwrite_existing, ec);
    if (ec)
      throw HostError("'" + path_ + "': " + entries_named(replaced) + " cannot be read nor the file kept aside (" +
                      ec.message() + "); it is left as it is");
    host::show_warning("Persistent data file '" + path_ + "': " + entries_named(replaced) +
                       " could not be read; the file was kept as '" + kept + "' and the entry written anew.");
  }
  Data merged;
  std::vector<BadEntry> left_as_they_are;
  read_entries(doc, merged, left_as_they_are);
  // Remembered choices: after a crash the file before this write is as good.
  write_file_atomic(path_, doc.dump(2) + "\n", false, false);
  ++writes_;
  data_ = std::move(merged);
  changed_.clear();
}

namespace {
pid_t store_owner = 0;
// A child forked from the host must not write its parent's changes.
void flush_at_exit() {
  if (::getpid() == store_owner) persistent_store().flush();
}
}  // namespace

PersistentStore& persistent_store() {
  static PersistentStore s;
  static const bool at_exit = [] {
    // The write at exit shows its failures in the UI log: made before the
    // flush is registered, it is destroyed after the flush has run.
    (void)ui_log();
    store_owner = ::getpid();
    return std::atexit(flush_at_exit) == 0;
  }();
  (void)at_exit;
  return s;
}

}  // namespace host

namespace oli {
host::Value sd_get_persistent_data(std::string_view app, std::string_view key, const host::Value& dflt) {
  return host::persistent_store().get(app, key, dflt);
}
void sd_set_persistent_data(std::string_view app, std::string_view key, host::Value v) {
  host::persistent_store().set(app, key, std::move(v));
}
}  // namespace oli
