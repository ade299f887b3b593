// The dimension commands fv_put_dimension_on_straight and fv_del_3d_dim,
// driven by journals on runs the pipe-run command builds: the dimensions of a
// whole assembly with their helper blocks, text size of the latest batch,
// the pipes it refuses, and deletion by dimension and by assembly.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "fv/find_connected.hpp"
#include "fv/parts.hpp"
#include "host/dialog/engine.hpp"
#include "host/doc3d.hpp"
#include "host/inquiry.hpp"
#include "host/kernel.hpp"
#include "host/model.hpp"
#include "host/tree.hpp"
#include "host/ui.hpp"
#include "host/vec.hpp"
#include "module_journal_test.hpp"
#include "turned_layout.hpp"

using namespace host;

namespace {

class DimensionCommand : public ModuleJournalTest {
 protected:
  DimensionCommand()
      : ModuleJournalTest("dimension", {"fv_common", "fv_polygon_pipe", "fv_tee", "fv_reduction", "fv_centerline_model",
                                        "fv_dimension"}) {}

  // The DN100 run of the acceptance: two 90 degree bends of radius 152.4.
  Value din_run() {
    EXPECT_EQ(run("qel_create_polygon_pipe :normreihe \"DIN\" :pipe_dia1 \"DN100\" :filrad 152.4 :pnt1 0,0,0 "
                  ":pntx 1200,0,0 1200,800,0 2000,800,0\ncomplete"),
              0);
    return oli::sd_pathname_to_obj("/Piping1");
  }
  static std::vector<Value> children_of(const Value& assy, ObjKind kind) {
    std::vector<Value> out;
    for (const auto& c : oli::sd_inq_obj_children(assy))
      if (const Object* o = model().get(handle_of(c)); o && o->kind == kind) out.push_back(c);
    return out;
  }
  static std::vector<Value> of_kind(const Value& assy, const char* kind) {
    std::vector<Value> out;
    for (const auto& c : oli::sd_inq_obj_children(assy))
      if (oli::sd_inq_item_attribute(c, "FV_INFO", "Typ") == Value(kind)) out.push_back(c);
    return out;
  }
  static const Value& anno_key(const Value& anno, const char* key) {
    return plist_get(model().get(handle_of(anno))->annotation, Value::kw(key));
  }
  // The planar face of part through the point.
  static Value get_selection_face_at_end(const Value& part, const Point3& at) {
    for (const auto& f : oli::get_selection_in_part(SelType::Plane, part)) {
      const auto rec = oli::sd_inq_geo_props(f);
      if (rec && std::abs(dot(oli::sd_vec_subtract(at, rec->center), rec->direction)) < 1e-6) return f;
    }
    return {};
  }
  static std::string path(const Value& v) { return oli::sd_inq_obj_pathname(v).as_text(); }
  static int box_count() {
    int n = 0;
    for (const auto& h : model().tree(model().root()))
      if (const Object* o = model().get(h); o->kind == ObjKind::Part && std::abs(oli::part_volume(Value(h)) - 4) < 1e-6)
        ++n;
    return n;
  }
  static bool output_contains(const std::string& text) {
    for (const auto& l : ui_log().output_box)
      if (l == text) return true;
    return false;
  }
  static int output_count(const std::string& text) {
    int n = 0;
    for (const auto& l : ui_log().output_box) n += l == text;
    return n;
  }
};

TEST_F(DimensionCommand, AssemblyGetsOneDimensionPerStraightBetweenCornersAndFreeEnds) {
  EXPECT_EQ(dialog::gui_keys("fv_put_dimension_on_straight").size(), 25u);
  EXPECT_EQ(dialog::gui_keys("fv_del_3d_dim").size(), 16u);
  din_run();
  const Value before_wp = oli::sd_inq_curr_wp();
  ASSERT_EQ(run("fv_put_dimension_on_straight\n:assy\npick /Piping1"), 0);
  const Value dummy = oli::sd_pathname_to_obj("/Piping1/Dummy");
  ASSERT_TRUE(oli::sd_inq_assembly_p(dummy));
  const auto dims = children_of(dummy, ObjKind::Annotation);
  ASSERT_EQ(dims.size(), 3u);
  const double values[] = {1200, 800, 800};
  const char* texts[] = {"1200", "800", "800"};
  for (std::size_t k = 0; k < 3; ++k) {
    SCOPED_TRACE(k);
    EXPECT_NEAR(oli::sd_inq_3d_annotation_value(dims[k]).as_number(), values[k], 1e-6);
    EXPECT_EQ(anno_key(dims[k], "text"), Value(texts[k]));
    EXPECT_EQ(anno_key(dims[k], "underline"), Value(false));
    EXPECT_EQ(anno_key(dims[k], "dim_size"), Value(3.5));
  }
  EXPECT_EQ(children_of(dummy, ObjKind::Part).size(), 6u);
  EXPECT_EQ(box_count(), 6) << "six 2 x 2 x 1 helper blocks";
  auto* run_ = dialog::top();
  ASSERT_NE(run_, nullptr);
  EXPECT_NEAR(run_->get("totval").as_number(), 2800, 1e-9);
  EXPECT_EQ(run_->get("itsval"), Value("800"));
  EXPECT_TRUE(run_->get("assy").is_nil());
  EXPECT_TRUE(run_->get("pipes").is_nil());
  EXPECT_EQ(oli::sd_inq_curr_wp(), before_wp) << "no workplane of the construction stays current";
  EXPECT_EQ(top_workplanes(), 0) << "every construction workplane is gone";

  // The first straight alone: a fourth dimension; Text Size then changes it only.
  const auto straights = of_kind(oli::sd_pathname_to_obj("/Piping1"), "STRAIGHT");
  ASSERT_EQ(run(":pipes\npick /Piping1 @ 600,0,57.15\n:text_size 7"), 0);
  const auto all = children_of(dummy, ObjKind::Annotation);
  ASSERT_EQ(all.size(), 4u);
  for (std::size_t k = 0; k < 3; ++k) EXPECT_EQ(anno_key(all[k], "dim_size"), Value(3.5));
  EXPECT_EQ(anno_key(all[3], "dim_size"), Value(7.0));
  EXPECT_EQ(anno_key(all[3], "arrow_size"), Value(7.0));
  EXPECT_NEAR(run_->get("totval").as_number(), 4000, 1e-9);
  ASSERT_EQ(run(":reset-p"), 0);
  EXPECT_NEAR(run_->get("totval").as_number(), 0, 1e-9);
  ASSERT_EQ(run("complete"), 0);
  EXPECT_FALSE(dialog::running());
  EXPECT_EQ(children_of(dummy, ObjKind::Annotation).size(), 4u) << "OK keeps everything";
}

// The same run typed to 4 decimals wherever it stands: each dimension stands
// in the plane of the bends, on the outside of the elbow at its straight's
// first end, 3 from the axis, and measures a number snapped as measured
// numbers are.
TEST_F(DimensionCommand, ADimensionStandsOutsideItsBendWhereverTheRunStands) {
  const Point3 want[] = {{523.8, -3, 0}, {1197, 400, 0}, {1676.2, 803, 0}};
  for (const Turn& t : kTurns) {
    SCOPED_TRACE(t.name);
    ASSERT_EQ(run("qel_create_polygon_pipe :normreihe \"DIN\" :pipe_dia1 \"DN100\" :filrad 152.4 :pnt1 " +
                  t.text({0, 0, 0}) + " :pntx " + t.text({1200, 0, 0}) + " " + t.text({1200, 800, 0}) + " " +
                  t.text({2000, 800, 0}) + "\ncomplete\nfv_put_dimension_on_straight :assy pick /Piping1\ncomplete"),
              0);
    const auto dims = children_of(oli::sd_pathname_to_obj("/Piping1/Dummy"), ObjKind::Annotation);
    ASSERT_EQ(dims.size(), 3u);
    for (std::size_t k = 0; k < 3; ++k) {
      const Point3 at = t.back(anno_key(dims[k], "location").as_point3());
      EXPECT_NEAR(at.x, want[k].x, 1e-3) << k;
      EXPECT_NEAR(at.y, want[k].y, 1e-3) << k;
      EXPECT_NEAR(at.z, want[k].z, 1e-3) << k;
      const double value = anno_key(dims[k], "value").as_number();
      EXPECT_EQ(value, snap_measured(value)) << k;
    }
    elan::delete_3d(oli::sd_pathname_to_obj("/Piping1"));
  }
}

TEST_F(DimensionCommand, SeveralFacesInOnePickAreDimensionedInOrderAlsoAtOK) {
  din_run();
  struct Case {
    const char* end;  // what ends the selection
    bool running;     // the dialog still runs afterwards
  };
  for (const Case c : {Case{":gap_to_pipe", true}, Case{"complete", false}}) {
    SCOPED_TRACE(c.end);
    ASSERT_EQ(run(std::string("fv_put_dimension_on_straight\n:pipes\npick /Piping1 @ 600,0,57.15\n") +
                  "pick /Piping1 @ 1200,400,57.15\n" + c.end),
              0);
    const auto dims = children_of(oli::sd_pathname_to_obj("/Piping1/Dummy"), ObjKind::Annotation);
    ASSERT_EQ(dims.size(), 2u);
    EXPECT_EQ(anno_key(dims[0], "text"), Value("1200"));
    EXPECT_EQ(anno_key(dims[1], "text"), Value("800"));
    EXPECT_EQ(dialog::running(), c.running);
    if (c.running) {
      EXPECT_NEAR(dialog::top()->get("totval").as_number(), 2000, 1e-9);
      EXPECT_EQ(dialog::top()->get("itsval"), Value("800"));
      ASSERT_EQ(run("4\ncancel"), 0);
    }
    ASSERT_EQ(run("fv_del_3d_dim :assy pick /Piping1\ncomplete"), 0);
  }
}

TEST_F(DimensionCommand, TextSizeChangesTheLatestBatchOnly) {
  din_run();
  ASSERT_EQ(run("fv_put_dimension_on_straight\n:assy\npick /Piping1\n:text_size 7\ncancel"), 0);
  const auto dims = children_of(oli::sd_pathname_to_obj("/Piping1/Dummy"), ObjKind::Annotation);
  ASSERT_EQ(dims.size(), 3u) << "Cancel keeps the dimensions";
  for (const auto& d : dims) {
    EXPECT_EQ(anno_key(d, "dim_size"), Value(7.0));
    EXPECT_EQ(anno_key(d, "arrow_size"), Value(7.0));
  }
}

TEST_F(DimensionCommand, PipesItCannotDimensionAreReportedAndCounted) {
  // Two straights end to end, free at their other ends, in an assembly of their own.
  straight("Pair", "S1", {0, 0, 0}, {1, 0, 0}, 500);
  straight("Pair", "S2", {500, 0, 0}, {1, 0, 0}, 500);
  ASSERT_EQ(run("fv_put_dimension_on_straight\n:assy\npick /Pair"), 2) << "each straight left out is a refusal";
  EXPECT_EQ(output_count("Not programmed yet "), 2);
  EXPECT_TRUE(output_contains("2 straight pipes could not be processed !"));
  EXPECT_TRUE(oli::sd_pathname_to_obj("/Pair/Dummy").is_nil()) << "a skipped pipe leaves nothing behind";

  // A picked face of a part without FV_INFO; picked faces give no summary.
  const Value plain = straight("Plain", "P1", {0, 500, 0}, {1, 0, 0}, 300);
  oli::sd_detach_item_attribute(plain, "FV_INFO");
  ui_log().clear();
  ASSERT_EQ(run(":pipes\npick /Plain @ 150,500,30.15\n:gap_to_pipe 5"), 1);
  EXPECT_TRUE(messages_contain("Part is not a straight pipe from Fluvane"));
  EXPECT_TRUE(ui_log().output_box.empty());
  ASSERT_EQ(run("cancel"), 0);
}

// A straight between an elbow and a tee or a reducer has a fitting at its end
// that is no elbow: it is not dimensioned, and the assembly's summary counts it.
TEST_F(DimensionCommand, StraightBesideATeeOrReducerIsCountedNotDimensioned) {
  struct Case {
    const char* fitting;
    const char* build;
  };
  const Case cases[] = {
      {"equal tee", "fv_tee :normreihe \"DIN\" :dia1 \"DN50\" :dia2 \"DN50\" :connection_part pick /Piping1 @ "
                    "1000,1000,30.15"},
      {"DIN 2616 reducer", "fv_reducer :normreihe \"DIN\" :dia1 \"DN50\" :connection_part pick /Piping1 @ "
                           "1000,1000,30.15 :dia2 \"DN80\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fitting);
    TearDown();
    SetUp();
    ASSERT_EQ(run("qel_create_polygon_pipe :normreihe \"DIN\" :pipe_dia1 \"DN50\" :pnt1 0,0,0 :pntx 1000,0,0 "
                  "1000,1000,0\ncomplete\n" + std::string(c.build) + "\ncomplete"),
              0);
    ASSERT_EQ(run("fv_put_dimension_on_straight\n:assy\npick /Piping1\ncomplete"), 1);
    EXPECT_EQ(output_count("Not programmed yet "), 1);
    EXPECT_TRUE(output_contains("1 straight pipes could not be processed !"));
    const Value dummy = oli::sd_pathname_to_obj("/Piping1/Dummy");
    ASSERT_FALSE(dummy.is_nil());
    EXPECT_EQ(children_of(dummy, ObjKind::Annotation).size(), 1u) << "the straight from the free end to the elbow only";
  }
}

// A straight into a 180 degree bend: the bend's end axes never meet, so there
// is no corner to measure to; the pipe is skipped, counted and leaves nothing.
TEST_F(DimensionCommand, BendWithoutCornerSkipsThePipe) {
  straight("U", "S", {0, 0, 0}, {1, 0, 0}, 500);
  const Value bend = elan_ui::create_part(oli::sd_pathname_to_obj("/U"), "Bend");
  const Value wp = elan_ui::create_workplane_pt_dir({500, 0, 0}, {1, 0, 0});
  ppg_ui::circle({0, 0}, 30.15);
  ppg_ui::circle({0, 0}, 27.25);
  elan::turn({.part = bend, .wp = wp, .axis = elan::TurnOpts::Axis::TwoPoints, .a = {500, 150, 0}, .b = {500, 150, 1},
              .angle = M_PI, .keep_wp = false});
  oli::sd_attach_item_attribute(bend, "FV_INFO", List{"Typ", "ELBOW"});
  const Value before = oli::sd_inq_curr_wp();
  ASSERT_EQ(run("fv_put_dimension_on_straight\n:assy\npick /U\ncomplete"), 1);
  EXPECT_TRUE(messages_contain("Cannot find Workplane to dimension !"));
  EXPECT_TRUE(output_contains("1 straight pipes could not be processed !"));
  EXPECT_TRUE(oli::sd_pathname_to_obj("/U/Dummy").is_nil());
  EXPECT_EQ(top_workplanes(), 0);
  EXPECT_EQ(oli::sd_inq_curr_wp(), before);
}

// A run's elbow of a hair's turn (its ends 0.14 mm apart): over the levers of
// the long straights beside it, the end of either straight meets both its
// ends, so the elbow's other end is the one farther off. The straight after
// it is dimensioned to the corner; the one before it meets that straight
// first (the last part is looked up first) and is counted.
TEST_F(DimensionCommand, AnElbowShorterThanTheReachHasItsFartherEndForItsOther) {
  ASSERT_EQ(run("qel_create_polygon_pipe :normreihe \"DIN\" :pipe_dia1 \"DN100\" :pnt1 0,0,0 "
                ":pntx 1200,0,0 12008,10,0\ncomplete"),
            0);
  const Value elbow = oli::sd_pathname_to_obj("/Piping1/Elbow1"), after = oli::sd_pathname_to_obj("/Piping1/Straight2");
  const Value elbow_ends = fv::get_both_midpnts(elbow), ends = fv::get_both_midpnts(after);
  ASSERT_TRUE(elbow_ends.is_list() && ends.is_list());
  const Point3 e1 = elbow_ends.as_list()[0].as_point3(), e2 = elbow_ends.as_list()[1].as_point3();
  const Point3 s1 = ends.as_list()[0].as_point3(), s2 = ends.as_list()[1].as_point3();
  const auto apart = [](const Point3& a, const Point3& b) { return oli::sd_vec_length(oli::sd_vec_subtract(a, b)); };
  ASSERT_LT(apart(e1, e2), 0.2);
  const Point3 at = apart(s1, e1) < apart(s2, e1) ? s1 : s2;  // the straight's end on the elbow
  const fv::Connected met = fv::find_connected(at, after);
  ASSERT_EQ(met.part, elbow);
  const Point3 farther = apart(e1, at) > apart(e2, at) ? e1 : e2;
  EXPECT_TRUE(oli::sd_vec_equal_p(met.far, farther));

  ASSERT_EQ(run("fv_put_dimension_on_straight :assy pick /Piping1\ncomplete"), 1);
  EXPECT_TRUE(output_contains("1 straight pipes could not be processed !"));
  const auto dims = children_of(oli::sd_pathname_to_obj("/Piping1/Dummy"), ObjKind::Annotation);
  ASSERT_EQ(dims.size(), 1u);
  EXPECT_NEAR(anno_key(dims[0], "value").as_number(), 10808, 0.5);
}

TEST_F(DimensionCommand, MeasuredLengthsRoundHalfToEven) {
  struct Case {
    double length;
    const char* text;
  };
  // Wherever the run stands, typed to 4 decimals: a half stays a half.
  for (const Turn& t : kTurns)
    for (const Case c : {Case{1234.5, "1234"}, Case{1235.5, "1236"}, Case{1234.4, "1234"}}) {
      SCOPED_TRACE(std::string(t.name) + " " + c.text);
      // A straight from a free end into a 90 degree elbow of radius 100: corner at length + 100.
      EXPECT_EQ(run("qel_create_polygon_pipe :normreihe \"DIN\" :pipe_dia1 \"DN50\" :filrad 100 :pnt1 " + t.text({0, 0, 0}) +
                    " :pntx " + t.text({c.length, 0, 0}) + " " + t.text({c.length, 1000, 0}) + "\ncomplete"),
                0);
      Value assy;
      for (const auto& a : oli::sd_inq_obj_children(oli::sd_pathname_to_obj("/")))
        if (oli::sd_inq_assembly_p(a)) assy = a;
      ASSERT_EQ(run("fv_put_dimension_on_straight\n:pipes\npick " + path(assy) + " @ " + t.text({50, 0, 30.15}) + "\ncomplete"),
                0);
      const auto dims = children_of(oli::sd_pathname_to_obj(path(assy) + "/Dummy"), ObjKind::Annotation);
      ASSERT_EQ(dims.size(), 1u);
      EXPECT_EQ(anno_key(dims[0], "text"), Value(c.text));
      elan::delete_3d(assy);
    }
}

TEST_F(DimensionCommand, DeletionByAssemblyAndByDimensionKeepsWhatIsNotAHelper) {
  din_run();
  ASSERT_EQ(run("fv_centerline_model\n:assy\npick /Piping1\ncomplete"), 0);
  ASSERT_EQ(run("fv_put_dimension_on_straight\n:assy\npick /Piping1\ncomplete"), 0);
  const Value piping = oli::sd_pathname_to_obj("/Piping1");
  const auto parts_before = children_of(piping, ObjKind::Part).size();
  // One picked dimension goes with its two helpers; the dimension prompt comes back.
  ASSERT_EQ(run("fv_del_3d_dim\n:a_dim\npick /Piping1/Dummy/Dimension2"), 0);
  const Value dummy = oli::sd_pathname_to_obj("/Piping1/Dummy");
  EXPECT_EQ(children_of(dummy, ObjKind::Annotation).size(), 2u);
  EXPECT_EQ(children_of(dummy, ObjKind::Part).size(), 4u);
  ASSERT_NE(dialog::top(), nullptr);
  EXPECT_EQ(dialog::top()->waiting_for(), "a_dim");
  // By assembly: the helper assembly goes whole.
  ASSERT_EQ(run(":assy\npick /Piping1\ncomplete"), 0);
  EXPECT_TRUE(oli::sd_pathname_to_obj("/Piping1/Dummy").is_nil());
  EXPECT_EQ(children_of(piping, ObjKind::Part).size(), parts_before) << "the pipes stay";
  EXPECT_EQ(oli::sd_inq_obj_children(oli::sd_pathname_to_obj("/Piping1_centerline")).size(), 5u)
      << "the centre-line model stays";

  // A designer's dimension between two pipe faces is deleted alone.
  const auto straights = of_kind(piping, "STRAIGHT");
  const Value f1 = get_selection_face_at_end(straights[0], {0, 0, 0});
  const Value f2 = get_selection_face_at_end(straights[0], {1047.6, 0, 0});
  ASSERT_FALSE(f1.is_nil());
  ASSERT_FALSE(f2.is_nil());
  const Value mine = doc3d::doc3d_create_distance(f1, {0, 0, 0}, f2, {1047.6, 0, 0}, {500, 100, 0});
  ASSERT_EQ(run("fv_del_3d_dim\n:a_dim\npick " + path(mine) + "\ncomplete"), 0);
  EXPECT_TRUE(oli::sd_inq_obj_pathname(mine).is_nil());
  EXPECT_EQ(children_of(piping, ObjKind::Part).size(), parts_before) << "the pipes stay";
}

TEST_F(DimensionCommand, ADesignersDummyIsNeverUsedNorEmptied) {
  din_run();
  const Value mine = elan_ui::create_assembly(oli::sd_pathname_to_obj("/Piping1"), "Dummy");
  elan_ui::create_part(mine, "Keep");
  ASSERT_EQ(run("fv_put_dimension_on_straight\n:assy\npick /Piping1\ncomplete"), 0);
  EXPECT_EQ(oli::sd_inq_obj_children(mine).size(), 1u);
  const Value ours = oli::sd_pathname_to_obj("/Piping1/Dummy1");
  ASSERT_TRUE(oli::sd_inq_assembly_p(ours));
  EXPECT_EQ(children_of(ours, ObjKind::Annotation).size(), 3u);
  ASSERT_EQ(run("fv_del_3d_dim\n:assy\npick /Piping1\ncomplete"), 0);
  EXPECT_TRUE(oli::sd_pathname_to_obj("/Piping1/Dummy1").is_nil());
  EXPECT_EQ(oli::sd_inq_obj_children(mine).size(), 1u) << "the designer's Dummy keeps its part";
}

// Pipes standing at the root beside a centre-line model of the root: its rods
// carry the pipes' kinds and end at the pipes' ends, yet they are no neighbour
// and no pipe to dimension. The pipes are dimensioned as without the model.
TEST_F(DimensionCommand, PipesAtTheRootAreDimensionedAsWithoutTheRootsCentreLineModel) {
  for (const bool model : {false, true}) {
    SCOPED_TRACE(model ? "with the root's model" : "without a model");
    SetUp();
    din_run();
    ASSERT_EQ(run("op elan::change_pa_owner :new_owner / :parts_assemblies /Piping1/Straight1 /Piping1/Elbow1 "
                  "/Piping1/Straight2 /Piping1/Elbow2 /Piping1/Straight3"),
              0);
    if (model) {
      ASSERT_EQ(run("fv_centerline_model :usedia 2 :assy pick /\ncomplete"), 0);
      ASSERT_EQ(oli::sd_inq_obj_children(oli::sd_pathname_to_obj("/_centerline")).size(), 5u);
    }
    ui_log().clear();
    ASSERT_EQ(run("fv_put_dimension_on_straight :assy pick /\ncomplete"), 0);
    EXPECT_FALSE(output_contains("Not programmed yet "));
    std::vector<Value> texts;
    for (const auto& d : children_of(oli::sd_pathname_to_obj("/Dummy"), ObjKind::Annotation))
      texts.push_back(anno_key(d, "text"));
    EXPECT_EQ(texts, (std::vector<Value>{Value("1200"), Value("800"), Value("800")}));
    EXPECT_EQ(box_count(), 6) << "helper blocks for the pipes' dimensions alone";
    EXPECT_TRUE(oli::sd_pathname_to_obj("/_centerline/Dummy").is_nil()) << "no rod is dimensioned";
    TearDown();
  }
}

}  // namespace
