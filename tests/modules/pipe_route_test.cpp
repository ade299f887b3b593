// The pipe run driven through its dialog: routing, joining legs, Back, starts
// at existing parts, the nozzle dial, the move-to targets and the wall-thickness
// choices.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <numbers>
#include <tuple>

#include "fv/find_connected.hpp"
#include "fv/wall_choices.hpp"
#include "host/dialog/engine.hpp"
#include "host/format.hpp"
#include "host/geom/body.hpp"
#include "host/geom/sketch.hpp"
#include "host/dialog/guard.hpp"
#include "host/inquiry.hpp"
#include "host/journal.hpp"
#include "host/kernel.hpp"
#include "host/model.hpp"
#include "host/modelfile.hpp"
#include "host/registry.hpp"
#include "host/session.hpp"
#include "host/tree.hpp"
#include "host/ui.hpp"
#include "host/vec.hpp"
#include "turned_layout.hpp"
#include "host/view.hpp"
#include "../host/view_test_util.hpp"

namespace fs = std::filesystem;
using namespace host;

namespace {

constexpr double kPi = std::numbers::pi;
// DN50 of the shipped DIN table: 60.3 x 2.9.
constexpr double kRo = 60.3 / 2, kRi = 60.3 / 2 - 2.9;
double tube(double len) { return kPi * (kRo * kRo - kRi * kRi) * len; }
double torus(double bend, double angle) { return kPi * (kRo * kRo - kRi * kRi) * bend * angle; }

class PipeRoute : public ::testing::Test {
protected:
  void SetUp() override {
    state_ = fs::temp_directory_path() / ("fluvane_route_" + std::to_string(::getpid()) + ".state");
    fs::remove(state_);
    HostOptions o;
    o.state_file = state_.string();
    start_host(o);
  }
  void TearDown() override {
    for (int i = 0; i < 10 && dialog::running(); ++i) {
      Input cancel;
      cancel.kind = InputKind::Cancel;
      dialog::feed(cancel);
    }
    fs::remove(state_);
    fs::remove(state_.string() + ".lock");
  }
  // Runs journal lines; answers the number of errors.
  int journal(const std::string& text) {
    JournalRunner r;
    r.set_stop_on_error(false);
    return r.run_text(text, "route.jou");
  }
  // A DIN DN50 run with elbow radius 150, started at (0,0,0).
  void start_run(const std::string& extra = {}) {
    ASSERT_EQ(journal("qel_create_polygon_pipe :normreihe \"DIN\" :pipe_dia1 \"DN50\" :eb_rad 150 " + extra +
                      " :pnt1 0,0,0"),
              0)
        << messages();
  }
  dialog::Run& run() { return *dialog::top(); }
  const Value& cell(std::string_view n) { return run().get(n); }
  std::size_t count(std::string_view n) { return cell(n).is_list() ? cell(n).as_list().size() : 0; }
  // The i-th newest part of the run (the list holds the newest last).
  Value part_at(std::size_t i) {
    const List& l = cell("pqparts").as_list();
    return l.at(l.size() - 1 - i);
  }
  static std::string messages() {
    std::string s;
    for (const auto& m : ui_log().messages) s += m + "\n";
    return s;
  }
  // The message as shown: a refusal after the position of the statement that met it.
  static bool said(std::string_view m) {
    for (const auto& x : ui_log().messages)
      if (x == m || (x.ends_with(m) && x.ends_with(": " + std::string(m)))) return true;
    return false;
  }
  static Value info(const Value& part, std::string_view key) { return oli::sd_inq_item_attribute(part, "FV_INFO", key); }
  // The two end centres of a straight or elbow part.
  static std::pair<Point3, Point3> ends(const Value& part) {
    List circles = oli::get_selection_in_part(SelType::Circle3d, part);
    std::vector<Point3> cs;
    for (const auto& c : circles) {
      Point3 p = k2::sd_circle_center(*oli::sd_inq_geo_props(c));
      bool known = false;
      for (const auto& k : cs) known |= oli::sd_vec_equal_p(k, p, 1e-6);
      if (!known) cs.push_back(p);
    }
    EXPECT_EQ(cs.size(), 2u);
    return {cs.at(0), cs.at(1)};
  }
  static bool near(const Point3& a, const Point3& b) { return oli::sd_vec_equal_p(a, b, 1e-6); }
  static bool has_ends(const Value& part, const Point3& a, const Point3& b) {
    auto [p, q] = ends(part);
    return (near(p, a) && near(q, b)) || (near(p, b) && near(q, a));
  }
  fs::path state_;
};

// ---------------------------------------------------------------------------
// The main road

TEST_F(PipeRoute, TwoLegsWithAnElbowBackAndBackAgain) {
  start_run();
  const Value owner = cell("pipe_owner");
  EXPECT_EQ(oli::sd_inq_obj_pathname(owner).as_text(), "/Piping1");
  ASSERT_EQ(journal(":pntx 1000,0,0"), 0) << messages();
  ASSERT_EQ(count("pqparts"), 1u);
  const Value first = part_at(0);
  EXPECT_TRUE(has_ends(first, {0, 0, 0}, {1000, 0, 0}));
  EXPECT_NEAR(oli::part_volume(first), tube(1000), 1e-3 * tube(1000));

  ASSERT_EQ(journal(":pntx 1000,1000,0"), 0) << messages();
  ASSERT_EQ(count("pqparts"), 3u);
  ASSERT_EQ(count("wfsegments"), 3u);
  const Value leg2 = part_at(0), elbow = part_at(1), leg1 = part_at(2);
  EXPECT_TRUE(has_ends(leg1, {0, 0, 0}, {850, 0, 0}));
  EXPECT_TRUE(has_ends(leg2, {1000, 150, 0}, {1000, 1000, 0}));
  EXPECT_TRUE(has_ends(elbow, {850, 0, 0}, {1000, 150, 0}));
  EXPECT_NEAR(oli::part_volume(leg1), tube(850), 1e-3 * tube(850));
  EXPECT_NEAR(oli::part_volume(leg2), tube(850), 1e-3 * tube(850));
  EXPECT_NEAR(oli::part_volume(elbow), torus(150, kPi / 2), 1e-3 * torus(150, kPi / 2));
  // The elbow's bend centre: every point of its outer torus face lies 150 from (850,150,0) in plane.
  List tori = oli::get_selection_in_part(SelType::Face, elbow);
  bool centre_found = false;
  for (const auto& f : tori) {
    auto g = oli::sd_inq_geo_props(f);
    if (g && g->kind == GeoRecord::Kind::Torus) {
      centre_found = true;
      EXPECT_TRUE(near(k2::sd_torus_center(*g), {850, 150, 0}));
      EXPECT_NEAR(k2::sd_torus_maj_radius(*g), 150, 1e-6);
    }
  }
  EXPECT_TRUE(centre_found);
  EXPECT_TRUE(cell("filletwas").truthy());
  EXPECT_EQ(cell("psay"), Value(3));
  // Everything in the run's assembly, with free names from the settings.
  for (const auto& p : cell("pqparts").as_list()) EXPECT_EQ(oli::sd_inq_parent_obj(p), owner);
  EXPECT_EQ(oli::sd_inq_obj_basename(elbow).as_text(), "Elbow1");
  // FV_INFO records: keys in written order.
  for (const auto& [part, typ] : {std::pair{leg1, "STRAIGHT"}, std::pair{elbow, "ELBOW"}}) {
    const auto& rec = model().get(handle_of(part))->contents->attrs.at("FV_INFO").values;
    ASSERT_EQ(rec.size(), 5u);
    const char* keys[] = {"Typ", "Standard", "Dia1", "Dy", "t"};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(rec[i].first, Value(keys[i]));
    EXPECT_EQ(rec[0].second, Value(typ));
    EXPECT_EQ(rec[1].second, Value("DIN"));
    EXPECT_EQ(rec[2].second, Value("DN50"));
    EXPECT_EQ(rec[3].second, Value(60.3));
    EXPECT_EQ(rec[4].second, Value(2.9));
    EXPECT_EQ(oli::sd_inq_item_attribute(part, "FV_COLOR", "C"), Value(-1));
  }

  // Back: the first straight again at full length, as a new part.
  ASSERT_EQ(journal(":back"), 0) << messages();
  ASSERT_EQ(count("pqparts"), 1u);
  ASSERT_EQ(count("wfsegments"), 1u);
  const Value restored = part_at(0);
  EXPECT_NE(restored, leg1);
  EXPECT_TRUE(has_ends(restored, {0, 0, 0}, {1000, 0, 0}));
  EXPECT_EQ(info(restored, "Typ"), Value("STRAIGHT"));
  for (const auto& gone : {leg1, leg2, elbow}) EXPECT_TRUE(oli::sd_inq_obj_pathname(gone).is_nil());
  EXPECT_EQ(cell("oldpnt1"), Value(Point3{1000, 0, 0}));
  EXPECT_EQ(cell("psay"), Value(2));
  EXPECT_EQ(count("interpoints"), 1u);
  EXPECT_EQ(oli::get_selection_in_part(SelType::Edge3d, cell("pipe_wirepart"), true).size(), 1u);

  // Back again: the run is empty and asks for next points from the start.
  ASSERT_EQ(journal(":back"), 0) << messages();
  EXPECT_EQ(count("pqparts"), 0u);
  EXPECT_EQ(count("wfsegments"), 0u);
  EXPECT_TRUE(oli::sd_inq_obj_pathname(restored).is_nil());
  EXPECT_EQ(cell("psay"), Value(1));
  EXPECT_EQ(cell("oldpnt1"), Value(Point3{0, 0, 0}));
  EXPECT_TRUE(oli::get_selection_in_part(SelType::Edge3d, cell("pipe_wirepart"), true).empty());
  // And the run goes on from there.
  ASSERT_EQ(journal(":pntx 0,500,0"), 0) << messages();
  ASSERT_EQ(count("pqparts"), 1u);
  EXPECT_TRUE(has_ends(part_at(0), {0, 0, 0}, {0, 500, 0}));
}

// A run turning in 3D at odd angles, on the model page made from its file:
// each straight and elbow (their walls gridded without the general mesher)
// is drawn closed around its volume and facing out, within what 16 chords a
// turn cut off.
TEST_F(PipeRoute, ThePageDrawsEachLegAndElbowClosedAroundItsVolume) {
  ASSERT_EQ(journal("qel_create_polygon_pipe :normreihe \"DIN\" :pipe_dia1 \"DN50\" :pnt1 0,0,0 :pntx 1024.337,0,0 1755.735,237.446,-191.918 2044.007,1335.577,-339.935 2063.52,1628.495,-12.116 "
                    "1912.954,2059.471,256.954 1409.707,2358.009,1011.175 1137.955,2951.074,991.419\ncomplete"),
            0)
      << messages();
  // As a designer's page of a saved run is made: from the model file.
  const fs::path file = fs::temp_directory_path() / ("fluvane_route_page_" + std::to_string(::getpid()) + ".fvm");
  save_model(file.string());
  load_model(file.string());
  fs::remove(file);
  const auto drawn = testing_view::drawn_parts(testing_view::embedded_glb(view_html("run")));
  std::size_t parts = 0;
  for (const Handle& h : model().tree(model().root())) {
    const Object* o = model().get(h);
    if (o->kind != ObjKind::Part) continue;
    ++parts;
    SCOPED_TRACE(model().pathname(h));
    ASSERT_TRUE(drawn.count(o->sysid));
    const double volume = oli::part_volume(Model::obj_handle(o->id)), enclosed = testing_view::enclosed_volume(drawn.at(o->sysid));
    // Chords across an elbow's inner, saddle-shaped side lie a little outside it.
    EXPECT_LT(enclosed, 1.01 * volume);
    EXPECT_GT(enclosed, 0.94 * volume);
  }
  EXPECT_EQ(parts, 13u);
}

TEST_F(PipeRoute, ALongRunCostsTheSameWorkPerLeg) {
  // The work of a leg must not grow with the run: the centre line is edited
  // in place (its body stays the same shape, never copied whole) and the
  // free-name search makes the same number of look-ups for the last legs as
  // for the first, and so does taking the replaced straight out of the run.
  start_run();
  constexpr int kLegs = 120, kGroup = 30;
  const void* centre_line = nullptr;
  std::uint64_t first = 0, last = 0, first_taken = 0, last_taken = 0;
  for (int i = 0; i < kLegs; ++i) {
    // A zig-zag: east 1000, then north 1000, and so on.
    const int x = 1000 * ((i + 2) / 2), y = 1000 * ((i + 1) / 2);
    const std::uint64_t before = model().name_probes(), taken_before = model().child_probes();
    ASSERT_EQ(journal(":pntx " + std::to_string(x) + "," + std::to_string(y) + ",0"), 0) << messages();
    const std::uint64_t used = model().name_probes() - before, taken = model().child_probes() - taken_before;
    // From the second corner on: the first one has fewer names taken around it.
    if (i >= 2 && i < 2 + kGroup) first += used, first_taken += taken;
    if (i >= kLegs - kGroup) last += used, last_taken += taken;
    const Handle edge = handle_of(cell("lastsegment"));
    const Object* wire = model().get(model().parent(edge));
    ASSERT_TRUE(wire && wire->contents && wire->contents->body);
    const void* shape = wire->contents->body->shape().TShape().get();
    if (i == 1) centre_line = shape;
    if (i > 1) { ASSERT_EQ(shape, centre_line) << "leg " << i + 1 << " copied the centre line"; }
  }
  EXPECT_EQ(count("pqparts"), static_cast<std::size_t>(2 * kLegs - 1));
  EXPECT_LE(last, first) << "name look-ups per leg grow with the run";
  EXPECT_LE(last_taken, first_taken) << "taking a straight out of the run grows with the run";
}

TEST_F(PipeRoute, ALegLooksAtThePartsNearItHoweverLongTheRun) {
  // Each leg's cut-back piece replaces the leg before through the rule of
  // what stands on a part and what meets its ends: the parts its look-ups
  // examine (and the index behind them reads) are those near the leg, as many
  // at the end of a run of 1,200 legs as at the end of one of 300.
  const auto last_legs = [&](int legs) {
    constexpr int kCounted = 20;
    model().reset();
    start_run();
    const auto corner = [](int i) {
      // A zig-zag: east 1000, then north 1000, and so on.
      return ":pntx " + std::to_string(1000 * ((i + 2) / 2)) + "," + std::to_string(1000 * ((i + 1) / 2)) + ",0\n";
    };
    std::string first;
    for (int i = 0; i < legs - kCounted; ++i) first += corner(i);
    EXPECT_EQ(journal(first), 0) << messages();
    const std::uint64_t looked = fv::parts_looked_at(), read = placed_index_examined();
    for (int i = legs - kCounted; i < legs; ++i) EXPECT_EQ(journal(corner(i)), 0) << messages();
    const std::uint64_t work = fv::parts_looked_at() - looked + placed_index_examined() - read;
    EXPECT_EQ(count("pqparts"), static_cast<std::size_t>(2 * legs - 1));
    EXPECT_EQ(journal("complete"), 0) << messages();
    return work;
  };
  const std::uint64_t short_run = last_legs(300), long_run = last_legs(1200);
  EXPECT_GT(short_run, 0U);
  EXPECT_LE(long_run, short_run + short_run / 10) << "a leg's look-ups grow with the run: " << short_run << " parts for the last legs of 300, "
                                                  << long_run << " of 1,200";
}

// ---------------------------------------------------------------------------
// Joining a leg to the last one: last leg (0,0,0) -> (100,0,0)

struct JoinCase {
  const char* name;
  double filrad;
  Point3 p3;
  std::vector<std::pair<Point3, Point3>> straights;  // newest first; empty: refused
  std::string refusal;
};

TEST_F(PipeRoute, JoinLegTable) {
  const double turn = std::acos(-5000.0 / (100.0 * std::sqrt(50.0 * 50 + 100.0 * 100))) * 180 / kPi;
  const std::vector<JoinCase> cases = {
      {"extend", 50, {150, 0, 0}, {{{0, 0, 0}, {150, 0, 0}}}, ""},
      {"shorten", 50, {40, 0, 0}, {{{0, 0, 0}, {40, 0, 0}}}, ""},
      {"behind the start", 50, {-50, 0, 0}, {}, "Not possible to make this shorter than itself !"},
      {"at the start", 50, {0, 0, 0}, {}, "Same start & end points !"},
      {"at the end", 50, {100, 0, 0}, {}, "Same start & end points !"},
      // Positions and leg lengths as typed: within 1e-3 mm is no leg.
      {"a typed tolerance from the start", 50, {0.0004, 0, 0}, {}, "Same start & end points !"},
      {"a typed tolerance from the end", 50, {100.0004, 0, 0}, {}, "Same start & end points !"},
      {"a typed tolerance short of the leg's length behind it", 50, {-100.0004, 0, 0}, {},
       "Not possible to make this shorter than itself !"},
      {"replace backwards", 50, {-150, 0, 0}, {{{0, 0, 0}, {-150, 0, 0}}}, ""},
      {"fillet", 50, {100, 100, 0}, {{{100, 50, 0}, {100, 100, 0}}, {{0, 0, 0}, {50, 0, 0}}}, ""},
      {"over 90 degrees", 50, {50, 100, 0}, {}, "You have selected a "},
      {"elbow does not fit", 150, {100, 100, 0}, {}, "Elbow doesn't fit !"},
      {"no new leg beyond the elbow", 50, {100, 50.0004, 0}, {}, "Elbow doesn't fit !"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    ASSERT_EQ(journal(host::format("qel_create_polygon_pipe :normreihe \"DIN\" :pipe_dia1 \"DN50\" :eb_rad ~a "
                                   ":pnt1 0,0,0 :pntx 100,0,0",
                                   {Value(c.filrad)})),
              0)
        << messages();
    const Value before = part_at(0);
    ui_log().messages.clear();
    journal(host::format(":pntx ~a", {Value(c.p3)}));
    if (c.straights.empty()) {
      ASSERT_FALSE(ui_log().messages.empty());
      EXPECT_NE(ui_log().messages.back().find(": " + std::string(c.refusal)), std::string::npos) << messages();
      // Refused: the run as it was, and Back removes its only leg.
      ASSERT_EQ(count("pqparts"), 1u);
      EXPECT_EQ(part_at(0), before);
      EXPECT_EQ(count("interpoints"), 1u);
      EXPECT_EQ(cell("anchor1"), Value(Point3{100, 0, 0}));
      EXPECT_TRUE(oli::sd_pathname_to_obj("/Temp_wp").is_nil());
      ASSERT_EQ(journal(":back"), 0);
      EXPECT_EQ(count("pqparts"), 0u);
      EXPECT_EQ(cell("psay"), Value(1));
      continue;
    }
    const bool elbow = c.straights.size() == 2;
    ASSERT_EQ(count("pqparts"), elbow ? 3u : 1u) << messages();
    EXPECT_TRUE(has_ends(part_at(0), c.straights[0].first, c.straights[0].second));
    if (elbow) {
      EXPECT_TRUE(has_ends(part_at(2), c.straights[1].first, c.straights[1].second));
      EXPECT_EQ(info(part_at(1), "Typ"), Value("ELBOW"));
      EXPECT_NEAR(oli::part_volume(part_at(1)), torus(50, kPi / 2), 1e-3 * torus(50, kPi / 2));
    }
    EXPECT_TRUE(oli::sd_inq_obj_pathname(before).is_nil());
    EXPECT_EQ(count("wfsegments"), count("pqparts"));
    EXPECT_EQ(cell("filletwas").truthy(), elbow);
  }
  // The angle of a turn over 90 degrees, as computed angles are shown, with the
  // digits that put it over; one beyond a right angle by less than what typed
  // directions allow over the legs is one (below).
  EXPECT_NEAR(turn, 116.565, 1e-3);
  const std::pair<const char*, const char*> over[] = {{"50,100,0", "116.57"}, {"99.9,100,0", "90.06"}};
  for (const auto& [p3, shown] : over) {
    SCOPED_TRACE(p3);
    TearDown();
    SetUp();
    journal(std::string("qel_create_polygon_pipe :normreihe \"DIN\" :pipe_dia1 \"DN50\" :eb_rad 50 :pnt1 0,0,0 ") +
            ":pntx 100,0,0 :pntx " + p3);
    EXPECT_TRUE(said("You have selected a " + std::string(shown) +
                     " degree turn !\n\nMax angle for an Elbow is 90 degrees ! "))
        << messages();
  }
}

// A point typed on the leg's line, wherever the run stands, lengthens the leg.
TEST_F(PipeRoute, APointOnTheLegsLineExtendsItWhereverTheRunStands) {
  for (const Turn& t : kTurns) {
    SCOPED_TRACE(t.name);
    TearDown();
    SetUp();
    ASSERT_EQ(journal("qel_create_polygon_pipe :normreihe \"DIN\" :pipe_dia1 \"DN50\" :eb_rad 150 :pnt1 " +
                      t.text({0, 0, 0}) + " :pntx " + t.text({1000, 0, 0}) + " :pntx " + t.text({2500, 0, 0})),
              0)
        << messages();
    ASSERT_EQ(count("pqparts"), 1u) << messages();
    const auto [a, b] = ends(part_at(0));
    EXPECT_NEAR(oli::sd_vec_length(oli::sd_vec_subtract(a, b)), 2500, 1e-3);
  }
}

TEST_F(PipeRoute, BackAfterAStepThatReplacedTheLastLegRebuildsIt) {
  start_run();
  journal(":pntx 1000,0,0 :pntx 1000,1000,0 :pntx 1000,1500,0");
  ASSERT_EQ(count("pqparts"), 3u) << messages();
  EXPECT_TRUE(has_ends(part_at(0), {1000, 150, 0}, {1000, 1500, 0}));
  ASSERT_EQ(journal(":back"), 0);
  ASSERT_EQ(count("pqparts"), 3u);
  EXPECT_TRUE(has_ends(part_at(0), {1000, 150, 0}, {1000, 1000, 0}));
  EXPECT_EQ(cell("oldpnt1"), Value(Point3{1000, 1000, 0}));
  EXPECT_TRUE(cell("filletwas").truthy());
  ASSERT_EQ(journal(":back"), 0);
  ASSERT_EQ(count("pqparts"), 1u);
  EXPECT_TRUE(has_ends(part_at(0), {0, 0, 0}, {1000, 0, 0}));
  EXPECT_FALSE(cell("filletwas").truthy());
}

// The cut-back piece and Back rebuild the last leg with the size it was built
// with; a record changed under the run since (through the leg, or through a part
// sharing its contents) is the leg's size then.
TEST_F(PipeRoute, TheLastLegIsRebuiltWithItsRecordAsItStands) {
  enum class Change { None, OnTheLeg, OnAShare };
  const struct {
    const char* name;
    Change change;
    double t;
  } cases[] = {{"as built", Change::None, 2.9}, {"its record changed", Change::OnTheLeg, 5.6},
               {"the record changed through a share", Change::OnAShare, 5.6}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    model().reset();
    start_run();
    ASSERT_EQ(journal(":pntx 1000,0,0"), 0) << messages();
    const Value leg = part_at(0);
    Value through = leg;
    if (c.change == Change::OnAShare) {
      // Away from the run, where it stands on nothing of it.
      through = Value(model().create_share(handle_of(leg), model().parent(handle_of(leg)), "Share1"));
      elan::position_pa_translate(List{through}, {0, 0, 1}, 5000);
    }
    if (c.change != Change::None)
      oli::sd_attach_item_attribute(through, "FV_INFO",
                                    List{Value("Typ"), Value("STRAIGHT"), Value("Standard"), Value("DIN"),
                                         Value("Dia1"), Value("DN50"), Value("Dy"), Value(60.3), Value("t"), Value(5.6)},
                                    {.contents = true});
    ASSERT_EQ(journal(":pntx 1000,1000,0"), 0) << messages();
    ASSERT_EQ(count("pqparts"), 3u);
    const double ri = 60.3 / 2 - c.t, annulus = kPi * (kRo * kRo - ri * ri);
    const Value cut_back = part_at(2);
    EXPECT_EQ(info(cut_back, "t"), Value(c.t));
    EXPECT_NEAR(oli::part_volume(cut_back), annulus * 850, 1e-6 * annulus * 850);
    // Back builds the whole leg again as the cut-back piece records it.
    ASSERT_EQ(journal(":back"), 0) << messages();
    ASSERT_EQ(count("pqparts"), 1u);
    EXPECT_EQ(info(part_at(0), "t"), Value(c.t));
    EXPECT_NEAR(oli::part_volume(part_at(0)), annulus * 1000, 1e-6 * annulus * 1000);
    ASSERT_EQ(journal("cancel"), 0) << messages();
  }
}

// Typed walls and points no pipe can have are refused before anything is built.
TEST_F(PipeRoute, WallsAndPointsBeyondWhatAPipeCanHaveAreRefused) {
  start_run();
  for (const char* t : {"-1", "0", "30.15"}) {
    SCOPED_TRACE(t);
    ui_log().messages.clear();
    journal(std::string(":pipe_t1 ") + t);
    EXPECT_NE(ui_log().messages.front().find("The wall thickness"), std::string::npos) << messages();
    EXPECT_EQ(cell("pipe_t1"), Value(2.9));
  }
  // Beyond model space the engine does not take the value at all.
  journal(":pipe_t1 1e15");
  EXPECT_EQ(cell("pipe_t1"), Value(2.9));
  journal(":pntx 1e308,0,0");
  EXPECT_EQ(count("pqparts"), 0u);
  ASSERT_EQ(journal(":pntx 1000,0,0"), 0);
  ASSERT_EQ(count("pqparts"), 1u);
  EXPECT_NEAR(oli::part_volume(part_at(0)), tube(1000), 1e-6 * tube(1000));
}

// A point on the line of a leg that follows an elbow, behind the leg's start:
// the straight would run back through the elbow.
TEST_F(PipeRoute, PointBehindALegThatFollowsAnElbowIsRefused) {
  start_run();
  journal(":pntx 1000,0,0 :pntx 1000,1000,0");
  ASSERT_EQ(count("pqparts"), 3u) << messages();
  const Value leg = part_at(0);
  ui_log().messages.clear();
  journal(":pntx 1000,-2000,0");
  EXPECT_TRUE(said("Not possible to make this shorter than itself !")) << messages();
  ASSERT_EQ(count("pqparts"), 3u);
  EXPECT_EQ(part_at(0), leg);
  EXPECT_EQ(cell("oldpnt1"), Value(Point3{1000, 1000, 0}));
  // Shortening the leg is still a step.
  ASSERT_EQ(journal(":pntx 1000,500,0"), 0);
  EXPECT_TRUE(has_ends(part_at(0), {1000, 150, 0}, {1000, 500, 0}));
}

// Two elbows back to back: a middle leg of twice the bend radius, as typed
// (within 1e-3 mm), leaves no straight between them; one shorter than that is
// refused.
TEST_F(PipeRoute, MiddleLegOfTwiceTheRadiusJoinsTheElbowsDirectly) {
  struct Case {
    double middle;
    bool straight_between;
    bool refused = false;
  };
  for (const Case c : {Case{300, false}, Case{300 + 1e-7, false}, Case{300.0004, false}, Case{299.9996, false},
                       Case{300.002, true}, Case{299.998, false, true}}) {
    SCOPED_TRACE(c.middle);
    TearDown();
    SetUp();
    start_run();
    journal(host::format(":pntx 1000,0,0 :pntx 1000,~a,0", {Value(c.middle)}));
    ui_log().messages.clear();
    journal(host::format(":pntx 2000,~a,0", {Value(c.middle)}));
    if (c.refused) {
      EXPECT_TRUE(said("Elbow doesn't fit !")) << messages();
      EXPECT_EQ(count("pqparts"), 3u);
      continue;
    }
    EXPECT_TRUE(ui_log().messages.empty()) << messages();
    // newest first: last leg, [0.002 straight], second elbow, first elbow, first straight
    ASSERT_EQ(count("pqparts"), c.straight_between ? 5u : 4u);
    EXPECT_EQ(info(part_at(1), "Typ"), Value("ELBOW"));
    EXPECT_EQ(info(part_at(2), "Typ"), Value(c.straight_between ? "STRAIGHT" : "ELBOW"));
    if (!c.straight_between) {
      const auto [a, b] = ends(part_at(1));
      EXPECT_TRUE(positions_meet(a, {1000, 150, 0}) || positions_meet(b, {1000, 150, 0})) << "the elbows meet";
    }
    EXPECT_TRUE(has_ends(part_at(0), {1150, c.middle, 0}, {2000, c.middle, 0}));
    EXPECT_EQ(count("wfsegments"), count("pqparts"));
    // Back rebuilds the middle leg whole.
    ASSERT_EQ(journal(":back"), 0);
    ASSERT_EQ(count("pqparts"), 3u);
    EXPECT_TRUE(has_ends(part_at(0), {1000, 150, 0}, {1000, c.middle, 0}));
  }
}

// ---------------------------------------------------------------------------
// Names

namespace {
// A run layout: journal chunks run one after the other (the first starts the
// dialog, which stays open until the OK after the last), and the names of
// /Piping1's parts after OK, in tree order.
struct RunLayout {
  const char* name;
  std::vector<std::string> chunks;
  std::vector<std::string> names;
};

const char* const kRun = "qel_create_polygon_pipe :normreihe \"DIN\" :pipe_dia1 \"DN50\" :eb_rad 150 :pnt1 0,0,0 ";

const std::vector<RunLayout>& run_layouts() {
  static const std::vector<RunLayout> layouts = {
      {"two legs", {std::string(kRun) + ":pntx 1000,0,0", ":pntx 1000,1000,0"}, {"Straight1", "Elbow1", "Straight2"}},
      {"three legs",
       {std::string(kRun) + ":pntx 1000,0,0", ":pntx 1000,1000,0", ":pntx 2000,1000,0"},
       {"Straight1", "Elbow1", "Straight2", "Elbow2", "Straight3"}},
      {"five legs",
       {std::string(kRun) + ":pntx 1000,0,0", ":pntx 1000,1000,0", ":pntx 2000,1000,0", ":pntx 2000,1000,1000",
        ":pntx 3000,1000,1000"},
       {"Straight1", "Elbow1", "Straight2", "Elbow2", "Straight3", "Elbow3", "Straight4", "Elbow4", "Straight5"}},
      {"a leg extended on its line",
       {std::string(kRun) + ":pntx 1000,0,0", ":pntx 2000,0,0", ":pntx 2000,1000,0"},
       {"Straight1", "Elbow1", "Straight2"}},
      {"a second run after Next",
       {std::string(kRun) + ":pntx 1000,0,0", ":pntx 1000,1000,0", ":next :pnt1 0,3000,0 :pntx 1000,3000,0",
        ":pntx 1000,4000,0"},
       {"Straight1", "Elbow1", "Straight2", "Straight3", "Elbow2", "Straight4"}},
      {"the last point removed and another taken",
       {std::string(kRun) + ":pntx 1000,0,0", ":pntx 1000,1000,0", ":pntx 2000,1000,0", ":back",
        ":pntx 0,1000,0"},
       {"Straight1", "Elbow1", "Straight2", "Elbow2", "Straight3"}},
      {"every point removed and the run routed again",
       {std::string(kRun) + ":pntx 1000,0,0", ":pntx 1000,1000,0", ":back", ":back", ":pntx 0,1000,0",
        ":pntx 1000,1000,0"},
       {"Straight1", "Elbow1", "Straight2"}},
      {"an edited wall and radius",
       {std::string(kRun) + ":pntx 1000,0,0", ":pipe_t1 3.6", ":pntx 1000,1000,0", ":eb_rad 200",
        ":pntx 2000,1000,0"},
       {"Straight1", "Elbow1", "Straight2", "Elbow2", "Straight3"}},
      // The middle leg is twice the radius: the second elbow takes it whole and
      // the new leg takes its name; Back gives it back.
      {"a leg an elbow takes whole",
       {std::string(kRun) + ":pntx 1000,0,0", ":pntx 1000,300,0", ":pntx 2000,300,0", ":back", ":pntx 2000,300,0"},
       {"Straight1", "Elbow1", "Elbow2", "Straight2"}},
      {"a run that takes over a straight",
       {std::string(kRun) + ":pntx 1000,0,0\ncomplete\nqel_create_polygon_pipe :normreihe \"DIN\" :pipe_dia1 "
                            "\"DN50\" :eb_rad 150 :connection_part pick /Piping1/Straight1 @ 990,0,30.15",
        ":pntx 1000,1000,0", ":pntx 2000,1000,0"},
       {"Straight1", "Elbow1", "Straight2", "Elbow2", "Straight3"}},
  };
  return layouts;
}

// A part of the run as a designer sees it: its path, kind and end centres.
struct SeenPart {
  std::string path, typ;
  Point3 a, b;
};
}  // namespace

// Every leg keeps the name it was first built with through the rebuilds of the
// run's steps (cut back for its elbow, extended, rebuilt whole by Back), so the
// names follow the run and a path taken during the dialog names the same leg
// at the end.
TEST_F(PipeRoute, EveryLegKeepsTheNameItWasFirstBuiltWith) {
  auto parts = [this] {
    std::vector<SeenPart> seen;
    const Value owner = oli::sd_pathname_to_obj("/Piping1");
    if (owner.is_nil()) return seen;
    for (const Value& p : oli::sd_inq_obj_children(owner)) {
      const auto e = ends(p);
      seen.push_back({oli::sd_inq_obj_pathname(p).as_text(), info(p, "Typ").as_text(), e.first, e.second});
    }
    return seen;
  };
  // A straight cut back or extended keeps one end and its line; an elbow both ends.
  auto same_leg = [](const SeenPart& x, const SeenPart& y) {
    if (x.typ != y.typ) return false;
    if (x.typ == "ELBOW") return (near(x.a, y.a) && near(x.b, y.b)) || (near(x.a, y.b) && near(x.b, y.a));
    for (const auto& [s, xo, yo] : {std::tuple{x.a, x.b, near(x.a, y.a) ? y.b : y.a},
                                    std::tuple{x.b, x.a, near(x.b, y.a) ? y.b : y.a}}) {
      if (!near(s, y.a) && !near(s, y.b)) continue;
      const Point3 u = oli::sd_vec_subtract(xo, s), v = oli::sd_vec_subtract(yo, s);
      if (oli::sd_vec_length(host::cross(u, v)) < 1e-6 * oli::sd_vec_length(u) * oli::sd_vec_length(v) &&
          host::dot(u, v) > 0)
        return true;
    }
    return false;
  };
  for (const RunLayout& l : run_layouts()) {
    SCOPED_TRACE(l.name);
    TearDown();
    SetUp();
    std::vector<SeenPart> taken;  // every path the dialog showed, with the leg it named
    for (const std::string& chunk : l.chunks) {
      ASSERT_EQ(journal(chunk), 0) << chunk << "\n" << messages();
      for (const SeenPart& p : parts()) taken.push_back(p);
    }
    ASSERT_EQ(journal("complete"), 0) << messages();
    const std::vector<SeenPart> now = parts();
    std::vector<std::string> names;
    for (const SeenPart& p : now) names.push_back(p.path.substr(std::string("/Piping1/").size()));
    EXPECT_EQ(names, l.names);
    for (const SeenPart& t : taken)
      for (const SeenPart& p : now)
        if (same_leg(t, p)) EXPECT_EQ(p.path, t.path) << "the leg " << t.path << " named during the dialog";
  }
}

// ---------------------------------------------------------------------------
// Starting at existing parts

namespace {
// A tube of the DIN DN50 size from a to b, as a part named name under owner.
Value make_tube(const std::string& owner, const std::string& name, Point3 a, Point3 b) {
  Value part = elan_ui::create_part(oli::sd_pathname_to_obj(owner), name);
  Value wp = elan_ui::create_workplane_two_pt(a, a, b);
  ppg_ui::circle({0, 0}, kRo);
  ppg_ui::circle({0, 0}, kRi);
  elan::extrude({.part = part, .wp = wp, .distance = oli::sd_vec_length(oli::sd_vec_subtract(b, a)), .keep_wp = false});
  return part;
}
void mark(const Value& part, const List& kv) { oli::sd_attach_item_attribute(part, "FV_INFO", kv); }
Value circle_at(const Value& part, Point3 c, double radius) {
  for (const auto& e : oli::get_selection_in_part(SelType::Circle3d, part)) {
    auto g = oli::sd_inq_geo_props(e);
    if (oli::sd_vec_equal_p(g->center, c, 1e-6) && std::abs(g->radius - radius) < 1e-6) return e;
  }
  return {};
}
}  // namespace

TEST_F(PipeRoute, StartAtEachKindOfPart) {
  struct Case {
    const char* name;
    List info;  // FV_INFO (empty: none)
    bool names;  // edge1 at the x=0 end, edge2 at the x=200 end
    bool csys;
    std::string message;   // "" none
    bool starts;           // pnt1 set
    Point3 start;
    bool taken_over;
  };
  const Point3 pick{190, 0, kRo};
  const std::vector<Case> cases = {
      {"straight", {Value("Typ"), Value("STRAIGHT"), Value("Dia1"), Value("DN50")}, false, false, "", true, {0, 0, 0}, true},
      {"elbow", {Value("Typ"), Value("ELBOW"), Value("Dia1"), Value("DN50")}, false, false, "", true, {200, 0, 0}, false},
      {"tee", {Value("Typ"), Value("TEE"), Value("Dia1"), Value("DN50"), Value("Dia2"), Value("DN25"), Value("Dy1"), Value(60.3), Value("Dy2"), Value(33.7)}, false, false, "", true, {200, 0, 0}, false},
      {"concentric reducer", {Value("Typ"), Value("REDUCER"), Value("Concentric"), Value(true), Value("Dia1"), Value("DN65"), Value("Dia2"), Value("DN50"), Value("Dy1"), Value(76.1), Value("Dy2"), Value(60.3)}, false, false, "", true, {200, 0, 0}, false},
      {"eccentric reducer", {Value("Typ"), Value("REDUCER"), Value("Concentric"), Value(false), Value("Dia1"), Value("DN50"), Value("Dia2"), Value("DN25"), Value("Dy1"), Value(60.3), Value("Dy2"), Value(33.7)}, false, false, "", true, {200, 0, 0}, false},
      {"flange", {Value("Typ"), Value("Flange"), Value("Dia1"), Value("DN50")}, true, false, "", true, {0, 0, 0}, false},
      {"welded valve", {Value("Typ"), Value("W_VALVE_WHEEL"), Value("Dia1"), Value("DN50")}, true, false, "", true, {200, 0, 0}, false},
      {"welded valve without marks", {Value("Typ"), Value("W_VALVE_HANDLE"), Value("Dia1"), Value("DN50")}, false, false, "Cannot find marked edges on Valve to make connection !", false, {}, false},
      {"flanged valve", {Value("Typ"), Value("F_VALVE_GEARBOX"), Value("Dia1"), Value("DN50")}, true, false, "You cannot connect directly to a flange valve !\n\nYou should first add a flange !", false, {}, false},
      {"cap", {Value("Typ"), Value("CAP"), Value("Dia1"), Value("DN50")}, false, false, "You cannot connect to this object yet !", false, {}, false},
      {"diameter not in the table", {Value("Typ"), Value("ELBOW"), Value("Dia1"), Value("DN7")}, false, false, "Selected part has DN7 but it is not available for the selected pipe type !", false, {}, false},
      {"user part with coordinate systems", {}, false, true, "", true, {180, 0, 0}, false},
      {"user part without coordinate systems", {}, false, false, "There are no coordinate systems on part to snap to !", false, {}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    elan_ui::create_assembly(oli::sd_pathname_to_obj("/"), "Plant");
    Value part = make_tube("/Plant", "Old", {0, 0, 0}, {200, 0, 0});
    if (!c.info.empty()) mark(part, c.info);
    if (c.names) {
      elan::define_element_name(circle_at(part, {0, 0, 0}, kRo), "edge1");
      elan::define_element_name(circle_at(part, {200, 0, 0}, kRo), "edge2");
    }
    if (c.csys) {
      elan_ui::pos_create_coordinate_system(part, {0, 0, 0}, {0, 0, 1});
      elan_ui::pos_create_coordinate_system(part, {180, 0, 0}, {0, 1, 0});
    }
    ASSERT_EQ(journal("qel_create_polygon_pipe :normreihe \"DIN\" :pipe_dia1 \"DN50\" :eb_rad 150"), 0) << messages();
    ui_log().messages.clear();
    journal(host::format(":connection_part pick /Plant/Old @ ~a", {Value(pick)}));
    if (!c.message.empty()) {
      EXPECT_TRUE(said(c.message)) << messages();
    }
    if (c.message.empty()) {
      EXPECT_TRUE(ui_log().messages.empty()) << messages();
    }
    if (!c.starts) {
      EXPECT_TRUE(cell("connection_part").is_nil());
      EXPECT_EQ(cell("psay"), Value(0));
      EXPECT_FALSE(oli::sd_inq_obj_pathname(part).is_nil());
      continue;
    }
    EXPECT_EQ(cell("pnt1"), Value(c.start)) << to_display(cell("pnt1"));
    if (c.name == std::string("user part with coordinate systems")) {
      EXPECT_EQ(cell("oldpnt1"), Value(c.start));
      continue;
    }
    // The run's parts go into the picked part's assembly.
    EXPECT_EQ(oli::sd_inq_obj_pathname(cell("pipe_owner")).as_text(), "/Plant");
    if (!c.taken_over) {
      EXPECT_FALSE(oli::sd_inq_obj_pathname(part).is_nil());
      continue;
    }
    // The straight was taken over: the run's first leg is the same straight,
    // which Back to the start keeps.
    ASSERT_EQ(count("pqparts"), 1u);
    EXPECT_EQ(part_at(0), part);
    EXPECT_TRUE(has_ends(part, {0, 0, 0}, {200, 0, 0}));
    EXPECT_EQ(cell("oldpnt1"), Value(Point3{200, 0, 0}));
    EXPECT_EQ(cell("psay"), Value(1));
    journal(":pntx 200,300,0");
    ASSERT_EQ(count("pqparts"), 3u) << messages();
    journal(":back :back");
    EXPECT_EQ(count("pqparts"), 0u);
    // A straight stays at the picked place.
    List kept = oli::get_selection_in_assembly(SelType::Part, oli::sd_pathname_to_obj("/Plant"));
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0], part);
    EXPECT_TRUE(has_ends(kept[0], {0, 0, 0}, {200, 0, 0}));
    EXPECT_EQ(info(kept[0], "Typ"), Value("STRAIGHT"));
  }
}

// ---------------------------------------------------------------------------
// Nozzle start

TEST_F(PipeRoute, NozzleDialHas24MarkedLabelledLinesAndStartsTheRun) {
  elan_ui::create_assembly(oli::sd_pathname_to_obj("/"), "Plant");
  make_tube("/Plant", "Header", {0, 0, 0}, {0, 0, 1000});
  ASSERT_EQ(journal("qel_create_polygon_pipe :normreihe \"DIN\" :pipe_dia1 \"DN50\" :eb_rad 150"), 0);
  journal(host::format(":roughorigin pick /Plant/Header @ ~a", {Value(Point3{kRo, 0, 400})}));
  const Value dial = cell("wp2d");
  ASSERT_TRUE(oli::sd_inq_workplane_p(dial)) << messages();
  EXPECT_TRUE(oli::sd_vec_equal_p(oli::sd_inq_wp_origin(dial), Value(Point3{0, 0, 400})));
  const auto* wp = model().get(handle_of(dial));
  std::vector<std::string> labels;
  for (const auto& e : wp->sketch->elements())
    if (e.kind == geom::ElementKind::Text) labels.push_back(e.text);
  ASSERT_EQ(labels.size(), 24u);
  EXPECT_EQ(labels[0], "15");
  EXPECT_EQ(labels[11], "180");
  EXPECT_EQ(labels[12], "-165");
  EXPECT_EQ(labels[22], "-15");
  EXPECT_EQ(labels[23], "0");
  List lines = oli::get_selection_all_2d(SelType::CLine2d);
  ASSERT_EQ(lines.size(), 24u);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const Value cen = oli::sd_inq_item_attribute(lines[i], "FV_DIRLINE", "Cen");
    const Value dir = oli::sd_inq_item_attribute(lines[i], "FV_DIRLINE", "Dirpnt");
    ASSERT_TRUE(cen.is_point3() && dir.is_point3());
    const Point3 c = cen.as_point3();
    EXPECT_NEAR(std::hypot(c.x, c.y), kRo, 1e-9);
    EXPECT_NEAR(c.z, 400, 1e-9);
    const double f = i % 2 == 0 ? 1.2 : 1.5;
    EXPECT_NEAR(oli::sd_vec_length(oli::sd_vec_subtract(dir.as_point3(), c)), (f - 1) * kRo, 1e-9);
  }
  // A line of the dial starts the run at its point on the pipe.
  const Value line = lines[5];
  const Point3 cen = oli::sd_inq_item_attribute(line, "FV_DIRLINE", "Cen").as_point3();
  const Point3 on_line = oli::sd_inq_item_attribute(line, "FV_DIRLINE", "Dirpnt").as_point3();
  (void)on_line;
  ASSERT_EQ(run().waiting_for(), "nozzledir1");
  // The host resolves no journal pick of a 2D construction line: the picked
  // value goes to the variable's handler as the extract would hand it over.
  auto* r = &run();
  r->set("nozzledir1", line);
  for (const auto& v : r->def().vars)
    if (v.name == "nozzledir1") v.after_input(*r, false);
  EXPECT_TRUE(cell("ok88").truthy()) << messages() << to_display(cell("nozzledir1"));
  EXPECT_EQ(cell("pnt1"), Value(cen));
  EXPECT_EQ(cell("psay"), Value(1));
  EXPECT_FALSE(oli::sd_inq_workplane_p(dial));
  EXPECT_FALSE(r->enabled("roughorigin", false));
}

// The dial is clocked by the pipe, as a support is: its 0 line level across a
// level pipe, towards the pick on a riser. Turned in plan with its pipe and
// pick by any angle, each line stands turned with them, and the line a
// designer picks starts the run at the same place (on the world's axes the riser's lines stood still: turned 33.3 degrees,
// the line nearest the turned +y was the world's 120 degree line).
TEST_F(PipeRoute, NozzleDialIsClockedByItsPipeWhereverThePlantIsTurnedInPlan) {
  struct Case {
    const char* what;
    Point3 from, to, pick;
  };
  const Case cases[] = {
      {"a riser", {0, 0, 0}, {0, 0, 1000}, {0, kRo, 400}},
      {"a level pipe", {0, 0, 0}, {1000, 0, 0}, {400, 0, kRo}},
  };
  const Point3 shift{1234.5678, -987.6543, 0};
  for (const Case& c : cases) {
    std::vector<std::pair<Point3, Point3>> along;  // each line's point on the pipe and direction
    for (const double degrees : {0.0, 33.3, 71.0, 150.0}) {
      SCOPED_TRACE(std::string(c.what) + ", turned " + std::to_string(degrees));
      TearDown();
      SetUp();
      const double a = degrees * kPi / 180;
      const auto dir = [&](const Point3& p) {
        return Point3{p.x * std::cos(a) - p.y * std::sin(a), p.x * std::sin(a) + p.y * std::cos(a), p.z};
      };
      const auto at = [&](const Point3& p) { return oli::sd_vec_add(dir(p), shift); };
      elan_ui::create_assembly(oli::sd_pathname_to_obj("/"), "Plant");
      make_tube("/Plant", "Header", at(c.from), at(c.to));
      ASSERT_EQ(journal("qel_create_polygon_pipe :normreihe \"DIN\" :pipe_dia1 \"DN50\" :eb_rad 150"), 0);
      journal(host::format(":roughorigin pick /Plant/Header @ ~a", {Value(at(c.pick))}));
      const List lines = oli::get_selection_all_2d(SelType::CLine2d);
      ASSERT_EQ(lines.size(), 24u) << messages();
      for (std::size_t i = 0; i < lines.size(); ++i) {
        const Point3 cen = oli::sd_inq_item_attribute(lines[i], "FV_DIRLINE", "Cen").as_point3();
        const Point3 way =
            oli::sd_vec_subtract(oli::sd_inq_item_attribute(lines[i], "FV_DIRLINE", "Dirpnt").as_point3(), cen);
        if (degrees == 0) {
          along.emplace_back(oli::sd_vec_subtract(cen, shift), *oli::sd_vec_normalize(way));
          continue;
        }
        EXPECT_LT(oli::sd_vec_length(oli::sd_vec_subtract(cen, at(along[i].first))), 1e-6) << "line " << i;
        EXPECT_LT(oli::sd_vec_length(oli::sd_vec_subtract(*oli::sd_vec_normalize(way), dir(along[i].second))), 1e-9)
            << "line " << i;
      }
      // The line a designer picks starts the run there.
      auto* r = &run();
      r->set("nozzledir1", lines[5]);
      for (const auto& v : r->def().vars)
        if (v.name == "nozzledir1") v.after_input(*r, false);
      ASSERT_TRUE(cell("ok88").truthy()) << messages();
      EXPECT_LT(oli::sd_vec_length(oli::sd_vec_subtract(cell("pnt1").as_point3(), at(along[5].first))), 1e-6);
    }
  }
}

// ---------------------------------------------------------------------------
// Move to target: the run's end at (1000,0,0), running along +X

TEST_F(PipeRoute, MoveToTargetsWithMidToMidOnAndOff) {
  struct Case {
    const char* name;
    bool mid;
    std::string input;  // journal after the set-up
    Point3 end;         // expected end of the run ((0,0,0): unchanged)
    std::string message;
  };
  const std::vector<Case> cases = {
      {"point", true, ":to_pnt 1500,300,40", {1500, 0, 0}, ""},
      {"point, mid off", false, ":to_pnt 1500,300,40", {1500, 0, 0}, ""},
      {"workplane square to the run", true, ":to_wp pick /Target", {1800, 0, 0}, ""},
      {"workplane, mid off", false, ":to_wp pick /Target", {1800 - kRo - 10, 0, 0}, ""},
      {"workplane along the run", true, ":to_wp pick /Along", {}, "Selected workplane ist not perpendicular to the running direction !"},
      {"crossing pipe", true, ":to_pipe pick /Plant/Cross @ 2000,0,30.15", {2000, 0, 0}, ""},
      {"crossing pipe, mid off", false, ":to_pipe pick /Plant/Cross @ 2000,0,30.15", {2000 - kRo - kRo - 10, 0, 0}, ""},
      // A typed centre offset moves back by that amount, typed before or after the pick.
      {"centre offset typed first", true, ":real-offset 100 :to_pipe pick /Plant/Cross @ 2000,0,30.15", {1900, 0, 0}, ""},
      {"centre offset typed first, mid off", false, ":real-offset 100 :to_pipe pick /Plant/Cross @ 2000,0,30.15",
       {1900, 0, 0}, ""},
      {"centre offset typed after the pick", false, ":to_pipe pick /Plant/Cross @ 2000,0,30.15 :real-offset 100",
       {1900, 0, 0}, ""},
      {"parallel pipe", true, ":to_pipe pick /Plant/Parallel @ 1500,500,30.15", {}, "Selected object ist not perpendicular to the running direction !"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    elan_ui::create_assembly(oli::sd_pathname_to_obj("/"), "Plant");
    make_tube("/Plant", "Cross", {2000, -500, 0}, {2000, 500, 0});
    make_tube("/Plant", "Parallel", {1200, 500, 0}, {1800, 500, 0});
    elan_ui::create_workplane_pt_dir({1800, 77, 5}, {-1, 0, 0}, {.name = "Target", .owner = {}});
    elan_ui::create_workplane_pt_dir({0, 0, 300}, {0, 0, 1}, {.name = "Along", .owner = {}});
    start_run(c.mid ? "" : ":mid-to-mid-p :off :mid-offset 10");
    journal(":pntx 1000,0,0");
    ui_log().messages.clear();
    journal(c.input);
    if (!c.message.empty()) {
      EXPECT_TRUE(said(c.message)) << messages();
      EXPECT_EQ(count("pqparts"), 1u);
      EXPECT_EQ(cell("oldpnt1"), Value(Point3{1000, 0, 0}));
      continue;
    }
    EXPECT_TRUE(ui_log().messages.empty()) << messages();
    ASSERT_TRUE(cell("oldpnt1").is_point3());
    EXPECT_TRUE(near(cell("oldpnt1").as_point3(), c.end)) << to_display(cell("oldpnt1"));
    ASSERT_EQ(count("pqparts"), 1u);
    EXPECT_TRUE(has_ends(part_at(0), {0, 0, 0}, c.end));
    EXPECT_TRUE(cell("to_pnt").is_nil());
    EXPECT_TRUE(cell("to_wp").is_nil());
  }
}

// ---------------------------------------------------------------------------
// Wall thickness and elbow data

TEST(WallChoices, ThicknessLabels) {
  const std::vector<std::tuple<double, bool, std::string>> cases = {
      {2.9, false, "2.9"}, {3, false, "3.0"}, {2.65, false, "2.65"}, {2.12345, false, "2.12345"}, {2.9, true, "2.9 (S)"}};
  for (const auto& [t, s, text] : cases) EXPECT_EQ(fv::thickness_label(t, s), text);
  EXPECT_EQ(fv::check_bend_radius(Value(30), Value(60.3)), "Value must be bigger than 31 !");
  EXPECT_EQ(fv::check_bend_radius(Value(30.0), Value(60.0)), "Value must be bigger than 30 !");
  EXPECT_EQ(fv::check_bend_radius(Value(30.2), Value(60.3)), "");
}

TEST_F(PipeRoute, WallChoicesFollowTheDiameterAndTheTypedRadiusIsChecked) {
  ASSERT_EQ(journal("qel_create_polygon_pipe :normreihe \"DIN\" :pipe_dia1 \"DN50\""), 0);
  // DN50 rows 2.0, 2.9 s, 3.6, 5.6 in file order: last row first.
  const List& ts = cell("straight_t").as_list();
  ASSERT_EQ(ts.size(), 4u);
  EXPECT_EQ(ts[0], Value(5.6));
  EXPECT_EQ(ts[3], Value(2.0));
  EXPECT_EQ(cell("pipe_t1_nr"), Value(2));
  EXPECT_EQ(cell("pipe_t1"), Value(2.9));
  EXPECT_EQ(cell("pipe_dy"), Value(60.3));
  EXPECT_EQ(cell("eb_t1"), Value(2.9));
  EXPECT_EQ(cell("eb_rad"), Value(76.0));
  EXPECT_EQ(cell("filrad"), Value(76.0));
  // Refused where it is typed, as the fillet radius is.
  EXPECT_EQ(journal(":eb_rad 30"), 1);
  EXPECT_NE(messages().find("route.jou:1:9: Value must be bigger than 31 !"), std::string::npos) << messages();
  EXPECT_EQ(cell("eb_rad"), Value(76.0));
  ui_log().messages.clear();
  EXPECT_EQ(journal(":filrad 10"), 1);
  EXPECT_NE(messages().find("Value must be bigger than 31 !"), std::string::npos) << messages();
  EXPECT_EQ(cell("filrad"), Value(76.0));
  journal(":eb_rad 30.2");
  EXPECT_EQ(cell("filrad"), Value(30.2));
  // Another wall: the elbow follows the same thickness, and its radius the table.
  journal(":pipe_t1_nr 0");
  EXPECT_EQ(cell("pipe_t1"), Value(5.6));
  EXPECT_EQ(cell("eb_t1"), Value(5.6));
  EXPECT_EQ(cell("filrad"), Value(76.0));
}

}  // namespace

namespace {

// A run taking over a straight that stands at the root (fv_straight's
// default owner) is one run in one assembly whichever way it goes on: the
// straight's leg and the rest, its hanger with them; nothing is left at the
// root.
TEST_F(PipeRoute, ATakeOverOfAStraightAtTheRootIsOneRunInOneAssembly) {
  for (const char* on : {"1000,1000,0", "2000,0,0"}) {
    SCOPED_TRACE(on);
    TearDown();
    SetUp();
    ASSERT_EQ(journal("fv_straight :normreihe \"DIN\" :dia1 \"DN100\" :pipelen 1000 :origin 0,0,0 :zdir dir 1,0,0\n"
                      "complete\n"
                      "fv_pipe_hanger_horizontal :pipe pick /Straight1 @ 300,0,57.15\ncomplete\n"),
              0)
        << messages();
    oli::sd_attach_item_attribute(oli::sd_pathname_to_obj("/Straight1"), "FV_PRESSURE", List{Value("P"), Value(16)});
    ASSERT_EQ(journal("qel_create_polygon_pipe :normreihe \"DIN\" :pipe_dia1 \"DN100\" :filrad 200 :connection_part "
                      "pick /Straight1 @ 1000,57.15,0 :pntx " +
                      std::string(on) + "\ncomplete\n"),
              0)
        << messages();
    EXPECT_EQ(oli::sd_inq_item_attribute(oli::sd_pathname_to_obj("/Piping1/Straight1"), "FV_PRESSURE", "P"), Value(16))
        << "the straight's process data goes on with its leg";
    std::vector<std::string> at_root;
    for (const Value& c : oli::sd_inq_obj_children(oli::sd_pathname_to_obj("/")))
      if (!oli::sd_inq_item_attribute(c, "FV_INFO", "Typ").is_nil() || oli::sd_inq_assembly_p(c))
        at_root.push_back(oli::sd_inq_obj_pathname(c).as_text());
    EXPECT_EQ(at_root, (std::vector<std::string>{"/Piping1"})) << "the run's parts and its hanger in one assembly";
  }
}

}  // namespace
