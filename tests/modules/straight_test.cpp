// The straight-pipe command fv_straight in a started host, driven by journals:
// placement by origin and direction, connection at an open end (straights and
// a reducing tee), Next, the dragged length, take-over, the plane-face
// direction, bad input, OK and Cancel; and the open-end finder on its own.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "fv/connection.hpp"
#include "fv/tables.hpp"
#include "host/dialog/engine.hpp"
#include "host/dialog/guard.hpp"
#include "host/dialog/preview.hpp"
#include "host/inquiry.hpp"
#include "host/journal.hpp"
#include "host/kernel.hpp"
#include "host/model.hpp"
#include "host/persistent.hpp"
#include "host/registry.hpp"
#include "host/session.hpp"
#include "host/tree.hpp"
#include "host/vec.hpp"
#include "host/ui.hpp"

namespace fs = std::filesystem;
using namespace host;

namespace {

constexpr double kPi = 3.14159265358979323846;

Value root() { return oli::sd_pathname_to_obj("/"); }

// The straights (parts named Straight...) directly under the root, in tree order.
List straights() {
  List out;
  for (const auto& c : oli::sd_inq_obj_children(root())) {
    const Value n = oli::sd_inq_obj_basename(c);
    if (oli::sd_inq_part_p(c) && n.is_text() && n.as_text().rfind("Straight", 0) == 0) out.push_back(c);
  }
  return out;
}

List workplanes() {
  List out;
  for (const auto& c : oli::sd_inq_obj_children(root()))
    if (oli::sd_inq_workplane_p(c)) out.push_back(c);
  return out;
}

Value info(const Value& part, const char* key) { return oli::sd_inq_item_attribute(part, "FV_INFO", key); }

double tube_volume(double dy, double t, double len) {
  return kPi * (dy * dy / 4 - (dy - 2 * t) * (dy - 2 * t) / 4) * len;
}

// A tube part made with the kernel directly (not by the command), marked with kv.
Value make_tube(const std::string& name, Point3 origin, Point3 dir, double dy, double t, double len) {
  elan_ui::create_workplane_pt_dir(origin, dir, {.name = name + "_wp", .owner = Value()});
  ppg_ui::circle({0, 0}, dy / 2);
  ppg_ui::circle({0, 0}, dy / 2 - t);
  Value part = elan_ui::create_part(root(), name);
  elan::ExtrudeOpts x;
  x.part = part;
  x.distance = len;
  x.keep_wp = false;
  x.keep_profile = true;
  elan::extrude(x);
  return part;
}

class Straight : public ::testing::Test {
protected:
  void SetUp() override {
    state_ = fs::temp_directory_path() / ("fluvane_straight_state_" + std::to_string(::getpid()));
    fs::remove(state_);
    HostOptions opts;
    opts.state_file = state_.string();
    start_host(opts);
    ui_log().clear();
  }
  void TearDown() override {
    for (int i = 0; i < 10 && dialog::running(); ++i) {
      Input in;
      in.kind = InputKind::Cancel;
      dialog::feed(in);
    }
    fs::remove(state_);
    fs::remove(state_.string() + ".lock");
  }
  int run(const std::string& text) {
    JournalRunner r;
    r.set_stop_on_error(false);
    return r.run_text(text, "straight.jou");
  }
  static bool message_shown(const std::string& text) {
    const auto& m = ui_log().messages;
    return std::any_of(m.begin(), m.end(), [&](const std::string& s) { return s.find(text) != std::string::npos; });
  }
  static dialog::Run& top() { return *dialog::top(); }
  // Checks a straight's box: from a to b along an axis, outside diameter dy.
  static void expect_tube(const Value& part, Point3 lo, Point3 hi) {
    auto box = oli::sd_inq_exact_box(part);
    ASSERT_TRUE(box);
    EXPECT_NEAR(box->first.x, lo.x, 1e-6);
    EXPECT_NEAR(box->first.y, lo.y, 1e-6);
    EXPECT_NEAR(box->first.z, lo.z, 1e-6);
    EXPECT_NEAR(box->second.x, hi.x, 1e-6);
    EXPECT_NEAR(box->second.y, hi.y, 1e-6);
    EXPECT_NEAR(box->second.z, hi.z, 1e-6);
  }
  fs::path state_;
};

const char* kFirst =
    "fv_straight\n"
    "  :normreihe \"DIN\" :dia1 \"DN50\" :pipelen 1000\n"
    "  :origin 0,0,0 :zdir dir 1,0,0\n";

// ---------------------------------------------------------------------------
// Registration

TEST_F(Straight, RegistersNinetySevenGuiUpdateKeysInVariableOrder) {
  ASSERT_TRUE(dialog::is_command("fv_straight"));
  const auto& keys = dialog::gui_keys("fv_straight");
  ASSERT_EQ(keys.size(), 97u);
  const std::string P = "pers::fv_straight";
  EXPECT_EQ(keys[0], P + "_entry");
  EXPECT_EQ(keys[8], P + "-top-opt->top-opt-error");
  // After the nine dialog-wide keys: per variable in the state machine's order.
  std::vector<std::string> want;
  const std::vector<std::pair<std::string, char>> vars = {
      {"normreihe", 'i'}, {"datafilname", 'i'}, {"pipe_owner", 'i'},   {"dia1", 'i'},
      {"t1_do", 'i'},     {"dy", 'i'},          {"t1", 'i'},           {"editp", 't'},
      {"pipelen", 'i'},   {"rubberlen", 't'},   {"same_like_other", 'b'}, {"another_part", 'i'},
      {"ccolor", 'i'},    {"pipe_color", 'i'},  {"pipe_temp", 'i'},    {"pipe_press", 'i'},
      {"connection_part", 'i'}, {"origin", 'i'}, {"zdir", 'i'},       {"plan-face", 'i'},
      {"wp", 'i'},        {"distance", 'i'},    {"next", 'b'}};
  for (const auto& [v, kind] : vars) {
    want.push_back(P + "-top-opt->" + v);
    if (kind == 'i') want.push_back(P + "-" + v + "->top-prompt");
    if (kind == 't') {
      want.push_back("pers::on-fv_straight-" + v + "->top-prompt");
      want.push_back("pers::off-fv_straight-" + v + "->top-prompt");
    }
    if (kind != 'b') {
      want.push_back(P + "-" + v + "->top-prompt-not-ok");
      want.push_back(P + "-" + v + "-cancelled->top-opt");
    }
  }
  EXPECT_EQ(std::vector<std::string>(keys.begin() + 9, keys.end()), want);
  EXPECT_EQ(dialog::dialog_title("fv_straight"), "STRAIGHT");
}

// ---------------------------------------------------------------------------
// Placement, Next, connection

TEST_F(Straight, OriginAndDirectionBuildOneMarkedTube) {
  ASSERT_EQ(run(kFirst), 0);
  List parts = straights();
  ASSERT_EQ(parts.size(), 1u);
  const Value p = parts[0];
  expect_tube(p, {0, -30.15, -30.15}, {1000, 30.15, 30.15});
  EXPECT_NEAR(oli::part_volume(p), tube_volume(60.3, 2.9, 1000), 1e-3);
  // FV_INFO of a typed-length straight: the pipe type under "Standard", no Len,
  // and whether its sizes are typed.
  EXPECT_EQ(info(p, "Typ"), Value("STRAIGHT"));
  EXPECT_EQ(info(p, "Standard"), Value("DIN"));
  EXPECT_EQ(info(p, "Dia1"), Value("DN50"));
  EXPECT_EQ(info(p, "Dy"), Value(60.3));
  EXPECT_EQ(info(p, "t"), Value(2.9));
  EXPECT_TRUE(info(p, "Len").is_nil());
  EXPECT_EQ(info(p, "Edited"), Value(0));
  // The pipe colour is the straight's own: the record holds it.
  EXPECT_EQ(oli::sd_inq_item_attribute(p, "FV_COLOR", "C"), oli::sd_rgb_to_color(oli::sd_inq_part_color(p).as_point3()));
  // Origin and direction are used up; no helper workplane is left.
  EXPECT_TRUE(top().get("origin").is_nil());
  EXPECT_TRUE(top().get("zdir").is_nil());
  EXPECT_TRUE(workplanes().empty());

  // A new origin and direction before Next replace the straight.
  ASSERT_EQ(run(":origin 0,500,0 :zdir dir 0,0,1\n"), 0);
  parts = straights();
  ASSERT_EQ(parts.size(), 1u);
  expect_tube(parts[0], {-30.15, 469.85, 0}, {30.15, 530.15, 1000});
}

TEST_F(Straight, PickNearTheFarEndConnectsTheNextStraightThere) {
  ASSERT_EQ(run(std::string(kFirst) + ":next\n:connection_part pick / @ 1000,0,30\n"), 0);
  const List parts = straights();
  ASSERT_EQ(parts.size(), 2u);
  expect_tube(parts[0], {0, -30.15, -30.15}, {1000, 30.15, 30.15});
  expect_tube(parts[1], {1000, -30.15, -30.15}, {2000, 30.15, 30.15});
  // The connection input is one-shot; the pick is offered again.
  EXPECT_TRUE(top().get("connection_part").is_nil());
  EXPECT_EQ(dialog::waiting_variable(), "connection_part");
  // Near the near end: the new straight runs the other way (-x) from x = 0.
  ASSERT_EQ(run(":next :connection_part pick / @ 0,0,30\n"), 0);
  ASSERT_EQ(straights().size(), 3u);
  expect_tube(straights()[2], {-1000, -30.15, -30.15}, {0, 30.15, 30.15});
}

TEST_F(Straight, ConnectingToTheStraightJustPlacedKeepsIt) {
  ASSERT_EQ(run(std::string(kFirst) + ":connection_part pick / @ 1000,0,30\n"), 0);
  const List parts = straights();
  ASSERT_EQ(parts.size(), 2u);
  expect_tube(parts[0], {0, -30.15, -30.15}, {1000, 30.15, 30.15});
  expect_tube(parts[1], {1000, -30.15, -30.15}, {2000, 30.15, 30.15});
}

TEST_F(Straight, ConnectionToAReducingTeeBranchTakesTheBranchDiameter) {
  struct Case {
    const char* dia2;
    bool connects;
  } cases[] = {{"DN50", true}, {"DN55", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dia2);
    model().reset();
    ui_log().clear();
    // Tee-like part: a DN80 run along x with a DN50 branch up +y from x = 150.
    Value tee = make_tube("Tee1", {0, 0, 0}, {1, 0, 0}, 88.9, 3.2, 300);
    Value branch = make_tube("Branch", {150, 0, 0}, {0, 1, 0}, 60.3, 2.9, 200);
    elan::unite_3d(tee, branch);
    oli::sd_attach_item_attribute(tee, "FV_INFO",
                                  List{Value("Typ"), Value("TEE"), Value("Dia1"), Value("DN80"), Value("Dy1"),
                                       Value(88.9), Value("Dia2"), Value(c.dia2), Value("Dy2"), Value(60.3)});
    ASSERT_EQ(run("fv_straight :dia1 \"DN80\" :pipelen 500 :connection_part pick /Tee1 @ 150,200,31\n"),
              c.connects ? 0 : 1);
    const List parts = straights();
    if (c.connects) {
      ASSERT_EQ(parts.size(), 1u);
      EXPECT_EQ(top().get("dia1"), Value("DN50"));
      EXPECT_EQ(info(parts[0], "Dy"), Value(60.3));
      expect_tube(parts[0], {150 - 30.15, 200, -30.15}, {150 + 30.15, 700, 30.15});
    } else {
      EXPECT_TRUE(parts.empty());
      EXPECT_TRUE(message_shown("Selected part is for DN55 but it is not available for the selected straight type !"));
      EXPECT_EQ(top().get("dia1"), Value("DN80"));
      EXPECT_TRUE(top().get("origin").is_nil());
    }
    run("cancel\n");
  }
}

TEST_F(Straight, ConnectionIsRefusedForPartsOfOtherKinds) {
  struct Case {
    const char* typ;  // nullptr: no FV_INFO at all
    const char* message;
  } cases[] = {
      {nullptr, "Not a Fluvane object !\nPlease select position and direction manually !"},
      {"FLANGE", "You can only position to Straights,Elbows, Reducers,Flanges and Tees !\nPlease select position"},
  };
  for (const auto& c : cases) {
    model().reset();
    ui_log().clear();
    Value p = make_tube("Other", {0, 0, 0}, {1, 0, 0}, 60.3, 2.9, 100);
    if (c.typ) oli::sd_attach_item_attribute(p, "FV_INFO", List{Value("Typ"), Value(c.typ)});
    ASSERT_EQ(run("fv_straight :pipelen 100 :connection_part pick /Other @ 100,0,30\n"), 1);
    EXPECT_TRUE(message_shown(c.message)) << c.message;
    EXPECT_TRUE(straights().empty());
    EXPECT_TRUE(top().get("connection_part").is_nil());
    EXPECT_TRUE(top().get("origin").is_nil());
    run("cancel\n");
  }
}

// ---------------------------------------------------------------------------
// Dragged length, take-over, plane face

TEST_F(Straight, DraggedLengthIsFinishedByNextWithTheNormText) {
  ASSERT_EQ(run("fv_straight :dia1 \"DN50\" :rubberlen :on :origin 0,0,0 :zdir dir 0,1,0\n"), 0);
  // The dynamic build: an empty part, the profile workplane, the drag handle.
  ASSERT_EQ(straights().size(), 1u);
  EXPECT_TRUE(oli::sd_inq_empty_part_p(straights()[0]));
  EXPECT_EQ(workplanes().size(), 1u);
  ASSERT_EQ(preview::polestars().size(), 1u);
  // A rebuild (another wall) replaces the unfinished build instead of adding one.
  ASSERT_EQ(run(":t1_do 0\n"), 0);
  ASSERT_EQ(straights().size(), 1u);
  EXPECT_EQ(workplanes().size(), 1u);

  plist_put(top().fw.drag_offsets, Value::kw("distance"), Value(5));
  ui_log().calls.clear();
  ASSERT_EQ(run(":distance drag 250\n"), 0);
  EXPECT_EQ(top().get("pipelen"), Value(250.0));
  // The length field shows the dragged length plus the drag offset.
  bool shown = false;
  for (const auto& c : ui_log().calls)
    if (c.op == "pers::send-to-variable-ui" && c.args.size() > 2 && c.args[1] == Value::kw("distance"))
      shown = c.args[2] == Value(255.0);
  EXPECT_TRUE(shown);

  ASSERT_EQ(run(":next\n"), 0);
  const List parts = straights();
  ASSERT_EQ(parts.size(), 1u);
  EXPECT_FALSE(oli::sd_inq_empty_part_p(parts[0]));
  expect_tube(parts[0], {-30.15, 0, -30.15}, {30.15, 250, 30.15});
  EXPECT_EQ(info(parts[0], "Standard"), Value("DIN 2448"));
  EXPECT_EQ(info(parts[0], "Len"), Value(250.0));
  EXPECT_EQ(info(parts[0], "Edited"), Value(0));
  EXPECT_TRUE(preview::polestars().empty());
  EXPECT_TRUE(workplanes().empty());
  // OK after Next extrudes nothing more.
  ASSERT_EQ(run("complete\n"), 0);
  EXPECT_EQ(straights().size(), 1u);
}

// "Edited" is 1 exactly when a typed size is in use: switching Edit on alone,
// a refused wall or Edit switched off again leaves the table's sizes.
TEST_F(Straight, ADraggedStraightIsEditedOnlyWithATypedSize) {
  const struct {
    const char* what;
    const char* sizes;
    int edited;
  } cases[] = {
      {"table sizes", "", 0},
      {"Edit on, nothing typed", ":editp :on", 0},
      {"Edit on, the typed wall refused", ":editp :on :t1 -1", 0},
      {"Edit on and off, a wall typed between", ":editp :on :t1 3.2 :editp :off", 0},
      {"a typed wall taken", ":editp :on :t1 3.2", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    run(std::string("fv_straight :dia1 \"DN50\" ") + c.sizes + "\n");
    ASSERT_EQ(run(":rubberlen :on :origin 0,0,0 :zdir dir 0,1,0\n:distance drag 250\n:next\n"), 0);
    const List parts = straights();
    ASSERT_EQ(parts.size(), 1u);
    EXPECT_EQ(info(parts[0], "Edited"), Value(c.edited));
    EXPECT_EQ(info(parts[0], "t"), Value(c.edited ? 3.2 : 2.9));
  }
}

// A profile the designer drew on a workplane of his own, picked and dragged:
// OK extrudes it by the dragged length into a new straight; the workplane stays.
TEST_F(Straight, DraggedLengthFinishesOnAPickedProfile) {
  ASSERT_EQ(run("op elan_ui::create_workplane :new :name \"ProfWp\" :pt_dir :origin 0,500,0 :normal 1,0,0\n"
                "op ppg_ui::circle :cen_rad 0,0 30.15\nop ppg_ui::circle :cen_rad 0,0 27.25\n"
                "fv_straight :normreihe \"DIN\" :dia1 \"DN50\" :pipelen 1000 :wp pick /ProfWp @ 0,500,0 "
                ":distance drag 700\ncomplete\n"),
            0);
  const List parts = straights();
  ASSERT_EQ(parts.size(), 1u);
  expect_tube(parts[0], {0, 500 - 30.15, -30.15}, {700, 500 + 30.15, 30.15});
  EXPECT_NEAR(oli::part_volume(parts[0]), tube_volume(60.3, 2.9, 700), 1e-6 * tube_volume(60.3, 2.9, 700));
  EXPECT_EQ(info(parts[0], "Len"), Value(700.0));
  EXPECT_EQ(info(parts[0], "Standard"), Value("DIN 2448"));
  EXPECT_TRUE(oli::sd_inq_workplane_p(oli::sd_pathname_to_obj("/ProfWp")));
  EXPECT_TRUE(preview::polestars().empty());
}

// The designer's own profile is the size of the straight extruded from it: a
// ring of 100 x 5 is recorded as built, and an elbow at its end is built to
// it; a profile that is no ring (a rod's one circle) makes no straight.
TEST_F(Straight, ADesignersProfileIsRecordedAsTheRingItIs) {
  ASSERT_EQ(run("op elan_ui::create_workplane :new :name \"RingWp\" :pt_dir :origin 0,500,0 :normal 1,0,0\n"
                "op ppg_ui::circle :cen_rad 0,0 50\nop ppg_ui::circle :cen_rad 0,0 45\n"
                "fv_straight :normreihe \"DIN\" :dia1 \"DN50\" :wp pick /RingWp @ 0,500,0 :distance drag 400\n"
                "complete\n"),
            0);
  List parts = straights();
  ASSERT_EQ(parts.size(), 1u);
  EXPECT_NEAR(oli::part_volume(parts[0]), tube_volume(100, 5, 400), 1e-6 * tube_volume(100, 5, 400));
  EXPECT_EQ(info(parts[0], "Dy"), Value(100.0));
  EXPECT_EQ(info(parts[0], "t"), Value(5.0));
  EXPECT_EQ(info(parts[0], "Edited"), Value(1));
  EXPECT_EQ(info(parts[0], "Dia1"), Value("DN50"));
  ASSERT_EQ(run("fv_elbow :normreihe \"DIN\" :dia1 \"DN50\" :ang1 90 :connection_part pick /Straight1 @ "
                "400,547.5,0\ncomplete\n"),
            0);
  const Value elbow = oli::sd_pathname_to_obj("/Elbow1");
  ASSERT_FALSE(elbow.is_nil());
  EXPECT_EQ(info(elbow, "Dy"), Value(100.0));
  EXPECT_EQ(info(elbow, "t"), Value(5.0));

  ui_log().clear();
  EXPECT_EQ(run("op elan_ui::create_workplane :new :name \"RodWp\" :pt_dir :origin 0,2000,0 :normal 1,0,0\n"
                "op ppg_ui::circle :cen_rad 0,0 40\n"
                "fv_straight :normreihe \"DIN\" :dia1 \"DN50\" :wp pick /RodWp @ 0,2000,0\n"),
            1);
  EXPECT_TRUE(message_shown("The profile on the workplane is not a pipe's ring of two concentric circles !"));
  EXPECT_TRUE(top().get("wp").is_nil());
  run("cancel\n");
  EXPECT_EQ(straights().size(), 1u);
}

TEST_F(Straight, TakeOverReadsBothStandardFormsAndEditedSizes) {
  // An edited, dragged straight (norm text, Edited 1) and a pipe-run straight
  // (pipe-type text) as sources.
  Value edited = make_tube("SrcEdited", {0, 0, 0}, {1, 0, 0}, 70, 3, 400);
  oli::sd_attach_item_attribute(edited, "FV_INFO",
                                List{Value("Typ"), Value("STRAIGHT"), Value("Standard"), Value("DIN 2448"),
                                     Value("Dia1"), Value("DN65"), Value("Dy"), Value(70.0), Value("t"), Value(3.0),
                                     Value("Len"), Value(400.0), Value("Edited"), Value(1)});
  Value run_pipe = make_tube("SrcRun", {0, 200, 0}, {1, 0, 0}, 114.3, 6.02, 300);
  oli::sd_attach_item_attribute(run_pipe, "FV_INFO",
                                List{Value("Typ"), Value("STRAIGHT"), Value("Standard"), Value("ANSI"), Value("Dia1"),
                                     Value("4"), Value("Dy"), Value(114.3), Value("t"), Value(6.02)});
  Value tee = make_tube("SrcTee", {0, 400, 0}, {1, 0, 0}, 60.3, 2.9, 100);
  oli::sd_attach_item_attribute(tee, "FV_INFO", List{Value("Typ"), Value("TEE")});

  ASSERT_EQ(run("fv_straight :same_like_other pick /SrcEdited\n"), 0);
  EXPECT_TRUE(message_shown("Edited t1:3.0"));
  EXPECT_EQ(top().get("editp"), Value(true));
  EXPECT_EQ(top().get("dy"), Value(70.0));
  EXPECT_EQ(top().get("t1"), Value(3.0));
  EXPECT_EQ(top().get("pipelen"), Value(400.0));
  // Its typed sizes go on with the straight built from them.
  ASSERT_EQ(run(":rubberlen :on :origin 0,1000,0 :zdir dir 0,1,0\n:distance drag 250\n:next\n"), 0);
  ASSERT_EQ(straights().size(), 1u);
  EXPECT_EQ(info(straights()[0], "Dy"), Value(70.0));
  EXPECT_EQ(info(straights()[0], "Edited"), Value(1));

  ASSERT_EQ(run(":same_like_other pick /SrcRun\n"), 0);
  EXPECT_EQ(top().get("normreihe"), Value("ANSI"));
  EXPECT_EQ(top().get("dia1"), Value("4"));
  EXPECT_TRUE(top().get("editp").is_nil());
  EXPECT_EQ(top().get("t1"), Value(6.02));
  EXPECT_EQ(top().get("dy"), Value(114.3));
  EXPECT_TRUE(top().get("pipelen").is_nil());  // no "Len": the length is emptied

  // A tee is no take-over source: the filter refuses it with its message.
  ui_log().clear();
  run(":same_like_other pick /SrcTee\n");
  EXPECT_TRUE(message_shown("Selected part is not a Fluvane object !"));
  EXPECT_EQ(top().get("normreihe"), Value("ANSI"));
}

// A pipe run of another type started on top of the straight dialog reads its
// own tables; the straight goes on with the rows of its own type.
TEST_F(Straight, APipeRunOnTopLeavesTheStraightItsOwnTable) {
  run("fv_straight :normreihe \"DIN\" :dia1 \"DN50\" :pipelen 500\n"
      "qel_create_polygon_pipe :normreihe \"ANSI\" :pipe_dia1 \"4\" :pnt1 0,0,0 :pntx 1000,0,0\ncomplete\n");
  ASSERT_EQ(dialog::stack().size(), 1u);
  ui_log().clear();
  run(":dia1 \"DN80\" :origin 0,500,0 :zdir dir 1,0,0 :next\n");
  const List parts = straights();
  ASSERT_EQ(parts.size(), 1u);
  EXPECT_EQ(info(parts[0], "Dia1"), Value("DN80"));
  EXPECT_EQ(info(parts[0], "Dy"), Value(88.9));
  EXPECT_EQ(info(parts[0], "t"), Value(3.2));
  expect_tube(parts[0], {0, 500 - 44.45, -44.45}, {500, 500 + 44.45, 44.45});
  // The run's ANSI straight is not offered by the DIN table: refused, nothing built.
  run(":connection_part pick /Piping1/Straight1 @ 1000,0,50\n");
  EXPECT_TRUE(message_shown("Selected part is for 4 but it is not available for the selected straight type !"));
  EXPECT_EQ(straights().size(), 1u);
  EXPECT_EQ(oli::sd_inq_obj_children(oli::sd_pathname_to_obj("/Piping1")).size(), 1u);
  EXPECT_EQ(top().get("dia1"), Value("DN80"));
}

// At an elbow's free end the straight runs on along the elbow's sweep, for
// every bend angle (over 180 degrees both ends lie inside the elbow's box).
TEST_F(Straight, StraightAtAnElbowsFreeEndFollowsItsSweep) {
  struct Case {
    int angle;
    const char* pick;
    Point3 lo, hi;
  };
  const Case cases[] = {
      {90, "76,76,20", {45.85, 76, -30.15}, {106.15, 476, 30.15}},
      {180, "0,152,20", {-400, 121.85, -30.15}, {0, 182.15, 30.15}},
      {270, "-76,76,20", {-106.15, -324, -30.15}, {-45.85, 76, 30.15}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.angle);
    model().reset();
    ASSERT_EQ(run("fv_elbow :normreihe \"DIN\" :dia1 \"DN50\" :ang1 " + std::to_string(c.angle) +
                  " :origin 0,0,0 :zdir dir 1,0,0\ncomplete\n"
                  "fv_straight :normreihe \"DIN\" :dia1 \"DN50\" :pipelen 400 :connection_part pick /Elbow1 @ " +
                  c.pick + "\ncomplete\n"),
              0);
    const List parts = straights();
    ASSERT_EQ(parts.size(), 1u);
    expect_tube(parts[0], c.lo, c.hi);
  }
}

TEST_F(Straight, TakeOverOfAWallThatIsNotANumberNamesIt) {
  Value src = make_tube("Src", {0, 0, 0}, {1, 0, 0}, 60.3, 2.9, 400);
  oli::sd_attach_item_attribute(src, "FV_INFO",
                                List{Value("Typ"), Value("STRAIGHT"), Value("Standard"), Value("DIN"), Value("Dia1"),
                                     Value("DN50"), Value("Dy"), Value(60.3), Value("t"), Value("2.9mm")});
  ASSERT_EQ(run("fv_straight :same_like_other pick /Src\n"), 1);
  EXPECT_TRUE(message_shown("The wall thickness \"2.9mm\" of the selected part is not a number - the current wall is "
                            "kept !"));
  EXPECT_FALSE(message_shown("NIL"));
  EXPECT_EQ(top().get("t1"), Value(2.9));
}

// A designer's workplane named like the command's temporary one is neither
// used nor deleted, and the straight is built.
TEST_F(Straight, ADesignersWorkplaneNamedLikeTheTemporaryOneIsNeverTouched) {
  ASSERT_EQ(run("op elan_ui::create_workplane :new :name \"Qel_temp_wp\" :pt_dir :origin 0,0,6000 :normal 0,0,1\n" +
                std::string(kFirst) + "complete\n"),
            0);
  EXPECT_FALSE(message_shown("already used"));
  const List parts = straights();
  ASSERT_EQ(parts.size(), 1u);
  expect_tube(parts[0], {0, -30.15, -30.15}, {1000, 30.15, 30.15});
  const Value mine = oli::sd_pathname_to_obj("/Qel_temp_wp");
  ASSERT_TRUE(oli::sd_inq_workplane_p(mine));
  EXPECT_TRUE(oli::sd_vec_equal_p(oli::sd_inq_wp_origin(mine), Value(Point3{0, 0, 6000})));
  EXPECT_EQ(workplanes().size(), 1u);
}

TEST_F(Straight, PlaneFaceGivesTheDirectionFromTheFaceNormal) {
  make_tube("Base", {0, 0, 0}, {0, 0, 1}, 60.3, 2.9, 100);
  ASSERT_EQ(run("fv_straight :dia1 \"DN50\" :pipelen 300 :origin 500,0,0 :plan-face pick /Base @ 28.5,0,100\n"), 0);
  const List parts = straights();
  ASSERT_EQ(parts.size(), 1u);
  expect_tube(parts[0], {500 - 30.15, -30.15, 0}, {500 + 30.15, 30.15, 300});
}

// ---------------------------------------------------------------------------
// Bad input, OK, Cancel

TEST_F(Straight, BadInputIsRefusedWithTheDialogStillOpen) {
  struct Case {
    const char* inputs;
    const char* message;
  } cases[] = {
      {":dia1 \"DN55\"", "is not in the range of Diameter"},
      {":pipelen \"abc\"", "is not a valid input for Length"},
      {":pipelen 0", "is not a valid input for Length"},
      {":pipelen -5", "is not a valid input for Length"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.inputs);
    model().reset();
    ui_log().clear();
    run(std::string("fv_straight :dia1 \"DN50\" :origin 0,0,0 ") + c.inputs + " :zdir dir 1,0,0\n");
    EXPECT_TRUE(message_shown(c.message));
    EXPECT_TRUE(straights().empty());
    ASSERT_TRUE(dialog::running());
    EXPECT_EQ(top().get("dia1"), Value("DN50"));
    EXPECT_EQ(top().get("origin"), Value(Point3{0, 0, 0}));
    run("cancel\n");
  }
}

TEST_F(Straight, FarOriginAndBadPressureAreRefused) {
  // Far out along its own axis a straight of 1000 mm would shrink to nothing.
  run("fv_straight :dia1 \"DN50\" :pipelen 1000 :origin 1e15,0,0 :zdir dir 1,0,0\n");
  EXPECT_TRUE(message_shown("lies outside model space"));
  EXPECT_TRUE(straights().empty());
  settings().set("*fv_def_press*", Value(16));
  for (const char* p : {"-1", "1e308"}) {
    SCOPED_TRACE(p);
    ui_log().clear();
    run(std::string(":pipe_press ") + p + "\n");
    EXPECT_TRUE(message_shown("is not between 0 and 10000 bar !"));
    EXPECT_EQ(settings().get("*fv_def_press*"), Value(16));
    EXPECT_EQ(top().get("pipe_press"), Value(16));
  }
  run(":pipe_press 25\n");
  EXPECT_EQ(settings().get("*fv_def_press*"), Value(25));
  run("cancel\n");
}

TEST_F(Straight, CancelKeepsTheBuiltPipeAndRestoresTheWorkplane) {
  Value wp = elan_ui::create_workplane_pt_dir({0, 0, 0}, {0, 0, 1}, {.name = "Mine", .owner = Value()});
  ASSERT_EQ(run(std::string(kFirst) + ":next :rubberlen :on :origin 0,300,0 :zdir dir 1,0,0\ncancel\n"), 0);
  EXPECT_FALSE(dialog::running());
  // The typed-length straight stays; the unfinished dragged one leaves nothing.
  const List parts = straights();
  ASSERT_EQ(parts.size(), 1u);
  EXPECT_FALSE(oli::sd_inq_empty_part_p(parts[0]));
  EXPECT_EQ(oli::sd_inq_curr_wp(), wp);
  EXPECT_EQ(workplanes().size(), 1u);
  EXPECT_TRUE(preview::polestars().empty());
}

// ---------------------------------------------------------------------------
// The open-end finder on its own

TEST_F(Straight, FinderGivesTheEndNearestThePickPointingOutward) {
  Value p = make_tube("Pipe", {100, 0, 0}, {0, 1, 0}, 60.3, 2.9, 400);
  oli::sd_attach_item_attribute(p, "FV_INFO", List{Value("Typ"), Value("STRAIGHT"), Value("Dia1"), Value("DN50")});
  Value wp = elan_ui::create_workplane_pt_dir({0, 0, 0}, {0, 0, 1}, {.name = "Mine", .owner = Value()});
  fv::read_straight_data("pipdat11.dat");
  struct Case {
    Point3 pick;
    Point3 center, dir;
  } cases[] = {
      {{100, 390, 0}, {100, 400, 0}, {0, 1, 0}},
      {{100, 10, 5}, {100, 0, 0}, {0, -1, 0}},
      {{100, 200, 0}, {100, 0, 0}, {0, -1, 0}},  // halfway: the first circle in element order
  };
  for (const auto& c : cases) {
    fv::DiameterChoice dia{"DN50", &fv::all_straights_driver(), {}};
    auto end = fv::get_closest_midpoint_and_outside_dir(c.pick, p, dia);
    ASSERT_TRUE(end);
    EXPECT_TRUE(oli::sd_vec_equal_p(end->center, c.center));
    EXPECT_TRUE(oli::sd_vec_equal_p(end->direction, c.dir));
    EXPECT_EQ(oli::sd_inq_curr_wp(), wp);
    EXPECT_EQ(workplanes().size(), 1u);
  }
  EXPECT_EQ(fv::check_part(p).status, Value::kw("ok"));
}

}  // namespace
