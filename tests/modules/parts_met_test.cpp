// What a command takes from the part it meets and keeps while it stands
// there: a reducer rebuilt on an end keeps that end's size, a run's elbows
// take the wall that best matches its pipe, a run that goes on from a part
// takes its type and colour, and leaves that part along its end.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "host/dialog/engine.hpp"
#include "host/format.hpp"
#include "host/inquiry.hpp"
#include "host/model.hpp"
#include "host/module.hpp"
#include "host/registry.hpp"
#include "host/tree.hpp"
#include "host/vec.hpp"
#include "module_journal_test.hpp"

namespace {

using host::List;
using host::Point3;
using host::Value;

class PartsMet : public ModuleJournalTest {
 protected:
  PartsMet() : ModuleJournalTest("met", host::standard_modules()) {}

  static std::optional<double> number(const Value& part, const char* key) {
    const Value v = fv(part, key);
    return v.is_number() ? std::optional<double>(v.as_number()) : std::nullopt;
  }
  // The colour a part shows on the model page.
  static host::Color shown(const Value& part) { return host::shown_color(*host::model().get(host::handle_of(part))); }
  static std::vector<Value> parts_of(const char* assy, const char* kind) {
    std::vector<Value> out;
    const Value owner = oli::sd_pathname_to_obj(assy);
    if (owner.is_nil()) return out;
    for (const Value& p : oli::sd_inq_obj_children(owner))
      if (fv(p, "Typ") == Value(kind)) out.push_back(p);
    return out;
  }
};

// ---------------------------------------------------------------------------
// A reducer on an end

// A DN100 straight ending at x = 500, the reducer DN100 -> DN80 on its end.
const char* const kReducerOnAnEnd =
    "fv_straight :normreihe \"DIN\" :dia1 \"DN100\" :pipelen 500 :origin 0,0,0 :zdir dir 1,0,0\ncomplete\n"
    "fv_reducer :normreihe \"DIN\" :dia1 \"DN100\" :dia2 \"DN80\" :connection_part pick /Straight1 @ 500,0,57.15\n";

TEST_F(PartsMet, AReducerOnAnEndRefusesWhatNoLongerFitsItUntilItIsPlacedElsewhere) {
  struct Case {
    const char* input;
    bool refused;
    const char* dia1;  // what the reducer on the end is then
  };
  const Case cases[] = {
      {":dia1 \"DN80\"", true, "DN100"},
      {":normreihe \"ANSI\" :dia1 \"10\"", true, "4"},  // ANSI has the end's 114.3: 4"; 10" it has not
      {":editp :on :dy 88.9", true, "DN100"},
      {":editp :on :t1 5", false, "DN100"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    host::model().reset();
    ASSERT_EQ(run(kReducerOnAnEnd), 0) << messages();
    host::ui_log().clear();
    EXPECT_EQ(run(c.input), c.refused ? 1 : 0) << messages();
    if (c.refused) {
      EXPECT_TRUE(messages_contain("The reducer stands on the end of Straight1, 114.3 x 3.6 (DN100): its first end "
                                   "keeps that outside diameter until another origin places it elsewhere !"))
          << messages();
    }
    ASSERT_EQ(run("complete"), 0) << messages();
    const std::vector<Value> reducers = parts_of("/", "REDUCER");
    ASSERT_EQ(reducers.size(), 1u);
    EXPECT_EQ(fv(reducers[0], "Dia1"), Value(c.dia1));
    EXPECT_EQ(number(reducers[0], "Dy1"), 114.3);
  }
  // Placed elsewhere, it takes any size.
  host::model().reset();
  ASSERT_EQ(run(kReducerOnAnEnd), 0) << messages();
  ASSERT_EQ(run(":origin 0,2000,0 :dia1 \"DN80\" :dia2 \"DN50\"\ncomplete"), 0) << messages();
  const std::vector<Value> reducers = parts_of("/", "REDUCER");
  ASSERT_EQ(reducers.size(), 1u);
  EXPECT_EQ(number(reducers[0], "Dy1"), 88.9);
}

// ---------------------------------------------------------------------------
// The walls of a run's elbows

// The elbow takes the wall that best matches the run's: its own, a wall typed
// on the run typed on the elbow too, never the table's heaviest.
TEST_F(PartsMet, ARunsElbowsTakeTheWallThatBestMatchesItsPipe) {
  struct Case {
    const char* what;
    std::string journal;  // the run, two legs
    double t;             // the wall of every straight and elbow
  };
  const Case cases[] = {
      {"a wall typed on the run",
       "qel_create_polygon_pipe :normreihe \"ANSI\" :pipe_dia1 \"4\" :pipe_t1 7.0 :pnt1 0,0,0 :pntx 1000,0,0 "
       "1000,1000,0\ncomplete",
       7.0},
      {"a run from an elbow typed 114.3 x 5.0",
       "fv_elbow :normreihe \"DIN\" :dia1 \"DN100\" :editp :on :t1 5 :ang1 90 :origin 0,3000,0 :zdir dir 1,0,0\n"
       "complete\nqel_create_polygon_pipe :normreihe \"DIN\" :pipe_dia1 \"DN50\" :connection_part pick /Elbow1 @ "
       "0,3000,57.15\n:pntx -1000,3000,0 -1000,4000,0\ncomplete",
       5.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    host::model().reset();
    ASSERT_EQ(run(c.journal), 0) << messages();
    ASSERT_EQ(parts_of("/Piping1", "ELBOW").size(), 1u);
    for (const char* kind : {"STRAIGHT", "ELBOW"})
      for (const Value& p : parts_of("/Piping1", kind)) EXPECT_EQ(number(p, "t"), c.t) << kind;
  }
}

// A wall of the pipe table the elbow table lacks: the next heavier elbow wall.
TEST_F(PartsMet, AWallTheElbowTableLacksTakesTheNextHeavierOne) {
  namespace fs = std::filesystem;
  const fs::path data = fs::temp_directory_path() / ("fluvane_met_data_" + std::to_string(::getpid()));
  fs::remove_all(data);
  fs::copy(host::settings().text("fv_data_path"), data);
  {
    // The DIN elbows with 6.3 in place of the 4.5 wall of DN100.
    std::ifstream in(data / "pipdat12.dat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string row = "DN100 114.3 4.5 152.4";
    ASSERT_NE(text.find(row), std::string::npos);
    text.replace(text.find(row), row.size(), "DN100 114.3 6.3 152.4");
    std::ofstream(data / "pipdat12.dat", std::ios::trunc) << text;
  }
  host::settings().set("fv_data_path", Value(data.string()));
  // Choices run heaviest first: 4.5 is the second of 8.8, 4.5, 3.6, 2.6.
  EXPECT_EQ(run("qel_create_polygon_pipe :normreihe \"DIN\" :pipe_dia1 \"DN100\" :pipe_t1_nr 1 :pnt1 0,0,0 "
                ":pntx 1000,0,0 1000,1000,0\ncomplete"),
            0)
      << messages();
  const std::vector<Value> elbows = parts_of("/Piping1", "ELBOW");
  ASSERT_EQ(elbows.size(), 1u);
  EXPECT_EQ(number(parts_of("/Piping1", "STRAIGHT").at(0), "t"), 4.5);
  EXPECT_EQ(number(elbows[0], "t"), 6.3);
  fs::remove_all(data);
}

// ---------------------------------------------------------------------------
// A run that goes on from a part

// A run that takes a straight over goes on with its pipe type and colour, in
// its place; Back to the start leaves it as it was.
TEST_F(PartsMet, ARunTakingOverAStraightKeepsItsTypeColourAndPlace) {
  ASSERT_EQ(run("fv_straight :normreihe \"Stainless Metric\" :dia1 \"DN50\" :ccolor \"Steam\" :pipelen 500 "
                ":origin 0,0,0 :zdir dir 1,0,0\ncomplete"),
            0)
      << messages();
  const Value steam = oli::sd_inq_part_color(oli::sd_pathname_to_obj("/Straight1"));
  ASSERT_TRUE(steam.is_point3());
  const Value sm_dy = fv(oli::sd_pathname_to_obj("/Straight1"), "Dy");
  ASSERT_EQ(run("qel_create_polygon_pipe :normreihe \"DIN\" :pipe_dia1 \"DN80\" :connection_part pick /Straight1 @ "
                "500,0," + host::shown_length(sm_dy.as_number() / 2) + "\n:pntx 500,1000,0"),
            0)
      << messages();
  std::vector<Value> built;
  for (const char* assy : {"/", "/Piping1"})
    for (const char* kind : {"STRAIGHT", "ELBOW"})
      for (const Value& p : parts_of(assy, kind)) built.push_back(p);
  ASSERT_EQ(built.size(), 3u);
  for (const Value& p : built) {
    SCOPED_TRACE(oli::sd_inq_obj_pathname(p).as_text());
    EXPECT_EQ(fv(p, "Standard"), Value("Stainless Metric"));
    EXPECT_EQ(fv(p, "Dy"), sm_dy);
    EXPECT_EQ(oli::sd_inq_part_color(p), steam);
    EXPECT_EQ(oli::sd_inq_item_attribute(p, "FV_COLOR", "C"), oli::sd_rgb_to_color(steam.as_point3()));
  }
  ASSERT_EQ(run(":back :back\ncancel"), 0) << messages();
  const Value kept = oli::sd_pathname_to_obj("/Straight1");
  ASSERT_FALSE(kept.is_nil()) << "back in its place under its name";
  EXPECT_EQ(oli::sd_inq_part_color(kept), steam);
  EXPECT_EQ(fv(kept, "Standard"), Value("Stainless Metric"));
  EXPECT_TRUE(parts_of("/Piping1", "STRAIGHT").empty());
}

// A fitting on a coloured run has the run's colour as its own: the normal
// colours after a group display show it in it again.
TEST_F(PartsMet, AFittingOnAColouredRunShowsItsColourAgainAfterAGroupDisplay) {
  ASSERT_EQ(run("qel_create_polygon_pipe :normreihe \"DIN\" :pipe_dia1 \"DN100\" :pnt1 0,0,0 :pntx 1000,0,0\n"
                "complete\nfv_change_part_color\n:nocolor :off\n:pipe_color\ncolor 0,0,1\n:a_assy\npick /Piping1\n"
                "complete\nfv_elbow :normreihe \"DIN\" :dia1 \"DN100\" :ang1 90 :connection_part pick "
                "/Piping1/Straight1 @ 1000,0,57.15\ncomplete\n"
                "fv_show_pressure_color\n:all-p\ncomplete\ncomplete\n"
                "fv_show_normal_color\n:all-p\ncomplete\ncomplete"),
            0)
      << messages();
  const std::vector<Value> elbows = parts_of("/Piping1", "ELBOW");
  ASSERT_EQ(elbows.size(), 1u);
  EXPECT_EQ(oli::sd_inq_part_color(elbows[0]), Value(Point3{0, 0, 1}));
  EXPECT_EQ(oli::sd_inq_part_color(oli::sd_pathname_to_obj("/Piping1/Straight1")), Value(Point3{0, 0, 1}));
}

// What meets a pipe shown in a group's colour takes the pipe's own colour,
// never the group's: every part placed on it, at its end or taking it over
// records the pipe's own (none, or its blue), and the normal colours show it.
TEST_F(PartsMet, WhatMeetsAPipeShownInAGroupColourTakesThePipesOwnColour) {
  const char* const pipe =
      "qel_create_polygon_pipe :normreihe \"DIN\" :pipe_dia1 \"DN100\" :pnt1 0,0,0 :pntx 1000,0,0\ncomplete\n";
  struct Own {
    const char* what;
    const char* journal;  // gives the pipe its own colour
    const char* record;   // FV_COLOR "C" of the pipe and of what meets it
    host::Color shows;    // after the normal colours
  };
  const Own owns[] = {
      {"no colour of its own", "", "-1", elan::inquire_default_part_color()},
      {"a blue of its own",
       "fv_change_part_color\n:nocolor :off\n:pipe_color\ncolor 0,0,1\n:a_assy\npick /Piping1\ncomplete\n",
       "#<color 0.0,0.0,1.0>", {0, 0, 1}},
  };
  struct Display {
    const char* what;
    const char* journal;
  };
  const Display displays[] = {
      {"the pressure groups",
       "fv_modify_pressure :pressure 16 :all-p\ncomplete\nfv_show_pressure_color :all-p\ncomplete\ncomplete\n"},
      {"a temperature band",
       "fv_modify_temperature :tempcolor table-select \"FV_SEL_TABLE_D\" 0 :all-p\ncomplete\n"},
  };
  struct Meeting {
    const char* what;
    const char* journal;  // meets /Piping1/Straight1, whose open end is at x = 1000
  };
  const Meeting meetings[] = {
      {"a tee at its end",
       "fv_tee :normreihe \"DIN\" :dia1 \"DN100\" :dia2 \"DN100\" :connection_part pick /Piping1/Straight1 @ "
       "1000,57.15,0\ncomplete"},
      {"a tee put into it", "fv_tee :dia1 \"DN100\" :insert_to_part pick /Piping1/Straight1 @ 400,57.15,0\ncomplete"},
      {"a cap", "fv_cap :connection_part pick /Piping1/Straight1 @ 1000,0,57.15\ncomplete"},
      {"a reducer",
       "fv_reducer :normreihe \"DIN\" :dia1 \"DN100\" :dia2 \"DN80\" :connection_part pick /Piping1/Straight1 @ "
       "1000,0,57.15\ncomplete"},
      {"a flange", "fv_flange :connection_part pick /Piping1/Straight1 @ 1000,0,57.15\ncomplete"},
      {"an elbow",
       "fv_elbow :normreihe \"DIN\" :dia1 \"DN100\" :ang1 90 :connection_part pick /Piping1/Straight1 @ "
       "1000,0,57.15\ncomplete"},
      {"a run taking it over",
       "qel_create_polygon_pipe :normreihe \"DIN\" :pipe_dia1 \"DN100\" :connection_part pick /Piping1/Straight1 @ "
       "1000,0,57.15\n:pntx 1000,1000,0\ncomplete"},
  };
  for (const Own& o : owns)
    for (const Display& d : displays)
      for (const Meeting& m : meetings) {
        SCOPED_TRACE(std::string(o.what) + ", " + d.what + ", " + m.what);
        host::model().reset();
        ASSERT_EQ(run(std::string(pipe) + o.journal + d.journal), 0) << messages();
        const host::Color group = shown(oli::sd_pathname_to_obj("/Piping1/Straight1"));
        ASSERT_NE(group, o.shows) << "the display covers the pipe";
        ASSERT_EQ(run(m.journal), 0) << messages();
        ASSERT_EQ(run("fv_show_normal_color :all-p\ncomplete\ncomplete"), 0) << messages();
        std::size_t parts = 0;
        for (const Value& p : oli::sd_inq_obj_children(oli::sd_pathname_to_obj("/Piping1"))) {
          if (!oli::sd_inq_part_p(p) || fv(p, "Typ").is_nil()) continue;
          ++parts;
          SCOPED_TRACE(oli::sd_inq_obj_pathname(p).as_text());
          EXPECT_EQ(host::to_display(oli::sd_inq_item_attribute(p, "FV_COLOR", "C")), o.record);
          EXPECT_EQ(shown(p), o.shows);
        }
        EXPECT_GT(parts, 1u) << "the part met and what met it";
      }
}

// A run that starts at a part's end leaves it along the end's axis: a first
// point off it is refused, at an elbow's end as after Back to the end of a
// straight the run took over.
TEST_F(PartsMet, ARunStartedAtAPartsEndLeavesItAlongTheEndsAxis) {
  struct Case {
    const char* what;
    std::string start;   // the part and the run started at its end (x = 500, facing +x)
    const char* part;
  };
  const Case cases[] = {
      {"an elbow's end",
       "fv_elbow :normreihe \"DIN\" :dia1 \"DN50\" :ang1 90 :origin 500,0,0 :zdir dir -1,0,0\ncomplete\n"
       "qel_create_polygon_pipe :normreihe \"DIN\" :pipe_dia1 \"DN50\" :connection_part pick /Elbow1 @ "
       "500,0,30.15\n",
       "Elbow1"},
      {"Back to the end of a straight taken over",
       "fv_straight :normreihe \"DIN\" :dia1 \"DN50\" :pipelen 500 :origin 0,0,0 :zdir dir 1,0,0\ncomplete\n"
       "qel_create_polygon_pipe :normreihe \"DIN\" :pipe_dia1 \"DN50\" :connection_part pick /Straight1 @ "
       "500,0,30.15\n:back\n",
       "Straight1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    host::model().reset();
    ASSERT_EQ(run(c.start), 0) << messages();
    for (const char* off : {":pntx 500,500,0", ":pntx 0,500,0", ":pntx 0,0,0"}) {
      SCOPED_TRACE(off);
      host::ui_log().clear();
      EXPECT_EQ(run(off), 1) << messages();
      EXPECT_TRUE(messages_contain(std::string("The run starts at the end of ") + c.part +
                                   ": its first point must lie ahead on that end's axis !"))
          << messages();
      EXPECT_TRUE(parts_of("/Piping1", "STRAIGHT").empty());
    }
    ASSERT_EQ(run(":pntx 900,0,0\ncomplete"), 0) << messages();
    EXPECT_EQ(parts_of("/Piping1", "STRAIGHT").size() + parts_of("/", "STRAIGHT").size(), c.part == std::string("Elbow1") ? 1u : 2u);
  }
}

// ---------------------------------------------------------------------------
// An end already taken

// A DN50 straight 0..500 along x with a flange welded on its end at 500, and
// a loose flange placed freely, its weld end at 0,1000,0.
const char* const kFlangeOnAPipe =
    "fv_straight :normreihe \"DIN\" :dia1 \"DN50\" :pipelen 500 :origin 0,0,0 :zdir dir 1,0,0\ncomplete\n"
    "fv_flange :connection_part pick /Straight1 @ 500,0,30.15\n:dia1 \"DN50\" :origin 0,1000,0 :zdir dir -1,0,0\n"
    "complete\n";

// Every command that connects to an open end takes only a free one: the weld
// end of a flange on a pipe, and the pipe's end under it, are refused naming
// the part there, and nothing is built inside the straight or the flange; a
// loose flange's weld end and the pipe's free end take the part; a tee put
// into the straight reads its size whatever stands on its ends.
TEST_F(PartsMet, AnEndAlreadyTakenTakesNoNewConnection) {
  struct Command {
    const char* name;
    const char* typ;
    const char* connect;  // the pick follows
    const char* finish;   // %A: a point ahead of the end
  };
  const Command commands[] = {
      {"cap", "CAP", "fv_cap :normreihe \"DIN 2617\" :connection_part pick ", "complete"},
      {"tee", "TEE", "fv_tee :normreihe \"DIN\" :dia1 \"DN50\" :dia2 \"DN50\" :connection_part pick ", "complete"},
      {"reducer", "REDUCER", "fv_reducer :normreihe \"DIN\" :dia1 \"DN50\" :dia2 \"DN40\" :connection_part pick ",
       "complete"},
      {"elbow", "ELBOW", "fv_elbow :normreihe \"DIN\" :dia1 \"DN50\" :ang1 90 :connection_part pick ", "complete"},
      {"straight", "STRAIGHT", "fv_straight :normreihe \"DIN\" :dia1 \"DN50\" :pipelen 300 :connection_part pick ",
       "complete"},
      {"pipe run", "STRAIGHT", "qel_create_polygon_pipe :normreihe \"DIN\" :pipe_dia1 \"DN50\" :connection_part pick ",
       ":pntx %A\ncomplete"},
  };
  struct End {
    const char* what;
    const char* pick;
    const char* ahead;
    const char* refusal;  // empty: the part is built there
  };
  const End ends[] = {
      {"the weld end of a flange on a pipe", "/Flange1 @ 540,0,80", "",
       "The end of Flange1 is taken by Straight1 already: nothing more is connected there !"},
      {"the pipe's end under the flange", "/Straight1 @ 500,0,30.15", "",
       "The end of Straight1 is taken by Flange1 already: nothing more is connected there !"},
      {"the pipe's free end", "/Straight1 @ 0,0,30.15", "-300,0,0", ""},
      {"a loose flange's weld end", "/Flange2 @ -40,1000,80", "300,1000,0", ""},
  };
  // What the plant holds of a kind: a run's first leg may be the straight it took over, grown.
  const auto count = [](const char* typ) {
    double v = 0;
    for (const char* assy : {"/", "/Piping1"})
      for (const Value& p : parts_of(assy, typ)) v += oli::part_volume(p);
    return v;
  };
  for (const Command& c : commands)
    for (const End& e : ends) {
      SCOPED_TRACE(std::string(c.name) + " at " + e.what);
      host::model().reset();
      ASSERT_EQ(run(kFlangeOnAPipe), 0) << messages();
      ASSERT_EQ(parts_of("/", "Flange").size(), 2u);
      const double before = count(c.typ);
      host::ui_log().clear();
      const bool refused = *e.refusal != 0;
      EXPECT_EQ(run(std::string(c.connect) + e.pick), refused ? 1 : 0) << messages();
      if (refused) {
        EXPECT_TRUE(messages_contain(e.refusal)) << messages();
        ASSERT_EQ(run("cancel"), 0);
        EXPECT_NEAR(count(c.typ), before, 1e-6) << "nothing built";
        continue;
      }
      std::string finish = c.finish;
      if (const auto k = finish.find("%A"); k != std::string::npos) finish.replace(k, 2, e.ahead);
      EXPECT_EQ(run(finish), 0) << messages();
      EXPECT_GT(count(c.typ), before + 1) << messages();
    }
  // The tee put into the straight with the flange on its end.
  host::model().reset();
  ASSERT_EQ(run(kFlangeOnAPipe), 0) << messages();
  EXPECT_EQ(run("fv_tee :normreihe \"DIN\" :dia1 \"DN50\" :dia2 \"DN50\" :insert_to_part pick /Straight1 @ "
                "400,0,30.15\ncomplete"),
            0)
      << messages();
  EXPECT_EQ(parts_of("/", "TEE").size(), 1u);
}

}  // namespace
