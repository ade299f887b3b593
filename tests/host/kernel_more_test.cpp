// Lofts between matched circles, distance dimensions, part packages and the
// stand-in screw package.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <numbers>

#include <unistd.h>

#include "fv/qel_wt1.hpp"
#include "host/doc3d.hpp"
#include "host/error.hpp"
#include "host/files.hpp"
#include "host/inquiry.hpp"
#include "host/kernel.hpp"
#include "host/model.hpp"
#include "host/modelfile.hpp"
#include "host/registry.hpp"
#include "host/session.hpp"
#include "host/tree.hpp"
#include "host/view.hpp"
#include "block_test_util.hpp"

using namespace host;
using std::numbers::pi;

namespace {

std::string temp_path(const std::string& name) {
  return (std::filesystem::temp_directory_path() / ("kernel_more_" + std::to_string(::getpid()) + "_" + name))
      .string();
}

struct KernelMoreTest : ::testing::Test {
  void SetUp() override {
    model().reset();
    ppg_ui::geometry_mode(Value::kw("real"));
  }
};

// --- loft ---------------------------------------------------------------------

// Two workplanes 100 apart along z, a circle on each with a match vertex at
// the given angle; answers the two vertices.
std::pair<Value, Value> matched_circles(double r1, double r2, double angle2 = 0) {
  Value w = elan_ui::create_workplane_pt_dir({0, 0, 0}, {0, 0, 1}, {.name = "Qel_temp_wp"});
  ppg_ui::circle({0, 0}, r1);
  ppg_ui::split({r1, 0});
  Value s1 = oli::get_selection_match_vertex({r1, 0});
  elan_ui::create_workplane_copy(w, 100);
  ppg_ui::delete_2d_all();
  ppg_ui::circle({0, 0}, r2);
  const Point2 v2{r2 * std::cos(angle2), r2 * std::sin(angle2)};
  ppg_ui::split(v2);
  Value s2 = oli::get_selection_match_vertex(v2);
  return {s1, s2};
}

double frustum(double r1, double r2, double h) { return pi * h / 3 * (r1 * r1 + r1 * r2 + r2 * r2); }

// --- wire parts -------------------------------------------------------------

// A centre line is edited in place: a deleted edge takes its attributes and
// name with it, a later edge never inherits them, and a shared instance sees
// every edit. Deleting an edge that is not the last one copies: same result.
TEST_F(KernelMoreTest, WirePartEditsDropWhatDeletedEdgesCarried) {
  Value wire = elan_ui::create_part("/", "Temp_wire");
  Value e1 = links_ui::create_straight(wire, {0, 0, 0}, {100, 0, 0});
  const double h = 100 * std::sqrt(0.5);
  Value e2 = links_ui::create_arc(wire, {100, 0, 0}, {200, 100, 0}, {100 + h, 100 - h, 0});
  oli::sd_attach_item_attribute(e2, "FV_TEST", List{"k", 1});
  elan::define_element_name(e2, "edge2");
  Value shared = elan_ui::create_share(wire, "/", "Wire2");
  auto edges = [](const Value& part) { return oli::get_selection_in_part(SelType::Edge3d, part, true); };

  links_ui::curve_deletion(e2);
  EXPECT_EQ(edges(wire), List{e1});
  EXPECT_EQ(edges(shared).size(), 1u);
  Value e3 = links_ui::create_straight(wire, {100, 0, 0}, {100, 100, 0});
  EXPECT_NE(e3, e2);
  EXPECT_TRUE(oli::sd_inq_item_attribute(e3, "FV_TEST", "k").is_nil());
  EXPECT_TRUE(oli::sd_edge_name_to_elem("edge2", wire).is_nil());
  EXPECT_THROW(links_ui::curve_deletion(e2), ActionError);

  links_ui::curve_deletion(e1);
  EXPECT_EQ(edges(wire), List{e3});
  EXPECT_EQ(k2::sd_edge_start_pnt(*oli::sd_inq_edge_geo(e3)), (Point3{100, 0, 0}));
  EXPECT_EQ(edges(shared).size(), 1u);
}

// A share copy of an assembly repeats its tree with shared instances of its
// parts, all placed alike, and leaves nothing behind when it cannot be made.
TEST_F(KernelMoreTest, ShareCopyOfAnAssemblyRepeatsItsTree) {
  Value a = elan_ui::create_assembly("/", "Damper");
  Value b = elan_ui::create_assembly(a, "Feet");
  Value body = elan_ui::create_part(a, "Body");
  elan_ui::create_workplane_pt_dir({0, 0, 0}, {0, 0, 1}, {.name = "Temp_wp"});
  ppg_ui::circle({0, 0}, 10);
  elan::extrude({.part = body, .distance = 50, .keep_wp = false});
  Value foot = elan_ui::create_part(b, "Foot1");
  oli::sd_attach_item_attribute(a, "FV_TEST", List{"k", 1});
  elan::current_part(body);

  using K = elan_ui::Placing::Kind;
  Value s = elan_ui::create_share(a, {}, {}, {.kind = K::TranslateTwoPt, .a = {0, 0, 0}, .b = {0, 0, 500}});
  EXPECT_EQ(oli::sd_inq_obj_pathname(s), Value("/Damper_1"));
  EXPECT_EQ(oli::sd_inq_curr_part(), body);
  Value body2 = oli::sd_pathname_to_obj("/Damper_1/Body");
  Value foot2 = oli::sd_pathname_to_obj("/Damper_1/Feet/Foot1");
  ASSERT_FALSE(body2.is_nil());
  ASSERT_FALSE(foot2.is_nil());
  EXPECT_EQ(model().get(handle_of(body2))->contents, model().get(handle_of(body))->contents);
  EXPECT_EQ(model().get(handle_of(foot2))->contents, model().get(handle_of(foot))->contents);
  EXPECT_NEAR(oli::part_volume(body2), oli::part_volume(body), 1e-9);
  const auto box = oli::sd_inq_exact_box(body2);
  ASSERT_TRUE(box);
  EXPECT_NEAR(std::min(box->first.z, box->second.z), 500, 1e-9);
  EXPECT_EQ(oli::sd_inq_item_attribute(s, "FV_TEST", "k"), Value(1));

  // Into itself or below it: refused, nothing made.
  const auto count = model().object_count();
  EXPECT_THROW(elan_ui::create_share(a, b), ActionError);
  EXPECT_THROW(elan_ui::create_share(a, a), ActionError);
  EXPECT_EQ(model().object_count(), count);
}

TEST_F(KernelMoreTest, LoftAddsAndRemovesTheFrustumBetweenMatchedCircles) {
  Value part = elan_ui::create_part("/", "Reducer");
  auto [s1, s2] = matched_circles(30, 20);
  ASSERT_FALSE(s1.is_nil());
  ASSERT_FALSE(s2.is_nil());
  elan::create_match_line(s1, s2);
  elan::add_loft(part);
  EXPECT_NEAR(oli::part_volume(part), frustum(30, 20, 100), 1e-6 * frustum(30, 20, 100));
  // :keep_tool :no took both workplanes; the match line is used up.
  EXPECT_TRUE(oli::sd_pathname_to_obj("/Qel_temp_wp").is_nil());
  EXPECT_TRUE(oli::get_selection_all_at_top().empty());
  EXPECT_THROW(elan::add_loft(part), ActionError);

  auto [s3, s4] = matched_circles(25, 15);
  elan::create_match_line(s3, s4);
  elan::remove_loft(part);
  const double tube = frustum(30, 20, 100) - frustum(25, 15, 100);
  EXPECT_NEAR(oli::part_volume(part), tube, 1e-6 * tube);
}

// A session started in a process that ran another starts as a fresh one: what
// the first set beside its model (geometry mode, a match line no loft used,
// resolutions) is gone.
TEST_F(KernelMoreTest, ASessionStartedAfterAnotherForgetsWhatItSetInTheKernel) {
  auto [s1, s2] = matched_circles(30, 20);
  elan::create_match_line(s1, s2);
  ppg_ui::geometry_mode(Value::kw("construction"));
  set_default_geo_resolution(0.5);
  elan::set_wp_default_resolution(0.25);
  HostOptions o;
  o.state_file = temp_path("state.json");
  o.load_modules = false;
  start_host(o);
  EXPECT_FALSE(ppg_ui::construction_mode());
  EXPECT_EQ(oli::sd_inq_default_geo_resolution(), tol::resolution);
  EXPECT_EQ(oli::sd_inq_default_wp_resolution(), tol::resolution);
  Value part = elan_ui::create_part("/", "Reducer");
  try {
    elan::add_loft(part);
    ADD_FAILURE() << "a loft without a match line of its own session";
  } catch (const ActionError& e) {
    EXPECT_STREQ(e.what(), "Add loft failed: no match line");
  }
  // A profile drawn now is real geometry: it takes material.
  elan_ui::create_workplane_pt_dir({0, 0, 0}, {0, 0, 1});
  ppg_ui::circle({0, 0}, 10);
  ASSERT_NO_THROW(elan::extrude({.part = part, .distance = 5}));
  EXPECT_GT(oli::part_volume(part), 0);
  std::filesystem::remove(o.state_file);
}

TEST_F(KernelMoreTest, LoftSeamFollowsTheMatchPoints) {
  // Matched a quarter turn apart, the rulings twist and the solid is thinner
  // than the straight frustum; matched in line, it is the frustum.
  Value straight = elan_ui::create_part("/", "Straight");
  auto [a1, a2] = matched_circles(30, 30, 0);
  elan::create_match_line(a1, a2);
  elan::add_loft(straight, true);
  // :keep_tool :yes keeps both workplanes.
  EXPECT_FALSE(oli::sd_pathname_to_obj("/Qel_temp_wp").is_nil());
  EXPECT_EQ(oli::get_selection_all_at_top().size(), 2u);
  EXPECT_NEAR(oli::part_volume(straight), pi * 30 * 30 * 100, 1e-3);
  model().reset();
  ppg_ui::geometry_mode(Value::kw("real"));
  Value twisted = elan_ui::create_part("/", "Twisted");
  auto [b1, b2] = matched_circles(30, 30, pi / 2);
  elan::create_match_line(b1, b2);
  elan::add_loft(twisted);
  const double cyl = pi * 30 * 30 * 100;
  EXPECT_LT(oli::part_volume(twisted), 0.95 * cyl);
}

TEST_F(KernelMoreTest, LoftErrorsLeaveTheModelAlone) {
  Value part = elan_ui::create_part("/", "P");
  // No match line yet.
  EXPECT_THROW(elan::add_loft(part), ActionError);
  auto [s1, s2] = matched_circles(30, 20);
  // Both vertices on one workplane, or something that is no vertex.
  EXPECT_THROW(elan::create_match_line(s2, s2), ActionError);
  EXPECT_THROW(elan::create_match_line(s1, part), ActionError);
  // Removing from an empty part fails and keeps the workplanes.
  elan::create_match_line(s1, s2);
  const auto before = model().object_count();
  EXPECT_THROW(elan::remove_loft(part), ActionError);
  EXPECT_EQ(model().object_count(), before);
  EXPECT_EQ(oli::part_volume(part), 0);
}

// --- point picks -------------------------------------------------------------

// A point picks the face it lies on, within the typed tolerance, the first
// part's in tree order of faces as near, and a face gives a point on it, a
// placed part asked in its own frame: a block moved 20 km away and turned,
// copies sharing one body elsewhere, and no face beyond that tolerance off
// every block or beside their boxes; a command's own block on top of one
// answers only where no other face is.
TEST_F(KernelMoreTest, APointFindsTheFaceItLiesOnInPlacedParts) {
  using testing_block::block;
  const Value shell = block(elan_ui::create_command_assembly("/", "Isolations", CommandUse::Own), "Shell", 10, 10);
  const Value assy = elan_ui::create_assembly("/", "Blocks");
  const Value near = block(assy, "Near", 0, 10);
  const Value far = block(assy, "Far", 0, 10);
  const Point3 o{20000, -15000, 9000}, x{1, 0, 0}, z{0, 0, 1};
  // z onto x, about x by the match: the top (z = 10) faces along x at o.
  elan::position_pa_match(far, {0, 0, 0}, o, z, x, {1, 0, 0}, {o.x, o.y + 1, o.z});
  const Value copy = elan_ui::create_share(far, assy, "Copy");
  elan::position_pa_translate(copy, {0, 1, 0}, 100);
  struct Case {
    const char* what;
    Point3 at;
    Value part;  // nil: no face there
  };
  const Case cases[] = {
      {"the near block's top, where the own block stands on it", {1, 2, 10}, near},
      {"the own block's top", {1, 2, 20}, shell},
      {"the far block's top", {o.x + 10, o.y + 2, o.z + 1}, far},
      {"the copy's top", {o.x + 10, o.y + 102, o.z + 1}, copy},
      {"a side of the copy", {o.x + 5, o.y + 110, o.z + 1}, copy},
      {"a typed point's rounding above the far top", {o.x + 10 + 1e-4, o.y + 2, o.z + 1}, far},
      {"beyond the typed tolerance above the far top", {o.x + 10 + 2e-3, o.y + 2, o.z + 1}, {}},
      {"inside the far block", {o.x + 5, o.y + 2, o.z + 1}, {}},
      {"between the blocks", {o.x + 5, o.y + 50, o.z + 1}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Value f = oli::get_selection_face_at(c.at);
    if (c.part.is_nil()) {
      EXPECT_TRUE(f.is_nil());
      continue;
    }
    ASSERT_FALSE(f.is_nil());
    EXPECT_EQ(oli::sd_inq_parent_obj(f), c.part);
    // The point the host gives on that face lies on it, where the part stands.
    const Value on = oli::sd_get_pnt_on_face(f, host::Space::global());
    ASSERT_TRUE(on.is_point3());
    EXPECT_EQ(oli::get_selection_face_at(on.as_point3()), f);
  }
}

// --- distance dimensions ------------------------------------------------------

using testing_block::block;

struct DimensionTest : KernelMoreTest {
  Value dummy, a, b, top_a, bottom_b, side_b;
  void SetUp() override {
    KernelMoreTest::SetUp();
    dummy = elan_ui::create_assembly("/", "Dummy");
    a = block(dummy, "A", 0, 10);
    b = block(dummy, "B", 50, 10);
    top_a = oli::get_selection_face_at({1, 2, 10});
    bottom_b = oli::get_selection_face_at({1, 2, 50});
    side_b = oli::get_selection_face_at({10, 2, 55});
    ASSERT_FALSE(top_a.is_nil() || bottom_b.is_nil() || side_b.is_nil());
  }
  Value make() { return doc3d::doc3d_create_distance(top_a, {1, 2, 10}, bottom_b, {1, 2, 50}, {30, 0, 30}); }
};

TEST_F(DimensionTest, DistanceLiesInTheAssemblyAndMeasuresThePlanes) {
  List before = oli::get_selection_in_assembly(SelType::Annotation3d, dummy);
  Value d = make();
  List after = oli::get_selection_in_assembly(SelType::Annotation3d, dummy);
  ASSERT_EQ(after.size(), before.size() + 1);
  EXPECT_EQ(after.back(), d);
  EXPECT_EQ(oli::sd_inq_obj_pathname(d), "/Dummy/Dimension1");
  EXPECT_EQ(oli::sd_inq_3d_annotation_value(d), Value(40.0));
  EXPECT_EQ(oli::sd_inq_3d_annotation_reference(d), Value(List{top_a, bottom_b}));
  // Moving a part changes the measured distance.
  elan::position_pa_translate(b, {0, 0, 1}, 5);
  EXPECT_NEAR(oli::sd_inq_3d_annotation_value(d).as_number(), 45, 1e-9);

  doc3d::doc3d_change_anno_settings(d, 5.0, 2.5);
  doc3d::doc3d_edit_anno_text(d, "40 +/- 1", false);
  const PList& data = model().get(handle_of(d))->annotation;
  EXPECT_EQ(plist_get(data, Value::kw("dim_size")), Value(5.0));
  EXPECT_EQ(plist_get(data, Value::kw("arrow_size")), Value(2.5));
  EXPECT_EQ(plist_get(data, Value::kw("text")), Value("40 +/- 1"));
  EXPECT_EQ(plist_get(data, Value::kw("underline")), Value(false));
  // The shown text does not change the measured value.
  EXPECT_NEAR(oli::sd_inq_3d_annotation_value(d).as_number(), 45, 1e-9);

  doc3d::doc3d_delete_anno(d);
  EXPECT_EQ(oli::get_selection_in_assembly(SelType::Annotation3d, dummy).size(), before.size());
  EXPECT_THROW(doc3d::doc3d_delete_anno(d), ActionError);
  EXPECT_TRUE(oli::sd_inq_3d_annotation_value(d).is_nil());
  EXPECT_TRUE(oli::sd_inq_3d_annotation_reference(a).is_nil());
}

TEST_F(DimensionTest, BadReferencesAndSettingsAreErrors) {
  const auto before = model().object_count();
  EXPECT_THROW(doc3d::doc3d_create_distance(top_a, {}, side_b, {}, {}), ActionError);   // not parallel
  EXPECT_THROW(doc3d::doc3d_create_distance(top_a, {}, a, {}, {}), ActionError);        // no face
  EXPECT_EQ(model().object_count(), before);
  Value d = make();
  EXPECT_THROW(doc3d::doc3d_change_anno_settings(d, 0.0, std::nullopt), ActionError);
  EXPECT_THROW(doc3d::doc3d_change_anno_settings(a, 3.0, 3.0), ActionError);
  EXPECT_THROW(doc3d::doc3d_edit_anno_text(a, "x"), ActionError);
  EXPECT_EQ(plist_get(model().get(handle_of(d))->annotation, Value::kw("dim_size")), Value(3.5));
  // A deleted part leaves the dimension with its measured value and fewer references.
  elan::delete_3d(b);
  EXPECT_EQ(oli::sd_inq_3d_annotation_value(d), Value(40.0));
  EXPECT_EQ(oli::sd_inq_3d_annotation_reference(d), Value(List{top_a}));
}

TEST_F(DimensionTest, DimensionSurvivesSaveAndLoad) {
  make();
  const std::string path = temp_path("dim.fvm");
  save_model(path);
  load_model(path);
  std::filesystem::remove(path);
  Value d = oli::sd_pathname_to_obj("/Dummy/Dimension1");
  ASSERT_FALSE(d.is_nil());
  EXPECT_EQ(oli::sd_inq_3d_annotation_value(d), Value(40.0));
  Value refs = oli::sd_inq_3d_annotation_reference(d);
  ASSERT_EQ(refs.as_list().size(), 2u);
  EXPECT_EQ(refs.as_list()[0], oli::get_selection_face_at({1, 2, 10}));
  EXPECT_EQ(refs.as_list()[1], oli::get_selection_face_at({1, 2, 50}));
}

// --- part packages ------------------------------------------------------------

TEST_F(KernelMoreTest, PackagePartLoadsWithAttributesNamesAndBecomesCurrent) {
  Value foot = block("/", "Damper_foot", 0, 10);
  Value edge = oli::get_selection_in_part(SelType::Edge3d, foot).front();
  oli::sd_attach_item_attribute(edge, "FV_SUSPENSION", List{"Typ", "FOOT", "Load", 10});
  elan::define_element_name(edge, "edge1");
  oli::sd_attach_item_attribute(foot, "FV_INFO", List{"Typ", "DAMPER"});
  const std::string path = temp_path("foot.pkg");
  save_package(foot, path);

  model().reset();
  Value other = elan_ui::create_part("/", "Other");
  Value p = frame2_ui::load_package(path);
  EXPECT_EQ(oli::sd_inq_obj_pathname(p), "/Damper_foot");
  EXPECT_EQ(oli::sd_inq_curr_part(), p);
  EXPECT_NEAR(oli::part_volume(p), 20 * 20 * 10, 1e-6);
  EXPECT_EQ(oli::sd_inq_item_attribute(p, "FV_INFO", "Typ"), Value("DAMPER"));
  Value e1 = oli::sd_edge_name_to_elem("edge1", p);
  ASSERT_FALSE(e1.is_nil());
  EXPECT_EQ(oli::sd_inq_item_attribute(e1, "FV_SUSPENSION", "Load"), Value(10));
  // A second load gets a free name; the first part stays as it was.
  Value q = frame2_ui::load_package(path);
  EXPECT_EQ(oli::sd_inq_obj_pathname(q), "/Damper_foot_1");
  EXPECT_NE(model().sysid(handle_of(p)), model().sysid(handle_of(q)));
  std::filesystem::remove(path);
  (void)other;
}

TEST_F(KernelMoreTest, UnreadablePackageIsAnActionErrorAndChangesNothing) {
  Value keep = elan_ui::create_part("/", "Keep");
  const std::string bad = temp_path("bad.pkg");
  const std::string model_file = temp_path("model.fvm");
  save_model(model_file);  // a model file is no package
  for (const std::string& text : {std::string("{\"format\": \"fluvane-package\", \"version\": 1, \"contents\": ["),
                                  std::string("not json"),
                                  std::string("{\"format\": \"fluvane-package\", \"version\": 7}")}) {
    std::ofstream(bad) << text;
    EXPECT_THROW(frame2_ui::load_package(bad), ActionError) << text;
  }
  EXPECT_THROW(frame2_ui::load_package(model_file), ActionError);
  EXPECT_THROW(frame2_ui::load_package(temp_path("missing.pkg")), ActionError);
  EXPECT_EQ(model().object_count(), 2u);
  EXPECT_EQ(oli::sd_inq_curr_part(), keep);
  EXPECT_THROW(save_package(Value("/Nothing"), bad), HostError);
  std::filesystem::remove(bad);
  std::filesystem::remove(model_file);
}

// A package from elsewhere (the damper feet are placed from a folder of
// them) whose cylinder has one circle edge running over 1e9 radians, with its
// checksum recomputed: it passes every quick check, and once loaded the page's
// mesher spun on that edge for good. It is refused on load, naming the file,
// the model stays as it was and the page is drawn at once.
TEST_F(KernelMoreTest, ACraftedPackageIsRefusedBeforeThePageCanSpinOnIt) {
  Value keep = elan_ui::create_part("/", "Keep");
  const std::string crafted = std::string(FV_TEST_FIXTURES) + "/package_crafted_edge_range.pkg";
  try {
    frame2_ui::load_package(crafted);
    FAIL() << "loaded";  // the page would spin on it
  } catch (const ActionError& e) {
    EXPECT_EQ(std::string(e.what()), "Package file '" + crafted + "' cannot be loaded: body 1 of " + crafted +
                                         " is damaged (the shape data is damaged)");
  }
  EXPECT_EQ(model().object_count(), 2u);
  EXPECT_EQ(oli::sd_inq_curr_part(), keep);
  EXPECT_FALSE(view_html("page").empty());
}

// --- the stand-in screw package -------------------------------------------------

struct QelWt1Test : KernelMoreTest {
  void SetUp() override {
    KernelMoreTest::SetUp();
    settings().set("qel_wt1::wt_path", join_path(default_install_dir(), "screws"));
    for (const char* flag : {"qel-screw-din_2510_loaded", "qel-screw-din_931_loaded", "qel-nut-din_934_loaded"})
      settings().unbind(qel_wt1::var(flag));
  }
  void TearDown() override {
    for (const char* v : {"b1", "s1", "d1", "d2", "r", "z1", "z2", "b", "s", "k", "dw", "m", "all_screws", "all_nuts",
                          "qel-screw-din_2510_loaded", "qel-screw-din_931_loaded", "qel-nut-din_934_loaded"})
      settings().unbind(qel_wt1::var(v));
  }
};

double hexagon_area(double s) { return std::sqrt(3.0) / 2 * s * s; }

TEST_F(QelWt1Test, ReadersFillTheRowListsFromTheShippedTables) {
  // Newest first: the file's first row is the last element.
  auto nuts = qel_wt1::read_file_nut_din934();
  ASSERT_FALSE(nuts.empty());
  EXPECT_EQ(nuts.back().size, 12);
  EXPECT_EQ(nuts.back().pitch, 1.75);
  EXPECT_EQ(nuts.back().m, 10);
  EXPECT_EQ(nuts.back().s, 19);
  EXPECT_EQ(nuts.front().size, 90);
  const Value& all_nuts = settings().get("qel_wt1::all_nuts");
  ASSERT_TRUE(all_nuts.is_list());
  EXPECT_EQ(all_nuts.as_list().size(), nuts.size());
  EXPECT_EQ(plist_get(all_nuts.as_list().back().as_plist(), Value::kw("s")), Value(19.0));

  auto s931 = qel_wt1::read_file_scr_din931();
  ASSERT_FALSE(s931.empty());
  EXPECT_EQ(s931.back().length, 40);
  EXPECT_EQ(s931.back().dw, 17.2);
  auto s2510 = qel_wt1::read_file_scr_din2510();
  ASSERT_FALSE(s2510.empty());
  for (const auto& r : s2510) EXPECT_GT(r.d1, r.d2);
  // The last reader of screws wins the list.
  EXPECT_EQ(settings().get("qel_wt1::all_screws").as_list().size(), s2510.size());
}

TEST_F(QelWt1Test, ReadersRejectMalformedRows) {
  const std::string dir = temp_path("screws");
  std::filesystem::create_directories(dir + "/data");
  std::ofstream(dir + "/data/din934.dat") << "head\nVOID\nsize pitch m s\n12 1.75 10 19\n16 2 x 24\n";
  settings().set("qel_wt1::wt_path", dir);
  EXPECT_THROW(qel_wt1::read_file_nut_din934(), HostError);
  std::ofstream(dir + "/data/din934.dat") << "VOID\ntitle\n12 1.75 10\n";
  EXPECT_THROW(qel_wt1::read_file_nut_din934(), HostError);
  EXPECT_THROW(qel_wt1::read_file_scr_din931(), HostError);  // no file
  std::filesystem::remove_all(dir);
}

TEST_F(QelWt1Test, UniversalLoadDefinesEachLoadedFlagOnce) {
  const std::string base = settings().text("qel_wt1::wt_path");
  struct Case {
    const char* module;
    const char* flag;
  } cases[] = {{"/programs/wt_din2510.dll", "qel_wt1::qel-screw-din_2510_loaded"},
               {"/programs/wt_din931-2.dll", "qel_wt1::qel-screw-din_931_loaded"},
               {"/programs/wt_din934.dll", "qel_wt1::qel-nut-din_934_loaded"}};
  for (const auto& c : cases) {
    EXPECT_FALSE(settings().bound(c.flag));
    frame2_ui::universal_load(base + c.module);
    EXPECT_TRUE(settings().bound(c.flag)) << c.module;
  }
  // A flag bound to nil before still counts as loaded and is left alone.
  settings().set("qel_wt1::qel-nut-din_934_loaded", Value());
  frame2_ui::universal_load(base + "/programs/wt_din934.dll");
  EXPECT_TRUE(settings().get("qel_wt1::qel-nut-din_934_loaded").is_nil());
  EXPECT_THROW(frame2_ui::universal_load(base + "/programs/other.dll"), ActionError);

  // Loaded modules define their operations by name, with their exact arity.
  for (const char* name : {"qel_wt1::read_file_scr_din2510", "qel_wt1::scr_main_action_din2510",
                           "qel_wt1::read_file_scr_din931", "qel_wt1::scr_main_action_din931",
                           "qel_wt1::read_file_nut_din934", "qel_wt1::main_action_nut_din934"})
    EXPECT_EQ(functions().owner(name), "qel_wt1") << name;
  const Value rows = functions().call("qel_wt1::read_file_nut_din934");
  ASSERT_TRUE(rows.is_list());
  EXPECT_EQ(rows, settings().get("qel_wt1::all_nuts"));
  Value owner = elan_ui::create_assembly("/", "Flange_screws");
  settings().set("qel_wt1::s", 19.0);
  settings().set("qel_wt1::m", 10.0);
  List args{Value(), owner, 12, 1.75, Point3{0, 0, 0}, Point3{1, 0, 0}, Value(), Value(), Value(), Value()};
  Value nut = functions().call("qel_wt1::main_action_nut_din934", args);
  EXPECT_EQ(oli::sd_inq_item_attribute(nut, "QEL-TABLE-INFO", "Dia934"), Value(12));
  args.push_back(Value());
  EXPECT_THROW(functions().call("qel_wt1::main_action_nut_din934", args), HostError);
  EXPECT_EQ(oli::get_selection_in_assembly(SelType::Part, owner).size(), 1u);
}

TEST_F(QelWt1Test, MainActionsBuildOneMarkedPartEach) {
  Value owner = elan_ui::create_assembly("/", "Flange_screws");
  Value wp = elan_ui::create_workplane_pt_dir({0, 0, 0}, {0, 0, 1}, {.name = "Keep_wp"});
  const Value pos = Point3{100, 0, 0};
  const Value dir = Point3{1, 0, 0};

  settings().set("qel_wt1::s", 19.0);
  settings().set("qel_wt1::m", 10.0);
  Value nut = qel_wt1::main_action_nut_din934({}, owner, 12, 1.75, pos, dir, {}, {}, {}, {});
  const double nut_vol = (hexagon_area(19) - pi * 36) * 10;
  EXPECT_NEAR(oli::part_volume(nut), nut_vol, 1e-6 * nut_vol);
  EXPECT_EQ(oli::sd_inq_item_attribute(nut, "QEL-TABLE-INFO", "Dia934"), Value(12));
  auto box = oli::sd_inq_exact_box(nut);
  ASSERT_TRUE(box);
  EXPECT_NEAR(std::min(box->first.x, box->second.x), 100, 1e-6);
  EXPECT_NEAR(std::max(box->first.x, box->second.x), 110, 1e-6);

  settings().set("qel_wt1::k", 7.5);
  Value screw = qel_wt1::scr_main_action_din931(dir, owner, 12, 1.75, 40, pos, dir, {}, {}, {}, {}, {}, {}, {});
  const double screw_vol = hexagon_area(19) * 7.5 + pi * 36 * 40;
  EXPECT_NEAR(oli::part_volume(screw), screw_vol, 1e-6 * screw_vol);
  EXPECT_EQ(oli::sd_inq_item_attribute(screw, "QEL-TABLE-INFO", "Dia931-2"), Value(12));
  EXPECT_EQ(oli::sd_inq_item_attribute(screw, "QEL-TABLE-INFO", "Creation"), Value("qel_wt1"));

  settings().set("qel_wt1::d1", 12.0);
  Value stud = qel_wt1::scr_main_action_din2510({}, owner, 12, 1.75, 90, pos, dir, {}, {}, {}, {});
  EXPECT_NEAR(oli::part_volume(stud), pi * 36 * 90, 1e-6 * pi * 36 * 90);
  EXPECT_EQ(oli::sd_inq_item_attribute(stud, "QEL-TABLE-INFO", "Dia2510"), Value(12));

  EXPECT_EQ(oli::get_selection_in_assembly(SelType::Part, owner).size(), 3u);
  EXPECT_EQ(oli::sd_inq_curr_wp(), wp);
  EXPECT_EQ(oli::get_selection_all_at_top(), List{wp});
}

TEST_F(QelWt1Test, FailedActionLeavesNoPartBehind) {
  Value owner = elan_ui::create_assembly("/", "Flange_screws");
  const auto before = model().object_count();
  // m unset; s not wider than the thread; zero direction.
  settings().set("qel_wt1::s", 19.0);
  EXPECT_THROW(qel_wt1::main_action_nut_din934({}, owner, 12, 1.75, Point3{}, Point3{1, 0, 0}, {}, {}, {}, {}),
               ActionError);
  settings().set("qel_wt1::m", 10.0);
  settings().set("qel_wt1::s", 10.0);
  EXPECT_THROW(qel_wt1::main_action_nut_din934({}, owner, 12, 1.75, Point3{}, Point3{1, 0, 0}, {}, {}, {}, {}),
               ActionError);
  settings().set("qel_wt1::s", 19.0);
  EXPECT_THROW(qel_wt1::main_action_nut_din934({}, owner, 12, 1.75, Point3{}, Point3{0, 0, 0}, {}, {}, {}, {}),
               ActionError);
  EXPECT_EQ(model().object_count(), before);
}

TEST_F(QelWt1Test, AFailedExtrusionDeletesOnlyItsOwnWorkplane) {
  Value owner = elan_ui::create_assembly("/", "Flange_screws");
  // The designer's workplanes under the names the package gives its own.
  const Value mine = elan_ui::create_workplane_pt_dir({0, 0, 500}, {0, 0, 1}, {.name = "qel_wt1_wp"});
  const Value mine1 = elan_ui::create_workplane_pt_dir({0, 0, 600}, {0, 0, 1}, {.name = "qel_wt1_wp1"});
  const auto before = model().object_count();
  // An endless stud: its workplane is made, the extrusion refused.
  settings().set("qel_wt1::d1", 12.0);
  EXPECT_THROW(qel_wt1::scr_main_action_din2510({}, owner, 12, 1.75, std::numeric_limits<double>::infinity(),
                                                Point3{}, Point3{1, 0, 0}, {}, {}, {}, {}),
               ActionError);
  EXPECT_EQ(model().object_count(), before);
  EXPECT_EQ(oli::sd_pathname_to_obj("/qel_wt1_wp"), mine);
  EXPECT_EQ(oli::sd_pathname_to_obj("/qel_wt1_wp1"), mine1);
  EXPECT_EQ(oli::sd_inq_curr_wp(), mine1);
}

}  // namespace
