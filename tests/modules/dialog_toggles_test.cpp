// The toggle rule of every registered dialog, read from the definitions so
// that a dialog added later is covered too: a toggle's keyword alone is a
// click (a switch of a pair goes on and its partner off, a lone check box
// flips), :on and :off set it, and the chosen switch of a pair cannot be
// switched off. Then the hanger journal that a bare keyword used to lose.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <iterator>
#include <filesystem>
#include <string>
#include <vector>

#include "host/dialog/engine.hpp"
#include "host/journal.hpp"
#include "host/module.hpp"
#include "host/session.hpp"
#include "host/tree.hpp"
#include "host/ui.hpp"
#include "module_journal_test.hpp"

using namespace host;

namespace {

struct Toggle {
  std::string command;
  std::string name, title;
  std::string partner, partner_title;  // empty for a lone check box
};

// Every toggle of every registered command, in command and panel order.
std::vector<Toggle> all_toggles() {
  std::vector<Toggle> out;
  for (const auto& cmd : dialog::commands()) {
    const dialog::DialogDef* d = dialog::definition(cmd);
    for (const auto& v : d->vars) {
      if (v.kind != dialog::Kind::Toggle) continue;
      Toggle t{cmd, v.name, v.title, v.partner, {}};
      for (const auto& o : d->vars)
        if (o.name == v.partner) t.partner_title = o.title;
      out.push_back(t);
    }
  }
  return out;
}

class ToggleRule : public ModuleJournalTest {
 protected:
  ToggleRule() : ModuleJournalTest("toggles", standard_modules()) {}

  static void cancel_all() {
    for (int i = 0; i < 10 && dialog::running(); ++i) {
      Input cancel;
      cancel.kind = InputKind::Cancel;
      dialog::feed(cancel);
    }
  }
  static bool message_contains(const std::string& text) {
    return std::any_of(ui_log().messages.begin(), ui_log().messages.end(),
                       [&](const std::string& m) { return m.find(text) != std::string::npos; });
  }
};

// What a journal does to a toggle t and its partner p, given their values before.
struct After {
  bool t, p;
  int errors;
};
struct Case {
  const char* what;
  const char* inputs;  // "T" stands for the toggle's keyword
  After (*lone)(bool t);
  After (*pair)(bool t, bool p);
};

const Case kCases[] = {
    {"alone at the end of the journal", "T", [](bool t) { return After{!t, false, 0}; },
     [](bool, bool) { return After{true, false, 0}; }},
    {"alone, then another keyword, which is taken next", "T\nT", [](bool t) { return After{t, false, 0}; },
     [](bool, bool) { return After{true, false, 0}; }},
    {"alone, then a statement that is no input", "T\necho \"next\"", [](bool t) { return After{!t, false, 0}; },
     [](bool, bool) { return After{true, false, 0}; }},
    {":on", "T :on", [](bool) { return After{true, false, 0}; }, [](bool, bool) { return After{true, false, 0}; }},
    {":off", "T :off", [](bool) { return After{false, false, 0}; },
     [](bool t, bool p) { return t ? After{true, p, 1} : After{false, p, 0}; }},
    {":off once chosen", "T\nT :off", [](bool) { return After{false, false, 0}; },
     [](bool, bool) { return After{true, false, 1}; }},
    {"a value that is no switch", "T 5", [](bool t) { return After{t, false, 1}; },
     [](bool t, bool p) { return After{t, p, 1}; }},
};

// Dialogs whose toggles act only on something picked first get it here: the
// anchor's directions switch legs of an anchor that must stand on a pipe end.
struct Setup {
  const char* command;
  const char* inputs;
};
const Setup kSetups[] = {{"fv_put_anchor", ":anchoredge pick /Piping1/Straight1 @ 1000,30.15,0"}};

std::string setup_of(const std::string& command) {
  for (const Setup& s : kSetups)
    if (command == s.command) return std::string("\n") + s.inputs;
  return {};
}

std::string with_keyword(std::string inputs, const std::string& kw) {
  for (std::size_t at = inputs.find('T'); at != std::string::npos; at = inputs.find('T', at + kw.size()))
    inputs.replace(at, 1, kw);
  return inputs;
}

// One journal case over every toggle of every dialog, so that the cases run side by side.
class EveryToggle : public ToggleRule, public ::testing::WithParamInterface<int> {};

TEST_P(EveryToggle, OfEveryDialog) {
  const Case& c = kCases[GetParam()];
  const std::vector<Toggle> toggles = all_toggles();
  int pairs = 0;
  for (const auto& t : toggles) pairs += !t.partner.empty();
  // The commands' own toggles: today 36 in 20 dialogs, 18 of them in pairs.
  EXPECT_GE(toggles.size(), 36u);
  EXPECT_GE(pairs, 18);
  PipeMarks marks;
  marks.color_mark = false;
  straight("Piping1", "Straight1", {0, 0, 0}, {1, 0, 0}, 1000, marks);
  for (const Toggle& t : toggles) {
    const bool paired = !t.partner.empty();
    SCOPED_TRACE(t.command + " :" + t.name + ": " + c.what);
    ASSERT_EQ(run(t.command + setup_of(t.command)), 0);
    ASSERT_NE(dialog::top(), nullptr);
    dialog::Run& r = *dialog::top();
    const bool t0 = r.get(t.name).truthy();
    const bool p0 = paired && r.get(t.partner).truthy();
    ui_log().clear();
    dialog::clear_trace();
    const After want = paired ? c.pair(t0, p0) : c.lone(t0);
    EXPECT_EQ(run(with_keyword(c.inputs, ":" + t.name)), want.errors);
    ASSERT_EQ(dialog::top(), &r) << "the dialog goes on";
    EXPECT_EQ(r.state_name(), "pers::top-prompt-real");
    EXPECT_EQ(r.get(t.name).truthy(), want.t);
    if (paired) {
      EXPECT_EQ(r.get(t.partner).truthy(), want.p);
    }
    if (paired && want.errors == 1 && std::string(c.inputs).find(":off") != std::string::npos) {
      EXPECT_TRUE(message_contains(t.title + " is the chosen one of " + t.title + " / " + t.partner_title +
                                   ": choose " + t.partner_title + " to switch it off"));
    }
    if (want.errors == 0) {
      const std::string key = std::string(want.t ? "pers::on-" : "pers::off-") + t.command + "-" + t.name + "->top-prompt";
      const auto& tr = dialog::trace();
      EXPECT_NE(std::find(tr.begin(), tr.end(), "transition " + key), tr.end()) << key;
    }
    cancel_all();
  }
}

INSTANTIATE_TEST_SUITE_P(Journals, EveryToggle, ::testing::Range(0, static_cast<int>(std::size(kCases))),
                         [](const ::testing::TestParamInfo<int>& i) {
                           std::string n = kCases[i.param].what;
                           for (char& ch : n)
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return n;
                         });

// A designer who writes the type alone gets that type: the next keyword no
// longer swallows it, and the hanger is marked supporting ("Dir" 0).
TEST_F(ToggleRule, AHangersTypeByItsKeywordAlone) {
  PipeMarks marks;
  marks.color_mark = false;
  struct Type {
    const char* inputs;
    int dir;
  };
  for (const Type& ty : {Type{":supporting-p\n:a1 50", 0}, Type{":supporting-p :a1 50", 0},
                         Type{":supporting-p\n:hanging-p\n:a1 50", 1}}) {
    SCOPED_TRACE(ty.inputs);
    if (const Value old = oli::sd_pathname_to_obj("/Piping1"); !old.is_nil()) elan::delete_3d(old);
    straight("Piping1", "Straight1", {0, 0, 0}, {1, 0, 0}, 1000, marks);
    ASSERT_EQ(run(std::string("fv_pipe_rod_horizontal\n") + ty.inputs + "\n:pipe\npick /Piping1/Straight1 @ 400,0,30.15\ncomplete"),
              0);
    int marked = 0;
    for (const auto& c : oli::sd_inq_obj_children(oli::sd_pathname_to_obj("/Piping1")))
      if (oli::sd_inq_assembly_p(c))
        for (const auto& p : oli::sd_inq_obj_children(c)) {
          EXPECT_EQ(oli::sd_inq_item_attribute(p, "FV_INFO", "Dir"), Value(ty.dir));
          ++marked;
        }
    EXPECT_GT(marked, 0);
  }
}

}  // namespace
