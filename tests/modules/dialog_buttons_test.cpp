// The buttons of every registered dialog, read from the definitions so that
// a dialog added later is covered too: a press is never lost unseen. A button
// either does what it says (the model, the panel, the prompt or the dialog
// stack changes, or it shows what it found) or, with nothing to act on, is
// refused as a disabled one is ("Punch Hole is disabled"), which the journal
// counts.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "host/dialog/engine.hpp"
#include "host/inquiry.hpp"
#include "host/kernel.hpp"
#include "host/journal.hpp"
#include "host/model.hpp"
#include "host/registry.hpp"
#include "host/module.hpp"
#include "host/session.hpp"
#include "host/tree.hpp"
#include "host/ui.hpp"
#include "module_journal_test.hpp"

using namespace host;

namespace {

struct Button {
  std::string command, name, title;
};

// Every button of every registered command with a keyword of its own, in command and panel order.
std::vector<Button> all_buttons() {
  std::vector<Button> out;
  for (const auto& cmd : dialog::commands()) {
    const dialog::DialogDef* d = dialog::definition(cmd);
    for (const auto& v : d->vars)
      if (v.kind == dialog::Kind::Button && v.on_panel) out.push_back({cmd, v.name, v.title});
  }
  return out;
}

// What a designer sees of the model: every object by path with its attributes, a part by
// its colour, volume and box.
std::string model_seen() {
  std::ostringstream os;
  const Model& md = model();
  for (const Handle& h : md.tree(md.root())) {
    const Value obj(h);
    os << to_display(oli::sd_inq_obj_pathname(obj));
    for (bool contents : {false, true})
      if (const AttrMap* attrs = md.attributes(h, contents))
        for (const auto& [name, rec] : *attrs) {
          os << " " << name;
          for (const auto& [k, v] : rec.values) os << " " << to_display(k) << "=" << to_display(v);
        }
    if (oli::sd_inq_part_p(obj)) os << " colour " << to_display(oli::sd_inq_part_color(obj));
    if (oli::sd_inq_part_p(obj) && !oli::sd_inq_empty_part_p(obj)) {
      os << " " << oli::part_volume(obj);
      if (auto box = oli::sd_inq_exact_box(obj, Space::global()))
        os << " " << to_display(Value(box->first)) << " " << to_display(Value(box->second));
    }
    os << "\n";
  }
  return os.str();
}

// Everything a press can change that a designer sees.
struct Seen {
  std::string model, panel, state;
  std::size_t stack = 0, messages = 0, lines = 0;
  bool operator==(const Seen&) const = default;
};
Seen seen() {
  return {model_seen(), dialog::panel_text(), dialog::state_name(), dialog::stack().size(),
          ui_log().messages.size(), ui_log().output_box.size()};
}

class ButtonRule : public ModuleJournalTest {
 protected:
  ButtonRule() : ModuleJournalTest("buttons", standard_modules()) {}
  static void cancel_all() {
    for (int i = 0; i < 10 && dialog::running(); ++i) {
      Input cancel;
      cancel.kind = InputKind::Cancel;
      dialog::feed(cancel);
    }
  }
};

// Buttons whose press at the start acts on what the dialog builds next: the
// elbow's turn is kept for the elbow the run builds.
bool acts_on_the_next_build(const Button& b) { return b.command == "fv_elbow" && (b.name == "rotp" || b.name == "rotm"); }

TEST_F(ButtonRule, APressAtTheStartIsSeenOrRefused) {
  const std::vector<Button> buttons = all_buttons();
  EXPECT_GE(buttons.size(), 70u);
  PipeMarks marks;
  marks.color_mark = false;
  straight("Piping1", "Straight1", {0, 0, 0}, {1, 0, 0}, 1000, marks);
  settings().set("*check_what*", Value(1));  // the colour legend starts only in a mode
  for (const Button& b : buttons) {
    if (acts_on_the_next_build(b)) continue;
    SCOPED_TRACE(b.command + " :" + b.name + " (" + b.title + ")");
    EXPECT_EQ(run(b.command), 0);
    if (!dialog::top()) continue;
    const Seen before = seen();
    const int errors = run(":" + b.name);
    const Seen after = seen();
    EXPECT_TRUE(errors > 0 || !(before == after)) << "a press nothing shows";
    if (errors > 0 && before.model == after.model) {
      EXPECT_EQ(errors, 1);
      EXPECT_TRUE(messages_contain(b.title + " is disabled")) << ui_log().messages.back();
    }
    cancel_all();
  }
}

// What a button acted on is gone (deleted, punched) or was never there (a
// nozzle placed freely stands on no pipe): the press is refused, counted,
// and changes nothing.
struct Gone {
  const char* what;
  const char* journal;  // the dialog left open, what the button acted on gone
  const char* press;
  const char* refused;
};
const Gone kGone[] = {
    {"a free nozzle's punch",
     "fv_nozzle :normreihe \"DIN\" :pipe_dia1 \"DN25\" :pipelen 200 :origin 0,500,0 :zdir dir 0,0,1", ":punch-hole",
     "Punch Hole is disabled"},
    {"a punch after Delete Last",
     "fv_nozzle :normreihe \"DIN\" :pipe_dia1 \"DN25\" :pipelen 200 :insert_to_part pick /Piping1/Straight1 @ "
     "500,0,30.15 :del_last",
     ":punch-hole", "Punch Hole is disabled"},
    {"a nozzle's second Delete Last",
     "fv_nozzle :normreihe \"DIN\" :pipe_dia1 \"DN25\" :pipelen 200 :insert_to_part pick /Piping1/Straight1 @ "
     "500,0,30.15 :punch-hole",
     ":del_last", "Delete Last is disabled"},
    {"a valve's second Delete Last",
     "fv_welding_valve_handle :normreihe \"DIN\" :pipe_dia1 \"DN50\" :pipelen 200 :connection_part pick "
     "/Piping1/Straight1 @ 1000,30.15,0 :del_last",
     ":del_last", "Delete Last is disabled"},
    {"a valve's Rot + after Delete Last",
     "fv_welding_valve_handle :normreihe \"DIN\" :pipe_dia1 \"DN50\" :pipelen 200 :connection_part pick "
     "/Piping1/Straight1 @ 1000,30.15,0 :del_last",
     ":rotp", "Rot + is disabled"},
    {"a valve's Next after Next",
     "fv_welding_valve_handle :normreihe \"DIN\" :pipe_dia1 \"DN50\" :pipelen 200 :connection_part pick "
     "/Piping1/Straight1 @ 1000,30.15,0 :next",
     ":next", "Next is disabled"},
    {"a tee's Rot - after Delete Last",
     "fv_tee :normreihe \"DIN\" :dia1 \"DN50\" :dia2 \"DN50\" :connection_part pick /Piping1/Straight1 @ "
     "1000,30.15,0 :del_last",
     ":rotm", "Rot - is disabled"},
};

TEST_F(ButtonRule, APressOnWhatIsGoneIsRefused) {
  PipeMarks marks;
  marks.color_mark = false;
  for (const Gone& g : kGone) {
    SCOPED_TRACE(g.what);
    elan::delete_3d(Value(oli::sd_inq_obj_children(oli::sd_pathname_to_obj("/"))));
    straight("Piping1", "Straight1", {0, 0, 0}, {1, 0, 0}, 1000, marks);
    ASSERT_EQ(run(g.journal), 0);
    ASSERT_NE(dialog::top(), nullptr);
    const std::string before = model_seen();
    ui_log().clear();
    EXPECT_EQ(run(g.press), 1);
    EXPECT_TRUE(messages_contain(g.refused)) << (ui_log().messages.empty() ? "" : ui_log().messages.back());
    EXPECT_EQ(model_seen(), before);
    EXPECT_NE(dialog::panel_text().find("\"" + std::string(g.refused).substr(0, std::string(g.refused).find(" is ")) +
                                        "\" [button]  (greyed)"),
              std::string::npos)
        << dialog::panel_text();
    cancel_all();
  }
}

}  // namespace
