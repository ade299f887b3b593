// Valves written to STEP read back valid without healing wherever they stand:
// the sizes and placements at which a spoke's edge on the rim, a rim's torus
// or a planar face's wires were found reading back broken, and random
// placements of the others.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "fv/kept_parts.hpp"
#include "host/geom/body.hpp"
#include "host/model.hpp"
#include "host/step_read_back.hpp"
#include "module_journal_test.hpp"

namespace {

struct Placement {
  double origin[3];
  double axis[3];
};

std::string triple(const double v[3]) {
  std::ostringstream os;
  os.precision(17);
  os << v[0] << "," << v[1] << "," << v[2];
  return os.str();
}

class ValveStepTest : public ModuleJournalTest {
protected:
  ValveStepTest()
      : ModuleJournalTest("valve_step", {"fv_common", "fv_polygon_pipe", "fv_straight", "fv_flange",
                                         "fv_welding_valves", "fv_flange_valves"}) {}

  // The valve of command (with its sizes) at p, built afresh: every solid of
  // the model read back from STEP valid, of its volume.
  void expect_valid_step(const std::string& command, const Placement& p) {
    host::model().reset();
    host::ui_log().clear();
    fv::forget_kept_parts();
    ASSERT_EQ(run(command + " :origin " + triple(p.origin) + " :zdir dir " + triple(p.axis) + "\ncomplete"), 0);
    std::vector<double> volumes;
    const host::Model& m = host::model();
    for (const host::Handle& h : m.tree(m.root())) {
      const host::Object* o = m.get(h);
      if (o->kind == host::ObjKind::Part && o->contents && o->contents->body && !o->contents->body->empty())
        volumes.push_back(geomtest::volume_about_centre(o->contents->body->shape()));
    }
    ASSERT_EQ(volumes.size(), 1u);
    const std::vector<geomtest::ReadSolid> read = geomtest::model_read_back_from_step();
    ASSERT_EQ(read.size(), 1u);
    EXPECT_TRUE(read[0].valid);
    EXPECT_NEAR(read[0].volume, volumes[0], 1e-6 * volumes[0]);
  }
};

// Random placements: origins within 20 km, axes uniform on the sphere.
std::vector<Placement> random_placements(unsigned seed, int n) {
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> u(-1, 1);
  std::vector<Placement> out;
  while (static_cast<int>(out.size()) < n) {
    Placement p{{u(rng) * 20000, u(rng) * 20000, u(rng) * 20000}, {u(rng), u(rng), u(rng)}};
    if (std::hypot(p.axis[0], p.axis[1], p.axis[2]) > 0.1) out.push_back(p);
  }
  return out;
}

TEST_F(ValveStepTest, ValvesReadBackValidWhereverTheyStand) {
  struct Case {
    const char* what;
    std::string command;
    std::vector<Placement> at;
  };
  const std::string welded = "fv_welding_valve_gearbox :normreihe \"DIN\" :pipe_dia1 ";
  const std::string flanged = "fv_flange_valve_gearbox :pclass \"PN16\" :pipe_dia1 ";
  const std::vector<Case> cases{
      {"DN200 handwheel valve whose rim read back unorientable",
       "fv_welding_valve_handwheel :normreihe \"DIN\" :pipe_dia1 \"DN200\" :pipelen 500 :wheel_at_h 500 :wheel_dia 500",
       {{{55157.1, 9882.6, 76001.6}, {-0.8746, -0.3262, -0.3587}},
        {{55157.11580751455, 9882.599467990076, 76001.55687781228},
         {-0.8746025065242655, -0.3261705431704113, -0.35872445184206625}}}},
      {"DN50 gearbox valve L70", welded + "\"DN50\" :pipelen 70 :wheel_at_h 250 :wheel_dia 250 :wheel_at_x 100",
       random_placements(531, 4)},
      {"DN100 gearbox valve 1.7 km out", welded + "\"DN100\" :pipelen 500 :wheel_at_h 150 :wheel_dia 200 :wheel_at_x 100",
       {{{1200000, 1200000, 4000}, {0.6, 0.8, 0}}, {{-1000000, 1300000, 400000}, {0.3, -0.5, 0.81}}}},
      {"DN80 flanged gearbox valve L300 H300 D300",
       flanged + "\"DN80\" :pipelen 300 :wheel_at_h 300 :wheel_dia 300 :wheel_at_x 100", random_placements(532, 4)},
      {"DN80 flanged gearbox valve", flanged + "\"DN80\" :pipelen 300 :wheel_at_h 150 :wheel_dia 200 :wheel_at_x 100",
       random_placements(533, 8)},
  };
#ifdef FV_SANITIZED_BUILD
  const std::size_t placements = 1;  // a sample: each valve takes seconds there
#else
  const std::size_t placements = std::size_t(-1);
#endif
  for (const Case& c : cases)
    for (std::size_t i = 0; i < std::min(placements, c.at.size()); ++i) {
      const Placement& p = c.at[i];
      SCOPED_TRACE(std::string(c.what) + " at " + triple(p.origin) + " along " + triple(p.axis));
      expect_valid_step(c.command, p);
    }
}

}  // namespace
