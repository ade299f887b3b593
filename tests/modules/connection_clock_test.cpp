// A component placed at the open end of a straight, or inserted into one,
// that is not round about its axis (an elbow's bend, a tee's branch, an
// eccentric reducer's flat side, a valve's actuator) turns towards the
// designer's pick, wherever the plant stands: never towards the host's
// workplane u, which follows the world's X.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/geom/inquiry.hpp"
#include "host/model.hpp"
#include "host/tree.hpp"
#include "module_journal_test.hpp"
#include "turned_layout.hpp"

namespace {

using host::Point3;
using host::Value;

class ConnectionClock : public ModuleJournalTest {
protected:
  ConnectionClock()
      : ModuleJournalTest("connection_clock", {"fv_common", "fv_polygon_pipe", "fv_straight", "fv_elbow", "fv_tee",
                                               "fv_reduction", "fv_welding_valves"}) {}

  // The centroid of the first part of /Piping1 whose "Typ" is typ.
  static std::optional<Point3> centroid_of(const std::string& typ) {
    for (const Value& p : oli::sd_inq_obj_children(oli::sd_pathname_to_obj("/Piping1"))) {
      const Value t = fv(p, "Typ");
      if (!t.is_text() || t.as_text() != typ) continue;
      const host::Object& o = *host::model().get(p.as_handle());
      const auto c = host::geom::centroid(*o.contents->body);
      if (c) return o.placement.apply({c->X(), c->Y(), c->Z()});
    }
    return std::nullopt;
  }
};

// Along the axes the straight runs along x and the pick lies above its axis
// (+z), where the workplane rule would have put the feature along +y.
TEST_F(ConnectionClock, FittingsTurnTowardsThePickWhereverThePlantStands) {
  struct Case {
    const char* name;
    const char* typ;
    std::string command;  // %P: the pick on the straight's end, %Q: a pick halfway along it
    // The centroid's side of the axis towards the pick: -1 for an eccentric
    // reducer, whose wide end hangs off its flat side.
    double side = 1;
  };
  const std::vector<Case> cases{
      {"elbow", "ELBOW", "fv_elbow :normreihe \"DIN\" :dia1 \"DN50\" :ang1 90 :connection_part pick %P\ncomplete"},
      {"tee", "TEE", "fv_tee :normreihe \"DIN\" :dia1 \"DN50\" :dia2 \"DN50\" :connection_part pick %P\ncomplete"},
      {"tee inserted", "TEE",
       "fv_tee :normreihe \"DIN\" :dia1 \"DN50\" :dia2 \"DN50\" :insert_to_part pick %Q\ncomplete"},
      {"eccentric reducer", "REDUCER",
       "fv_reducer :normreihe \"DIN\" :dia1 \"DN50\" :connection_part pick %P :dia2 \"DN80\" :excenp :on\ncomplete",
       -1},
      {"welded valve", "W_VALVE_WHEEL",
       "fv_welding_valve_handwheel :normreihe \"DIN\" :pipe_dia1 \"DN50\" :pipelen 300 :wheel_at_h 300 :wheel_dia "
       "300 :connection_part pick %P\ncomplete"},
  };
  for (const Case& c : cases) {
    std::optional<Point3> along_axes;
    for (const Turn& t : kTurns) {
      SCOPED_TRACE(std::string(c.name) + ", " + t.name);
      straight("Piping1", "Straight1", t.at({0, 0, 0}), t.dir({1, 0, 0}), 1000);
      std::string command = c.command;
      auto put = [&](const char* key, const Point3& at) {
        if (const auto k = command.find(key); k != std::string::npos)
          command.replace(k, 2, "/Piping1/Straight1 @ " + t.text(at));
      };
      put("%P", {1000, 0, 30.15});
      put("%Q", {500, 0, 30.15});
      ASSERT_EQ(run(command), 0) << command;
      const auto at = centroid_of(c.typ);
      ASSERT_TRUE(at) << "nothing built";
      const Point3 local = t.back(*at);
      EXPECT_NEAR(local.y, 0, 1e-3) << "turned away from the pick";
      EXPECT_GT(c.side * local.z, 1) << "turned away from the pick";
      if (!along_axes) along_axes = local;
      EXPECT_NEAR(local.x, along_axes->x, 1e-3);
      EXPECT_NEAR(local.y, along_axes->y, 1e-3);
      EXPECT_NEAR(local.z, along_axes->z, 1e-3);
      elan::delete_3d(oli::sd_pathname_to_obj("/Piping1"));
    }
  }
}

// A pick as far from both ends of a straight takes the end that comes first
// in the straight's own order, wherever the plant stands.
TEST_F(ConnectionClock, APickHalfwayTakesTheFirstEndWhereverThePlantStands) {
  for (const Turn& t : kTurns) {
    SCOPED_TRACE(t.name);
    straight("Piping1", "Straight1", t.at({0, 0, 0}), t.dir({1, 0, 0}), 1000);
    ASSERT_EQ(run("fv_reducer :normreihe \"DIN\" :dia1 \"DN50\" :connection_part pick /Piping1/Straight1 @ " +
                  t.text({500, 0, 30.15}) + " :dia2 \"DN80\"\ncomplete"),
              0);
    const auto at = centroid_of("REDUCER");
    ASSERT_TRUE(at) << "nothing built";
    EXPECT_LT(t.back(*at).x, 0) << "the reducer stands at the straight's far end";
    elan::delete_3d(oli::sd_pathname_to_obj("/Piping1"));
  }
}

}  // namespace
