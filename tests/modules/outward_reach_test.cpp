// The outward test of an open end asks whether the part reaches a length
// beyond the end's plane: the cheap answer (kept box, vertices, plain box,
// the tight box kept per body) must be the tight box's own, for every end of
// every part kind the journals build, as written and turned and tilted.
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>
#include <algorithm>

#include "host/inquiry.hpp"
#include "host/kernel.hpp"
#include "host/model.hpp"
#include "host/module.hpp"
#include "host/tree.hpp"
#include "host/vec.hpp"
#include "module_journal_test.hpp"
#include "support/journal_motion.hpp"

namespace {

namespace fs = std::filesystem;
using host::Point3;
using host::Value;

const fs::path kExamples = fs::path(FV_TEST_FIXTURES) / ".." / ".." / "examples";

std::string read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The answer of the part's tight box in a workplane at the centre along the
// direction: whether centre + direction lies inside it.
std::optional<bool> tight_box_answer(const Value& part, const Point3& center, const Point3& direction) {
  const Value wp = elan_ui::create_workplane_pt_dir(center, direction);
  const auto box = oli::sd_inq_exact_box(part, host::Space::of(wp));
  const Point3 probe =
      oli::sd_vec_xform(oli::sd_vec_add(center, direction), host::Space::global(), host::Space::of(wp));
  elan::delete_3d(wp);
  if (!box) return std::nullopt;
  auto between = [](double v, double a, double b) { return v >= std::min(a, b) && v <= std::max(a, b); };
  const auto& [lo, hi] = *box;
  return between(probe.x, lo.x, hi.x) && between(probe.y, lo.y, hi.y) && between(probe.z, lo.z, hi.z);
}

std::string kind_of(const Value& part) {
  const Value t = oli::sd_inq_item_attribute(part, "FV_INFO", "Typ");
  return t.is_text() ? t.as_text() : std::string();
}

class OutwardReach : public ModuleJournalTest {
 protected:
  OutwardReach() : ModuleJournalTest("outward_reach", host::standard_modules()) {}

  // Every end of every marked part (the largest circle at each centre, as
  // the end finders measure one), both ways along its normal: the answers
  // compared, counted by part kind and by answer.
  void compare_every_end(const std::string& label) {
    for (const host::Handle& h : host::model().tree(host::model().root())) {
      const Value part(h);
      if (!oli::sd_inq_part_p(part) || oli::sd_inq_empty_part_p(part)) continue;
      const std::string kind = kind_of(part);
      if (kind.empty()) continue;
      std::vector<host::GeoRecord> centres;
      for (const Value& c : oli::get_selection_in_part(host::SelType::Circle3d, part, true)) {
        const auto g = oli::sd_inq_geo_props(c);
        if (!g) continue;
        auto same = std::find_if(centres.begin(), centres.end(),
                                 [&](const host::GeoRecord& e) { return oli::sd_vec_equal_p(e.center, g->center); });
        if (same == centres.end()) centres.push_back(*g);
        else if (g->radius > same->radius) *same = *g;
      }
      // Bolt holes, spokes and screws are no ends: a fifth of the part's widest circle or less.
      double widest = 0;
      for (const host::GeoRecord& g : centres) widest = std::max(widest, g.radius);
      std::erase_if(centres, [&](const host::GeoRecord& g) { return g.radius <= widest / 5; });
      for (const host::GeoRecord& g : centres)
        for (const double way : {1.0, -1.0}) {
          const Point3 d = oli::sd_vec_scale(g.direction, way);
          const auto expected = tight_box_answer(part, g.center, d);
          const auto got = oli::sd_inq_reaches_beyond(part, g.center, d, oli::sd_vec_length(d));
          ASSERT_TRUE(expected.has_value()) << label << " " << oli::sd_inq_obj_pathname(part).as_text();
          EXPECT_EQ(got, expected) << label << " " << kind << " " << oli::sd_inq_obj_pathname(part).as_text()
                                   << " end at " << g.center.x << "," << g.center.y << "," << g.center.z
                                   << " way " << way;
          ++ends[kind][*expected];
        }
    }
  }

  std::map<std::string, std::map<bool, int>> ends;
};

struct Case {
  const char* journal;
  std::uint64_t motion_seed;  // 0: as written
};

TEST_F(OutwardReach, AnswersAsThePartsTightBoxAtEveryEndAsWrittenTurnedAndTilted) {
  // of_sweep: seed 1 turns in plan by an odd angle, 2 tilts after a turn in plan.
  const Case cases[] = {{"demo.jou", 2},      {"fv_flange.jou", 0}, {"fv_pump.jou", 1},  {"fv_flange_valves.jou", 2},
                        {"welding_valves.jou", 2}, {"elbow.jou", 2},   {"cap.jou", 2},      {"fv_tee.jou", 2}};
  for (const Case& c : cases) {
    // The page of the plant is no part of it.
    std::string text = read(kExamples / c.journal);
    if (const auto v = text.find("\nview "); v != std::string::npos) text.erase(v + 1, text.find('\n', v + 1) - v);
    std::string label = c.journal;
    host::model().reset();
    if (c.motion_seed == 0) {
      EXPECT_EQ(run(text), 0) << label << messages();
    } else {
      const auto m = journal_motion::Motion::of_sweep(c.motion_seed, journal_motion::Motions::Tilted,
                                                      {-5000, -5000, -5000}, {5000, 5000, 5000});
      label += " moved by " + m.text;
      EXPECT_EQ(run(journal_motion::moved_journal(text, m)), 0) << label << messages();
    }
    compare_every_end(label);
  }
  // Every kind the journals build was asked both ways round.
  for (const char* kind : {"STRAIGHT", "ELBOW", "TEE", "REDUCER", "CAP", "Flange", "PUMP", "F_VALVE_WHEEL", "W_VALVE_WHEEL"}) {
    EXPECT_GT(ends[kind][true], 0) << kind;
    EXPECT_GT(ends[kind][false], 0) << kind;
  }
}

}  // namespace
