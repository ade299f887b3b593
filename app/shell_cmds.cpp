/*
 * Answers the words typed for information rather than as journal statements, and prints where the
 * dialog stands after a statement. shell_word splits a line into its first word and the rest, and
 * shell_word_of picks the printer; false leaves the line to the caller, who gives it to the
 * journal runner. The printers take their facts from the host's model, menus and dialog tables at
 * the time of the call. print_after remembers the last panel and window texts in static strings,
 * so its output depends on earlier calls.
 */
#include "shell_cmds.hpp"

#include <map>
#include <ostream>
#include <string_view>

#include <nlohmann/json.hpp>

#include "host/appui.hpp"
#include "host/dialog/engine.hpp"
#include "host/error.hpp"
#include "host/model.hpp"
#include "host/modelfile.hpp"
#include "host/shells.hpp"
#include "tree_text.hpp"

namespace fluvane {

namespace {

using nlohmann::json;

// Cuts blanks, tabs and carriage returns at both ends: "  ls / " has a = 2 and b = 5, which gives
// the four characters "ls /". Once the first search has found something the last one must too, so
// only a needs the npos test.
std::string trim(std::string_view s) {
  const auto a = s.find_first_not_of(" \t\r");
  if (a == std::string_view::npos) return {};
  const auto b = s.find_last_not_of(" \t\r");
  return std::string(s.substr(a, b - a + 1));
}

// Integers and values that are not numbers keep their JSON form, so a text keeps its quotes.
// Floats lose their trailing zeros: 2.5 goes from "2.500000" to "2.5".
std::string number(const json& v) {
  if (!v.is_number_float()) return v.dump();
  std::string s = std::to_string(v.get<double>());  // 6 decimals, then trimmed
  while (s.back() == '0') s.pop_back();
  // The zeros stop at the point, so 100.0 becomes "100." and then "100"; zeros before the point
  // are not touched.
  if (s.back() == '.') s.pop_back();
  return s;
}

// p must be an array of at least three entries, since [] on a const json does not check the index.
std::string point(const json& p) { return number(p[0]) + "," + number(p[1]) + "," + number(p[2]); }

struct Topic {
  const char* usage;
  const char* meaning;
};

// The verbs of the journal language and the shell's own words.
const std::map<std::string, Topic, std::less<>>& topics() {
  // Built at the first call and kept, so the returned reference stays valid. A new shell word
  // needs an entry here, or help answers that it knows no such word.
  static const std::map<std::string, Topic, std::less<>> t{
      {"complete", {"complete", "the panel's OK: keeps what the command built"}},
      {"cancel", {"cancel", "the panel's Cancel: removes what the command built"}},
      {"pick",
       {"pick PATH [@ x,y,z]",
        "picks the object at PATH; with a point, the face, edge or element nearest it among the parts at or below "
        "PATH (/ is the whole model)"}},
      {"dir", {"dir x,y,z | dir :face_normal x,y,z", "a direction, or the normal of the planar face at the point"}},
      {"color", {"color r,g,b | color none", "the colour picker's answer, components from 0 to 1"}},
      {"drag", {"drag x,y,z | drag DISTANCE", "a drag on the polestar: translation vector or distance"}},
      {"table-select", {"table-select NAME ROW [COLUMN]", "selects a row (and cell) of a table; rows count from 0"}},
      {"confirm",
       {"confirm :overwrite|:abort [:if-asked]",
        "answers an overwrite question; with :if-asked only when one waits"}},
      {"module-controller", {"module-controller NAME :on|:off", "switches a module-controller button"}},
      {"application-button", {"application-button NAME", "presses an application button"}},
      {"exception", {"exception", "raises an error inside the running step"}},
      {"set", {"set NAME VALUE", "sets a host setting (set fv_lang 2)"}},
      {"echo", {"echo \"TEXT\"", "shows a message"}},
      {"op", {"op NAME TOKENS...", "runs a host operation with its keyword tokens (to the end of the line)"}},
      {"save", {"save \"FILE\" [:overwrite]", "saves the model (:overwrite replaces a read-only file)"}},
      {"load", {"load \"FILE\"", "loads a model, replacing the current one"}},
      {"export-step", {"export-step \"FILE\" [:overwrite]", "exports the model as STEP AP214"}},
      {"save-package", {"save-package PATH \"FILE\"", "writes the part at PATH alone as a part package"}},
      {"delete",
       {"delete PATH...", "deletes the objects at the paths as the Delete key does (an assembly with all below it)"}},
      {"draw", {"draw PATH", "draws the part at PATH, or every part below the assembly at PATH, again"}},
      {"view", {"view \"FILE\"", "writes the model as one HTML page with a 3D view"}},
      {"help", {"help [VERB|COMMAND]", "this help; a command's variables in panel order with their prompts"}},
      {"ls", {"ls [PATH]", "the objects in an assembly (default /) with their kinds"}},
      {"tree", {"tree [PATH]", "the whole tree below PATH (default /)"}},
      {"menu", {"menu", "the application's menus and the commands their buttons start"}},
      {"commands", {"commands", "the registered commands with the labels of their menu buttons"}},
      {"show", {"show PATH", "an object's kind, sysid, colour, geometry facts and attribute records"}},
      {"quit", {"quit | exit | Ctrl-D", "leaves the shell (asks first when the model has unsaved changes)"}},
      {"exit", {"exit", "the same as quit"}},
  };
  return t;
}

// Each registered command's menu-button labels.
std::string button_labels(const std::string& command) {
  // A command on two buttons gives both labels, each in quotes, with a comma between; one on no
  // button gives an empty string, which both callers test before they print.
  std::string labels;
  for (const auto& menu : host::app_ui().menus)
    for (const auto& box : menu.boxes)
      for (const auto& b : box.buttons)
        if (b.command == command) labels += (labels.empty() ? "" : ", ") + ("\"" + b.label + "\"");
  return labels;
}

void help(const host::JournalRunner& runner, std::ostream& out) {
  out << "A command name starts that command (commands lists them); keywords (:pnt1), texts (\"DN50\"), numbers\n"
         "and points (1000,0,0) answer its prompts; verbs stand for the mouse and the menus. Tab completes.\n"
         "Verbs:";
  // The verbs come from the runner and not from topics(), so one may be listed that has no entry
  // there. The shell words in the text below are fixed and have to be kept in step with
  // shell_word_of by hand.
  for (const auto& v : runner.verb_names()) out << ' ' << v;
  out << "\nShell: help [VERB|COMMAND], ls [PATH], tree [PATH], show PATH, menu, commands, quit\n"
         "The journal language: docs/journal.md\n";
}

void help_topic(const std::string& topic, const host::JournalRunner& runner, std::ostream& out) {
  // The order decides when a name has several meanings: a command wins over a topic, and a topic
  // over the short line for a plain verb.
  if (host::dialog::is_command(topic)) {
    const std::string title = host::dialog::dialog_title(topic);
    out << topic << (title.empty() ? "" : "  \"" + title + "\"");
    if (const std::string labels = button_labels(topic); !labels.empty()) out << "  menu: " << labels;
    out << "\n";
    const auto vars = host::dialog::variables(topic);
    std::size_t kw = 0, ti = 0, ki = 0;
    for (const auto& v : vars) {
      // First pass: the widest entry of each column. The 2 added to the title is for its quotes.
      kw = std::max(kw, v.keyword.size());
      ti = std::max(ti, v.title.size() + 2);
      ki = std::max(ki, v.kind.size());
    }
    for (const auto& v : vars) {
      if (v.kind == "title") {
        out << "  -- " << v.title << " --\n";
        continue;
      }
      std::string line = "  " + v.keyword;
      // Padding by resize cuts nothing, as each width is the maximum over the same rows. With kw =
      // 8, ti = 10 and ki = 6 the titles start at column 12, the kinds at 24 and the prompts at
      // 32.
      line.resize(2 + kw + 2, ' ');
      line += "\"" + v.title + "\"";
      line.resize(2 + kw + 2 + ti + 2, ' ');
      line += v.kind;
      // Padded only when a prompt follows, so other lines end with their kind.
      if (!v.prompt.empty()) {
        line.resize(2 + kw + 2 + ti + 2 + ki + 2, ' ');
        line += v.prompt;
      }
      out << line << "\n";
    }
    return;
  }
  const auto& t = topics();
  if (auto it = t.find(topic); it != t.end()) {
    out << it->second.usage << "\n  " << it->second.meaning << "\n";
    return;
  }
  if (runner.has_verb(topic)) {
    out << topic << ": a verb of the journal language (docs/journal.md)\n";
    return;
  }
  out << "help: '" << topic << "' is no command, verb or shell word (commands lists the commands)\n";
}

void commands(std::ostream& out) {
  for (const auto& name : host::dialog::commands()) {
    out << name;
    if (const std::string labels = button_labels(name); !labels.empty()) out << "  " << labels;
    out << '\n';
  }
}

void show(const std::string& path, std::ostream& out) {
  const json o = host::inspect_object(host::model().pathname_to_obj(path));
  if (o.is_null()) {
    out << "show: " << host::model().nothing_at(path) << '\n';
    return;
  }
  // The json is const, so [] must not meet a missing key: path, kind, sysid, color and attributes
  // have to be present for every object, faces and edges for a part, and origin, u and v for a
  // workplane. Volume and box are optional and tested with contains.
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
    // Texts go through dump and keep their quotes, which tells the text "16" from the number 16.
    for (const auto& [k, v] : rec.items()) out << ' ' << k << '=' << (v.is_number() ? number(v) : v.dump());
    out << '\n';
  }
}

void list(const std::string& word, const std::string& path, std::ostream& out) {
  try {
    // ls is the same walk as tree, stopped after one level. model_rows throws a HostError when
    // nothing is at the path, and an empty result gets a line of its own instead of silence.
    const auto rows = model_rows(path.empty() ? "/" : path, word == "tree" ? host::Model::kMaxDepth : 1);
    if (rows.empty()) out << (path.empty() ? "/" : path) << " is empty\n";
    else out << tree_lines(rows);
  } catch (const host::HostError& e) {
    out << word << ": " << e.what() << '\n';
  }
}

// The shell's own word of a line; false when the line is none.
bool shell_word_of(const std::string& word, const std::string& rest, const std::string& t,
                   const host::JournalRunner& runner, std::ostream& out) {
  // A form that does not fit falls through to false and so to the journal: "commands" and "menu"
  // must be the whole line, help takes at most one word, and ls and tree take one path that starts
  // with a slash.
  if (word == "help" && rest.empty()) {
    help(runner, out);
  } else if (word == "help" && rest.find_first_of(" \t") == std::string::npos) {
    help_topic(rest, runner, out);
  } else if (t == "commands") {
    commands(out);
  } else if (t == "menu") {
    out << host::render_app_ui();
  } else if ((word == "ls" || word == "tree") && rest.find_first_of(" \t") == std::string::npos &&
             (rest.empty() || rest[0] == '/')) {
    list(word, rest, out);
  } else if (word == "show") {
    // show claims its line whatever follows, so a bad path gets this hint. Unlike ls and tree it
    // accepts blanks inside the path.
    if (rest.empty() || rest[0] != '/') out << "show: a path is needed, e.g. show /Piping1/Straight1\n";
    else show(rest, out);
  } else {
    return false;
  }
  return true;
}

}  // namespace

bool shell_word(const std::string& line, const host::JournalRunner& runner, std::ostream& out) {
  const std::string t = trim(line);
  const auto blank = t.find_first_of(" \t");
  const std::string word = t.substr(0, blank);
  // "tree   /Piping1" has its first blank at 4, which gives "tree" and, after trimming,
  // "/Piping1". Without a blank, substr would be called with npos and throw, hence the separate
  // case.
  const std::string rest = blank == std::string::npos ? std::string() : trim(std::string_view(t).substr(blank));
  // A word that fails says so; the session goes on.
  try {
    if (!shell_word_of(word, rest, t, runner, out)) return false;
  } catch (const std::exception& e) {
    // A word that threw still counts as answered: returning false here would run the same line as
    // a journal statement.
    out << word << ": " << e.what() << '\n';
  }
  out.flush();
  return true;
}

void print_after(std::ostream& out, bool failed) {
  // The panel when it changed; else, and after an error, what it waits for.
  static std::string last_panel;
  // On the first call last_panel is empty, so any panel text counts as changed and is printed in
  // full.
  std::string panel = host::dialog::panel_text();
  out << (failed || panel == last_panel ? host::dialog::prompt_line() : panel);
  // Stored after an error as well, so the next statement is compared with the panel as it stood
  // then, though only the prompt line was shown.
  last_panel = std::move(panel);
  // Windows such as the colour legend, drawn again only when they change.
  static std::string last_windows;
  // When the windows go away the empty text prints nothing but is remembered, so the same legend
  // is drawn again if it comes back.
  if (std::string windows = host::shells().render(); windows != last_windows) {
    out << windows;
    last_windows = std::move(windows);
  }
  out.flush();
}

std::string startup_line() {
  // Counted at the call, so commands registered later are not in the number.
  const std::size_t n = host::dialog::commands().size();
  return "Fluvane shell: " + std::to_string(n) +
         " commands. Type a command or journal line; help, menu, ls; Tab completes; quit or Ctrl-D leaves.\n";
}

}  // namespace fluvane
