// Tab completion in `fluvane shell`, asked in-process: what the word under
// the cursor may become at the start of a line, in the running dialog, on a
// path, after help and pick; and help for every verb and shell word.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "../modules/module_journal_test.hpp"
#include "common.hpp"
#include "completion.hpp"
#include "shell_cmds.hpp"

namespace {

class Completion : public ModuleJournalTest {
protected:
  Completion() : ModuleJournalTest("completion", {"fv_common", "fv_polygon_pipe"}) {}
};

TEST_F(Completion, OffersWhatTheLineCanTakeWhereTheCursorIs) {
  host::JournalRunner runner;
  fluvane::define_file_verbs(runner);
  ASSERT_EQ(run("qel_create_polygon_pipe :pnt1 0,0,0 :pntx 1000,0,0 1000,800,0\ncomplete"), 0);
  struct Case {
    const char* setup;  // journal text run first, or nullptr
    const char* line;   // the text before the cursor
    std::size_t word_start;
    std::vector<std::string> offered, not_offered;
  };
  const std::vector<Case> cases = {
      // the start of a line: shell words, verbs, commands
      {nullptr, "", 0, {"help", "ls", "pick", "save", "qel_create_polygon_pipe"}, {":pnt1"}},
      {nullptr, "qel_cre", 0, {"qel_create_polygon_pipe"}, {}},
      // a path: one level at a time, assemblies open with "/"
      {nullptr, "ls /", 3, {"/Piping1/"}, {"/Piping1/Straight1"}},
      {nullptr, "show /Piping1/St", 5, {"/Piping1/Straight1", "/Piping1/Straight2"}, {"/Piping1/"}},
      {nullptr, "ls ", 3, {"/Piping1/"}, {}},
      // help names every topic
      {nullptr, "help ", 5, {"qel_create_polygon_pipe", "pick", "tree"}, {}},
      // the running dialog's keywords, and the values of the choice that waits
      {"qel_create_polygon_pipe", ":pipe_d", 0, {":pipe_dia1"}, {":on"}},
      {"qel_create_polygon_pipe :pipe_dia1", "\"DN", 0, {"\"DN50\"", "\"DN100\""}, {}},
      {"qel_create_polygon_pipe", "complete :n", 9, {":normreihe", ":next"}, {}},
      // a choice's values after its keyword on the same line, in the running
      // dialog or in the one the line starts
      {"qel_create_polygon_pipe", ":normreihe \"", 11, {"\"DIN\"", "\"ANSI\""}, {"\"DN50\""}},
      {nullptr, "qel_create_polygon_pipe :normreihe \"St", 35, {"\"Stainless Metric\"", "\"Stainless ANSI\""}, {"\"DN50\""}},
      {"qel_create_polygon_pipe", "qel_create_polygon_pipe :pipe_dia1 \"DN1", 35, {"\"DN100\"", "\"DN150\""}, {"\"DIN\""}},
      {"qel_create_polygon_pipe :pnt1", "pick /Pip", 5, {"/Piping1/"}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.setup ? c.setup : "") + " | " + c.line);
    if (c.setup) {
      ASSERT_EQ(run(c.setup), 0);
    }
    const fluvane::Completions got = fluvane::complete_line(c.line, runner);
    EXPECT_EQ(got.word_start, c.word_start);
    auto has = [&got](const std::string& w) { return std::find(got.words.begin(), got.words.end(), w) != got.words.end(); };
    for (const auto& w : c.offered) EXPECT_TRUE(has(w)) << "not offered: " << w;
    for (const auto& w : c.not_offered) EXPECT_FALSE(has(w)) << "offered: " << w;
    if (c.setup) {
      run("cancel");
    }
  }
}

// A verb or shell word added without its help would answer with the bare
// fallback.
TEST_F(Completion, EveryVerbAndShellWordHasItsHelp) {
  host::JournalRunner runner;
  fluvane::define_file_verbs(runner);
  std::vector<std::string> topics = runner.verb_names();
  topics.insert(topics.end(), fluvane::shell_words().begin(), fluvane::shell_words().end());
  for (const auto& t : topics) {
    SCOPED_TRACE(t);
    std::ostringstream out;
    ASSERT_TRUE(fluvane::shell_word("help " + t, runner, out));
    EXPECT_EQ(out.str().rfind(t, 0), 0u) << out.str();  // its usage first
    EXPECT_NE(out.str().find("\n  "), std::string::npos) << out.str();  // then its meaning
  }
}

}  // namespace
