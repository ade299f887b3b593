// A pick point lies on what it picks: a point typed off the picked face is
// moved onto the face (within its bounds) before any command sees it, and the
// move is reported when it is over a millimetre (to the typed tolerance). The hanger, guide and split
// dialogs then build on the pipe as for the point on it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "host/inquiry.hpp"
#include "host/model.hpp"
#include "host/tree.hpp"
#include "host/ui.hpp"
#include "module_journal_test.hpp"

using namespace host;

namespace {

class PickPoints : public ModuleJournalTest {
 protected:
  PickPoints() : ModuleJournalTest("pick_points", {"fv_common", "fv_pipe_hangers", "fv_modify"}) {}

  // The boxes of the parts a journal makes or changes beside a DN50 straight
  // from the origin to (1000, 0, 0), rounded to 1e-6 and sorted.
  std::vector<std::string> built(const std::string& journal, int errors) {
    model().reset();
    const Value pipe = straight("Piping1", "Straight1", {0, 0, 0}, {1, 0, 0}, 1000);
    const auto before = *oli::sd_inq_exact_box(pipe);
    ui_log().clear();
    EXPECT_EQ(run(journal + "\ncomplete"), errors) << journal;
    std::vector<std::string> out;
    for (const Value& p : oli::get_selection_in_assembly(SelType::Part, oli::sd_pathname_to_obj("/"))) {
      const auto box = oli::sd_inq_exact_box(p);
      if (!box || (p == pipe && *box == before)) continue;
      std::string row;
      for (const Point3& c : {box->first, box->second})
        for (double x : {c.x, c.y, c.z}) row += to_display(Value(std::round(x * 1e6) / 1e6 + 0.0)) + " ";
      out.push_back(row);
    }
    std::sort(out.begin(), out.end());
    return out;
  }
};

TEST_F(PickPoints, APickOffTheFaceBuildsOnThePipeAsAPickOnIt) {
  const char* const commands[] = {"fv_pipe_hanger_horizontal :pipe", "fv_put_guide :pipe",
                                  "fv_split_pipe_at_pos :aface"};
  const struct {
    const char* off;  // typed off the outer face
    const char* on;   // where a mouse pick lands for it
    const char* told;  // the line in the output box, nil for none
  } points[] = {
      {"400,0,80", "400,0,30.15", "lies 49.85 mm off the picked face: taken at 400,0,30.15"},
      {"400,0,30.5", "400,0,30.15", nullptr},  // 0.35 mm off: moved without a word
      // A millimetre off, as typed to 4 decimals: within the typed tolerance of it, moved without a word.
      {"400,0,31.15", "400,0,30.15", nullptr},
      {"400,0,31.1505", "400,0,30.15", nullptr},
      {"400,0,31.152", "400,0,30.15", "lies 1.002 mm off the picked face: taken at 400,0,30.15"},
      // Beyond the pipe's end: onto the end of the face, not into the air.
      {"1080,0,30.15", "1000,0,30.15", "lies 80.0 mm off the picked face: taken at 1000,0,30.15"},
  };
  for (const char* command : commands)
    for (const auto& p : points) {
      SCOPED_TRACE(std::string(command) + " @ " + p.off);
      // A split at the pipe's end cuts nothing and says so, picked there or beyond.
      const int errors = std::string(command) == "fv_split_pipe_at_pos :aface" && std::string(p.on) == "1000,0,30.15";
      const auto want = built(std::string(command) + " pick /Piping1/Straight1 @ " + p.on, errors);
      const auto got = built(std::string(command) + " pick /Piping1/Straight1 @ " + p.off, errors);
      EXPECT_EQ(got, want);
      std::string moves;
      for (const auto& line : ui_log().output_box)
        if (line.find("mm off the picked") != std::string::npos) moves += line + "\n";
      if (p.told)
        EXPECT_NE(moves.find(p.told), std::string::npos) << moves;
      else
        EXPECT_EQ(moves, "");
    }
}

}  // namespace
