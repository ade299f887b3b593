// Message tables: "messages.txt" and "menu_messages.txt" of the current
// language, one entry per line "index|comment|text", 600 entries each.
#include <optional>

#include "fv_common.hpp"
#include "host/error.hpp"
#include "host/files.hpp"
#include "host/format.hpp"
#include "host/number.hpp"
#include "host/registry.hpp"
#include "host/text.hpp"
#include "host/ui.hpp"

namespace fv_common {

namespace {

using host::List;
using host::Value;

// Language folders by fv_lang 1..7.
constexpr const char* kLanguageFolders[] = {"/messages/english", "/messages/german", "/messages/french",
                                             "/messages/italian", "/messages/spanish", "/messages/russian",
                                             "/messages/turkish"};

List empty_table() { return List(kMessageCount, Value(kUnsetMessage)); }

// Shows a format warning of this load, at most one per read_fv_menu_messages.
void warn_once(const std::string& text) {
  auto& s = host::settings();
  // Outside read_fv_menu_messages the flag may be unbound: warn then too.
  if (s.bound("errshow") && !s.get("errshow").truthy()) return;
  host::display_warning(text);
  s.set("errshow", false);
}

std::string strip_carriage_returns(std::string line) {
  std::size_t b = 0, e = line.size();
  while (b < e && line[b] == '\r') ++b;
  while (e > b && line[e - 1] == '\r') --e;
  return line.substr(b, e - b);
}

// The entry index of a trimmed first field: a whole number 0..599.
std::optional<std::size_t> entry_index(const std::string& field) {
  auto n = host::parse_number(oli::sd_string_trim(field));
  if (!n || !n->is_int() || n->as_int() < 0 || n->as_int() >= kMessageCount) return std::nullopt;
  return static_cast<std::size_t>(n->as_int());
}

void read_entries(const std::string& path, List& table) {
  host::LineReader in(path);
  std::string raw;
  while (in.read_line(raw)) {
    const std::size_t lineno = in.line_number();
    // A byte-order mark some editors write in front of UTF-8 files.
    if (lineno == 1 && raw.starts_with("\xEF\xBB\xBF")) raw.erase(0, 3);
    std::string line = strip_carriage_returns(std::move(raw));
    if (line.empty()) continue;
    auto fields = oli::sd_string_split(line, "|");
    if (fields.size() < 3) {
      warn_once(host::format(
          "Corvane message file must have 3 entries in each line!~%~% Error in line ~a~%~%Default language "
          "English is used !",
          {Value(static_cast<long long>(lineno))}));
      continue;
    }
    auto index = entry_index(fields[0]);
    if (!index) {
      warn_once(host::format(
          "Fluvane message file ~a~%~% Error in line ~a: the index must be a whole number from 0 to 599 !~%~% The "
          "line is skipped !",
          {Value(path), Value(static_cast<long long>(lineno))}));
      continue;
    }
    std::string text = oli::sd_string_trim(fields[2]);
    table[*index] = text.empty() ? Value(" ") : Value(std::move(text));
  }
}

}  // namespace

Value read_one_message_file(const std::string& language_folder, const std::string& english_folder,
                            const std::string& file) {
  List table = empty_table();
  std::string path = file;
  if (!oli::sd_inq_file_status(path, host::FileStatus::Existence)) {
    host::display_warning(host::format(
        "~%Message file :~%~%    ~a ~%~% for Fluvane is not found !~%~% English taken as default !", {Value(path)}));
    const std::string english = oli::sd_string_replace(path, language_folder, english_folder);
    if (oli::sd_inq_file_status(english, host::FileStatus::Existence) &&
        oli::sd_inq_file_status(english, host::FileStatus::ReadAccess)) {
      path = english;
      host::settings().set("fv_lang", 1);
    } else {
      host::display_refusal(host::format(
          "~%Cannot find original english file neither !~%~%You should check your directory structures !~%~%~a",
          {Value(english)}));
      return {};
    }
  }
  try {
    read_entries(path, table);
  } catch (const host::HostError& e) {
    // The reader has closed the file; what was read so far stays.
    host::display_refusal(e.what());
  }
  return table;
}

Value read_fv_menu_messages() {
  auto& s = host::settings();
  s.set("pipemessg", empty_table());
  s.set("pipemenumessg", empty_table());
  const Value path = s.get("fv_path");
  const std::string english = host::format("~a/messages/english", {path});
  s.set("errshow", true);

  std::string folder = english;
  const Value lang = s.get("fv_lang");
  if (lang.is_int() && lang.as_int() >= 1 && lang.as_int() <= 7) {
    folder = host::format("~a~a", {path, Value(kLanguageFolders[lang.as_int() - 1])});
  } else {
    s.set("fv_lang", 1);
  }
  s.set("pipemessg", read_one_message_file(folder, english, host::format("~a~a", {Value(folder), "/messages.txt"})));
  s.set("pipemenumessg",
        read_one_message_file(folder, english, host::format("~a~a", {Value(folder), "/menu_messages.txt"})));
  return s.get("pipemenumessg");
}

}  // namespace fv_common
