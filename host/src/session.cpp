/*
 * Brings the shared host state to a known start and fills the settings from text files. start_host
 * empties the singletons, checks the installation folder, opens the persistent store, then reads
 * the site file and after it the files named in the options. read_site_settings converts each line
 * by its key and stores the result in settings(). A bad line becomes a warning and reading goes
 * on, while a file that exists but cannot be read raises HostError. What a missing file means is
 * left to the caller.
 */
#include "host/session.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "host/appui.hpp"
#include "host/dialog/engine.hpp"
#include "host/error.hpp"
#include "host/files.hpp"
#include "host/model.hpp"
#include "host/module.hpp"
#include "host/number.hpp"
#include "host/persistent.hpp"
#include "host/registry.hpp"
#include "host/shells.hpp"
#include "host/tables.hpp"
#include "host/text.hpp"
#include "host/ui.hpp"

namespace host {

std::string default_install_dir() { return FV_SOURCE_INSTALL_DIR; }

// read_site_settings refuses a key that is not listed here, comparing it exactly, asterisks and
// case included. A new setting needs an entry here and, unless its value is plain text, a branch
// there as well.
const std::vector<std::string>& site_setting_keys() {
  static const std::vector<std::string> keys = {
      "piping_assy_prefix", "straight_name",    "elbow_name",        "tee_name",
      "reducer_name",       "cap_name",         "flange_name",       "gasket_name",
      "w_valve_name",       "f_valve_name",     "pump_name",         "holder_assy_name",
      "clamp_name",         "clamp_bolt_name",  "holder_stange_name", "holder_spring_name",
      "head_plate_name",    "marker_name",      "gasket_color",      "marker_color",
      "pump_bp_color",      "pump_flange_color", "pipe_color",       "fv_lang",
      "fv_color_def_files_dir", "*fv_def_temp*", "*fv_def_press*",   "damper_parts_directory",
      "stresslink_export_dir", "qel_wt1::wt_path", "*hanger_color*", "*rod_color*",
      "*anchor_color*",     "*guide_color*"};
  return keys;
}

namespace {

// Keys whose value is one bare colour. pipe_color is left out because its value starts with a name
// and the line may be repeated.
bool is_colour_key(std::string_view k) {
  return k == "gasket_color" || k == "marker_color" || k == "pump_bp_color" || k == "pump_flange_color" ||
         k == "*hanger_color*" || k == "*rod_color*" || k == "*anchor_color*" || k == "*guide_color*";
}

// "r,g,b" with integers 0..255 -> RGB point 0..1.
std::optional<Point3> parse_rgb255(const std::vector<std::string>& parts, std::size_t from) {
  // `from` pieces may precede the colour: with from = 1 exactly four pieces pass. The exact count
  // also keeps the indexing below in range.
  if (parts.size() != from + 3) return std::nullopt;
  double c[3];
  for (int i = 0; i < 3; ++i) {
    auto n = parse_number(parts[from + static_cast<std::size_t>(i)]);
    if (!n || !n->is_int() || n->as_int() < 0 || n->as_int() > 255) return std::nullopt;
    c[i] = static_cast<double>(n->as_int()) / 255.0;
  }
  return Point3{c[0], c[1], c[2]};
}

std::string expand(std::string v) {
  const std::string tag = "<fv_path>";
  // Once, left to right: the folder itself may hold the tag.
  const std::string folder = frame2_ui::sd_get_current_working_directory();
  // The search resumes behind the inserted folder, so a folder holding the tag cannot make this
  // loop endless. With folder "/opt/fv", "<fv_path>/a" becomes "/opt/fv/a" and the search goes on
  // at index 7.
  for (auto p = v.find(tag); p != std::string::npos; p = v.find(tag, p + folder.size()))
    v.replace(p, tag.size(), folder);
  return v;
}

}  // namespace

// Returns false when nothing exists at the path and throws HostError when something is there but
// cannot be opened. Values are stored as lines are read, so a later line or file overrides an
// earlier one with the same key.
bool read_site_settings(const std::string& path) {
  std::optional<LineReader> in;
  try {
    in.emplace(path);
  } catch (const std::exception& e) {
    // Missing only when nothing is there: a folder the user may not enter hides a file that is.
    struct stat st{};
    if (::stat(path.c_str(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR)) return false;
    throw HostError(std::string("Settings file '") + path + "' cannot be read (" + e.what() + ")");
  }
  auto& s = settings();
  List pipe_colors;
  bool saw_pipe_color = false;
  int lineno = 0;
  auto bad = [&](const std::string& why) {
    host::show_warning("Settings file '" + path + "' - Line Nr. " + std::to_string(lineno) + ": " + why);
  };
  while (auto line = in->next()) {
    // Counted before blank and comment lines are skipped, so warnings give the true position in
    // the file.
    ++lineno;
    std::string t = oli::sd_string_trim(*line);
    if (t.empty() || t.front() == '#') continue;
    // The first '=' separates key and value; further ones belong to the value.
    auto eq = t.find('=');
    if (eq == std::string::npos) {
      bad("'key = value' expected");
      continue;
    }
    std::string key = oli::sd_string_trim(t.substr(0, eq));
    std::string val = oli::sd_string_trim(t.substr(eq + 1));
    const auto& keys = site_setting_keys();
    if (std::find(keys.begin(), keys.end(), key) == keys.end()) {
      bad("unknown setting '" + key + "'");
      continue;
    }
    if (key == "pipe_color") {
      auto parts = oli::sd_string_split(val, ",");
      for (auto& p : parts) p = oli::sd_string_trim(p);
      auto rgb = parse_rgb255(parts, 1);
      // Testing rgb first matters: success means four pieces, so parts[0] exists.
      if (!rgb || parts[0].empty()) {
        bad("'name,r,g,b' with r, g, b from 0 to 255 expected");
        continue;
      }
      if (!saw_pipe_color) pipe_colors.clear();
      saw_pipe_color = true;
      pipe_colors.push_back(List{parts[0], *rgb});
      continue;
    }
    if (is_colour_key(key)) {
      auto parts = oli::sd_string_split(val, ",");
      for (auto& p : parts) p = oli::sd_string_trim(p);
      auto rgb = parse_rgb255(parts, 0);
      if (!rgb) {
        bad("'r,g,b' with integers from 0 to 255 expected");
        continue;
      }
      s.set(key, *rgb);
      continue;
    }
    // fv_lang must be an integer; the other two may have a fraction.
    if (key == "fv_lang" || key == "*fv_def_temp*" || key == "*fv_def_press*") {
      auto n = parse_number(val);
      if (!n || (key == "fv_lang" && !n->is_int())) {
        bad("a number expected");
        continue;
      }
      s.set(key, *n);
      continue;
    }
    if (val.empty()) {
      bad("a value expected");
      continue;
    }
    // Name prefixes: plain letters and digits only.
    if (key.size() > 5 && (key.ends_with("_name") || key == "piping_assy_prefix")) {
      // The cast is needed because isalnum is undefined for negative char values.
      bool ok = std::all_of(val.begin(), val.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)); });
      if (!ok) {
        bad("a name prefix holds letters and digits only");
        continue;
      }
    }
    s.set(key, expand(val));
  }
  // Stored once at the end, replacing the list of an earlier file as a whole. A file without a
  // valid pipe_color line leaves that list alone.
  if (saw_pipe_color) s.set("pipe_color_list", pipe_colors);
  return true;
}

void start_host(const HostOptions& opts) {
  model().reset();
  ui_log().clear();
  settings().clear();
  dialog::reset();
  reset_kernel_session();
  install_kernel_hooks();
  reset_app_ui();
  reset_tables();
  shells().clear();
  const std::string install = opts.install_dir.empty() ? default_install_dir() : opts.install_dir;
  if (!oli::sd_directory_p(install)) {
    struct stat st{};
    if (::stat(install.c_str(), &st) != 0 && errno != ENOENT && errno != ENOTDIR)
      throw HostError("Installation folder '" + install + "' cannot be read: " + std::strerror(errno));
    throw HostError("Installation folder '" + install + "' does not exist");
  }
  // Must come before any settings are read, because expand inserts the working directory for
  // "<fv_path>".
  set_current_working_directory(install);
  persistent_store().open(opts.state_file.empty() ? default_persistent_path() : opts.state_file);
  const std::string site = install + "/settings/fv_settings.txt";
  try {
    // Trouble with the site file, missing or unreadable, ends in a warning and the start
    // continues.
    if (!read_site_settings(site))
      host::show_warning("Settings file '" + site + "' not found: name prefixes and colours are not set");
  } catch (const HostError& e) {
    host::show_warning(std::string(e.what()) + ": name prefixes and colours are not set");
  }
  // Read after the site file so that their values win. Here a missing file is an error, since the
  // caller asked for it by name.
  for (const auto& f : opts.settings_files)
    if (!read_site_settings(f)) throw HostError("Cannot read settings file '" + f + "'");
  if (opts.load_modules) load_standard_modules(opts.module_dir.empty() ? default_module_dir() : opts.module_dir);
}

}  // namespace host
