// The cap command fv_cap, driven by journals as a designer would: caps on the
// open ends of straights and at a point and direction, their solids and
// marks, every cap kind's profile, take-over and Edit, and refused input.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host/dialog/engine.hpp"
#include "host/inquiry.hpp"
#include "host/journal.hpp"
#include "host/kernel.hpp"
#include "host/module.hpp"
#include "host/persistent.hpp"
#include "host/registry.hpp"
#include "host/session.hpp"
#include "host/tree.hpp"
#include "host/ui.hpp"
#include "host/vec.hpp"

namespace fs = std::filesystem;
using namespace host;

namespace {

struct Box {
  Point3 lo, hi;
};

Box box_of(const Value& part) {
  auto b = oli::sd_inq_exact_box(part);
  if (!b) return {};
  return {b->first, b->second};
}

class CapTest : public ::testing::Test {
protected:
  fs::path state;

  void SetUp() override {
    state = fs::temp_directory_path() / ("fluvane_cap_" + std::to_string(::getpid()) + ".state");
    fs::remove(state);
    HostOptions o;
    o.state_file = state.string();
    o.load_modules = false;
    start_host(o);
    for (const char* m : {"fv_common", "fv_polygon_pipe", "fv_straight", "fv_elbow", "fv_cap"}) {
      try {
        load_module(default_module_dir(), m);
      } catch (const std::exception&) {
        ASSERT_NE(std::string(m), "fv_cap") << "the cap module must load";
        ASSERT_NE(std::string(m), "fv_common") << "the application module must load";
      }
    }
    ui_log().clear();
  }
  void TearDown() override {
    for (int i = 0; i < 10 && dialog::running(); ++i) {
      Input cancel;
      cancel.kind = InputKind::Cancel;
      dialog::feed(cancel);
    }
    fs::remove(state);
  }

  // Runs journal text; answers the number of errors (inputs refused included).
  int run(const std::string& text) {
    JournalRunner r;
    r.set_stop_on_error(false);
    return r.run_text(text, "cap.jou");
  }

  // A straight as the pipe run builds it: a new part in its assembly, the
  // annulus extruded from origin along dir, marked STRAIGHT.
  static Value straight(const std::string& assy_name, const std::string& name, Point3 origin, Point3 dir,
                        double length, const std::string& dia = "DN50", double dy = 60.3, double t = 2.9) {
    Value assy = oli::sd_pathname_to_obj("/" + assy_name);
    if (assy.is_nil()) assy = elan_ui::create_assembly(oli::sd_pathname_to_obj("/"), assy_name);
    Value part = elan_ui::create_part(assy, name);
    Value wp = elan_ui::create_workplane_pt_dir(origin, dir, {.name = "Test_wp", .owner = {}});
    ppg_ui::circle({0, 0}, dy / 2);
    ppg_ui::circle({0, 0}, (dy - 2 * t) / 2);
    elan::extrude({.part = part, .wp = wp, .distance = length, .keep_wp = false});
    oli::sd_attach_item_attribute(part, "FV_INFO",
                                  List{"Typ", "STRAIGHT", "Standard", "DIN", "Dia1", Value(dia), "Dy", Value(dy),
                                       "t", Value(t)});
    oli::sd_attach_item_attribute(part, "FV_COLOR", List{"C", Value(-1)});
    return part;
  }

  static std::vector<Value> caps_in(const std::string& assy) {
    std::vector<Value> out;
    for (const auto& c : oli::sd_inq_obj_children(oli::sd_pathname_to_obj(assy)))
      if (oli::sd_inq_item_attribute(c, "FV_INFO", "Typ") == Value("CAP")) out.push_back(c);
    return out;
  }

  static Value fv(const Value& part, const char* key) { return oli::sd_inq_item_attribute(part, "FV_INFO", key); }

  static bool messages_contain(const std::string& text) {
    for (const auto& m : ui_log().messages)
      if (m.find(text) != std::string::npos) return true;
    return false;
  }

  static bool workplane_named(const std::string& name) {
    return oli::sd_inq_workplane_p(oli::sd_pathname_to_obj("/" + name));
  }

  static dialog::Run& top() { return *dialog::top(); }
};

// ---------------------------------------------------------------------------

TEST_F(CapTest, DinCapClosesTheFarEndOfAStraight) {
  const Value pipe = straight("Piping1", "Straight1", {0, 0, 0}, {1, 0, 0}, 1000);
  elan_ui::set_part_inst_color(pipe, Value(Point3{1, 0, 0}));
  ASSERT_EQ(run("fv_cap\n:normreihe \"DIN 2617\"\n:connection_part\npick /Piping1/Straight1 @ 1000,30.15,0"), 0);

  auto caps = caps_in("/Piping1");
  ASSERT_EQ(caps.size(), 1u) << "the cap goes into the straight's assembly";
  const Value cap = caps[0];
  EXPECT_EQ(oli::sd_inq_obj_basename(cap), Value("Cap1"));
  const Box b = box_of(cap);
  EXPECT_NEAR(b.lo.x, 1000, 1e-6);
  EXPECT_NEAR(b.hi.x, 1026.385, 1e-3);
  EXPECT_NEAR(b.hi.y, 30.15, 1e-3);
  EXPECT_NEAR(oli::part_volume(cap), 16308.1, 0.1);
  EXPECT_EQ(fv(cap, "Typ"), Value("CAP"));
  EXPECT_EQ(fv(cap, "Standard"), Value("DIN 2617"));
  EXPECT_EQ(fv(cap, "Dia1"), Value("DN50"));
  EXPECT_EQ(fv(cap, "Dy"), Value(60.3));
  EXPECT_EQ(fv(cap, "t"), Value(2.9));
  EXPECT_EQ(fv(cap, "Edited"), Value(0));
  EXPECT_EQ(oli::sd_inq_item_attribute(cap, "FV_COLOR", "C"), Value(-1));
  EXPECT_EQ(oli::sd_inq_part_color(cap), oli::sd_inq_part_color(pipe));
  EXPECT_FALSE(workplane_named("Qel_temp_wp"));
  EXPECT_FALSE(workplane_named("Qel_temp_wp2"));
  dialog::Run& r = top();
  EXPECT_TRUE(r.get("origin").is_nil());
  EXPECT_TRUE(r.get("zdir").is_nil());
  EXPECT_TRUE(r.get("connection_part").is_nil());
  EXPECT_EQ(run("complete"), 0);
}

}  // namespace
