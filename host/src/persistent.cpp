#include "host/persistent.hpp"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "host/files.hpp"
#include "host/json_value.hpp"
#include "host/ui.hpp"

namespace host {

namespace fs = std::filesystem;

std::string default_persistent_path() {
  if (const char* s = std::getenv("FLUVANE_STATE"); s && *s) return s;
  if (const char* x = std::getenv("XDG_CONFIG_HOME"); x && *x) return std::string(x) + "/fluvane/persistent.json";
  if (const char* h = std::getenv("HOME"); h && *h) return std::string(h) + "/.config/fluvane/persistent.json";
  return "fluvane-persistent.json";
}

void PersistentStore::open(std::string path) {
  path_ = std::move(path);
  data_.clear();
  std::ifstream in(path_, std::ios::binary);
  if (!in) return;  // no file yet: start empty
  std::stringstream ss;
  ss << in.rdbuf();
  try {
    auto j = parse_json(ss.str());
    if (!j.is_object()) throw std::runtime_error("not a JSON object");
    for (const auto& [app, keys] : j.items()) {
      if (!keys.is_object()) throw std::runtime_error("application '" + app + "' is not an object");
      for (const auto& [k, v] : keys.items()) data_[app][k] = value_from_json(v);
    }
  } catch (const std::exception& e) {
    data_.clear();
    oli::sd_display_message("Persistent data file '" + path_ + "' is corrupt and was not read (" + e.what() +
                            "). Starting with empty persistent data; the file is kept until the next change.");
  }
}

Value PersistentStore::get(std::string_view app, std::string_view key, const Value& dflt) const {
  auto a = data_.find(app);
  if (a == data_.end()) return dflt;
  auto k = a->second.find(key);
  return k == a->second.end() ? dflt : k->second;
}

void PersistentStore::set(std::string_view app, std::string_view key, Value v) {
  data_[std::string(app)][std::string(key)] = std::move(v);
  try {
    write();
  } catch (const std::exception& e) {
    oli::sd_display_message(std::string("Cannot write persistent data: ") + e.what());
  }
}

void PersistentStore::clear_memory() { data_.clear(); }

void PersistentStore::write() const {
  if (path_.empty()) return;  // memory only
  nlohmann::json j = nlohmann::json::object();
  for (const auto& [app, keys] : data_) {
    auto& o = j[app] = nlohmann::json::object();
    for (const auto& [k, v] : keys) o[k] = value_to_json(v);
  }
  fs::path p(path_);
  if (p.has_parent_path()) fs::create_directories(p.parent_path());
  write_file_atomic(path_, j.dump(2) + "\n");
}

PersistentStore& persistent_store() {
  static PersistentStore s;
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
