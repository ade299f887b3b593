// Persistent data: values under an application key ("Fluvane") and a key that
// outlive the host run. Kept in one JSON file; every set writes it atomically.
#pragma once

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
  // Stores and writes the file at once: under a lock on "<path>.lock" the file
  // is read again and this process's changes are put over what other
  // processes wrote. A failed write is reported and the value stays in memory
  // (and is written with the next change).
  void set(std::string_view app, std::string_view key, Value v);
  void clear_memory();

private:
  void write();
  std::string path_;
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
