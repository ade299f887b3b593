// Persistent data: values under an application key ("Fluvane") and a key that
// outlive the host run. Kept in one JSON file, written atomically: at once by
// a set outside any command, else once when the command ends.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "host/value.hpp"

namespace host {

class PersistentStore {
public:
  // Uses path for reading and writing. A missing file starts empty; a
  // corrupt or unreadable one is reported (oli::sd_display_message), starts
  // empty and is left untouched until the next write keeps it aside as
  // "<path>.bad-<UTC time>" (and says so). A folder is refused (HostError)
  // and the store holds its data in memory only.
  void open(std::string path);
  const std::string& path() const { return path_; }
  Value get(std::string_view app, std::string_view key, const Value& dflt = {}) const;
  // Stores the value; a value equal to the one held is no change. Outside a
  // held stretch (a running command) the file is written at once, else by
  // the flush that ends it. A write takes a lock on "<path>.lock", reads the
  // file again and puts this process's changes over what other processes
  // wrote. A failed write is reported and the value stays in memory (and is
  // written with the next write).
  void set(std::string_view app, std::string_view key, Value v);
  // While held, sets only change memory; releasing flushes. The dialog engine
  // holds the store while a command runs.
  void hold(bool on);
  // Writes the changes not yet on disk, if any (reported, never thrown). Also
  // run when the process ends normally, so that what a command left open had
  // set is kept; a killed process loses only what it had not yet written.
  void flush();
  // Writes made to the file so far by this store.
  std::uint64_t writes() const { return writes_; }
  // Why the changes set so far are not all on disk: the error of the last
  // write, while it has not been followed by one that succeeded; "" when
  // every change was written (or none was tried yet).
  const std::string& write_failure() const { return failure_; }
  void clear_memory();

private:
  void write();
  std::string path_;
  bool held_ = false;
  std::uint64_t writes_ = 0;
  std::string failure_;
  std::map<std::string, std::map<std::string, Value, std::less<>>, std::less<>> data_;
  // Values this process set that are not yet on disk.
  std::map<std::string, std::map<std::string, Value, std::less<>>, std::less<>> changed_;
};

PersistentStore& persistent_store();

// Where the file lives unless told: $FLUVANE_STATE, else
// $XDG_CONFIG_HOME/fluvane/persistent.json, else ~/.config/fluvane/persistent.json.
std::string default_persistent_path();

}  // namespace host

namespace oli {
host::Value sd_get_persistent_data(std::string_view app, std::string_view key, const host::Value& dflt = {});
void sd_set_persistent_data(std::string_view app, std::string_view key, host::Value v);
}  // namespace oli
