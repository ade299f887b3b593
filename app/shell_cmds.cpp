#include "shell_cmds.hpp"

#include <ostream>
#include <string_view>

#include <nlohmann/json.hpp>

#include "host/appui.hpp"
#include "host/dialog/engine.hpp"
#include "host/model.hpp"
#include "host/modelfile.hpp"
#include "host/shells.hpp"

namespace fluvane {

namespace {

using nlohmann::json;

std::string trim(std::string_view s) {
  const auto a = s.find_first_not_of(" \t\r");
  if (a == std::string_view::npos) return {};
  const auto b = s.find_last_not_of(" \t\r");
  return std::string(s.substr(a, b - a + 1));
}

std::string number(const json& v) {
  if (!v.is_number_float()) return v.dump();
  std::string s = std::to_string(v.get<double>());  // 6 decimals, then trimmed
  while (s.back() == '0') s.pop_back();
  if (s.back() == '.') s.pop_back();
  return s;
}

std::string point(const json& p) { return number(p[0]) + "," + number(p[1]) + "," + number(p[2]); }

void help(const host::JournalRunner& runner, std::ostream& out) {
  out << "A command name starts that command; keywords, texts, numbers and points answer its prompts.\n"
         "Verbs:";
  for (const auto& v : runner.verb_names()) out << ' ' << v;
  out << "\nShell: help, commands (the registered commands), show PATH (a part's attributes and geometry), quit\n"
         "The journal language: docs/journal.md\n";
}

// Each registered command with the labels of the menu buttons that start it.
void commands(std::ostream& out) {
  const auto& ui = host::app_ui();
  for (const auto& name : host::dialog::commands()) {
    out << name;
    std::string labels;
    for (const auto& menu : ui.menus)
      for (const auto& box : menu.boxes)
        for (const auto& b : box.buttons)
          if (b.command == name) labels += (labels.empty() ? "" : ", ") + ("\"" + b.label + "\"");
    if (!labels.empty()) out << "  " << labels;
    out << '\n';
  }
}

void show(const std::string& path, std::ostream& out) {
  const json o = host::inspect_object(host::model().pathname_to_obj(path));
  if (o.is_null()) {
    out << "show: no object at " << path << '\n';
    return;
  }
  out << o["path"].get<std::string>() << "  " << o["kind"].get<std::string>() << "  " << o["sysid"].get<std::string>()
      << '\n';
  if (o["color"].is_array()) out << "  colour: " << point(o["color"]) << '\n';
  if (o["kind"] == "part") {
    out << "  faces: " << o["faces"] << "  edges: " << o["edges"];
    if (o.contains("volume")) out << "  volume: " << number(o["volume"]) << " mm3";
    out << '\n';
    if (o.contains("box")) out << "  box: " << point(o["box"][0]) << " .. " << point(o["box"][1]) << '\n';
    if (o.value("wire", false)) out << "  wire part\n";
  }
  if (o["kind"] == "workplane")
    out << "  origin: " << point(o["origin"]) << "  u: " << point(o["u"]) << "  v: " << point(o["v"]) << '\n';
  for (const auto& [name, rec] : o["attributes"].items()) {
    out << "  " << name << ':';
    for (const auto& [k, v] : rec.items()) out << ' ' << k << '=' << (v.is_number() ? number(v) : v.dump());
    out << '\n';
  }
}

}  // namespace

bool shell_word(const std::string& line, const host::JournalRunner& runner, std::ostream& out) {
  const std::string t = trim(line);
  if (t == "help") {
    help(runner, out);
  } else if (t == "commands") {
    commands(out);
  } else if (t == "show" || t.rfind("show ", 0) == 0) {
    const std::string path = trim(std::string_view(t).substr(4));
    if (path.empty() || path[0] != '/') out << "show: a path is needed, e.g. show /Piping1/Straight1\n";
    else show(path, out);
  } else {
    return false;
  }
  out.flush();
  return true;
}

void print_panel(std::ostream& out) {
  const std::string panel = host::dialog::panel_text();
  if (!panel.empty()) out << panel << std::flush;
  // Windows such as the colour legend, drawn again only when they change.
  static std::string last_windows;
  if (std::string windows = host::shells().render(); windows != last_windows) {
    out << windows << std::flush;
    last_windows = std::move(windows);
  }
}

}  // namespace fluvane
