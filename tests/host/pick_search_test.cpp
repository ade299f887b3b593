// A pick measures only the parts whose kept boxes lie nearest its point, and
// answers what a search through every part of the assembly answers: the same
// part, element and tie (the first in tree order of those as near), the same
// point landed on, on rims two parts share, between parallel pipes, off every
// part and where no part has an element of the kind; and after parts moved.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "../../host/src/kernel/internal.hpp"
#include "dn50_tube.hpp"
#include "host/geom/inquiry.hpp"
#include "host/inquiry.hpp"
#include "host/kernel.hpp"
#include "host/model.hpp"
#include "host/nearest.hpp"
#include "host/tree.hpp"
#include "host/ui.hpp"
#include "host/vec.hpp"

using namespace host;

namespace {

Point3 P(const gp_Pnt& p) { return {p.X(), p.Y(), p.Z()}; }

// The pick of an element or a part below path as a search through every part
// in tree order answers it, each part's lever its body's plain box.
PickAnswer every_part(const std::string& path, const Point3& at, const std::vector<SelType>& focus) {
  PickAnswer a;
  const Handle scope = model().pathname_to_obj(path);
  const bool wants_part = std::find(focus.begin(), focus.end(), SelType::Part) != focus.end();
  struct Candidate {
    Value item;
    Point3 on_item;
  };
  host::Nearest<Candidate> found;
  host::Nearest<Handle> part;
  for (const Handle& h : model().tree(scope)) {
    const Object* o = model().get(h);
    if (o->kind != ObjKind::Part || !o->contents->body) continue;
    const auto box = geom::plain_box(*o->contents->body);
    const double lever = box ? box->first.Distance(box->second) : 0.0;
    const auto placed = kernel::placed_at(*o);
    const geom::Body body = placed ? *o->contents->body : kernel::global_body(*o);
    const TopLoc_Location loc = placed ? *placed : TopLoc_Location();
    const gp_Pnt p(at.x, at.y, at.z);
    if (wants_part)
      if (const auto n = geom::nearest(body, SelType::Face, p, loc)) part.offer(n->distance, h, lever);
    for (SelType t : focus)
      if (seltype_is_face(t) || seltype_is_edge(t))
        if (const auto n = geom::nearest(body, t, p, loc))
          found.offer(n->distance, {kernel::elem_handle(*o, n->id), P(n->point)}, lever);
  }
  const auto best = found.best();
  if (best) a.item = best->item;
  else if (const auto p = part.best()) a.item = *p;
  if (a.item.is_nil()) return a;
  a.position = at;
  if (best && *found.distance() > tol::point) {
    a.position = best->on_item;
    a.moved = *found.distance();
  }
  return a;
}

class PickSearch : public ::testing::Test {
protected:
  void SetUp() override {
    model().reset();
    ppg_ui::geometry_mode(Value::kw("real"));
  }


  // A run of tubes end to end along a direction typed to 4 decimals.
  static void run(const std::string& owner, const std::string& prefix, int count, const Point3& from, const Point3& dir,
                  double length = 500) {
    for (int i = 0; i < count; ++i)
      dn50_tube(owner, prefix + std::to_string(i + 1), oli::sd_vec_add(from, oli::sd_vec_scale(dir, i * length)), dir, length);
  }
};

// A point picked at every kind of place: the points of each part's ends, rims
// and faces, off it and inside it, and points spread over the plant.
std::vector<Point3> pick_points(const std::vector<Value>& parts) {
  std::vector<Point3> out;
  for (std::size_t i = 0; i < parts.size(); i += 4) {
    const auto box = oli::sd_inq_loose_box(parts[i]);
    if (!box) continue;
    const Point3 lo = box->first, hi = box->second;
    const Point3 mid = oli::sd_vec_scale(oli::sd_vec_add(lo, hi), 0.5);
    for (const Point3& p : {lo, hi, mid, Point3{mid.x, mid.y, hi.z}, Point3{mid.x, mid.y, hi.z + 0.4},
                            Point3{mid.x, hi.y + 30, mid.z}})
      out.push_back(p);
  }
  // Spread over the plant by a fixed sequence.
  std::uint64_t s = 12345;
  const auto next = [&](double lo, double hi) {
    s = s * 6364136223846793005ULL + 1442695040888963407ULL;
    return lo + (hi - lo) * static_cast<double>(s >> 11) / 9007199254740992.0;
  };
  for (int k = 0; k < 24; ++k) out.push_back({next(-1000, 30000), next(-1000, 16000), next(-500, 5000)});
  out.push_back({1e7, -1e7, 0});
  return out;
}

TEST_F(PickSearch, APickAnswersWhatASearchThroughEveryPartAnswers) {
  elan_ui::create_assembly("/", "Run");
  elan_ui::create_assembly("/Run", "Riser");
  elan_ui::create_assembly("/", "Rack");
  // Rims shared along a run typed off the axes, a riser of its own, two
  // parallel runs a point between them lies as near to, a long tube that
  // widens the reach, and share copies placed by motions.
  run("/Run", "L", 24, {0, 0, 0}, {0.866, 0.5, 0});
  run("/Run/Riser", "R", 12, {10392, 6000, 0}, {0, 0, 1});
  run("/", "A", 10, {0, 3000, 0}, {1, 0, 0});
  run("/", "B", 10, {0, 3200, 0}, {1, 0, 0});
  dn50_tube("/", "Long", {0, -2000, 0}, {1, 0, 0}, 25000);
  const Value source = dn50_tube("/Rack", "Src", {20000, 10000, 0}, {0, 1, 0});
  for (int i = 0; i < 12; ++i)
    elan_ui::create_share(source, oli::sd_pathname_to_obj("/Rack"), "S" + std::to_string(i + 1),
                       {.kind = elan_ui::Placing::Kind::TranslateDirLen, .a = {1, 0, 0.001 * i}, .value = 200.0 * (i + 1)});
  std::vector<Value> parts;
  for (const Handle& h : model().tree(model().root()))
    if (model().get(h)->kind == ObjKind::Part) parts.emplace_back(h);
  const std::vector<std::vector<SelType>> focuses = {
      {SelType::Part},  {SelType::Face},  {SelType::Circle3d},
      {SelType::Torus}, {SelType::Part, SelType::Cylinder}, {SelType::Plane, SelType::Cylinder}};
  const auto compare = [&](const std::string& round) {
    const std::vector<Point3> points = pick_points(parts);
    for (const Point3& at : points) {
      for (const auto& focus : focuses)
      {
        const PickAnswer want = every_part("/", at, focus), got = resolve_pick("/", at, focus);
        const std::string where = round + " at " + to_display(Value(at));
        EXPECT_EQ(got.item, want.item) << where;
        EXPECT_EQ(got.position, want.position) << where;
        EXPECT_EQ(got.moved, want.moved) << where;
        EXPECT_EQ(got.error.empty(), !want.item.is_nil()) << where;
      }
      for (const std::string path : {"/Run", "/Run/Riser", "/Rack", "/A3"}) {
        const PickAnswer want = every_part(path, at, {SelType::Part}), got = resolve_pick(path, at, {SelType::Part});
        EXPECT_EQ(got.item, want.item) << round << " at " << to_display(Value(at)) << " in " << path;
      }
    }
  };
  compare("as built");
  // Moved, the parts are picked where they stand now.
  elan::position_pa_translate(oli::sd_pathname_to_obj("/Rack"), {0, -1, 0}, 4000);
  elan::position_pa_translate(oli::sd_pathname_to_obj("/Run/L5"), {0, 0, 1}, 300);
  elan::position_pa_rotate(oli::sd_pathname_to_obj("/B4"), {0, 3200, 0}, {0, 3200, 1}, 0.3);
  compare("moved");
}

// The parts a pick measures are the few beside its point, as many on a run
// of 400 straights as on one of 20.
TEST_F(PickSearch, APickMeasuresTheFewPartsBesideItsPointHoweverLongTheRun) {
  const auto measured = [](int legs) {
    model().reset();
    elan_ui::create_assembly("/", "Piping1");
    run("/Piping1", "L", legs, {0, 0, 0}, {0.866, 0.5, 0});
    std::vector<std::uint64_t> out;
    // On the rim two legs share, on a leg's middle, off it, and far off.
    for (const Point3& at : {Point3{433, 250, 30.15}, Point3{650, 375, 30.15}, Point3{650, 375, 80},
                             Point3{650, 375, 5000}}) {
      for (const auto& focus : std::vector<std::vector<SelType>>{{SelType::Part}, {SelType::Cylinder}}) {
        const std::uint64_t before = pick_parts_measured();
        EXPECT_TRUE(resolve_pick("/Piping1", at, focus).error.empty());
        out.push_back(pick_parts_measured() - before);
      }
    }
    return out;
  };
  const std::vector<std::uint64_t> short_run = measured(20), long_run = measured(400);

  EXPECT_EQ(long_run, short_run);
  for (std::uint64_t n : long_run) EXPECT_LE(n, 2U);
}

// A part added, moved or deleted changes the index of the parts' boxes by a
// few entries, so the edit and the pick after it cost the same on a run of
// 400 straights as on one of 20, and the pick still answers what a search
// through every part answers. A part renamed or given a record keeps its box.
TEST_F(PickSearch, APartAddedMovedOrDeletedCostsTheSameHoweverLongTheRun) {
  const Point3 along{0.866, 0.5, 0};
  const auto work = [&](int legs) {
    model().reset();
    elan_ui::create_assembly("/", "Piping1");
    run("/Piping1", "L", legs, {0, 0, 0}, along);
    struct Edit {
      const char* what;
      std::function<void()> apply;
      Point3 at;           // picked after it
      std::uint64_t boxes;  // kept boxes placed anew at most
    };
    const auto leg = [](int i) { return oli::sd_pathname_to_obj("/Piping1/L" + std::to_string(i)); };
    const std::vector<Edit> edits = {
        {"a leg added beside the run",
         [&] { dn50_tube("/Piping1", "Added", {0, 200, 0}, along); },
         {433, 450, 30.15},
         2},
        {"a leg moved", [&] { elan::position_pa_translate(leg(2), {0, 0, 1}, 300); }, {650, 375, 330.15}, 2},
        {"a leg deleted", [&] { elan::delete_3d(leg(3)); }, {1083, 625, 30.15}, 2},
        {"a leg added in the gap",
         [&] { dn50_tube("/Piping1", "Filled", oli::sd_vec_scale(along, 1000), along); },
         {1083, 625, 30.15},
         2},
        {"a leg renamed", [&] { elan::change_name_pa(leg(4), "Renamed"); }, {1516, 875, 30.15}, 0},
        {"a record on a moved leg",
         [&] { oli::sd_attach_item_attribute(leg(2), "FV_GUIDE", List{"Id", "S1"}, {.contents = false}); },
         {650, 375, 330.15},
         0},
    };
    resolve_pick("/Piping1", Point3{433, 250, 30.15}, {SelType::Part});
    std::vector<std::uint64_t> out;
    for (const Edit& e : edits) {
      const std::uint64_t boxes = kept_boxes_placed(), examined = placed_index_examined();
      e.apply();
      for (const auto& focus : std::vector<std::vector<SelType>>{{SelType::Part}, {SelType::Cylinder}}) {
        const PickAnswer got = resolve_pick("/Piping1", e.at, focus), want = every_part("/Piping1", e.at, focus);
        EXPECT_EQ(got.item, want.item) << e.what << " on " << legs << " legs";
        EXPECT_EQ(got.position, want.position) << e.what << " on " << legs << " legs";
      }
      out.push_back(kept_boxes_placed() - boxes);
      EXPECT_LE(out.back(), e.boxes) << e.what << " on " << legs << " legs";
      EXPECT_LE(placed_index_examined() - examined, 40U) << e.what << " on " << legs << " legs";
    }
    return out;
  };
  const std::vector<std::uint64_t> short_run = work(20), long_run = work(400);
  EXPECT_EQ(long_run, short_run);
}

}  // namespace
