// Colour-definition tables: "*.txt" files of "from,to,r,g,b" lines that map
// value ranges (temperatures, pressures) to colours, read into the host
// tables "FV_SEL_TABLE" (logical) and "FV_SEL_TABLE_D" (display).
#include <algorithm>
#include <optional>

#include "fv_common.hpp"
#include "host/error.hpp"
#include "host/files.hpp"
#include "host/format.hpp"
#include "host/number.hpp"
#include "host/registry.hpp"
#include "host/tables.hpp"
#include "host/text.hpp"
#include "host/ui.hpp"

namespace fv_common {

namespace {

using host::List;
using host::Value;

constexpr const char* kSelTable = "FV_SEL_TABLE";
constexpr const char* kSelDisplayTable = "FV_SEL_TABLE_D";

Value kw(const char* k) { return Value::kw(k); }

std::string default_folder() { return host::format("~a/color_tables", {host::settings().get("fv_path")}); }

// The colour-table folder: fv_color_def_files_dir when it names a folder.
std::string color_folder() {
  const Value& dir = host::settings().get("fv_color_def_files_dir");
  if (dir.is_nil()) return default_folder();
  if (dir.is_text() && oli::sd_directory_p(dir.as_text())) return dir.as_text();
  host::display_warning(host::format(
         "Variable 'FV_COLOR_DEF_FILES_DIR' is pointing to an non-existing directory :~%~a~%~%Default color "
         "definition directory in the installation path is taken instead !",
         {dir}));
  return default_folder();
}

// The file name without folder and without its last extension.
std::string listed_name(const std::string& path) {
  std::string name = oli::sd_convert_filename_from_platform(path);
  if (auto slash = name.find_last_of('/'); slash != std::string::npos) name.erase(0, slash + 1);
  if (auto dot = name.find_last_of('.'); dot != std::string::npos) name.erase(dot);
  return name;
}

// A colour component: a number from 0 to 255.
std::optional<Value> component(const std::string& field) {
  auto n = host::parse_number(field);
  if (!n || n->as_number() < 0 || n->as_number() > 255) return std::nullopt;
  return n;
}

void create_selection_logical_table() {
  host::LogicalTableSpec layout;
  layout.columns = {kw("from"), kw("to"), kw("r"), kw("g"), kw("b")};
  layout.column_names = {"From", "To", "R", "G", "B"};
  layout.key_columns = {kw("from")};
  layout.secured = false;
  layout.types = {kw("string"), kw("string"), kw("number"), kw("number"), kw("number")};
  layout.units = List(5, Value());
  oli::sd_create_logical_table(kSelTable, layout);
}

void create_selection_display_table() {
  host::DisplayTableSpec layout;
  layout.title = "Temperature Color Table";
  layout.logical_table = kSelTable;
  layout.selection_mode = host::SelectionMode::SingleRow;
  layout.column_sort_ui = true;
  layout.filter_status_line = false;
  layout.columns = {kw("from"), kw("to")};
  layout.apply_columns = {kw("from")};
  layout.apply_action = kw("default");
  oli::sd_create_display_table(kSelDisplayTable, layout);
}

}  // namespace

Value func_get_color_definition_files() {
  const std::string folder = color_folder();
  if (!oli::sd_directory_p(folder)) {
    host::show_refusal(host::format("Directory for color definitions '~a' not found !", {Value(folder)}));
    return {};
  }
  const auto files = host::list_directory(host::format("~a/*.txt", {Value(folder)}));
  List raw;
  for (const auto& f : files) raw.emplace_back(f);
  host::settings().set("current-directory-list", raw);

  struct Entry {
    std::string name, path;
  };
  std::vector<Entry> entries;
  for (const auto& f : files) entries.push_back({listed_name(f), oli::sd_convert_filename_to_platform(f)});
  std::stable_sort(entries.begin(), entries.end(),
                   [](const Entry& a, const Entry& b) { return host::text_less_ignoring_case(a.name, b.name); });
  if (entries.empty()) return {};
  List names, pairs;
  for (const auto& e : entries) {
    names.emplace_back(e.name);
    pairs.emplace_back(List{Value(e.name), Value(e.path)});
  }
  return List{Value(std::move(names)), Value(std::move(pairs))};
}

Value func_create_color_selection_table(const Value& file) {
  const std::string path = oli::sd_convert_filename_to_platform(file.is_text() ? file.as_text() : host::to_display(file));
  if (!oli::sd_inq_file_status(path, host::FileStatus::Existence)) {
    host::display_refusal(host::format("Cannot find data file !~%~%~a", {Value(path)}));
    return {};
  }
  // Opened before the tables change: a file that cannot be read leaves them.
  std::optional<host::LineReader> in;
  try {
    in.emplace(path);
  } catch (const host::HostError& e) {
    host::display_refusal(host::format("Cannot read data file !~%~%~a", {Value(e.what())}));
    return {};
  }
  create_selection_logical_table();
  try {
    std::string raw;
    while (in->read_line(raw)) {
      const Value lineno(static_cast<long long>(in->line_number()));
      std::size_t b = 0, e = raw.size();
      while (b < e && raw[b] == '\r') ++b;
      while (e > b && raw[e - 1] == '\r') --e;
      std::string line = oli::sd_string_trim(std::string_view(raw).substr(b, e - b));
      if (line.empty() || line.front() == '#') continue;
      if (auto hash = line.find('#'); hash != std::string::npos) line = oli::sd_string_trim(line.substr(0, hash));
      auto fields = oli::sd_string_split(line, ",");
      if (fields.size() != 5) {
        host::display_refusal(host::format("Error in file '~a' - Line Nr. ~a - 5 values expected !", {Value(path), lineno}));
        continue;
      }
      // A range that is not two numbers has no middle to record: the row is refused with the table's read.
      if (!host::parse_number(oli::sd_string_trim(fields[0])) || !host::parse_number(oli::sd_string_trim(fields[1]))) {
        host::display_refusal(host::format("Error in file '~a' - Line Nr. ~a - from and to must be numbers !",
                                           {Value(path), lineno}));
        continue;
      }
      auto r = component(fields[2]), g = component(fields[3]), bl = component(fields[4]);
      if (!r || !g || !bl) {
        host::display_refusal(host::format(
            "Error in file '~a' - Line Nr. ~a - red, green and blue must be numbers from 0 to 255 !",
            {Value(path), lineno}));
        continue;
      }
      oli::sd_insert_logical_table_row(kSelTable, List{Value(fields[0]), Value(fields[1]), *r, *g, *bl});
    }
  } catch (const host::HostError& e) {
    // The reader has closed the file; the rows read so far stay.
    host::display_refusal(e.what());
  }
  create_selection_display_table();
  return true;
}

}  // namespace fv_common
