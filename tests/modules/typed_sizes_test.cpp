// Sizes typed into any dialog obey the rules its table rows obey: an outside
// diameter and a wall greater than 0, the wall below half the diameter, a
// length greater than 0, and the limits each part's geometry sets. A typed
// size that breaks its own limits is refused where it is typed, with its
// message: the variable keeps its value and nothing is built. A size judged
// against other sizes, which later inputs may change, is taken and judged at
// the build with the sizes the part is built with: the same part comes out
// whatever the order of the inputs. A check over every command's typed rules
// fails when a rule judges a typed value against another panel value.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "host/dialog/engine.hpp"
#include "host/inquiry.hpp"
#include "host/module.hpp"
#include "module_journal_test.hpp"

using namespace host;

namespace {

class TypedSizesTest : public ModuleJournalTest {
 protected:
  TypedSizesTest()
      : ModuleJournalTest("typed_sizes", {"fv_common", "fv_polygon_pipe", "fv_straight", "fv_elbow", "fv_tee",
                                          "fv_reduction", "fv_cap", "fv_flange", "fv_welding_valves",
                                          "fv_flange_valves", "fv_nozzle", "fv_pump", "fv_pipe_hangers", "fv_labeling",
                                          "fv_centerline_model"}) {}
};

const char* const kDiameter = "The outside diameter must be greater than 0 !";
const char* const kWall = "The wall thickness must be greater than 0 and less than half the outside diameter !";
// The pipe run, the straight and the elbow name the wall and the diameter.
std::string wall_named(const char* t, const char* dy) {
  return std::string("The wall thickness ") + t + " must be greater than 0 and below half the outside diameter " + dy +
         " !";
}

TEST_F(TypedSizesTest, ASizeNoRowCouldHaveIsRefusedWhereItIsTyped) {
  struct Case {
    const char* command;  // with what opens the typed sizes
    const char* variable;
    const char* typed;
    std::string message;
  };
  const Case cases[] = {
      {"fv_elbow :editp :on", "dy", "-60", kDiameter},
      {"fv_elbow :editp :on", "t1", "0", "The wall thickness 0.0 must be greater than 0 !"},
      {"fv_tee :editp :on", "dy", "0", kDiameter},
      {"fv_tee :editp :on", "t2", "-1", kWall},
      {"fv_tee :editp :on", "c", "0", "The length C must be greater than 0 !"},
      {"fv_tee :editp :on", "m", "-10", "The length M must be greater than 0 !"},
      {"fv_reducer :editp :on", "dy", "-5", kDiameter},
      {"fv_reducer :editp :on", "l", "0", "The reducer length must be greater than 0 !"},
      {"fv_cap :normreihe \"Semiphere\" :editp :on", "t1", "-4", kWall},
      // A wall against the outside diameter of its table row: a new diameter chooses the wall anew.
      {"fv_welding_valve_handwheel", "pipe_t1", "31", kWall},
      {"fv_flange_valve_handwheel", "pipe_t1", "40", kWall},
      {"fv_nozzle", "pipe_t1", "30.15", kWall},
      {"qel_create_polygon_pipe", "pipe_t1", "-2", wall_named("-2.0", "60.3")},
      {"qel_create_polygon_pipe", "eb_t1", "30.15", wall_named("30.15", "60.3")},
      // The limits of each part's geometry that a size has alone.
      {"fv_elbow", "ang1", "0", "The bend angle must be greater than 0 and less than 360 degrees !"},
      {"fv_elbow", "delang", "0", "The rotation step must be greater than 0 and not more than 360 degrees !"},
      {"fv_welding_valve_handwheel", "wheel_dia", "15", "The wheel diameter 15.0 must be bigger than 20.0 !"},
      {"fv_flange_valve_gearbox", "wheel_at_x", "5", "The wheel distance X 5.0 must be bigger than 5.0 !"},
      {"fv_welding_valve_gearbox", "wheel_at_h", "4", "The height H 4.0 must be bigger than 5.0 !"},
      // The pipe run's bend radius against the diameter, whose choice sets the radius anew.
      {"qel_create_polygon_pipe", "eb_rad", "30", "Value must be bigger than 31 !"},
      {"qel_create_polygon_pipe", "filrad", "10", "Value must be bigger than 31 !"},
      {"fv_pipe_hanger_vertical", "a2", "20", "A2 20.0 must be larger than 36.36 to hold the rod's two bolts !"},
      {"fv_pipe_rod_vertical", "empty-between", "3", "B1 must be larger than 4 to leave room for the rod's eye !"},
      {"fv_pipe_hanger_horizontal", "springs", "2.5", "The number of springs must be a whole number from 1 !"},
      // Below the typed tolerance an outline's points meet.
      {"fv_centerline_model", "usedia", "0.0001", "The diameter 0.0001 must be bigger than 0.001 to be drawn !"},
      {"fv_put_label_marker", "marker_size", "0.0005", "The marker size 0.0005 must be bigger than 0.001 to be drawn !"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " :" + c.variable + " " + c.typed);
    ASSERT_EQ(run(c.command), 0);
    dialog::Run& r = *dialog::top();
    r.set_visible(c.variable, true);
    const Value before = r.get(c.variable);
    ui_log().messages.clear();
    EXPECT_EQ(run(std::string(":") + c.variable + " " + c.typed), 1);
    EXPECT_TRUE(messages_contain(c.message)) << (ui_log().messages.empty() ? "" : ui_log().messages.back());
    EXPECT_EQ(dialog::top()->get(c.variable), before) << "the variable keeps its value";
    run("cancel");
    EXPECT_FALSE(dialog::running());
    EXPECT_TRUE(oli::sd_inq_obj_children(oli::sd_pathname_to_obj("/")).empty() ||
                oli::sd_inq_obj_children(oli::sd_pathname_to_obj("/")).size() <= 1)
        << "nothing is built from the refused size";
  }
}

// The parts the commands built: those with a kind, anywhere in the tree.
std::vector<Value> typed_parts() {
  std::vector<Value> out;
  std::vector<Value> todo{oli::sd_pathname_to_obj("/")};
  while (!todo.empty()) {
    const Value o = todo.back();
    todo.pop_back();
    for (const auto& c : oli::sd_inq_obj_children(o)) {
      if (oli::sd_inq_assembly_p(c)) todo.push_back(c);
      if (oli::sd_inq_part_p(c) && !oli::sd_inq_item_attribute(c, "FV_INFO", "Typ").is_nil()) out.push_back(c);
    }
  }
  return out;
}

// The part the command built last: the newest with a kind.
Value newest_built() {
  Value last;
  for (const Value& c : typed_parts())
    if (last.is_nil() || c.as_handle().obj > last.as_handle().obj) last = c;
  return last;
}

struct AgainstCase {
  const char* command;  // with what opens the typed sizes
  const char* first;    // breaks the rule against the others as they stand
  std::string message;  // the build's refusal
  const char* second;   // lets it fit, typed after it or before it
  std::vector<std::pair<const char*, double>> marks;  // FV_INFO of the part built
  const char* refit;    // the first size typed again so that it fits (nullptr: none does)
};

// Sizes judged against each other, each with what breaks the rule and what lets it fit.
std::vector<AgainstCase> against_cases() {
  return {
      {"fv_straight :normreihe \"DIN\" :dia1 \"DN50\" :editp :on :pipelen 500", ":t1 40", wall_named("40.0", "60.3"),
       ":dy 200", {{"Dy", 200}, {"t", 40}}, ":t1 3"},
      {"fv_elbow :normreihe \"DIN\" :dia1 \"DN50\" :editp :on", ":rad 30",
       "The bend radius (30.0) must be greater than half the outside diameter (30.15) !", ":dy 50", {{"Rad", 30}, {"Dy", 50}}, ":rad 100"},
      {"fv_elbow :normreihe \"DIN\" :dia1 \"DN50\" :editp :on", ":t1 31", wall_named("31.0", "60.3"), ":dy 100",
       {{"Dy", 100}, {"t", 31}}, ":t1 3"},
      {"fv_tee :normreihe \"DIN\" :dia1 \"DN50\" :editp :on", ":c 20",
       "The length C (20.0) must be greater than half the branch's outside diameter (30.15) !", ":dy2 30",
       {{"C", 20}, {"Dy2", 30}}, ":c 100"},
      {"fv_cap :normreihe \"Cap(Kalott)\" :editp :on", ":userad 20",
       "The radius must be bigger than half the outside diameter (162.0) !", ":dy 30 :t1 4", {{"Dy", 30}, {"t", 4}}, ":userad 200"},
      {"fv_reducer :normreihe \"DIN\" :dia1 \"DN50\" :dia2 \"DN80\" :editp :on", ":l 10",
       "The reducer length (10.0) must be greater than 15.05 (l2 + l3) !", ":t1 1 :t2 1", {{"L", 10}}, ":l 100"},
      // A valve's length before its diameter, or before its actuator's sizes.
      {"fv_welding_valve_handwheel :normreihe \"DIN\" :pipe_dia1 \"DN80\"", ":pipelen 60",
       "The valve length 60.0 lets its ball cover the end circles: it must be at least 73.85 - no valve is built !",
       ":pipe_dia1 \"DN50\"", {{"Dy", 60.3}}, ":pipelen 300"},
      {"fv_welding_valve_handwheel :normreihe \"DIN\" :pipe_dia1 \"DN50\"", ":pipelen 2000",
       "The height H 300.0 must be bigger than 343.33: the wheel would sink into the valve body !", ":wheel_at_h 400",
       {{"Dy", 60.3}}, ":pipelen 300"},
      {"fv_welding_valve_handle :normreihe \"DIN\" :pipe_dia1 \"DN50\"", ":pipelen 1000 :wheel_rad 300",
       "The handle height 150.0 and length 300.0 give a self-crossing lever !", ":wheel_at_h 400", {{"Dy", 60.3}}, ":pipelen 300"},
      {"fv_welding_valve_gearbox :normreihe \"DIN\" :pipe_dia1 \"DN300\" :pipelen 300", ":wheel_dia 200 :wheel_at_x 100",
       "The height H 150.0 must be bigger than 300.33: the gearbox would sink into the valve body !", ":wheel_at_h 301",
       {{"Dy", 323.9}}, nullptr},
      {"fv_flange_valve_handwheel :normreihe \"DIN\" :pclass \"PN25\" :pipe_dia1 \"DN100\"", ":pipelen 96",
       "The valve length 96.0 is shorter than its two flanges (2 x ", ":pipe_dia1 \"DN50\"", {{"Dy", 60.3}},
       ":pipelen 300"},
  };
}

// A size judged against other sizes is taken where it is typed: alone, with
// the others as they stand, the build refuses it with its rule's message and
// builds nothing; with the inputs that let it fit, typed after it or before
// it, the same part is built.
TEST_F(TypedSizesTest, ASizeAgainstTheOthersIsJudgedAtTheBuildWhateverTheOrder) {
  const std::vector<AgainstCase> cases = against_cases();
  const char* const place = " :origin 0,0,0 :zdir dir 1,0,0";

  for (const AgainstCase& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " " + c.first + " / " + c.second);
    model().reset();
    ui_log().clear();
    ASSERT_EQ(run(c.command), 0);
    EXPECT_EQ(run(c.first), 0) << "taken where it is typed";
    run(place);
    EXPECT_TRUE(messages_contain(c.message)) << (ui_log().messages.empty() ? "" : ui_log().messages.back());
    EXPECT_TRUE(newest_built().is_nil()) << "nothing is built from sizes that do not fit";
    run("cancel");
    double volume = 0;
    for (const bool first_first : {true, false}) {
      SCOPED_TRACE(first_first ? "in the order given" : "the other way round");
      model().reset();
      ui_log().clear();
      ASSERT_EQ(run(c.command), 0);
      EXPECT_EQ(run(first_first ? c.first : c.second), 0);
      EXPECT_EQ(run(first_first ? c.second : c.first), 0);
      run(std::string(place) + "\ncomplete");
      for (const auto& m : ui_log().messages) ADD_FAILURE() << m;
      const Value part = newest_built();
      ASSERT_FALSE(part.is_nil());
      for (const auto& [key, value] : c.marks) EXPECT_NEAR(fv(part, key).as_number(), value, 1e-9) << key;
      if (first_first) volume = oli::part_volume(part);
      else EXPECT_NEAR(oli::part_volume(part), volume, 1e-6 * volume) << "the same part";
    }
  }
}

// A placement given while the sizes do not fit builds nothing and waits: OK
// names why again and keeps the dialog, and the size that makes them fit
// builds the part there at once, whichever it is (the size refused typed
// again, or another the rule takes part in).
TEST_F(TypedSizesTest, AWaitingPlacementIsBuiltOnceItsSizesFitWhicheverIsCorrected) {
  struct Case {
    std::string model;    // what the placement stands on
    std::string command;  // with the sizes that do not fit
    std::string place;
    std::string message;
    std::vector<const char*> corrections;
  };
  std::vector<Case> cases;
  for (const AgainstCase& c : against_cases()) {
    Case w{"", std::string(c.command) + " " + c.first, " :origin 0,0,0 :zdir dir 1,0,0", c.message, {c.second}};
    if (c.refit) w.corrections.insert(w.corrections.begin(), c.refit);
    cases.push_back(w);
  }
  // A nozzle against the pipe it is inserted into: its length from the pipe's axis, or a thinner pipe.
  const std::string dn100 =
      "qel_create_polygon_pipe :normreihe \"DIN\" :pipe_dia1 \"DN100\" :pnt1 0,0,0 :pntx 2000,0,0\ncomplete\n";
  cases.push_back({dn100, "fv_nozzle :normreihe \"DIN\" :pipe_dia1 \"DN25\" :pipelen 40",
                   " :insert_to_part pick /Piping1/Straight1 @ 1000,0,57.15",
                   "The nozzle length 40.0 must be bigger than 57.15, the outside radius of the pipe it stands on !",
                   {":pipelen 200"}});
  for (const Case& c : cases)
    for (const char* correction : c.corrections) {
      SCOPED_TRACE(c.command + " then " + correction);
      model().reset();
      ASSERT_EQ(run(c.model), 0);
      const std::size_t parts = typed_parts().size();
      ASSERT_EQ(run(c.command), 0);
      const std::string command = dialog::top()->command();
      ui_log().clear();
      EXPECT_EQ(run(c.place), 1);
      EXPECT_TRUE(messages_contain(c.message)) << messages();
      EXPECT_EQ(typed_parts().size(), parts);
      ui_log().clear();
      EXPECT_EQ(run("complete"), 1) << "OK names why the placement waits";
      EXPECT_TRUE(messages_contain(c.message)) << messages();
      if (!dialog::top() || dialog::top()->command() != command) {
        ADD_FAILURE() << "the dialog is kept";
        continue;
      }
      ui_log().clear();
      const int refused = run(correction);
      // A correction of two sizes may be refused after its first.
      if (std::string(correction).find(':', 1) == std::string::npos) EXPECT_EQ(refused, 0) << messages();
      EXPECT_EQ(typed_parts().size(), parts + 1) << "built at the waiting placement as the sizes fit";
      EXPECT_EQ(run("complete"), 0) << messages();
      EXPECT_FALSE(dialog::running());
      run("cancel");
    }
}

// Every typed rule of every command judges the typed value alone: another
// cell of the panel, which a later input or pick may change while the typed
// value stays, never changes its verdict. The exceptions are named with why:
// a wall against the outside diameter of its table row, and the pipe run's
// bend radius against its diameter, whose choice sets wall and radius anew.
TEST_F(TypedSizesTest, EveryTypedRuleJudgesTheTypedValueAlone) {
  for (const std::string& m : standard_modules())
    if (m != "fv_common")
      load_module(default_module_dir(), m);
  const std::vector<std::pair<std::string, std::string>> row_set = {
      {"pipe_t1", "pipe_dy"}, {"eb_t1", "eb_dy"}, {"eb_rad", "pipe_dy"}, {"filrad", "pipe_dy"}};
  const double typed[] = {-1, 0, 0.0001, 0.5, 2.5, 4, 5.5, 20, 31, 60, 150, 400, 2000, 1e6};
  int rules = 0;
  for (const std::string& command : dialog::commands()) {
    const dialog::DialogDef* d = dialog::definition(command);
    if (std::none_of(d->vars.begin(), d->vars.end(), [](const dialog::Var& v) { return bool(v.typed_rule); })) continue;
    SCOPED_TRACE(command);
    ASSERT_EQ(run(command), 0);
    ASSERT_TRUE(dialog::running());
    dialog::Run& r = *dialog::top();
    for (const dialog::Var& v : d->vars) {
      if (!v.typed_rule) continue;
      ++rules;
      for (const double x : typed) {
        const Value value(x);
        const std::string verdict = v.typed_rule(r, value);
        for (const dialog::Var& other : d->vars) {
          if (other.name == v.name) continue;
          const Value held = r.get(other.name);
          std::vector<Value> others{Value()};
          if (held.is_number()) others = {Value(), Value(held.as_number() * 10), Value(held.as_number() / 10)};
          else if (held.is_text()) others = {Value(), Value("")};
          else if (!held.is_nil()) others = {Value()};
          for (const Value& o : others) {
            r.set(other.name, o);
            const bool changes = v.typed_rule(r, value) != verdict;
            r.set(other.name, held);
            const bool named = std::find(row_set.begin(), row_set.end(), std::pair{v.name, other.name}) != row_set.end();
            EXPECT_FALSE(changes && !named) << ":" << v.name << " " << x << " is judged against " << other.name;
          }
        }
      }
    }
    run("cancel");
    while (dialog::running()) run("cancel");
  }
  EXPECT_GT(rules, 40) << "the commands' typed rules were all reached";
}

}  // namespace
