// Every message and output-box line a module shows has its kind where it is
// written: a refusal (host::show_refusal, host::display_refusal, which the
// journal counts), a warning or a report. The modules' sources reach the
// designer through these calls alone; any other way of showing one (a plain
// message or output-box line, the host's error call, writing the log) would
// show a refusal no journal counts, and is named here with its file and line.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const fs::path kModules = fs::path(FV_TEST_FIXTURES) / ".." / ".." / "modules";

// The code of a source file: comments and the insides of texts blanked, lines kept.
std::string code_of(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  const std::string s = ss.str();
  std::string out(s.size(), ' ');
  enum { Code, Line, Block, Text, Char } at = Code;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char c = s[i], next = i + 1 < s.size() ? s[i + 1] : '\0';
    if (c == '\n') out[i] = '\n';
    switch (at) {
      case Code:
        if (c == '/' && next == '/') at = Line;
        else if (c == '/' && next == '*') at = Block, ++i;
        else if (c == '"') at = Text;
        else if (c == '\'') at = Char;
        else if (c != '\n') out[i] = c;
        break;
      case Line:
        if (c == '\n') at = Code;
        break;
      case Block:
        if (c == '*' && next == '/') at = Code, ++i;
        break;
      case Text:
      case Char:
        if (c == '\\') ++i;
        else if (c == (at == Text ? '"' : '\'')) at = Code;
        break;
    }
  }
  return out;
}

std::vector<fs::path> module_sources() {
  std::vector<fs::path> files;
  for (const auto& e : fs::recursive_directory_iterator(kModules))
    if (e.is_regular_file() && (e.path().extension() == ".cpp" || e.path().extension() == ".hpp"))
      files.push_back(e.path());
  std::sort(files.begin(), files.end());
  return files;
}

// The places of a file where the code names one of the words.
std::vector<std::string> places(const fs::path& file, const std::vector<std::string>& words) {
  std::vector<std::string> out;
  std::istringstream code(code_of(file));
  int n = 0;
  for (std::string line; std::getline(code, line);) {
    ++n;
    for (const auto& w : words)
      for (auto at = line.find(w); at != std::string::npos; at = line.find(w, at + 1)) {
        // A word of its own: "frame2_ui::display" is not "frame2_ui::display_clear_hide".
        const char after = at + w.size() < line.size() ? line[at + w.size()] : ' ';
        if (std::isalnum(static_cast<unsigned char>(after)) || after == '_') continue;
        out.push_back(fs::relative(file, kModules).string() + ":" + std::to_string(n) + ": " + w);
        break;
      }
  }
  return out;
}

TEST(MessageKinds, ModulesShowMessagesAndOutputBoxLinesThroughTheKindedCallsAlone) {
  const std::vector<std::string> unkinded = {"sd_display_message", "display_error",      "show_error",
                                             "ui_log().messages",  "ui_log().output_box", "errors_shown",
                                             "frame2_ui::display"};
  const auto files = module_sources();
  ASSERT_GT(files.size(), 100u) << kModules;
  for (const auto& f : files)
    for (const auto& p : places(f, unkinded)) ADD_FAILURE() << p << " shows a message without a kind";
}

// The texts a kinded call of the file shows: for each call of one of the
// words, the place and every text written inside its parentheses.
struct ShownText {
  std::string place, text;
};
std::vector<ShownText> texts_shown(const fs::path& file, const std::vector<std::string>& calls) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  const std::string raw = ss.str(), code = code_of(file);
  std::vector<ShownText> out;
  for (const auto& w : calls)
    for (auto at = code.find(w + "("); at != std::string::npos; at = code.find(w + "(", at + 1)) {
      const char before = at > 0 ? code[at - 1] : ' ';
      if (std::isalnum(static_cast<unsigned char>(before)) || before == '_') continue;
      // The call's parentheses, matched in the code (a text's own are blanked there).
      std::size_t end = at + w.size(), depth = 0;
      for (; end < code.size(); ++end) {
        if (code[end] == '(') ++depth;
        if (code[end] == ')' && --depth == 0) break;
      }
      // The texts written inside them, as written.
      static const std::regex literal(R"("(?:[^"\\]|\\.)*")");
      const std::string inside = raw.substr(at + w.size(), end - at - w.size());
      std::string texts;
      for (std::sregex_iterator it(inside.begin(), inside.end(), literal), stop; it != stop; ++it) texts += it->str();
      const int line = static_cast<int>(std::count(raw.begin(), raw.begin() + static_cast<long>(at), '\n')) + 1;
      out.push_back({fs::relative(file, kModules).string() + ":" + std::to_string(line) + ": " + w, texts});
    }
  return out;
}

// A message says what it is: one that calls itself an error is a refusal the
// journal counts, one that lets the work go on is a warning and says so.
TEST(MessageKinds, AWarningNeverSaysErrorAndARefusalNeverSaysWarning) {
  int calls = 0;
  for (const auto& f : module_sources()) {
    for (const auto& t : texts_shown(f, {"show_warning", "display_warning", "show_report", "display_report"})) {
      ++calls;
      if (t.text.find("Error") != std::string::npos) ADD_FAILURE() << t.place << " lets the work go on: " << t.text;
    }
    for (const auto& t : texts_shown(f, {"show_refusal", "display_refusal", "show_refusal_with_lines"})) {
      ++calls;
      if (t.text.find("Warning") != std::string::npos) ADD_FAILURE() << t.place << " is counted: " << t.text;
    }
  }
  EXPECT_GT(calls, 300);
}

// The scan sees the calls it is to find: comments and texts aside, a
// display call in code is found on its line.
TEST(MessageKinds, TheScanFindsADisplayCallInCodeAndNotInCommentsOrTexts) {
  const fs::path file = fs::temp_directory_path() / ("fv_kinds_" + std::to_string(::getpid()) + ".cpp");
  std::ofstream(file) << "// oli::sd_display_message(\"a\")\n"
                         "/* frame2::display_error(\"b\") */ const char* t = \"show_error\";\n"
                         "void f() { oli::sd_display_message(\"c\"); }\n"
                         "void g() { host::show_refusal(\"d\"); }\n"
                         "void h() { frame2_ui::display_clear_hide(); frame2_ui::display(\"e\"); }\n";
  const auto found =
      places(file, {"sd_display_message", "display_error", "show_error", "show_refusal", "frame2_ui::display"});
  fs::remove(file);
  ASSERT_EQ(found.size(), 3u);
  EXPECT_NE(found[0].find(":3: sd_display_message"), std::string::npos) << found[0];
  EXPECT_NE(found[1].find(":4: show_refusal"), std::string::npos) << found[1];
  EXPECT_NE(found[2].find(":5: frame2_ui::display"), std::string::npos) << found[2];
}

}  // namespace
