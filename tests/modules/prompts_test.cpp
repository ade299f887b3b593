// The prompt a designer reads while each variable of every command waits for
// input, against the table tests/fixtures/prompts.tsv (command, variable,
// prompt; a prompt may end in blanks). Where a command words no text of its
// own the framework's is built from the variable's panel title. Rows with a
// fourth field, an input, name the prompt that input leads to by itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "host/dialog/engine.hpp"
#include "host/model.hpp"
#include "module_journal_test.hpp"

using namespace host;

namespace {

struct Row {
  std::string command, variable, prompt;
  std::string after;  // the input that leads to the prompt; empty: the variable's own row
  int line = 0;
};

std::vector<Row> read_rows() {
  std::vector<Row> rows;
  std::ifstream in(std::string(FV_TEST_FIXTURES) + "/prompts.tsv");
  std::string text;
  int n = 0;
  while (std::getline(in, text)) {
    ++n;
    if (text.empty() || text[0] == '#') continue;
    const auto a = text.find('\t');
    const auto b = a == std::string::npos ? a : text.find('\t', a + 1);
    if (b == std::string::npos) {
      ADD_FAILURE() << "prompts.tsv:" << n << ": not three fields";
      continue;
    }
    const auto c = text.find('\t', b + 1);
    rows.push_back({text.substr(0, a), text.substr(a + 1, b - a - 1), text.substr(b + 1, c - b - 1),
                    c == std::string::npos ? std::string() : text.substr(c + 1), n});
  }
  return rows;
}

// The variables of a command that wait for input in a state of their own.
std::vector<std::string> waiting_variables(const std::string& command) {
  std::vector<std::string> out;
  if (const dialog::DialogDef* d = dialog::definition(command))
    for (const dialog::Var& v : d->vars)
      if (dialog::is_value_kind(v.kind) || dialog::is_subaction_kind(v.kind)) out.push_back(v.name);
  return out;
}

// A dialog that starts only from a launcher saying what it shows.
std::string started_by(const std::string& command) {
  return command == "fv_show_temp_pressure_color" ? "fv_show_temp_color" : command;
}

class PromptsTest : public ModuleJournalTest {
 protected:
  PromptsTest()
      : ModuleJournalTest("prompts", {"fv_common", "fv_polygon_pipe", "fv_straight", "fv_elbow", "fv_tee",
                                      "fv_reduction", "fv_cap", "fv_flange", "fv_welding_valves",
                                      "fv_flange_valves", "fv_nozzle", "fv_pump", "fv_pipe_hangers",
                                      "fv_profile_connections", "fv_modify", "fv_recognize", "fv_labeling",
                                      "fv_dimension", "fv_inquire", "fv_centerline_model", "stresslink"}) {}

  static void give(const Value& v) {
    Input in;
    in.kind = InputKind::Value;
    in.value = v;
    dialog::feed(in);
  }
  static void cancel() {
    Input in;
    in.kind = InputKind::Cancel;
    for (int i = 0; i < 10 && dialog::running(); ++i) dialog::feed(in);
  }
  // What the variable's state shows once its keyword was given at the top prompt.
  static std::string prompt_of(const std::string& variable) {
    const std::string line = dialog::status_line();
    const std::string waits = "waits for " + variable + " - ";
    const auto at = line.find(waits);
    return at == std::string::npos ? "(not waiting: " + line + ")" : line.substr(at + waits.size());
  }
};

TEST_F(PromptsTest, TheTableNamesEveryWaitingVariableOfEveryCommand) {
  std::map<std::string, std::set<std::string>> listed;
  for (const Row& r : read_rows()) {
    EXPECT_TRUE(dialog::is_command(r.command)) << "prompts.tsv:" << r.line << ": no command " << r.command;
    if (r.after.empty())
      EXPECT_TRUE(listed[r.command].insert(r.variable).second) << "prompts.tsv:" << r.line << ": twice";
  }
  const auto commands = dialog::commands();
  EXPECT_EQ(commands.size(), 54u);
  for (const auto& c : commands) {
    const auto vars = waiting_variables(c);
    for (const auto& v : vars) EXPECT_TRUE(listed[c].count(v)) << c << " :" << v << " has no row";
    for (const auto& v : listed[c])
      EXPECT_NE(std::find(vars.begin(), vars.end(), v), vars.end()) << c << " has no waiting variable " << v;
  }
}

TEST_F(PromptsTest, EveryWaitingVariableShowsTheTablesPrompt) {
  for (const Row& row : read_rows()) {
    if (!row.after.empty()) continue;
    SCOPED_TRACE(row.command + " :" + row.variable + " (prompts.tsv:" + std::to_string(row.line) + ")");
    dialog::start(started_by(row.command));
    ASSERT_TRUE(dialog::running());
    // Variables that wait for an earlier input are opened here: only the prompt is asked about.
    dialog::top()->set_enabled(row.variable, true);
    // One that acts on what the run holds (nothing yet) is asked for as its dialog would ask for it.
    for (const auto& v : dialog::definition(row.command)->vars)
      if (v.name == row.variable && !dialog::top()->has_target(v)) dialog::top()->queue(row.variable);
    give(Value::kw(row.variable));
    EXPECT_EQ(prompt_of(row.variable), row.prompt);
    cancel();
    ASSERT_FALSE(dialog::running());
  }
}

// An input whose handler leads on asks the next prompt by itself: a bare
// value or pick that follows answers it.
TEST_F(PromptsTest, AnInputLeadsToTheTablesNextPrompt) {
  int led = 0;
  for (const Row& row : read_rows()) {
    if (row.after.empty()) continue;
    ++led;
    SCOPED_TRACE(row.command + " " + row.after + " (prompts.tsv:" + std::to_string(row.line) + ")");
    host::model().reset();
    straight("Plant", "Pipe", {0, 0, 0}, {1, 0, 0}, 1000);
    host::ui_log().clear();
    run(row.command + " " + row.after);
    EXPECT_EQ(prompt_of(row.variable), row.prompt) << host::dialog::render();
    cancel();
    ASSERT_FALSE(dialog::running());
  }
  EXPECT_GT(led, 0);
}

}  // namespace
