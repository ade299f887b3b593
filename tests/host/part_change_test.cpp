// Every host action that moves, reshapes or deletes placed parts asks the one
// rule of what stands on them before it changes anything: a refusal leaves
// the model as it was, what the rule adds moves or goes with the parts, a
// reshape is judged on the body it leaves and undone when refused.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "host/error.hpp"
#include "host/inquiry.hpp"
#include "host/kernel.hpp"
#include "host/model.hpp"
#include "host/part_change.hpp"
#include "host/tree.hpp"
#include "host/vec.hpp"

using namespace host;

namespace {

struct PartChangeTest : ::testing::Test {
  void SetUp() override {
    model().reset();
    ppg_ui::geometry_mode(Value::kw("real"));
    a = block("A", {0, 0, 0});
    b = block("B", {5, 0, 0});
    c = block("C", {0, 50, 0});
    begin_step();  // the blocks are placed: made in a step before the one the actions run in
  }
  void TearDown() override { set_part_change_rule({}); }
  // A 10 mm cube at corner o.
  static Value block(const char* name, const Point3& o) {
    const Value part = elan_ui::create_part("/", name);
    elan_ui::create_workplane_pt_dir(o, {0, 0, 1}, {.name = "W"});
    ppg_ui::rectangle({0, 0}, {10, 10});
    elan::extrude({.part = part, .distance = 10, .keep_wp = false});
    return part;
  }
  static Point3 low(const Value& p) { return oli::sd_inq_exact_box(p, Space::global())->first; }
  Value a, b, c;
};

struct Road {
  const char* name;
  PartChange change;
  std::function<void(const Value& a, const Value& b)> act;
};

std::vector<Road> roads() {
  using P = PartChange;
  return {
      {"translate", P::Move, [](const Value& a, const Value&) { elan::position_pa_translate(a, {1, 0, 0}, 10); }},
      {"translate by two points", P::Move,
       [](const Value& a, const Value&) { elan::position_pa_translate_two_pt(a, {0, 0, 0}, {0, 0, 10}); }},
      {"rotate", P::Move,
       [](const Value& a, const Value&) { elan::position_pa_rotate(a, {0, 0, 0}, {0, 0, 1}, 0.5); }},
      {"rotate about a point and direction", P::Move,
       [](const Value& a, const Value&) { elan::position_pa_rotate_pt_dir(a, {0, 0, 0}, {1, 0, 0}, 0.5); }},
      {"match", P::Move,
       [](const Value& a, const Value&) {
         elan::position_pa_match(a, {0, 0, 0}, {1, 1, 1}, {0, 0, 1}, {0, 1, 0}, {1, 0, 0}, {2, 1, 1});
       }},
      {"an assembly moved", P::Move,
       [](const Value& a, const Value&) {
         const Value assy = elan_ui::create_assembly("/", "Assy");
         elan::change_pa_owner(assy, a);
         elan::position_pa_translate(assy, {0, 1, 0}, 10);
       }},
      {"delete", P::Delete, [](const Value& a, const Value&) { elan::delete_3d(a); }},
      {"delete of a list", P::Delete, [](const Value& a, const Value&) { elan::delete_3d(Value(List{a})); }},
      {"an assembly deleted", P::Delete,
       [](const Value& a, const Value&) {
         const Value assy = elan_ui::create_assembly("/", "Assy");
         elan::change_pa_owner(assy, a);
         elan::delete_3d(assy);
       }},
      {"union's tool", P::Delete, [](const Value& a, const Value& b) { elan::unite_3d(b, a); }},
      {"cut's tool", P::Delete, [](const Value& a, const Value& b) { elan::subtract_3d(b, a); }},
  };
}

TEST_F(PartChangeTest, EveryActionThatMovesOrDeletesPartsAsksTheRuleFirst) {
  for (const Road& road : roads()) {
    SCOPED_TRACE(road.name);
    SetUp();
    std::optional<ChangeRequest> asked;
    set_part_change_rule([&](const ChangeRequest& r) {
      asked = r;
      ChangeAnswer no;
      no.refusals = {"Refused: '/C' stands on it", "- and one more line"};
      return no;
    });
    const Point3 a_at = low(a);
    const double b_volume = oli::part_volume(b);
    try {
      road.act(a, b);
      ADD_FAILURE() << "the action went on past the refusal";
    } catch (const ActionError& e) {
      EXPECT_EQ(std::string(e.what()), "Refused: '/C' stands on it\n- and one more line");
    }
    ASSERT_TRUE(asked);
    EXPECT_EQ(asked->change, road.change);
    ASSERT_EQ(asked->parts.size(), 1u);
    EXPECT_EQ(asked->parts.front(), a);
    EXPECT_EQ(asked->replaced_by, std::string(road.name) == "union's tool" ? b : Value());
    EXPECT_TRUE(model().alive(handle_of(a))) << "nothing went";
    EXPECT_TRUE(oli::sd_vec_equal_p(low(a), a_at)) << "nothing moved";
    EXPECT_DOUBLE_EQ(oli::part_volume(b), b_volume);
  }
}

TEST_F(PartChangeTest, WhatTheRuleAddsMovesOrGoesWithTheParts) {
  set_part_change_rule([&](const ChangeRequest& r) {
    ChangeAnswer yes;
    if (std::find(r.parts.begin(), r.parts.end(), a) != r.parts.end()) yes.also = {c};
    return yes;
  });
  const Point3 c_at = low(c);
  elan::position_pa_translate(a, {0, 0, 1}, 25);
  EXPECT_TRUE(oli::sd_vec_equal_p(low(c), oli::sd_vec_add(c_at, {0, 0, 25}))) << "moved with the part";
  int then = 0;
  set_part_change_rule([&](const ChangeRequest&) {
    ChangeAnswer yes;
    yes.also = {c};
    yes.then = [&] { ++then; };
    return yes;
  });
  elan::delete_3d(a);
  EXPECT_FALSE(model().alive(handle_of(c))) << "deleted with the part";
  EXPECT_EQ(then, 1);
}

// Every action that changes a placed part's body in place asks the rule,
// which judges the body it leaves: refused, the part has its body back (its
// volume and box, no piece split off it left); judged well, the rule's last
// word runs once.
TEST_F(PartChangeTest, EveryActionThatReshapesAPlacedPartIsJudgedOnTheBodyItLeaves) {
  // The block's top face: the planar face whose plane holds its top's middle.
  const auto top_face = [](const Value& part) {
    for (const Value& f : oli::get_selection_in_part(SelType::Plane, part))
      if (const auto g = oli::sd_inq_geo_props(f, Space::global());
          g && std::abs(host::dot(oli::sd_vec_subtract({5, 5, 10}, g->center), g->direction)) < 1e-9)
        return f;
    return Value();
  };
  const struct {
    const char* name;
    std::function<void(const Value& a, const Value& b)> act;
  } rows[] = {
      {"faces moved", [&](const Value& a, const Value&) { k2_ui::move_faces(top_face(a), {0, 0, 1}, 5); }},
      {"offset", [&](const Value& a, const Value&) { qualifiers::offset(top_face(a), 5); }},
      {"scaled", [](const Value& a, const Value&) { k2_ui::scale_3d(a, {0, 0, 0}, Value(2.0)); }},
      {"mirrored in place", [&](const Value& a, const Value&) { elan_ui::mirror_in_place_face(a, top_face(a)); }},
      {"a tool subtracted", [](const Value& a, const Value& b) { elan::subtract_3d(a, b); }},
      {"a tool united", [](const Value& a, const Value& b) { elan::unite_3d(a, b); }},
      {"cut in two", [](const Value& a, const Value&) { elan::section_plane(a, {5, 0, 0}, {1, 0, 0}); }},
      {"punched", [](const Value& a, const Value&) {
         elan_ui::create_workplane_pt_dir({5, 5, 0}, {0, 0, 1}, {.name = "P"});
         ppg_ui::circle({0, 0}, 2);
         elan::punch({.parts = a, .keep_wp = false});
       }},
      {"extruded onto", [](const Value& a, const Value&) {
         elan_ui::create_workplane_pt_dir({0, 0, 10}, {0, 0, 1}, {.name = "E"});
         ppg_ui::rectangle({0, 0}, {5, 5});
         elan::extrude({.part = a, .distance = 5, .keep_wp = false});
       }},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    SetUp();
    const double volume = oli::part_volume(a);
    const auto box = oli::sd_inq_exact_box(a, Space::global());
    const std::size_t objects = model().tree(model().root()).size();
    std::optional<ChangeRequest> asked;
    bool changed_when_judged = false;
    set_part_change_rule([&](const ChangeRequest& r) {
      ChangeAnswer answer;
      if (r.change != PartChange::Reshape) return answer;
      asked = r;
      answer.judged = [&] {
        changed_when_judged = std::abs(oli::part_volume(a) - volume) > 1e-6 ||
                              !oli::sd_vec_equal_p(oli::sd_inq_exact_box(a, Space::global())->second, box->second);
        return std::vector<std::string>{"Refused: '/C' would not stand on it"};
      };
      return answer;
    });
    try {
      row.act(a, b);
      ADD_FAILURE() << "the reshape went on past the refusal";
    } catch (const ActionError& e) {
      EXPECT_EQ(std::string(e.what()), "Refused: '/C' would not stand on it");
    }
    ASSERT_TRUE(asked);
    ASSERT_EQ(asked->parts.size(), 1u);
    EXPECT_EQ(asked->parts.front(), a);
    EXPECT_TRUE(changed_when_judged) << "judged on the body the action left";
    EXPECT_NEAR(oli::part_volume(a), volume, 1e-9) << "its body back";
    EXPECT_TRUE(oli::sd_vec_equal_p(oli::sd_inq_exact_box(a, Space::global())->first, box->first));
    EXPECT_TRUE(oli::sd_vec_equal_p(oli::sd_inq_exact_box(a, Space::global())->second, box->second));
    EXPECT_TRUE(model().alive(handle_of(b))) << "the tool stays with the refusal";
    EXPECT_LE(model().tree(model().root()).size(), objects + 1) << "no piece left (a workplane the row made may stay)";
  }
  // Judged well, the reshape stays and the rule's last word runs once.
  SetUp();
  int then = 0;
  set_part_change_rule([&](const ChangeRequest& r) {
    ChangeAnswer yes;
    if (r.change != PartChange::Reshape) return yes;
    yes.judged = [] { return std::vector<std::string>{}; };
    yes.then = [&] { ++then; };
    return yes;
  });
  const double volume = oli::part_volume(a);
  k2_ui::scale_3d(a, {0, 0, 0}, Value(2.0));
  EXPECT_NEAR(oli::part_volume(a), 8 * volume, 1e-6);
  EXPECT_EQ(then, 1);
}

TEST_F(PartChangeTest, PartsMadeInTheStepNowRunningAreNotAsked) {
  int asked = 0;
  set_part_change_rule([&](const ChangeRequest&) {
    ++asked;
    return ChangeAnswer{};
  });
  begin_step();
  const Value fresh = block("Fresh", {0, 0, 100});
  elan::position_pa_translate(fresh, {1, 0, 0}, 10);
  EXPECT_EQ(asked, 0) << "a part built at home and moved onto its place";
  elan::position_pa_translate(a, {1, 0, 0}, 10);
  EXPECT_EQ(asked, 1) << "a part made in an earlier step is placed";
  begin_step();
  elan::delete_3d(fresh);
  EXPECT_EQ(asked, 2) << "placed once the next step begins";
}

TEST_F(PartChangeTest, EveryChangeMovesTheModelsRevision) {
  std::uint64_t r = model().revision();
  const auto moved = [&] {
    const bool m = model().revision() != r;
    r = model().revision();
    return m;
  };
  elan::position_pa_translate(a, {1, 0, 0}, 10);
  EXPECT_TRUE(moved()) << "a motion";
  elan::unite_3d(b, c);
  EXPECT_TRUE(moved()) << "a body";
  oli::sd_attach_item_attribute(a, "X", List{Value("K"), Value(1)});
  EXPECT_TRUE(moved()) << "an attribute";
  elan::delete_3d(a);
  EXPECT_TRUE(moved()) << "a deletion";
  const std::uint64_t before_reset = model().revision();
  model().reset();
  EXPECT_NE(model().revision(), before_reset) << "a new model never repeats a revision";
}

}  // namespace
