// Keyword token forms of the host operations: each form replayed through the
// journal's `op` verb must build exactly what the typed call builds, the
// inquiries must answer what the typed inquiries answer, and malformed forms
// are refused with a text naming the operation and the token, leaving the
// model as it was.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <iomanip>
#include <numbers>
#include <sstream>

#include "host/error.hpp"
#include "host/geom/frame.hpp"
#include "host/geom/sketch.hpp"
#include "host/inquiry.hpp"
#include "host/journal.hpp"
#include "host/kernel.hpp"
#include "host/model.hpp"
#include "host/tokens.hpp"
#include "host/tree.hpp"
#include "host/ui.hpp"

using namespace host;
using std::numbers::pi;

namespace {

// Brings the model, the message log and the 2D geometry mode back to one starting state. The mode
// is set explicitly because one case below switches it to construction; a run that broke off there
// would otherwise hand that mode on to the next case.
void fresh_model() {
  model().reset();
  ui_log().clear();
  ppg_ui::geometry_mode(Value::kw("real"));
}

// The whole model in a comparable text: every object by path with its
// volume, box and element counts (parts) or frame and 2D elements
// (workplanes), and the current part and workplane.
std::string fingerprint() {
  // Four decimals in fixed notation set the tolerance of the whole comparison: two models whose
  // figures agree to that rounding give the same text, so a round-off in the last digits of a
  // double does not fail a case.
  std::ostringstream s;
  s << std::fixed << std::setprecision(4);
  // Values that would round to zero are written as a plain 0.0, which drops their sign. Without
  // this, -0.00001 would print as "-0.0000" and differ from "0.0000" although both mean zero here.
  auto num = [&](double d) { s << (std::abs(d) < 5e-5 ? 0.0 : d) << ' '; };
  // A value that is no 3D point is written as "nil" rather than converted, so an inquiry without
  // an answer becomes part of the text and can be compared like a number.
  auto pt = [&](const Value& v) {
    if (!v.is_point3()) {
      s << "nil ";
      return;
    }
    const Point3& p = v.as_point3();
    num(p.x), num(p.y), num(p.z);
  };
  // Objects are written in the order in which the tree lists them, so two models match only if
  // that order agrees too, not just the set of objects.
  for (const Handle& h : model().tree(model().root())) {
    const Object* o = model().get(h);
    s << model().pathname(h) << ' ' << obj_kind_name(o->kind) << ": ";
    if (o->kind == ObjKind::Part) {
      num(oli::part_volume(h));
      // When no box is answered, nothing is written for it, and the line goes straight on from the
      // volume to the counts.
      if (auto b = oli::sd_inq_exact_box(h)) pt(b->first), pt(b->second);
      s << oli::get_selection_in_part(SelType::Face, h).size() << "f "
        << oli::get_selection_in_part(SelType::Edge3d, h, true).size() << "e "
        << oli::get_selection_in_part(SelType::CoordSys, h).size() << "cs";
    } else if (o->kind == ObjKind::Workplane) {
      // The frame is written as origin, u and v in this fixed order, then one line for each sketch
      // element in stored order. The "c" after the kind's number marks construction geometry, so a
      // real line and a construction line with the same ends give different texts.
      pt(oli::sd_inq_wp_origin(h)), pt(oli::sd_inq_wp_u_dir(h)), pt(oli::sd_inq_wp_v_dir(h));
      for (const auto& e : o->sketch->elements()) {
        s << "\n  " << static_cast<int>(e.kind) << (e.construction ? "c " : " ");
        num(e.start.x), num(e.start.y), num(e.end.x), num(e.end.y), num(e.radius);
      }
    }
    s << '\n';
  }
  // Which part and workplane are current is state that later calls depend on, so it is compared as
  // well: a form that builds the right geometry but leaves another part current still fails.
  s << "current part " << to_display(oli::sd_inq_obj_pathname(oli::sd_inq_curr_part())) << ", wp "
    << to_display(oli::sd_inq_obj_pathname(oli::sd_inq_curr_wp()));
  return s.str();
}

// The typed counterpart of `/P @ x,y,z` in a journal line: finds the item of type t at the point
// on the object at that path. An error fails the test through EXPECT only, so the caller still
// receives the answer's item and goes on with it.
Value pick(std::string_view path, const Point3& at, SelType t) {
  PickAnswer a = resolve_pick(path, at, {t});
  EXPECT_TRUE(a.error.empty()) << a.error;
  return a.item;
}

// A tube along +x from 0 to 100, outer radius 30, inner 25.
void tube(std::string_view name = "P", const Point3& origin = {0, 0, 0}, const Point3& dir = {1, 0, 0}) {
  // The sizes explain the pick points used below. The end faces at x = 0 and x = 100 are rings
  // between radii 25 and 30, so 0,0,27 and 100,0,27 lie inside them; 50,0,30 is on the outer
  // cylinder, 50,0,25 on the bore, and 100,0,30 on an outer edge. Change a radius or the length
  // and those points miss their items.
  Value p = elan_ui::create_part("/", name);
  elan_ui::create_workplane_pt_dir(origin, dir, {.name = "Temp_wp"});
  ppg_ui::circle({0, 0}, 30);
  ppg_ui::circle({0, 0}, 25);
  elan::extrude({.part = p, .distance = 100, .keep_wp = false});
}

// An empty current part /Q and the current workplane /W (normal +z at the
// origin) holding a circle of radius r at c.
void profile(const Point2& c = {0, 0}, double r = 10) {
  // The part and the workplane are left current on purpose: the extrude and turn cases without
  // `:sel_part` work on them without naming either.
  elan_ui::create_part("/", "Q");
  elan_ui::create_workplane_pt_dir({0, 0, 0}, {0, 0, 1}, {.name = "W"});
  ppg_ui::circle(c, r);
}

// The tube with the current workplane /W on its top (z = 30, normal +z)
// holding a circle of radius 10 over the middle of the tube.
void tube_and_wp() {
  // The workplane touches the tube along its top line, with its origin halfway along the length.
  // Its normal points away from the material, so a cut into the tube has to go along -w.
  tube();
  elan_ui::create_workplane_pt_dir({50, 0, 30}, {0, 0, 1}, {.name = "W"});
  ppg_ui::circle({0, 0}, 10);
}

// Two workplanes: /W (normal +z, circle r 5), then the current /V.
void two_wps() {
  // /V is made last and so is the current one, with its normal along +x while that of /W is along
  // +z. A form that took the wrong one of the two would end up with a different frame.
  elan_ui::create_workplane_pt_dir({0, 0, 0}, {0, 0, 1}, {.name = "W"});
  ppg_ui::circle({0, 0}, 5);
  elan_ui::create_workplane_pt_dir({0, 0, 10}, {1, 0, 0}, {.name = "V"});
}

// One comparison: the same action written as journal text and as typed calls. The setup runs
// twice, once before each, so it must build the same model from a fresh one both times; nullptr
// stands for no setup.
struct FormCase {
  const char* what;
  std::function<void()> setup;
  const char* journal;            // `op` lines
  std::function<void()> typed;    // the same through the typed calls
};

// Runs a journal of `op` lines and answers the messages it showed.
std::vector<std::string> run_ops(const std::string& text, int* errors = nullptr) {
  // Clearing the log first keeps messages from the setup or from an earlier run out of the answer.
  ui_log().clear();
  JournalRunner r;
  // With stopping switched off, a refused line is counted and the lines after it still run, which
  // the test of malformed forms relies on.
  r.set_stop_on_error(false);
  // The name "t" given here is what error messages start with, as in "t:1:1: elan::extrude: ...".
  // The tests tell errors from shown values by that prefix, so the two must change together.
  int n = r.run_text(text, "t");
  if (errors) *errors = n;
  return ui_log().messages;
}

}  // namespace

TEST(Tokens, FormsBuildWhatTheTypedCallsBuild) {
  // The lambdas that use these capture them by reference, so they must outlive the table. The
  // journal texts spell the same doubles in decimal: 1.5707963267948966 for quarter and
  // 6.283185307179586 for full.
  const double quarter = pi / 2, full = 2 * pi;
  const FormCase cases[] = {
      {"workplane from point and normal", nullptr,
       "op elan_ui::create_workplane :new :name \"Qel_temp_wp\" :pt_dir :origin 10,0,0 :normal 0,0,1",
       [] { elan_ui::create_workplane_pt_dir({10, 0, 0}, {0, 0, 1}, {.name = "Qel_temp_wp"}); }},
      {"workplane normal by two points", nullptr,
       "op elan_ui::create_workplane :new :pt_dir :origin 1,2,3 :normal :two_pt 0,0,0 0,1,0",
       [] { elan_ui::create_workplane_two_pt({1, 2, 3}, {0, 0, 0}, {0, 1, 0}); }},
      {"workplane with given u", nullptr,
       "op elan_ui::create_workplane :new :pt_dir :origin 0,0,0 :normal 0,0,1 :u_dir 1,1,0.5",
       [] { elan_ui::create_workplane_pt_dir({0, 0, 0}, {0, 0, 1}, {}, Point3{1, 1, 0.5}); }},
      {"workplane normal to the current one", two_wps,
       "op elan_ui::create_workplane :new :name \"Qel_temp_wp2\" :norm_wp :origin 5,0,0 :normal :u",
       [] { elan_ui::create_workplane_norm_wp({5, 0, 0}, {.name = "Qel_temp_wp2"}); }},
      {"workplane on a cylinder axis", [] { tube(); },
       "op elan_ui::create_workplane :new :on_axis :c_face /P @ 50,0,30 :v_axis",
       [] { elan_ui::create_workplane_on_axis(pick("/P", {50, 0, 30}, SelType::Cylinder)); }},
      {"workplane through three points", nullptr,
       "op elan_ui::create_workplane :new :pt_pt_pt 0,0,0 1,0,0 0,1,1",
       [] { elan_ui::create_workplane_three_pt({0, 0, 0}, {1, 0, 0}, {0, 1, 1}); }},
      {"workplane on a face", [] { tube(); },
       "op elan_ui::create_workplane :new :par_face :face /P @ 100,0,27",
       [] { elan_ui::create_workplane_par_face(pick("/P", {100, 0, 27}, SelType::Plane)); }},
      {"workplane copy and parallel workplane", two_wps,
       "op elan_ui::create_workplane :copy :source /W :translate :dir_len :w 5\n"
       "op elan::create_parallel_wp :count 1 :copy :source /W :offset -7",
       [] {
         // The copy is made 5 along w from /W, and the parallel one is offset by -7, so the sign
         // of the offset is tested as well as its size.
         elan_ui::create_workplane_copy("/W", 5);
         elan::create_parallel_wp("/W", -7);
       }},
      {"workplane moves, make-current, border", two_wps,
       "op elan::position_wp :workplane /W :translate :dir_len :w 5\n"
       "op elan::position_wp :workplane /W :translate :dir_len 1,1,0 10\n"
       "op elan::position_wp :workplane /W :rotate :axis :v :rotation_angle 0.5\n"
       "op elan::current_wp \"/W\"\n"
       "op elan_ui::wp_prop :the_wp /W :min_size_p1 -3,0 :min_size_p2 3,10 :wp_border_type :full",
       [] {
         // The journal's last line, wp_prop, has no typed call beside it. The case therefore also
         // requires that setting the border and its minimum size alters nothing the fingerprint
         // shows.
         elan::position_wp_translate_w("/W", 5);
         elan::position_wp_translate("/W", {1, 1, 0}, 10);
         elan::position_wp_rotate("/W", elan::WpAxis::V, 0.5);
         // The setup leaves /V current, so this call changes the last line of the fingerprint; if
         // the journal's quoted path were not understood, the case would fail there.
         elan::current_wp("/W");
       }},
      {"2D elements real and construction", [] { profile({30, 30}, 2); },
       "op ppg_ui::geometry_mode :construction\n"
       "op ppg_ui::line :two_points 0,0 10,0\n"
       "op ppg_ui::c_line_inf :horizontal 3\n"
       "op ppg_ui::c_circle :cen_rad 0,0 4\n"
       "op ppg_ui::geometry_mode :real\n"
       "op ppg_ui::circle :cen_rad 1,1 5\n"
       "op ppg_ui::arc :center 0,0 10,0 0,10\n"
       "op ppg_ui::arc :3_pos -10,0 10,0 0,-10\n"
       "op ppg_ui::create_geo_text :text \"DN50\" :pos 2,2",
       [] {
         // The mode is set by a call of its own and stays until the next one. The line is
         // therefore drawn in construction mode and the circle after the switch back in real mode,
         // and moving either switch changes which elements the fingerprint marks with "c".
         ppg_ui::geometry_mode(Value::kw("construction"));
         ppg_ui::line({0, 0}, {10, 0});
         ppg_ui::c_line_inf_horizontal(3);
         ppg_ui::c_circle({0, 0}, 4);
         ppg_ui::geometry_mode(Value::kw("real"));
         ppg_ui::circle({1, 1}, 5);
         ppg_ui::arc_center({0, 0}, {10, 0}, {0, 10});
         ppg_ui::arc_3pos({-10, 0}, {10, 0}, {0, -10});
         ppg_ui::create_geo_text("DN50", {2, 2});
       }},
      {"filleted rectangle extruded into a given part", [] { profile({100, 100}, 1); },
       "op ppg_ui::delete_2d :all_2d\n"
       "op ppg_ui::rectangle 0,0 40,20\n"
       "op ppg_ui::fillet :create :fillet_radius 5 40,20\n"
       "op elan::extrude :auto_direction :yes :keep_wp :no :sel_part /Q :distance 10",
       [] {
         // The small circle from the setup has to go first, or it would be a second outline beside
         // the rectangle. Rounding one corner of 40 x 20 with radius 5 takes away 25 - 25π/4,
         // about 5.365, which leaves an area of about 794.635 and, extruded by 10, a volume of
         // about 7946.35.
         ppg_ui::delete_2d_all();
         ppg_ui::rectangle({0, 0}, {40, 20});
         ppg_ui::fillet(5, {40, 20});
         elan::extrude({.part = "/Q", .distance = 10, .keep_wp = false});
       }},
      {"polygon and split", [] { profile({100, 100}, 1); },
       "op ppg_ui::polygon 0,0 30,0 30,10 0,0\nop ppg_ui::polygon 0,20 10,20 10,30 20,30\n"
       "op ppg_ui::split 15,0 15,0",
       [] {
         // The first polygon closes by repeating its first point and the second stays open, so
         // both ways of ending the point list are read. The split point 15,0 is the middle of the
         // first polygon's edge from 0,0 to 30,0; the journal gives it twice where the typed call
         // takes it once.
         ppg_ui::polygon({{0, 0}, {30, 0}, {30, 10}, {0, 0}});
         ppg_ui::polygon({{0, 20}, {10, 20}, {10, 30}, {20, 30}});
         ppg_ui::split({15, 0});
       }},
      {"cross section of a part",
       [] {
         // The plane y = 0 contains the tube's axis, so the cut shows the wall lengthwise: two
         // rectangles of 100 by 5, at z from 25 to 30 and from -30 to -25.
         tube();
         elan_ui::create_workplane_pt_dir({0, 0, 0}, {0, 1, 0}, {.name = "W"});
       },
       "op ppg_ui::cross_section :cross_section_part /P", [] { ppg_ui::cross_section("/P"); }},
      {"wire geometry", [] { elan_ui::create_part("/", "Wire"); },
       "op links_ui::create_straight :wire_part /Wire :two_points 0,0,0 100,0,0\n"
       "op links_ui::create_arc :wire_part /Wire :three_points 100,0,0 200,100,0 170.71067811865476,29.289321881345245,0\n"
       "op links_ui::curve_deletion /Wire @ 50,0,0",
       [] {
         // The typed side keeps the edge that create_straight returned, while the journal finds it
         // again by its midpoint 50,0,0. The arc has its centre at 100,100,0 and radius 100, and
         // its third point lies at 45 degrees: 100 + 70.71 and 100 - 70.71. After the deletion
         // only the arc is left in /Wire.
         Value e = links_ui::create_straight("/Wire", {0, 0, 0}, {100, 0, 0});
         links_ui::create_arc("/Wire", {100, 0, 0}, {200, 100, 0}, {170.71067811865476, 29.289321881345245, 0});
         links_ui::curve_deletion(e);
       }},
      {"extrude both sides keeping the profile", [] { profile(); },
       "op elan::extrude :auto_direction :yes :keep_wp :yes :keep_profile :yes :sel_part /Q "
       ":direction :both_sides :distance 10",
       [] {
         // Both the workplane and its circle are to be kept, so the fingerprint must still show /W
         // with its element beside the extruded part.
         elan::extrude({.part = "/Q", .distance = 10, .direction = elan::Direction::BothSides, .keep_wp = true,
                        .keep_profile = true});
       }},
      {"extrude against w into the current part", [] { profile(); },
       "op elan::extrude :auto_direction :yes :keep_wp :no :keep_profile :no :direction :-w :distance 5",
       [] { elan::extrude({.distance = 5, .direction = elan::Direction::MinusW, .keep_wp = false}); }},
      {"turn about the workplane's u axis", [] { profile({0, 20}, 5); },
       "op elan::turn :keep_wp :yes :keep_profile :yes :axis :u :rotation_angle 6.283185307179586",
       [&] { elan::turn({.axis = elan::TurnOpts::Axis::U, .angle = full, .keep_wp = true, .keep_profile = true}); }},
      {"turn about two points, current part", [] { profile({0, 20}, 5); },
       "op elan::turn :keep_wp :no :keep_profile :no :axis :two_pta 0,0,0 1,0,0 :rotation_angle 1.5707963267948966",
       [&] {
         // No part is named, so the turn goes into the current part /Q. A circle of radius 5 whose
         // centre is 20 from the axis, swept by a quarter turn, gives 25π · 20 · π/2, about
         // 2467.4. keep_profile is left to its default, which must come to the same as the
         // journal's `:no`.
         elan::turn({.axis = elan::TurnOpts::Axis::TwoPoints, .a = {0, 0, 0}, .b = {1, 0, 0}, .angle = quarter,
                     .keep_wp = false});
       }},
      {"turn into a given part", [] { profile({0, 20}, 5); },
       "op elan::turn :keep_wp :no :keep_profile :yes :sel_part /Q :axis :two_pta 0,0,0 1,0,0 :rotation_angle 3",
       [] {
         // The journal writes the angle as the whole number 3, which must be taken as 3.0 radians,
         // just short of a half turn.
         elan::turn({.part = "/Q", .axis = elan::TurnOpts::Axis::TwoPoints, .a = {0, 0, 0}, .b = {1, 0, 0},
                     .angle = 3, .keep_wp = false, .keep_profile = true});
       }},
      {"turn with given part and workplane", [] { profile({0, 20}, 5); },
       "op elan::turn :part /Q :wp /W :rotation_angle 6.283185307179586 :axis :two_pta 0,0,0 1,0,0 "
       ":keep_wp :no :keep_profile :no",
       [&] {
         // Here the part and the workplane are both named, and the journal gives the angle before
         // the axis, the other way round from the cases above. The form has to accept both orders.
         elan::turn({.part = "/Q", .wp = "/W", .axis = elan::TurnOpts::Axis::TwoPoints, .a = {0, 0, 0},
                     .b = {1, 0, 0}, .angle = full, .keep_wp = false});
       }},
      {"punch the current part", tube_and_wp, "op elan::punch :keep_wp :yes :keep_profile :no",
       [] { elan::punch({.keep_wp = true, .keep_profile = false}); }},
      {"punch given parts", tube_and_wp, "op elan::punch :parts /P :keep_wp :no :keep_profile :yes",
       [] { elan::punch({.parts = "/P", .keep_wp = false, .keep_profile = true}); }},
      {"mill", tube_and_wp,
       "op elan::mill :auto_direction :yes :keep_wp :no :keep_profile :yes :direction :-w :distance 3",
       [] { elan::mill({.distance = 3, .direction = elan::Direction::MinusW, .keep_wp = false}); }},
      {"unite and subtract",
       [] {
         // T and S cross P at right angles and run from y = -50 to 50, well past its radius of 30.
         // T covers x from 20 to 80 and S from -10 to 50, so the two tools also overlap each
         // other.
         tube();
         tube("T", {50, -50, 0}, {0, 1, 0});
         tube("S", {20, -50, 0}, {0, 1, 0});
       },
       "op elan::unite_3d :keep_tools :no :blank /P :tools /T\n"
       "op elan::subtract_3d :keep_tool :no :blanks /P :tools /S",
       [] {
         // The order matters because the tools overlap: subtracting S first and uniting T
         // afterwards would fill part of the cut again. The journal asks for neither tool to be
         // kept, and the typed calls leave that to their defaults, so /T and /S must be in the
         // same state on both sides.
         elan::unite_3d("/P", "/T");
         elan::subtract_3d("/P", "/S");
       }},
      {"section by plane", [] { tube(); },
       "op elan::section :keep_tool :yes :parts /P :tool :type :plane :sectionplane :pt_dir 50,0,0 1,0,0",
       [] { elan::section_plane("/P", {50, 0, 0}, {1, 0, 0}); }},
      {"section by profile, the last :keep_tool wins", tube_and_wp,
       "op elan::section :keep_tool :yes :parts /P :keep_tool :no", [] { elan::section_profile("/P"); }},
      {"blend, face move, offset", [] { tube(); },
       "op blend_chamfer_ui::blend :init_defaults :check :nolabel_fdbk :const_rad 1 :new_selection /P @ 100,0,30\n"
       "op k2_ui::move :check :keep_tangent :no :blend_auto :yes :update_rels :no :faces /P @ 0,0,27 "
       ":transformation :translate :dir_len -1,0,0 20\n"
       "op qualifiers::offset :check :keep_tangent :no :blend_auto :yes :offset_blends :yes :update_rels :no "
       ":feat_select :fr-boss-pocket :faces /P @ -20,0,27 :distance 5",
       [] {
         // Each pick has to wait for the action before it. The face at x = 0 is moved by 20 along
         // -x, so the offset finds it at x = -20; a pick at -20,0,27 made before the move would
         // find nothing there.
         blend_chamfer_ui::blend(pick("/P", {100, 0, 30}, SelType::Edge3d), 1);
         k2_ui::move_faces(pick("/P", {0, 0, 27}, SelType::Face), {-1, 0, 0}, 20);
         qualifiers::offset(pick("/P", {-20, 0, 27}, SelType::Face), 5);
       }},
      {"remove the bore face", [] { tube(); }, "op k2_ui::remove_faces :check :faces /P @ 50,0,25",
       [] { k2_ui::remove_faces(pick("/P", {50, 0, 25}, SelType::Face)); }},
      {"rigid motions", [] { tube(); },
       "op elan::position_pa :part_assembly /P :rotate :axis :two_pta 0,0,0 0,0,1 :rotation_angle 0.5\n"
       "op elan::position_pa :part_assembly /P :translate :dir_len 1,2,0 10\n"
       "op elan::position_pa :part_assembly /P :translate :two_ptv 0,0,0 5,5,5\n"
       "op elan::position_pa :part_assembly /P :rotate :axis :pt_dir 1,0,0 0,1,0 :rotation_angle -0.3\n"
       "op elan::position_pa :part_assembly /P :match_pt_dir_pt 0,0,0 10,0,0 1,0,0 0,1,0 0,0,100 0,0,50",
       [] {
         // The motions add up, each starting from where the last one left the part, so their order
         // is part of the case. Volume and counts stay as they are under a rigid motion; it is the
         // box in the fingerprint that shows whether the part ended up in the same place.
         elan::position_pa_rotate("/P", {0, 0, 0}, {0, 0, 1}, 0.5);
         elan::position_pa_translate("/P", {1, 2, 0}, 10);
         elan::position_pa_translate_two_pt("/P", {0, 0, 0}, {5, 5, 5});
         elan::position_pa_rotate_pt_dir("/P", {1, 0, 0}, {0, 1, 0}, -0.3);
         elan::position_pa_match("/P", {0, 0, 0}, {10, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 100}, {0, 0, 50});
       }},
      {"motions along the current workplane's axes",
       [] {
         // The normal 0,1,1 lies along no global axis, so mixing up workplane axes and global ones
         // shows in the box. A move of 2 along w, for example, shifts it by 2/√2, about 1.4142, in
         // both y and z.
         tube();
         elan_ui::create_workplane_pt_dir({1, 2, 3}, {0, 1, 1}, {.name = "W"});
       },
       "op elan::position_pa :part_assembly /P :translate :dir_len :u 10\n"
       "op elan::position_pa :part_assembly /P :translate :dir_len :neg_v 5\n"
       "op elan::position_pa :part_assembly /P :translate :dir_len :w 2\n"
       "op elan::position_pa :part_assembly /P :translate :w 3\n"
       "op elan::position_pa :part_assembly /P :rotate :axis :u :rotation_angle 0.25",
       [] {
         // The token `:neg_v 5` is the typed move of -5 along V; there is no separate axis value
         // for it. `:dir_len :w 2` and the shorter `:w 3` both come down to the W move, 5 along w
         // together.
         elan::position_pa_translate_wp("/P", elan::WpAxis::U, 10);
         elan::position_pa_translate_wp("/P", elan::WpAxis::V, -5);
         elan::position_pa_translate_wp("/P", elan::WpAxis::W, 2);
         elan::position_pa_translate_wp("/P", elan::WpAxis::W, 3);
         elan::position_pa_rotate_wp_u("/P", 0.25);
       }},
      {"share copies", [] {
         // /A is there to be the owner of the first copy; the other three forms name no owner and
         // no name.
         tube();
         elan_ui::create_assembly("/", "A");
       },
       "op elan_ui::create_multiple_pa :share :owner /A :name \"S1\" :source /P :keep_attr :on "
       ":rotate :axis :two_pta 0,0,0 0,0,1 :rotation_angle 1.5707963267948966\n"
       "op elan_ui::create_multiple_pa :share :source /P :keep_attr :on :translate :two_pt 0,0,0 0,200,0\n"
       "op elan_ui::create_multiple_pa :share :source /P :keep_attr :on :translate :dir_len 0,0,2 300\n"
       "op elan_ui::create_multiple_pa :share :source /P :keep_attr :on "
       ":match_pt_dir_pt 0,0,0 0,0,500 1,0,0 0,1,0 0,0,100 0,0,600",
       [&] {
         using K = elan_ui::Placing::Kind;
         // Which fields of the placing count depends on its kind. Rotate takes a and b as the axis
         // and value as the angle, the two-point move goes from a to b, and the third kind takes a
         // as direction and value as length. Its direction 0,0,2 is not a unit vector, so both
         // sides must treat its length alike.
         elan_ui::create_share("/P", "/A", "S1", {.kind = K::Rotate, .a = {0, 0, 0}, .b = {0, 0, 1}, .value = quarter});
         elan_ui::create_share("/P", {}, {}, {.kind = K::TranslateTwoPt, .a = {0, 0, 0}, .b = {0, 200, 0}});
         elan_ui::create_share("/P", {}, {}, {.kind = K::TranslateDirLen, .a = {0, 0, 2}, .value = 300});
         // Match takes the six points a to f in the order of the tokens. The numbers fit one
         // motion: a quarter turn about z that brings x onto y, and a shift by 500 that takes
         // 0,0,0 to 0,0,500 and 0,0,100 to 0,0,600.
         elan_ui::create_share("/P", {}, {},
                               {.kind = K::Match, .a = {0, 0, 0}, .b = {0, 0, 500}, .c = {1, 0, 0},
                                .d = {0, 1, 0}, .e = {0, 0, 100}, .f = {0, 0, 600}});
       }},
      {"tree actions", [] { tube(); },
       "op elan_ui::create_assembly :owner / :name \"A\"\n"
       "op elan_ui::create_part :owner /A :name \"Q\"\n"
       "op elan_ui::create_part :owner /A\n"
       "op elan::change_name_pa :part_asmb /A/Q :name \"R\"\n"
       "op elan::change_pa_owner :new_owner /A :parts_assemblies /P\n"
       "op elan::current_part /A/R\n"
       "op elan::delete_3d /A/R\n",
       [] {
         // The third call gives no name. The fingerprint lists objects by path, so the name chosen
         // for that part must be the same in both runs, which also fixes the moment it is made:
         // while /A/Q still bears its first name.
         elan_ui::create_assembly("/", "A");
         elan_ui::create_part("/A", "Q");
         elan_ui::create_part("/A");
         elan::change_name_pa("/A/Q", "R");
         elan::change_pa_owner("/A", "/P");
         // The part is made current and then deleted, so the fingerprint also compares what counts
         // as the current part once that one is gone.
         elan::current_part("/A/R");
         elan::delete_3d("/A/R");
       }},
      {"share copy of an assembly", [] {
         // /P is moved two levels down, into /A/B, so the copy of /A has to carry a nested
         // assembly and the part in it, and not just direct children.
         tube();
         elan_ui::create_assembly("/", "A");
         elan_ui::create_assembly("/A", "B");
         elan::change_pa_owner("/A/B", "/P");
       },
       "op elan_ui::create_multiple_pa :share :source /A :keep_attr :on "
       ":match_pt_dir_pt 0,0,0 0,0,500 1,0,0 0,1,0 0,0,100 0,0,600",
       [] {
         elan_ui::create_share("/A", {}, {},
                               {.kind = elan_ui::Placing::Kind::Match, .a = {0, 0, 0}, .b = {0, 0, 500},
                                .c = {1, 0, 0}, .d = {0, 1, 0}, .e = {0, 0, 100}, .f = {0, 0, 600}});
       }},
      {"copies", [] {
         tube();
         tube("T", {0, 100, 0});
       },
       "op elan_ui::create_multiple_pa :copy :source /P\n"
       "op elan_ui::create_multiple_pa :copy :source /P /T :rotate :axis :two_pta 0,0,0 0,0,1 :rotation_angle 0.5",
       [] {
         // Without a placing, the copy stays where its source is.
         elan_ui::create_copy("/P");
         const elan_ui::Placing turn{.kind = elan_ui::Placing::Kind::Rotate, .a = {0, 0, 0}, .b = {0, 0, 1},
                                     .value = 0.5};
         // One journal form with two sources stands for two typed calls, in the order in which the
         // sources are listed. No names are given, so the order can also decide which copy gets
         // which generated name.
         elan_ui::create_copy("/P", turn);
         elan_ui::create_copy("/T", turn);
       }},
      {"coordinate systems place frame to frame", [] {
         tube();
         tube("T", {0, 100, 0});
         elan_ui::create_assembly("/", "A");
       },
       "op elan_ui::pos_create_coordinate_system :action :create :owner /P :display-ui :pt_dir :point 0,0,0 :w_axis 1,0,0\n"
       "op elan_ui::pos_create_coordinate_system :action :create :owner /T :display-ui :pt_dir :point 0,100,0 :w_axis 0,0,1\n"
       "op elan_ui::create_multiple_pa :share :source /P :keep_attr :on :owner /A :by_ref_coord_sys "
       ":pos_obj_coord_sys /P @ 0,0,0 :ref_coord_sys /T @ 0,100,0\n"
       "op elan::position_pa :part_assembly /T :by_ref_coord_sys :pos_obj_coord_sys /T @ 0,100,0 "
       ":ref_coord_sys /P @ 0,0,0",
       [] {
         // The typed side keeps the two handles that creation returned, whereas the journal finds
         // the coordinate systems again by their origins, 0,0,0 on /P and 0,100,0 on /T. Moving an
         // origin here means changing the journal's points too.
         Value c1 = elan_ui::pos_create_coordinate_system("/P", {0, 0, 0}, {1, 0, 0});
         Value c2 = elan_ui::pos_create_coordinate_system("/T", {0, 100, 0}, {0, 0, 1});
         elan_ui::create_share("/P", "/A", {}, {.kind = elan_ui::Placing::Kind::CoordSys, .cs1 = c1, .cs2 = c2});
         // The roles are reversed against the copy above: here /T's own system c2 is the one that
         // moves and /P's c1 is the target. Swapping the two arguments would give another
         // placement.
         elan::position_pa_coord_sys("/T", c2, c1);
       }},
      {"mirrors and scale",
       [] {
         // The workplane serves the second form alone, which mirrors by `:neg_v` and names no
         // plane of its own; the other two take their plane from a face of the tube.
         tube();
         elan_ui::create_workplane_pt_dir({0, 50, 0}, {0, 0, 1}, {.name = "W"});
       },
       "op elan_ui::mirror_3d :parts /P :copy_part :on :mirror_plane :face_normal /P @ 100,0,27\n"
       "op elan_ui::mirror_3d :parts /P :copy_part :on :mirror_plane :neg_v\n"
       "op elan_ui::mirror_3d :parts /P :copy_part :off :mirror_plane :face_normal /P @ 0,0,27\n"
       "op k2_ui::scale_3d :parts /P :center 0,0,0 :global_scale 2",
       [] {
         // The first mirror uses the end face at x = 100, so its copy covers x from 100 to 200.
         // The third turns P itself over at x = 0 to cover -100 to 0. Scaling by 2 about the
         // origin then stretches P to -200, and its volume grows eightfold, from 27500π to
         // 220000π; the copies are not named and keep their size.
         elan_ui::mirror_copy_face("/P", pick("/P", {100, 0, 27}, SelType::Plane));
         elan_ui::mirror_copy_neg_v("/P");
         elan_ui::mirror_in_place_face("/P", pick("/P", {0, 0, 27}, SelType::Plane));
         k2_ui::scale_3d("/P", {0, 0, 0}, 2);
       }},
      {"match line and loft",
       [] {
         // /R is a solid cylinder of radius 40 for the loft to be cut out of, and /Q, made after
         // it, is the empty part that receives the first loft. Each profile circle is split at one
         // point, 30,0 and 20,0, which gives the match line a vertex to end on.
         Value r = elan_ui::create_part("/", "R");
         elan_ui::create_workplane_pt_dir({0, 0, 0}, {0, 0, 1});
         ppg_ui::circle({0, 0}, 40);
         elan::extrude({.part = r, .distance = 100, .keep_wp = false});
         elan_ui::create_part("/", "Q");
         elan_ui::create_workplane_pt_dir({0, 0, 0}, {0, 0, 1}, {.name = "Qel_temp_wp"});
         ppg_ui::circle({0, 0}, 30);
         ppg_ui::split({30, 0});
         elan_ui::create_workplane_pt_dir({0, 0, 100}, {0, 0, 1}, {.name = "Qel_temp_wp2"});
         ppg_ui::circle({0, 0}, 20);
         ppg_ui::split({20, 0});
       },
       "op elan::create_match_line /Qel_temp_wp @ 30,0,0 /Qel_temp_wp2 @ 20,0,100\n"
       "op elan::add_loft :loft_part /Q :keep_tool :yes\n"
       "op elan::create_match_line /Qel_temp_wp @ 30,0,0 /Qel_temp_wp2 @ 20,0,100\n"
       "op elan::remove_loft :parts /R :keep_tool :no",
       [] {
         // The selection takes a 2D point and no workplane, so the workplane has to be made
         // current first. Both happen within one call, which matters below: C++ does not fix which
         // of two arguments is evaluated first, and this way either order picks the right
         // vertices.
         auto vertex = [](std::string_view wp, const Point2& p) {
           elan::current_wp(Value(std::string(wp)));
           return oli::get_selection_match_vertex(p);
         };
         elan::create_match_line(vertex("/Qel_temp_wp", {30, 0}), vertex("/Qel_temp_wp2", {20, 0}));
         // The first loft keeps its workplanes, since the second match line and the cut out of /R
         // use them again; only the last call gives them up. With false here the next vertex call
         // would have no workplane to go to.
         elan::add_loft("/Q", true);
         elan::create_match_line(vertex("/Qel_temp_wp", {30, 0}), vertex("/Qel_temp_wp2", {20, 0}));
         elan::remove_loft("/R", false);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fresh_model();
    if (c.setup) c.setup();
    // Taken after the setup, so that it holds just what the journal has to change.
    const std::string before = fingerprint();
    int errors = 0;
    // rfind with start position 0 can match only at the very beginning, so this is a prefix test.
    // Messages that merely show a value are let through; one that begins with "t:" is an error.
    for (const auto& m : run_ops(c.journal, &errors)) EXPECT_NE(m.rfind("t:", 0), 0u) << m;
    EXPECT_EQ(errors, 0);
    const std::string via_tokens = fingerprint();
    // Guards against an empty success: if the journal and the typed calls both did nothing, the
    // two fingerprints would agree and the case would pass.
    EXPECT_NE(via_tokens, before);
    // The typed run begins again from a fresh model with the same setup. Continuing on the
    // journal's model would apply the action twice and compare something else.
    fresh_model();
    if (c.setup) c.setup();
    c.typed();
    EXPECT_EQ(via_tokens, fingerprint());
  }
}

// Inquiries and selections: the journal shows "<NAME> => <value>" with the
// value the typed call answers (nothing for nil).
TEST(Tokens, InquiriesAndSelectionsAnswerWhatTheTypedCallsAnswer) {
  // The expected values are worked out once from the typed calls and then compared with what each
  // journal line shows. The model is not rebuilt between lines, so the handles held here must stay
  // valid through the whole loop.
  fresh_model();
  tube();
  elan_ui::pos_create_coordinate_system("/P", {0, 0, 0}, {1, 0, 0});
  elan_ui::create_workplane_pt_dir({0, 0, 0}, {0, 0, 1}, {.name = "W"});
  ppg_ui::circle({0, 0}, 5);
  // The split puts a vertex at 5,0 for the match-vertex selection to find.
  ppg_ui::split({5, 0});
  ppg_ui::c_line_inf_horizontal(3);
  const Value P = oli::sd_pathname_to_obj("/P"), W = oli::sd_pathname_to_obj("/W");
  const Value end_face = pick("/P", {100, 0, 27}, SelType::Plane);
  // The point at the bottom of the circle is clear of the split vertex at 5,0 and of the line v =
  // 3. That line meets the circle of radius 5 at u = ±4, since 3² + 4² = 5², so the intersection
  // inquiry has two points to answer.
  const Value circle2d = pick("/W", {0, -5, 0}, SelType::Edge2d);
  const Value cline = pick("/W", {0, 3, 0}, SelType::CLine2d);
  const List circles = oli::get_selection_in_part(SelType::Circle3d, P);
  // Two circles at each end of the tube make four. This must stop the test on failure, because
  // circles[2] and circles[3] are read below. The case that removes the two edges at x = 0 also
  // counts on those being the first two in the list.
  ASSERT_EQ(circles.size(), 4u);
  auto box = *oli::sd_inq_exact_box(P, Space::of(W));

  const std::pair<const char*, Value> cases[] = {
      {"oli::get_selection :no_highlight :focus_type oli::*sd-circle-3d-seltype* :select :in_part /P", circles},
      {"oli::get_selection :focus_type *sd-cylinder-seltype* :select :in_part /P",
       oli::get_selection_in_part(SelType::Cylinder, P)},
      {"oli::get_selection :no_highlight :focus_type oli::*sd-circle-3d-seltype* :select :by_face /P @ 100,0,27",
       oli::get_selection_by_face(SelType::Circle3d, end_face)},
      {"oli::get_selection :focus_type oli::*sd-plane-seltype* :select :by_edge_3d /P @ 100,0,30",
       oli::get_selection_by_edge(SelType::Plane, pick("/P", {100, 0, 30}, SelType::Edge3d))},
      {"oli::get_selection :focus_type oli::*sd-part-seltype* :select :in_assembly /", List{P}},
      {"oli::get_selection :focus_type oli::*sd-c-line-2d-seltype* :curr_wp_only :select :all_2d", List{cline}},
      {"oli::get_selection :focus_type oli::*sd-workplane-seltype* :no_highlight :select :all_at_top", List{W}},
      {"oli::get_selection :no_highlight :focus_type oli::*sd-circle-3d-seltype* :select :start :in_part /P "
       ":remove /P @ 0,0,30 /P @ 0,0,25 :select_done",
       List{circles[2], circles[3]}},
      {"oli::get_selection :focus_type oli::*sd-face-seltype* :no_highlight :single_selection :select 50,0,30",
       oli::get_selection_face_at({50, 0, 30})},
      {"oli::get_selection :focus_type oli::*sd-match-vertex-2d-seltype* :curr_wp_only :select 5,0",
       oli::get_selection_match_vertex({5, 0})},
      {"oli::get_selection :focus_type oli::*sd-part-seltype* :select :start :in_assembly / :remove /P :select_done",
       Value()},
      {"oli::sd_inq_curr_wp", W},
      {"oli::sd_inq_wp_w_dir /W", Point3{0, 0, 1}},
      {"oli::sd_inq_wp_origin /W", Point3{0, 0, 0}},
      {"oli::sd_basic_wp_profile_check_p /W", true},
      {"oli::sd_inq_exact_box /P 0,0,1 1,0,0 :source-space /W :dest-space /W", List{box.first, box.second}},
      {"oli::sd_get_pnt_on_face /P @ 50,0,30 :dest-space /W",
       oli::sd_get_pnt_on_face(pick("/P", {50, 0, 30}, SelType::Face), Space::of(W))},
      {"oli::sd_inq_edge_edge_int_pts /W @ 0,-5,0 /W @ 0,3,0 :dest-space :global",
       oli::sd_inq_edge_edge_int_pts(circle2d, cline, Space::global())},
      {"oli::sd_inq_edge_pnt /W @ 0,-5,0 :s 0 :coordinates t :dest-space :global",
       PList{{Value::kw("coordinates"), oli::sd_inq_edge_pnt(circle2d, 0)}}},
      {"oli::sd_inq_coord_sys_elem_value /P @ 0,0,0 :z-axis t :dest-space :global",
       PList{{Value::kw("z-axis"), Point3{1, 0, 0}}}},
      {"elan::measure_angle :dir :face_normal /P @ 0,0,27 :dir :face_normal /P @ 100,0,27",
       elan::measure_angle_face_normals(pick("/P", {0, 0, 27}, SelType::Plane), end_face)},
      {"elan::get_vol_prop :for_face /P @ 100,0,27 :centroid", elan::get_vol_prop_face_centroid(end_face)},
      {"k2_ui::check_part :maximal_check :objects /P", true},
  };
  const std::string model_before = fingerprint();
  for (const auto& [line, expected] : cases) {
    SCOPED_TRACE(line);
    auto msgs = run_ops(std::string("op ") + line);
    // The operation's name runs up to the first blank. For a line without one, such as the inquiry
    // for the current workplane, find gives npos and substr takes the whole line.
    const std::string name(std::string_view(line).substr(0, std::string_view(line).find(' ')));
    // Nil and an empty list both show nothing, so here silence is the expected answer. The front()
    // in the failure text is evaluated only when the check fails, that is when there is a message
    // to show.
    if (expected.is_nil() || (expected.is_list() && expected.as_list().empty())) {
      EXPECT_TRUE(msgs.empty()) << msgs.front();
    } else {
      ASSERT_EQ(msgs.size(), 1u);
      EXPECT_EQ(msgs[0], name + " => " + to_display(expected));
    }
  }
  // Checked once after the loop: none of the inquiries and selections may leave a trace in the
  // model, including which part and workplane are current.
  EXPECT_EQ(fingerprint(), model_before);
}

// Records come back as property lists that the k2 accessors read; values
// passed straight to operations().call.
TEST(Tokens, GeometryRecordsAndTheirAccessors) {
  fresh_model();
  elan_ui::create_part("/", "E");
  elan_ui::create_workplane_pt_dir({0, 0, 0}, {1, 0, 0}, {.name = "W"});
  ppg_ui::circle({150, 0}, 30);
  // A circle of radius 30 whose centre is 150 from the z axis, turned by a quarter, makes a pipe
  // bend: a torus face with minor radius 30 and major radius 150, closed by two plane ends. The
  // workplane is kept because /W serves as the destination space further down.
  elan::turn({.axis = elan::TurnOpts::Axis::TwoPoints, .a = {0, 0, 0}, .b = {0, 0, 1}, .angle = pi / 2,
              .keep_wp = true});
  auto& ops = operations();
  // Hands over values as they are, with no journal text in between, so handles and records can go
  // from one operation into the next.
  auto call = [&](std::string_view name, List args) { return ops.call(name, args); };
  const Value E = oli::sd_pathname_to_obj("/E");
  const Value torus = oli::get_selection_in_part(SelType::Torus, E).at(0);
  const Value circle = oli::get_selection_in_part(SelType::Circle3d, E).at(0);
  const Value global = Value::kw("global");
  const Value dest = Value::kw("dest-space");

  Value t = call("oli::sd_inq_geo_props", {torus, dest, global});
  // The typed inquiry is given no space and is compared with a call that names `:global`, so the
  // two must mean the same.
  auto rec = *oli::sd_inq_geo_props(torus);
  EXPECT_EQ(call("k2::sd_torus_min_radius", {t}), Value(k2::sd_torus_min_radius(rec)));
  EXPECT_EQ(call("k2::sd_torus_maj_radius", {t}), Value(k2::sd_torus_maj_radius(rec)));
  EXPECT_EQ(call("k2::sd_torus_axis_dir", {t}), Value(k2::sd_torus_axis_dir(rec)));
  // The record carries its own kind: a torus is no circle, and the circle accessor in the next
  // check must throw on it instead of answering some other radius.
  EXPECT_EQ(call("system::structure_subtype_p", {t, "k2::sd-circle"}), Value(false));
  EXPECT_THROW(call("k2::sd_circle_radius", {t}), ActionError);

  // A circle in workplane space: its centre's third coordinate is the distance from the plane.
  Value c = call("oli::sd_inq_geo_props", {circle, dest, Value("/W")});
  auto crec = *oli::sd_inq_geo_props(circle, Space::of(oli::sd_pathname_to_obj("/W")));
  EXPECT_EQ(call("k2::sd_circle_center", {c}), Value(k2::sd_circle_center(crec)));
  EXPECT_EQ(call("k2::sd_circle_radius", {c}), Value(k2::sd_circle_radius(crec)));
  EXPECT_EQ(call("system::structure_subtype_p", {c, "k2::sd-circle"}), Value(true));
  // The same question asked of a picked item instead of a geometry record: the handle itself
  // counts as a selection item.
  EXPECT_EQ(call("system::structure_subtype_p", {circle, "elan::sel_item"}), Value(true));

  Value eg = call("oli::sd_inq_edge_geo", {circle, dest, global});
  auto egrec = *oli::sd_inq_edge_geo(circle);
  EXPECT_EQ(call("k2::sd_edge_start_pnt", {eg}), Value(egrec.start));
  EXPECT_EQ(call("k2::sd_edge_s_end", {eg}), Value(egrec.s_end));

  // Projection and the outward normal at the projected parameters.
  const Value end = oli::get_selection_in_part(SelType::Plane, E).at(0);
  const Point3 on = oli::sd_get_pnt_on_face(end).as_point3();
  // Arguments go in pairs of keyword and value, so the trailing {} is the nil that belongs to
  // `sf-space`, not a missing argument. The call further down passes true in that place.
  Value pr = call("oli::sd_proj_pnt_on_face", {end, on, Value::kw("source-space"), global, Value::kw("sf-space"), {}});
  auto prj = *oli::sd_proj_pnt_on_face(end, on);
  // The parameters read out of the record go straight into the next inquiry, the way a chain of
  // calls uses them; its answer is compared with the typed normal at prj.u and prj.v.
  const Value u = call("k2::sd_face_relax_pnt_u", {pr}), v = call("k2::sd_face_relax_pnt_v", {pr});
  EXPECT_EQ(u, Value(prj.u));
  EXPECT_EQ(call("oli::sd_inq_face_pnt", {end, Value::kw("u"), u, Value::kw("v"), v, Value::kw("normal"), true, dest,
                                          global, Value::kw("sf-space"), true}),
            Value(PList{{Value::kw("normal"), oli::sd_inq_face_pnt_normal(end, prj.u, prj.v)}}));
  // Inquiries give nil for a dead handle.
  elan::delete_3d("/E");
  // The handles were taken while /E existed and now point to nothing. The inquiry answers nil
  // instead of throwing, and the accessor below gives nil for nil, so a chain of such calls ends
  // in nil as well.
  EXPECT_TRUE(call("oli::sd_inq_geo_props", {torus, dest, global}).is_nil());
  EXPECT_TRUE(call("k2::sd_circle_radius", {Value()}).is_nil());
}

// Malformed forms are refused with the operation and the token named, and the
// model stays as it was; the journal reports the refusal and goes on.
// What the fingerprint does not show: colours, element names, free names.
TEST(Tokens, TreeFormsSetColoursNamesAndFindFreeNames) {
  fresh_model();
  tube();
  // The last line names nothing to delete. It must neither remove the current part nor report
  // anything: the checks below still read from /P, and the list of messages has room for just one.
  const auto shown = run_ops(
      "op elan_ui::set_part_inst_color :parts /P :color :rgb 1,1,0\n"
      "op elan::current_part /P\n"
      "op elan::define_element_name :selection :edge_3d :current_part /P @ 0,30,0 :name \"edge1\"\n"
      "op oli::sd_gen_obj_basename :part :parent / :prefix \"P\"\n"
      "op elan::delete_3d\n");
  EXPECT_EQ(oli::sd_inq_part_color("/P"), Value(Point3{1, 1, 0}));
  const Value edge = oli::sd_edge_name_to_elem("edge1", "/P");
  ASSERT_FALSE(edge.is_nil());
  // The point 0,30,0 lies on the outer edge of the end at x = 0, so a radius of 30 shows that the
  // name went to that edge and not to the bore's edge of radius 25.
  EXPECT_NEAR(k2::sd_circle_radius(*oli::sd_inq_geo_props(edge)), 30, 1e-9);
  // /P already has the name "P", so the first free one is P1. Comparing the whole list also
  // requires that the other four lines show nothing.
  EXPECT_EQ(shown, std::vector<std::string>{"oli::sd_gen_obj_basename => P1"});
}

TEST(Tokens, DimensionFormsMakeChangeAndDeleteAnnotations) {
  fresh_model();
  tube();
  const auto shown = run_ops(
      "op doc3d::doc3d_create_distance :a3d_dim :free_dim :tol_type :tol_none "
      "/P @ 0,27,0 0,27,0 /P @ 100,27,0 100,27,0 50,60,0\n"
      "op doc3d::doc3d_change_anno_settings :selected_anno /Dimension1 :dim_size 5 :arrow_size 4\n"
      "op doc3d::doc3d_edit_anno_text :anno /Dimension1 :dim_value \"L\" :dim_underline :off\n"
      "op oli::sd_inq_3d_annotation_value /Dimension1\n"
      "op oli::sd_inq_3d_annotation_reference /Dimension1 :refs\n");
  // Creation, value and reference each show one message, while the two changes in between are
  // silent. The check must stop the test, since shown[1] and shown[2] are read next.
  ASSERT_EQ(shown.size(), 3u);
  // The distance from x = 0 to x = 100. It is asked for after the text was replaced by "L", so the
  // shown text and the measured value have to be stored apart.
  EXPECT_EQ(shown[1], "oli::sd_inq_3d_annotation_value => 100.0");
  EXPECT_EQ(shown[2].rfind("oli::sd_inq_3d_annotation_reference => (", 0), 0u) << shown[2];
  const Value anno = oli::sd_pathname_to_obj("/Dimension1");
  ASSERT_FALSE(anno.is_nil());
  // A reference into the model's own object, valid only until the annotation is deleted a few
  // lines further down.
  const PList& data = model().get(handle_of(anno))->annotation;
  // The journal gives a whole number, 5, and the annotation must hold it as the real 5.0.
  EXPECT_EQ(plist_get(data, Value::kw("dim_size")), Value(5.0));
  EXPECT_EQ(plist_get(data, Value::kw("text")), Value("L"));
  EXPECT_TRUE(run_ops("op doc3d::doc3d_delete_anno /Dimension1\n").empty());
  EXPECT_TRUE(oli::sd_pathname_to_obj("/Dimension1").is_nil());
}

TEST(Tokens, MalformedFormsAreRefusedAndChangeNothing) {
  // The tube supplies /P; the profile adds the empty part /Q and the workplane /W. The refused
  // lines name these, so what is wrong with a line is the flaw it was written for and not a
  // missing object.
  fresh_model();
  tube();
  profile();
  const std::string before = fingerprint();
  // Each text is the beginning of the expected message. The last case ends after the position
  // because what follows is the kernel's own wording.
  const std::pair<const char*, const char*> cases[] = {
      {"op elan::extrude :auto_direction :yes :keep_wp :no :sel_part /Q :lenght 10",
       "t:1:1: elan::extrude: unknown token :lenght after /Q (:distance expected)"},
      {"op elan::extrude :auto_direction :yes :keep_wp :no :sel_part /Q :distance",
       "t:1:1: elan::extrude: missing value: a number expected after :distance at the end"},
      {"op elan::extrude :auto_direction :yes :keep_wp :no :sel_part /Q :distance 10 20 :yes",
       "t:1:1: elan::extrude: tokens left over: 20 :yes"},
      {"op elan::extrude :auto_direction :yes :keep_wp :maybe :distance 10",
       "t:1:1: elan::extrude: unknown token :maybe after :keep_wp (:yes or :no expected)"},
      {"op elan::extrude :auto_direction :yes :keep_wp :no :sel_part /Nope :distance 10",
       "t:1:1: elan::extrude: no object at path /Nope"},
      {"op elan::extrudee :distance 10", "t:1:1: Unknown operation: elan::extrudee"},
      {"op elan::punch :parts /W :keep_wp :no :keep_profile :no",
       "t:1:1: elan::punch: wrong item after :parts: a workplane where sd-part-seltype is needed"},
      {"op elan::section :keep_tool :no :parts /P :keep_tool :yes",
       "t:1:1: elan::section: a section by the workplane's profile uses the profile up"},
      {"op oli::get_selection :focus_type oli::*sd-plane-seltype* :select :by_face /P @ 100,0,27",
       "t:1:1: oli::get_selection: :by_face does not take the focus type sd-plane-seltype"},
      {"op oli::get_selection :focus_type oli::*sd-no-seltype* :select :all_at_top",
       "t:1:1: oli::get_selection: unknown token \"oli::*sd-no-seltype*\" after :focus_type"},
      {"op ppg_ui::circle :cen_rad 0,0,0 5", "t:1:1: ppg_ui::circle: unknown token 0,0,0 after :cen_rad (a 2D point u,v expected)"},
      {"op elan::position_pa :part_assembly /P :translate :dir_len :neg_u 5",
       "t:1:1: elan::position_pa: unknown token :neg_u after :dir_len (:u, :w or :neg_v expected)"},
      {"op elan::position_pa :part_assembly /P @ 1,2,3 :translate :two_ptv 0,0,0 @ 1,1,1",
       "t:1:1: elan::position_pa: '@' belongs after a path"},
      // A failing action behind a well-formed form: the kernel's own refusal.
      {"op elan::extrude :auto_direction :yes :keep_wp :no :sel_part /Q :distance 0", "t:1:1: "},
  };
  for (const auto& [line, msg] : cases) {
    SCOPED_TRACE(line);
    int errors = -1;
    auto msgs = run_ops(line, &errors);
    EXPECT_EQ(errors, 1);  // a refused call is one journal error, with a dialog engine running or without one
    ASSERT_EQ(msgs.size(), 1u);
    EXPECT_EQ(msgs[0].rfind(msg, 0), 0u) << msgs[0];
    // Compared after each line, not once at the end, because the lines share one model: a change
    // left by one refused form would otherwise be found without telling which line made it.
    EXPECT_EQ(fingerprint(), before);
  }

  // Wrong item kind from code: a face where an edge is needed.
  const Value face = pick("/P", {100, 0, 27}, SelType::Plane);
  // Caught by hand because the text matters as well as the type. Called from code, the refusal
  // begins with the operation's name; the position "t:1:1:" belongs to the journal alone. Reaching
  // ADD_FAILURE means that nothing was thrown.
  try {
    operations().call("blend_chamfer_ui::blend",
                      {Value::kw("init_defaults"), Value::kw("check"), Value::kw("nolabel_fdbk"), Value::kw("const_rad"),
                       1, Value::kw("new_selection"), face});
    ADD_FAILURE() << "blend took a face";
  } catch (const ActionError& e) {
    EXPECT_STREQ(e.what(),
                 "blend_chamfer_ui::blend: wrong item after :new_selection: a face where sd-edge-3d-seltype is needed");
  }
  EXPECT_EQ(fingerprint(), before);

  // The journal goes on after a refused call, which it counts; the next line runs.
  int errors = -1;
  // The first two lines differ only in the extra token at the end. The workplane is kept so that
  // the third line still has /W to ask about.
  auto msgs = run_ops(
      "op elan::extrude :auto_direction :yes :keep_wp :yes :sel_part /Q :distance 10 :extra\n"
      "op elan::extrude :auto_direction :yes :keep_wp :yes :sel_part /Q :distance 10\n"
      "op oli::sd_inq_wp_w_dir /W\n",
      &errors);
  EXPECT_EQ(errors, 1);
  ASSERT_EQ(msgs.size(), 2u);
  EXPECT_EQ(msgs[0], "t:1:1: elan::extrude: token left over: :extra");
  EXPECT_EQ(msgs[1], "oli::sd_inq_wp_w_dir => 0,0,1");
  // A circle of radius 10 extruded by 10 gives 1000π, about 3141.59: the well-formed second line
  // did its work after the refusal.
  EXPECT_NEAR(oli::part_volume("/Q"), pi * 100 * 10, 1e-6);

  // `op` needs a name on its own line: a journal error.
  EXPECT_EQ(run_ops("op\nop elan::extrude").size(), 2u);
}

TEST(Tokens, JournalWordsCarryPackageNames) {
  auto t = tokenize("op elan_ui::create_workplane oli::*sd-part-seltype* k2::sd-circle");
  // Four words give five tokens, the last being a closing one, which is why the loop below stops
  // at four.
  ASSERT_EQ(t.size(), 5u);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(t[i].kind, Token::Kind::Word);
  EXPECT_EQ(t[1].text, "elan_ui::create_workplane");
  // A package name is joined by exactly two colons with text on both sides. One colon, three
  // colons, nothing after the pair and a stray colon at the end are each refused while the text is
  // split, before any operation is looked up.
  for (const char* bad : {"a:b", "a:::b", "elan::", "a::b:"}) EXPECT_THROW(tokenize(bad), JournalError) << bad;
  // The registry knows the names the modules call.
  for (const char* name : {"elan_ui::create_workplane", "elan::extrude", "oli::get_selection",
                           "oli::sd_inq_geo_props", "links_ui::create_straight", "elan_ui::create_multiple_pa"})
    EXPECT_TRUE(operations().defined(name)) << name;
}
