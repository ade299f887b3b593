// The journal language: tokens, verbs, positions of errors, keep-going.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <Standard_ConstructionError.hxx>

#include "host/journal.hpp"
#include "host/model.hpp"
#include "host/registry.hpp"
#include "host/ui.hpp"

using namespace host;

namespace {

// Records what the runner hands to the running command.
struct FakeDriver : CommandDriver {
  std::vector<std::string> log;
  bool run = false;
  bool is_command(std::string_view n) const override { return n == "fv_test"; }
  void start(std::string_view n, const SourcePos&) override {
    log.push_back("start " + std::string(n));
    run = true;
  }
  void feed(const Input& in) override {
    log.push_back(describe(in));
    if (in.kind == InputKind::Complete || in.kind == InputKind::Cancel) run = false;
  }
  bool running() const override { return run; }
  std::string status() const override { return run ? "waiting" : ""; }
};

}  // namespace

TEST(Journal, TokensKeepTheirKinds) {
  auto t = tokenize("fv_test :PIPE_DIA1 \"DN\\\"50\" 10 10.0 -2.5 1000,0,0 1.5,2 /A/B @ # comment\n");
  ASSERT_EQ(t.size(), 11u);
  EXPECT_EQ(t[0].kind, Token::Kind::Word);
  EXPECT_EQ(t[1].value, Value::kw("pipe_dia1"));
  EXPECT_EQ(t[2].value, Value("DN\"50"));
  EXPECT_EQ(t[3].value, Value(10));
  EXPECT_EQ(t[4].value, Value(10.0));
  EXPECT_EQ(t[5].value, Value(-2.5));
  EXPECT_EQ(t[6].value, Value(Point3{1000, 0, 0}));
  EXPECT_EQ(t[7].value, Value(Point2{1.5, 2}));
  EXPECT_EQ(t[8].kind, Token::Kind::Path);
  EXPECT_EQ(t[9].kind, Token::Kind::At);
  EXPECT_EQ(t[10].kind, Token::Kind::End);
  EXPECT_EQ(t[6].pos.column, 42);
}

TEST(Journal, MalformedTokensNameTheirPosition) {
  const std::pair<const char*, const char*> cases[] = {
      {"\"open text", "j:1:1: text not terminated"},
      {"\n  1000,,0", "j:2:3: malformed point"},
      {"1,2,3,4", "j:1:1: a point has two or three coordinates"},
      {"12abc", "j:1:1: malformed number"},
      {"a;b", "j:1:1: unexpected character ';'"},
      {": x", "j:1:1: a keyword needs a name"},
      {"\"bad \\q escape\"", "j:1:6: unknown escape"},
  };
  for (const auto& [src, msg] : cases) {
    try {
      tokenize(src, "j");
      ADD_FAILURE() << src;
    } catch (const JournalError& e) {
      EXPECT_EQ(std::string(e.what()).rfind(msg, 0), 0u) << e.what();
    }
  }
}

TEST(Journal, FeedsInputsAndVerbsToTheRunningCommand) {
  FakeDriver d;
  JournalRunner r(&d);
  int errors = r.run_text(
      "fv_test :pipe_dia1 \"DN50\"\n"
      "pick /A/B @ 1,2,3\n"
      "dir :face_normal 0,0,5  dir 0,0,1\n"
      "color 1,0.5,0 color none\n"
      "drag 250 drag 1,0,0\n"
      "table-select \"FV_PUMP_L\" 3\n"
      "complete\n",
      "j");
  EXPECT_EQ(errors, 0);
  const std::vector<std::string> expect = {
      "start fv_test", ":pipe_dia1", "\"DN50\"", "pick /A/B @ 1,2,3", "dir :face_normal", "dir 0,0,1",
      "color #<color 1.0,0.5,0.0>", "color NIL", "drag 250.0", "drag 1,0,0", "table-select (\"FV_PUMP_L\" 3)",
      "complete"};
  EXPECT_EQ(d.log, expect);
}

TEST(Journal, ErrorsStopOrGoOnAsAsked) {
  FakeDriver d;
  ui_log().clear();
  JournalRunner stop(&d);
  EXPECT_EQ(stop.run_text(":orphan\nfv_test\n", "j"), 1);
  EXPECT_TRUE(stop.stopped());
  EXPECT_TRUE(d.log.empty());
  ASSERT_EQ(ui_log().messages.size(), 1u);
  EXPECT_EQ(ui_log().messages[0], "j:1:1: no command is running to take ':orphan'");

  JournalRunner go(&d);
  go.set_stop_on_error(false);
  EXPECT_EQ(go.run_text("nonsense\nfv_test\npick relative\ncolor 2,0,0\n:ok\ncancel\n", "j"), 3);
  EXPECT_FALSE(go.stopped());
  EXPECT_EQ(d.log, (std::vector<std::string>{"start fv_test", ":ok", "cancel"}));
  EXPECT_NE(ui_log().messages[1].find("j:1:1: unknown command or verb 'nonsense'"), std::string::npos);
}


// A run asked before each statement stops where the answer is no: the rest
// is neither run nor read, and the command it left running is not settled.
TEST(Journal, ARunStopsBeforeAStatementWhenAsked) {
  FakeDriver d;
  ui_log().clear();
  JournalRunner r(&d);
  r.set_stop_on_error(false);
  int asked = 0;
  r.set_go_on([&] { return ++asked <= 2; });
  EXPECT_EQ(r.run_text("echo \"one\"\nfv_test\n:ok\n:dia \"DN50\n", "j"), 0);
  EXPECT_TRUE(r.stopped());
  EXPECT_EQ(r.statements_run(), 2u);
  EXPECT_EQ(asked, 3);
  EXPECT_EQ(d.log, (std::vector<std::string>{"start fv_test"}));
  EXPECT_EQ(ui_log().messages, (std::vector<std::string>{"one"}));

  // Without the question the next text runs whole.
  r.set_go_on(nullptr);
  EXPECT_EQ(r.run_text(":ok\n", "j"), 0);
  EXPECT_EQ(d.log, (std::vector<std::string>{"start fv_test", ":ok"}));
}

// An exception of the geometry kernel (no std::exception) that a verb lets
// through is the statement's error at its place; the journal goes on.
TEST(Journal, AKernelExceptionIsTheStatementsError) {
  ui_log().clear();
  JournalRunner r;
  r.set_stop_on_error(false);
  r.define_verb("kernel_throws", [](JournalRunner&, const std::vector<Token>&, std::size_t) -> std::size_t {
    throw Standard_ConstructionError("gp_Dir() - input vector has zero norm");
  });
  EXPECT_EQ(r.run_text("kernel_throws\necho \"after\"\n", "j"), 1);
  ASSERT_EQ(ui_log().messages.size(), 2u);
  EXPECT_EQ(ui_log().messages[0],
            "j:1:1: The statement failed: kernel error (Standard_ConstructionError: gp_Dir() - input vector has zero norm)");
  EXPECT_EQ(ui_log().messages[1], "after");
}

TEST(Journal, PositionsCountFromTheLineGiven) {
  // The shell runs each of its lines alone and numbers them itself: a late
  // line is neither prefixed with the lines before it nor reported at line 1.
  struct Case {
    const char* text;
    int first_line;
    const char* message;
  };
  const Case cases[] = {
      {"nonsense", 1, "<shell>:1:1: unknown command or verb 'nonsense'"},
      {"  nonsense", 7, "<shell>:7:3: unknown command or verb 'nonsense'"},
      {"\nnonsense", 100000, "<shell>:100001:1: unknown command or verb 'nonsense'"},
      {"1000,,0", 42, "<shell>:42:1: malformed point"},
  };
  FakeDriver d;
  for (const Case& c : cases) {
    ui_log().clear();
    JournalRunner r(&d);
    EXPECT_EQ(r.run_text(c.text, "<shell>", c.first_line), 1) << c.text;
    ASSERT_EQ(ui_log().messages.size(), 1u) << c.text;
    EXPECT_EQ(ui_log().messages[0].rfind(c.message, 0), 0u) << ui_log().messages[0];
  }
}

// A line that cannot be read is left out whole when the journal goes on:
// the lines before and after it run, and it is reported where it stands.
TEST(Journal, ALexicalErrorLeavesOutItsLineWhenGoingOn) {
  struct Case {
    const char* line;
    const char* says;
  };
  const Case cases[] = {
      {":dia \"DN50", "j:2:6: text not terminated before the end of the line"},
      {":len 12x5", "j:2:6: malformed number '12x5'"},
      {":len 1,2,3,4", "j:2:6: a point has two or three coordinates: '1,2,3,4'"},
      {":dia \"a\\qb\"", "j:2:8: unknown escape \\q in text"},
      {":ok \x1b", "j:2:5: control character 0x1b is not allowed"},
      {": :ok", "j:2:1: a keyword needs a name after ':'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const std::string journal = std::string("fv_test\n") + c.line + "\n:ok\n";
    FakeDriver d;
    ui_log().clear();
    JournalRunner go(&d);
    go.set_stop_on_error(false);
    EXPECT_EQ(go.run_text(journal, "j"), 1);
    EXPECT_FALSE(go.stopped());
    EXPECT_EQ(d.log, (std::vector<std::string>{"start fv_test", ":ok"}));
    ASSERT_EQ(ui_log().messages.size(), 1u);
    EXPECT_EQ(ui_log().messages[0], c.says);

    // Stopping at the first error, such a journal runs none of its lines.
    FakeDriver d2;
    ui_log().clear();
    JournalRunner stop(&d2);
    EXPECT_EQ(stop.run_text(journal, "j"), 1);
    EXPECT_TRUE(stop.stopped());
    EXPECT_TRUE(d2.log.empty());
  }
}

TEST(Journal, SetAndEchoWorkWithoutACommand) {
  ui_log().clear();
  JournalRunner r;
  EXPECT_EQ(r.run_text("set fv_lang 2 set version-string \"CADHost 19.00\" echo \"hello\"", "j"), 0);
  EXPECT_EQ(settings().get("fv_lang"), Value(2));
  EXPECT_EQ(settings().get("version-string"), Value("CADHost 19.00"));
  EXPECT_EQ(ui_log().messages.back(), "hello");
  EXPECT_EQ(r.run_file("/nonexistent/journal.jou"), 1);
}

// A journal file is read whole whether it has a size (a file) or streams in
// (a pipe, as a shell's process substitution gives it).
TEST(Journal, AFileOrAPipeRunsEveryLine) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("fv_journal_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string text = "set fv_lang 3\necho \"first\"\necho \"last\"\n";
  for (const bool pipe : {false, true}) {
    SCOPED_TRACE(pipe ? "a pipe" : "a file");
    const std::filesystem::path path = dir / (pipe ? "pipe.jou" : "file.jou");
    std::thread writer;
    if (pipe) {
      ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
      writer = std::thread([&] { std::ofstream(path) << text; });
    } else {
      std::ofstream(path) << text;
    }
    ui_log().clear();
    JournalRunner r;
    EXPECT_EQ(r.run_file(path.string()), 0);
    if (writer.joinable()) writer.join();
    EXPECT_EQ(settings().get("fv_lang"), Value(3));
    EXPECT_EQ(ui_log().messages, (std::vector<std::string>{"first", "last"}));
  }
  std::filesystem::remove_all(dir);
}

namespace {

// A line run on a model of /U/A, /U/Sub/B and /C (off the drawlist when
// asked): its one error when one is expected, and of the three parts those
// that `holds` afterwards.
struct TreeCase {
  const char* line;
  std::vector<std::string> holding;  // of /U/A, /U/Sub/B, /C
  const char* error;
};
void expect_on_tree(const TreeCase& c, bool undrawn, const std::function<bool(Model&, const Handle&)>& holds) {
  SCOPED_TRACE(c.line);
  Model& m = model();
  m.reset();
  const Handle u = m.create_assembly(m.root(), "U");
  const Handle sub = m.create_assembly(u, "Sub");
  for (const Handle& p : {m.create_part(u, "A"), m.create_part(sub, "B"), m.create_part(m.root(), "C")})
    if (undrawn) m.remove_from_drawlist(p);
  ui_log().clear();
  FakeDriver d;
  JournalRunner r(&d);
  EXPECT_EQ(r.run_text(c.line, "j"), c.error ? 1 : 0);
  if (c.error) {
    ASSERT_EQ(ui_log().messages.size(), 1u);
    EXPECT_EQ(ui_log().messages[0].rfind(c.error, 0), 0u) << ui_log().messages[0];
  }
  for (const char* path : {"/U/A", "/U/Sub/B", "/C"})
    EXPECT_EQ(holds(m, m.pathname_to_obj(path)), std::find(c.holding.begin(), c.holding.end(), path) != c.holding.end())
        << path;
  m.reset();
}

}  // namespace

// `draw PATH` puts the part, or every part of the branch, back on the drawlist
// and leaves the rest as it was.
TEST(Journal, DrawShowsABranchAgain) {
  const TreeCase cases[] = {
      {"draw /U", {"/U/A", "/U/Sub/B"}, nullptr},
      {"draw /U/Sub/B", {"/U/Sub/B"}, nullptr},
      {"draw /", {"/U/A", "/U/Sub/B", "/C"}, nullptr},
      {"draw /U/None", {}, "j:1:6: draw: no part or assembly at /U/None"},
      {"draw \"/U\"", {}, "j:1:6: draw needs a path"},
      {"draw", {}, "j:1:5: draw needs a path"},
  };
  for (const TreeCase& c : cases) expect_on_tree(c, true, [](Model& m, const Handle& h) { return m.on_drawlist(h); });
}

// delete PATH... is the designer's Delete key: what it names goes, with all
// below it, and nothing goes when a path names nothing or a command runs.
TEST(Journal, DeleteRemovesWhatTheDesignerSelected) {
  const TreeCase cases[] = {
      {"delete /C", {"/U/A", "/U/Sub/B"}, nullptr},
      {"delete /U/Sub /C", {"/U/A"}, nullptr},
      {"delete /U /U/Sub/B", {"/C"}, nullptr},
      {"delete /U/A1", {"/U/A", "/U/Sub/B", "/C"}, "j:1:8: delete: Nothing at '/U/A1'; nearest: /U/A"},
      {"delete /C /D", {"/U/A", "/U/Sub/B", "/C"}, "j:1:11: delete: Nothing at '/D'; nearest: /U, /C"},
      {"delete /", {"/U/A", "/U/Sub/B", "/C"}, "j:1:8: delete: the model's root cannot be deleted"},
      {"delete \"/C\"", {"/U/A", "/U/Sub/B", "/C"}, "j:1:8: delete needs a path"},
      {"fv_test\ndelete /C", {"/U/A", "/U/Sub/B", "/C"}, "j:2:1: delete: finish or cancel the running command first"},
  };
  for (const TreeCase& c : cases) expect_on_tree(c, false, [](Model&, const Handle& h) { return bool(h); });
}
