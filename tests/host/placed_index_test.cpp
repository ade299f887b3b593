// The index of where the parts stand and which objects carry a record,
// caught up from the model's log of changed objects, answers after every
// kind of edit what a walk through every part of the model answers: the
// parts meeting a box and the objects carrying a record, in tree order.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "dn50_tube.hpp"
#include "host/geom/inquiry.hpp"
#include "host/inquiry.hpp"
#include "host/kernel.hpp"
#include "host/model.hpp"
#include "host/modelfile.hpp"
#include "host/tree.hpp"
#include "host/ui.hpp"
#include "host/vec.hpp"

using namespace host;

namespace {

using Box = std::pair<Point3, Point3>;

// The ranges are closed on each axis, so boxes that merely touch do meet: x from 0 to 5 meets x
// from 5 to 10. The index is held to the same rule, because the query boxes include ones that
// share a single corner with a part.
bool meet(const Box& a, const Box& b) {
  return a.first.x <= b.second.x && b.first.x <= a.second.x && a.first.y <= b.second.y && b.first.y <= a.second.y &&
         a.first.z <= b.second.z && b.first.z <= a.second.z;
}

// The parts with a body whose boxes meet the box, in tree order, as a walk finds them.
List walked_meeting(const Box& b) {
  List out;
  for (const Handle& h : model().tree(model().root())) {
    const Object* o = model().get(h);
    // The root, assemblies and parts without a body, such as /Empty, are passed over. The kind is
    // tested first, so contents are read on parts only.
    if (o->kind != ObjKind::Part || !o->contents->body) continue;
    if (const auto box = oli::sd_inq_loose_box(Value(h)); box && meet(*box, b)) out.emplace_back(h);
  }
  return out;
}

// A record can sit on the object itself or, for a part, on its contents; either one lists the
// object, and an object with both is still listed once.
List walked_with_record(std::string_view name) {
  List out;
  for (const Handle& h : model().tree(model().root())) {
    const Object* o = model().get(h);
    const bool on_contents = o->kind == ObjKind::Part && o->contents && o->contents->attrs.count(name);
    if (o->attrs.count(name) || on_contents) out.emplace_back(h);
  }
  return out;
}

// Boxes around every part's box, between parts, off the plant and over all of it.
std::vector<Box> query_boxes() {
  std::vector<Box> out;
  for (const Handle& h : model().tree(model().root()))
    if (model().get(h)->kind == ObjKind::Part)
      if (const auto b = oli::sd_inq_loose_box(Value(h))) {
        out.push_back(*b);
        // This box ends exactly at the part's low corner: a corner at 0,2900,0 gives -5,2895,-5 to
        // 0,2900,0. It catches an index that treats touching boxes as apart.
        out.push_back({oli::sd_vec_subtract(b->first, {5, 5, 5}), b->first});
        const Point3 mid = oli::sd_vec_scale(oli::sd_vec_add(b->first, b->second), 0.5);
        // A box of no size at the middle. In a tube that is the empty bore, yet it must be found,
        // since boxes are compared and not material.
        out.push_back({mid, mid});
      }
  out.push_back({{-1e6, -1e6, -1e6}, {1e6, 1e6, 1e6}});
  // Beyond everything built here, the farthest being /Long, which ends at y = 19000, so the right
  // answer is an empty list.
  out.push_back({{5e4, 5e4, 5e4}, {5.1e4, 5.1e4, 5.1e4}});
  // Cuts through the rack's row: as built, the axes of R1 and R2 at y = 3000 and 3200 run through
  // it, while R3 at 3400 passes outside.
  out.push_back({{0, 2900, -100}, {4000, 3300, 100}});
  return out;
}

class PlacedIndex : public ::testing::Test {
protected:
  void SetUp() override {
    model().reset();
    ppg_ui::geometry_mode(Value::kw("real"));
  }
  void TearDown() override { std::filesystem::remove(file_); }

  // Expects an empty model, as the paths used by the edits must be free. It is static so that an
  // edit can call it without the fixture.
  static void build() {
    elan_ui::create_assembly("/", "Run");
    elan_ui::create_assembly("/", "Rack");
    for (int i = 0; i < 8; ++i) dn50_tube("/Run", "L" + std::to_string(i + 1), {500.0 * i, 0, 0}, {1, 0, 0});
    for (int i = 0; i < 4; ++i) dn50_tube("/Rack", "R" + std::to_string(i + 1), {0, 3000.0 + 200 * i, 0}, {0, 0, 1}, 900);
    dn50_tube("/", "Long", {-2000, -1000, 0}, {0, 1, 0}, 20000);
    elan_ui::create_part("/", "Empty");
    oli::sd_attach_item_attribute(oli::sd_pathname_to_obj("/Run/L2"), "FV_GUIDE", List{"Id", "S1"});
  }

  const std::string file_ =
      (std::filesystem::temp_directory_path() / ("placed_index_" + std::to_string(::getpid()) + ".fvm")).string();
};

TEST_F(PlacedIndex, AnswersAsAWalkThroughEveryPartAfterEveryEdit) {
  elan_ui::Placing shifted;
  shifted.kind = elan_ui::Placing::Kind::TranslateDirLen;
  shifted.a = {0, 1, 0.2};
  shifted.value = 700;
  // Looks the path up when the edit runs, not when the table is made: the objects do not exist yet
  // then, and a load or reset replaces them.
  const auto obj = [](const char* path) { return oli::sd_pathname_to_obj(path); };
  // Set by one edit and used up by the next, so it has to outlive both functions.
  Value last_edge;
  struct Edit {
    const char* what;
    std::function<void()> apply;
  };
  // The edits build on each other and their order matters: each starts from the model the one
  // before left, with the index already asked about that state.
  const std::vector<Edit> edits = {
      {"built", [] { build(); }},
      {"a part moved", [&] { elan::position_pa_translate(obj("/Run/L3"), {0, 0, 1}, 400); }},
      {"an assembly moved", [&] { elan::position_pa_translate(obj("/Rack"), {1, 0, 0}, 2500); }},
      {"a part turned", [&] { elan::position_pa_rotate(obj("/Long"), {0, 0, 0}, {0, 0, 1}, 0.7); }},
      {"a copy", [&] { elan_ui::create_copy(obj("/Run/L5"), shifted); }},
      {"a share", [&] { elan_ui::create_share(obj("/Run/L6"), obj("/Rack"), "Shared", shifted); }},
      {"an assembly shared", [&] { elan_ui::create_share(obj("/Rack"), obj("/"), "Rack2", shifted); }},
      {"a shared body grown",
       [&] {
         // The far end of R1: built from 0,3000,0 with length 900, then moved 2500 along x with
         // its rack. Growing it also changes the parts that share its body, which the edit does
         // not name.
         elan_ui::create_workplane_pt_dir({2500, 3000, 900}, {0, 0, 1}, {.name = "Temp_wp"});
         ppg_ui::circle({0, 0}, 30.15);
         elan::extrude({.part = obj("/Rack/R1"), .distance = 3000, .keep_wp = false});
       }},
      {"a record on an instance", [&] { oli::sd_attach_item_attribute(obj("/Run/L7"), "FV_ANCHOR", List{"Id", "S2"}, {.contents = false}); }},
      {"a record on shared contents", [&] { oli::sd_attach_item_attribute(obj("/Rack/R2"), "FV_ISO", List{"Id", "S3"}); }},
      {"a record detached", [&] { oli::sd_detach_item_attribute(obj("/Run/L2"), "FV_GUIDE"); }},
      {"an owner changed", [&] { elan::change_pa_owner(obj("/Rack"), obj("/Run/L8")); }},
      {"a part deleted", [&] { elan::delete_3d(obj("/Run/L4")); }},
      {"an assembly deleted", [&] { elan::delete_3d(obj("/Rack2")); }},
      // A run's centre line grows and shrinks in place, at its end.
      {"a wire drawn", [&] { links_ui::create_straight(elan_ui::create_part("/", "Centre"), {0, -500, 0}, {100, -500, 0}); }},
      {"a wire grown in place",
       [&] {
         links_ui::create_straight(obj("/Centre"), {100, -500, 0}, {4900, -500, 0});
         // A quarter circle of radius 100 about 4900,-400,0 takes the wire out to x = 5000;
         // deleting it next must shrink the box again.
         last_edge = links_ui::create_arc(obj("/Centre"), {4900, -500, 0}, {5000, -400, 0}, {4900, -400, 0});
       }},
      {"a wire shortened in place", [&] { links_ui::curve_deletion(last_edge); }},
      {"a wire grown again", [&] { links_ui::create_straight(obj("/Centre"), {4900, -500, 0}, {4900, -500, 3000}); }},
      {"saved and loaded",
       [&] {
         save_model(file_);
         load_model(file_);
       }},
      {"moved after the load", [&] { elan::position_pa_translate(obj("/Rack/R3"), {0, 1, 0}, -3000); }},
      {"reset and built again",
       [&] {
         // The same paths come back at their first places, so a position remembered from before
         // the reset would show as a wrong answer.
         model().reset();
         build();
       }},
  };
  for (const Edit& e : edits) {
    e.apply();
    // The boxes are taken anew after each edit, since they follow the parts. The lists are
    // compared in order, so tree order is tested too.
    for (const Box& b : query_boxes()) {
      EXPECT_EQ(oli::sd_inq_parts_meeting_box(b), walked_meeting(b))
          << e.what << ": box " << to_display(Value(b.first)) << " " << to_display(Value(b.second));
    }
    // No edit attaches FV_NONE, so it checks the answer for a record nobody carries.
    for (const char* mark : {"FV_GUIDE", "FV_ANCHOR", "FV_ISO", "FV_NONE"})
      EXPECT_EQ(oli::sd_inq_objects_with_record(mark), walked_with_record(mark)) << e.what << ": " << mark;
    // No part is larger than the largest the index tells; a body's kept box
    // is its walk's, however it came to be (a wire edited in place).
    for (const Handle& h : model().tree(model().root()))
      if (const Object* o = model().get(h); o->kind == ObjKind::Part && o->contents->body) {
        const geom::Body& body = *o->contents->body;
        EXPECT_GE(oli::sd_inq_largest_part(), geom::kept_diagonal(body)) << e.what << ": " << o->name;
        // Built from the shape alone, so its box owes nothing to what was kept through the edits;
        // the two must then agree exactly, with tolerance 0.
        const geom::Body walked = geom::Body::from_shape(body.shape());
        const auto kept = geom::kept_box(body), fresh = geom::kept_box(walked);
        // Stops the test on a mismatch, because the comparison below reads both boxes once the
        // kept one exists.
        ASSERT_EQ(kept.has_value(), fresh.has_value()) << e.what << ": " << o->name;
        if (kept)
          EXPECT_TRUE(kept->first.IsEqual(fresh->first, 0) && kept->second.IsEqual(fresh->second, 0) &&
                      geom::kept_diagonal(body) == geom::kept_diagonal(walked))
              << e.what << ": " << o->name;
      }
    // Given in any order, with repeats, the objects come back in tree order, each once.
    List all;
    for (const Handle& h : model().tree(model().root())) all.emplace_back(h);
    // Reversed and then appended in order, so each object comes twice: A, B, C is given as C, B,
    // A, A, B, C and must return as A, B, C.
    List shuffled(all.rbegin(), all.rend());
    shuffled.insert(shuffled.end(), all.begin(), all.end());
    EXPECT_EQ(oli::sd_in_tree_order(shuffled), all) << e.what;
  }
}

}  // namespace
