// A dialog's typed locals that hold a part's geometry (a point, an axis, an
// end, a frame) read it again when the model changed under the run: every
// such member is named by the dialog's reread handler (DialogDef::reread),
// or by a function of its module the handler calls. A member cached across
// statements and read again by nothing turns, moves or cuts where the part
// no longer is once a command on top of the dialog, a load or a delete
// changed the model.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const fs::path kRoot = fs::path(FV_TEST_FIXTURES) / ".." / "..";

struct Source {
  std::string file, text;
};

// The module's sources (its own directory), comments left out.
std::vector<Source> module_sources(const fs::path& dir) {
  std::vector<Source> out;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    const std::string ext = e.path().extension().string();
    if (!e.is_regular_file() || (ext != ".cpp" && ext != ".hpp")) continue;
    std::ifstream in(e.path());
    std::string line, text;
    while (std::getline(in, line)) {
      if (const auto c = line.find("//"); c != std::string::npos) line.erase(c);
      text += line + "\n";
    }
    out.push_back({fs::relative(e.path(), kRoot).generic_string(), std::move(text)});
  }
  std::sort(out.begin(), out.end(), [](const Source& a, const Source& b) { return a.file < b.file; });
  return out;
}

// The text of the braces opened at or after from, without them; empty when none.
std::string braced(const std::string& text, std::size_t from) {
  const std::size_t open = text.find('{', from);
  if (open == std::string::npos) return {};
  int depth = 0;
  for (std::size_t i = open; i < text.size(); ++i) {
    if (text[i] == '{') ++depth;
    if (text[i] == '}' && --depth == 0) return text.substr(open + 1, i - open - 1);
  }
  return {};
}

// The body of a function of the module defined as "<type> name(...) {".
std::string function_body(const std::vector<Source>& srcs, const std::string& name) {
  const std::regex def("\\b" + name + R"(\s*\([^;{)]*\)\s*(const\s*)?\{)");
  for (const Source& s : srcs) {
    std::smatch m;
    if (std::regex_search(s.text, m, def)) return braced(s.text, static_cast<std::size_t>(m.position(0)));
  }
  return {};
}

struct Member {
  std::string type, name;
};

// The data members of "struct name { ... };" in the module, each declarator on its own.
std::vector<Member> struct_members(const std::vector<Source>& srcs, const std::string& name) {
  const std::regex head("\\bstruct\\s+" + name + R"(\s*\{)");
  std::string body;
  for (const Source& s : srcs) {
    std::smatch m;
    if (std::regex_search(s.text, m, head)) {
      body = braced(s.text, static_cast<std::size_t>(m.position(0)));
      break;
    }
  }
  std::vector<Member> out;
  std::istringstream in(body);
  std::string stmt;
  while (std::getline(in, stmt, ';')) {
    // The type: words, scopes and balanced template arguments, up to the first declarator.
    std::size_t i = stmt.find_first_not_of(" \t\n");
    if (i == std::string::npos || stmt.find('(') != std::string::npos) continue;
    std::size_t j = i;
    int angle = 0;
    for (; j < stmt.size(); ++j) {
      const char c = stmt[j];
      if (c == '<') ++angle;
      if (c == '>') --angle;
      if (angle == 0 && (c == ' ' || c == '\t') && stmt.find_first_not_of(" \t", j) != std::string::npos &&
          stmt.compare(i, j - i, "const") != 0 && stmt.compare(i, j - i, "static") != 0)
        break;
    }
    const std::string type = stmt.substr(i, j - i);
    // The declarators: names at the top level, initialisers and extents left out.
    std::string rest = stmt.substr(j);
    std::string names;
    int nest = 0;
    bool skipping = false;
    for (char c : rest) {
      if (c == '{' || c == '(' || c == '<' || c == '[') ++nest;
      if (c == '}' || c == ')' || c == '>' || c == ']') { --nest; continue; }
      if (nest > 0) continue;
      if (c == '=') skipping = true;
      if (c == ',') { skipping = false; names += ' '; continue; }
      if (!skipping) names += c;
    }
    std::istringstream ns(names);
    for (std::string n; ns >> n;)
      if (std::regex_match(n, std::regex(R"(\w+)"))) out.push_back({type, n});
  }
  return out;
}

// A member that holds where a part is: a point, direction, end or frame by
// its type, or a point or direction held as a value by its name.
bool holds_geometry(const Member& m) {
  static const std::regex by_type(R"(\b(Point3|Point2|Ends|FaceRing|StartEnd|FlangeMate)\b)");
  static const std::regex by_name(
      R"((\w*origin|rotvec|axis\w*|\w*cen\d?|\w*dir|\w*pnt\d?|\w*p3|\w*_ends?|\w*point\d?|anchor|toward|clock|\w*cent(er|re)))");
  if (std::regex_search(m.type, by_type)) return true;
  return std::regex_search(m.type, std::regex(R"(\bValue\b)")) && std::regex_match(m.name, by_name);
}

// Members that hold no part's geometry though their type or name says so: each names why.
struct Allowed {
  const char* file;
  const char* member;
};
const std::vector<Allowed> kAllowed = {
    // pressures shown with their colours, a colour held as three numbers
    {"modules/fv_labeling/pressure.cpp", "existing"},
};

TEST(LocalsSources, EveryPartsGeometryADialogKeepsIsReadAgain) {
  std::string found;
  int dialogs = 0;
  for (const char* top : {"modules"})
    for (const auto& dir : fs::directory_iterator(kRoot / top)) {
      if (!dir.is_directory() || dir.path().filename() == "shared") continue;
      const std::vector<Source> srcs = module_sources(dir.path());
      for (const Source& s : srcs) {
        // One definition: from a DialogDef made to the next one.
        const std::regex def_start(R"(\bDialogDef\s+\w+\s*(;|\{|=))");
        std::vector<std::size_t> starts;
        for (auto it = std::sregex_iterator(s.text.begin(), s.text.end(), def_start); it != std::sregex_iterator(); ++it)
          starts.push_back(static_cast<std::size_t>(it->position(0)));
        for (std::size_t k = 0; k < starts.size(); ++k) {
          const std::string def =
              s.text.substr(starts[k], (k + 1 < starts.size() ? starts[k + 1] : s.text.size()) - starts[k]);
          std::smatch lm, rm;
          if (!std::regex_search(def, lm, std::regex(R"(declare_locals<\s*(\w+::)*(\w+)\s*>)"))) continue;
          ++dialogs;
          const std::string locals = lm[2];
          std::string handler;
          if (std::regex_search(def, rm, std::regex(R"(\.reread\s*=\s*(\w+)\s*;)"))) {
            handler = function_body(srcs, rm[1]);
            // What the handler calls of the module reads for it too.
            std::set<std::string> called;
            const std::string own = handler;
            static const std::regex call(R"(\b(\w+)\s*\()");
            for (auto it = std::sregex_iterator(own.begin(), own.end(), call);
                 it != std::sregex_iterator(); ++it)
              called.insert((*it)[1]);
            for (const std::string& c : called) handler += "\n" + function_body(srcs, c);
          }
          const std::vector<Member> members = struct_members(srcs, locals);
          if (members.empty()) found += "\n  " + s.file + ": the members of " + locals + " were not found";
          for (const Member& m : members) {
            if (!holds_geometry(m)) continue;
            bool allowed = false;
            for (const Allowed& a : kAllowed) allowed = allowed || (s.file == a.file && m.name == a.member);
            // A state made fresh as a whole reads every member again.
            const bool fresh = std::regex_search(handler, std::regex("=\\s*" + locals + "\\s*\\{\\s*\\}"));
            if (allowed || fresh || std::regex_search(handler, std::regex("\\b" + m.name + "\\b"))) continue;
            found += "\n  " + s.file + ": " + locals + "::" + m.name + " (" + m.type + ")" +
                     (rm.empty() ? ", the dialog has no reread" : "");
          }
        }
      }
    }
  EXPECT_GE(dialogs, 30) << "the dialogs' definitions were not found";
  EXPECT_EQ(found, "") << "a part's geometry a dialog keeps across statements is read again by its reread:";
}

}  // namespace
