// OK in every dialog that builds at an origin and a direction, read from the
// definitions so that a dialog added later is covered too: with half a
// placement (an origin and no direction, or the reverse) nothing can have been
// built, and OK names what is missing, counts as refused and keeps the dialog
// with its values.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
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

struct Placing {
  std::string command, origin, direction;  // the titles of origin and zdir
};

std::vector<Placing> placing_dialogs() {
  std::vector<Placing> out;
  for (const auto& cmd : dialog::commands()) {
    const dialog::DialogDef* d = dialog::definition(cmd);
    std::string origin, direction;
    for (const auto& v : d->vars) {
      if (v.name == "origin" && v.kind == dialog::Kind::Point) origin = v.title;
      if (v.name == "zdir" && v.kind == dialog::Kind::Direction) direction = v.title;
    }
    if (!origin.empty() && !direction.empty()) out.push_back({cmd, origin, direction});
  }
  return out;
}

class PlacementOk : public ModuleJournalTest {
 protected:
  PlacementOk() : ModuleJournalTest("placement_ok", standard_modules()) {}
};

TEST_F(PlacementOk, HalfAPlacementIsNamedAndKeepsTheDialog) {
  const std::vector<Placing> dialogs = placing_dialogs();
  // The straight, elbow, tee, reducer, cap, flange, nozzle, pump and the six valves.
  EXPECT_GE(dialogs.size(), 14u);
  struct Half {
    const char* given;
    std::string Placing::*missing;
  };
  for (const Placing& p : dialogs)
    for (const Half& h : {Half{":origin 0,500,0", &Placing::direction}, Half{":zdir dir 0,0,1", &Placing::origin}}) {
      SCOPED_TRACE(p.command + " " + h.given);
      const std::size_t parts = oli::sd_inq_obj_children(oli::sd_pathname_to_obj("/")).size();
      ASSERT_EQ(run(p.command + " " + h.given), 0);
      ui_log().clear();
      EXPECT_EQ(run("complete"), 1);
      ASSERT_NE(dialog::top(), nullptr) << "OK keeps the dialog";
      EXPECT_EQ(dialog::top()->command(), p.command);
      EXPECT_TRUE(messages_contain("Please enter a value for: ")) << (ui_log().messages.empty() ? "" : ui_log().messages.back());
      EXPECT_TRUE(messages_contain(p.*h.missing)) << p.*h.missing;
      EXPECT_EQ(oli::sd_inq_obj_children(oli::sd_pathname_to_obj("/")).size(), parts);
      Input cancel;
      cancel.kind = InputKind::Cancel;
      while (dialog::running()) dialog::feed(cancel);
    }
}

}  // namespace
