// A fitting of the sizes and options built before in the session is that
// solid moved: the same body, element names and marks as a build from
// nothing at the same place, and a valid STEP solid. A repeat of any family
// that keeps its parts is to the designer what its first build was.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include <BRepCheck_Analyzer.hxx>
#include <STEPControl_Reader.hxx>
#include <TopExp_Explorer.hxx>

#include "fv/kept_parts.hpp"
#include "host/geom/io.hpp"
#include "host/inquiry.hpp"
#include "host/model.hpp"
#include "host/modelfile.hpp"
#include "host/seltype.hpp"
#include "host/step_read_back.hpp"
#include "host/tree.hpp"
#include "host/ui.hpp"
#include "module_journal_test.hpp"

namespace {

using host::Value;

class KeptFittingsTest : public ModuleJournalTest {
protected:
  KeptFittingsTest()
      : ModuleJournalTest("kept_fittings", {"fv_common", "fv_polygon_pipe", "fv_straight", "fv_tee", "fv_reduction",
                                            "fv_cap", "fv_flange", "fv_flange_valves"}) {}

  // The command's new part, placed at origin along dir.
  Value build(const std::string& command, const char* origin, const char* dir) {
    // The tree is counted before and after the run, and exactly one more object must be there. A
    // command that adds a helper object, or adds nothing, fails here and gives a nil Value. The
    // new part is taken as the last entry of the tree.
    const host::Model& m = host::model();
    const auto before = m.tree(m.root()).size();
    EXPECT_EQ(run(command + " :origin " + origin + " :zdir dir " + dir + "\ncomplete"), 0);
    const auto after = m.tree(m.root());
    if (after.size() != before + 1) {
      ADD_FAILURE() << "no new part";
      return {};
    }
    return Value(after.back());
  }
  // The lookup is dereferenced unchecked, so a nil result of build() must be ruled out before it
  // gets here.
  static const host::Object& obj(const Value& part) { return *host::model().get(part.as_handle()); }
  static int faces(const Value& part) {
    return static_cast<int>(oli::get_selection_in_part(host::SelType::Face, part, false).size());
  }
};

TEST_F(KeptFittingsTest, ARepeatedFittingIsTheSolidBuiltBeforeMovedAndAsBuiltAfresh) {
  struct Case {
    const char* name;
    // Only the command and its size options: build() appends the origin, the direction and
    // "complete".
    std::string command;
  };
  const std::vector<Case> cases{
      {"equal tee", "fv_tee :normreihe \"DIN\" :dia1 \"DN50\" :dia2 \"DN50\""},
      {"reducing tee", "fv_tee :normreihe \"DIN\" :reducep :on :dia1 \"DN100\" :dia2 \"DN50\""},
      {"concentric reducer", "fv_reducer :normreihe \"DIN\" :dia1 \"DN80\" :dia2 \"DN50\""},
      {"eccentric reducer", "fv_reducer :normreihe \"DIN\" :excenp :on :dia1 \"DN100\" :dia2 \"DN65\""},
      {"dished cap", "fv_cap :normreihe \"DIN 2617\""},
      {"kalott cap", "fv_cap :normreihe \"Cap(Kalott)\" :dia1 \"100\""},
      {"flange with bolt holes", "fv_flange :normreihe \"EN 1092-1\" :pclass \"PN25\" :dia1 \"DN50\""},
      {"ANSI welding-neck flange", "fv_flange :normreihe \"ANSI Welding Neck\" :pclass \"150\" :dia1 \"2\""},
      // Body, actuator and both flanges kept whole.
      {"flanged handwheel valve", "fv_flange_valve_handwheel :pclass \"PN25\" :pipelen 300 :wheel_at_h 300 :wheel_dia 300"},
      {"flanged gearbox valve",
       "fv_flange_valve_gearbox :pclass \"PN64\" :pipelen 300 :wheel_at_h 150 :wheel_dia 200 :wheel_at_x 100"},
  };
  // The first build stands at the origin along x. This place is shifted and its direction lies off
  // every axis, so the repeat has to be turned as well as moved.
  const char* at = "1000,2000,300";
  const char* along = "0.3,0.5,0.7";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both resets are needed for each case. An empty store makes the first build a real one, and
    // an empty model leaves just this case's three parts to be exported and counted below.
    host::model().reset();
    fv::forget_kept_parts();
    const Value first = build(c.command, "0,0,0", "1,0,0");
    const Value again = build(c.command, at, along);
    // A fatal assertion, because the lines below reach through obj(). It leaves the whole test, so
    // the cases after this one do not run.
    ASSERT_FALSE(first.is_nil());
    ASSERT_FALSE(again.is_nil());
    // The kept solid itself, only placed elsewhere.
    EXPECT_EQ(obj(first).contents->body, obj(again).contents->body);
    // The two parts share one body, so the difference in position has to be held by each object's
    // placement.
    EXPECT_NE(obj(first).placement, obj(again).placement);

    // Only the store is emptied here, not the model: the first two parts must stay for the
    // comparisons and for the export.
    fv::forget_kept_parts();
    const Value fresh = build(c.command, at, along);
    ASSERT_FALSE(fresh.is_nil());
    // This compares identity, not shape. Were the body still the kept one, the comparisons that
    // follow would hold a thing against itself and prove nothing.
    EXPECT_NE(obj(fresh).contents->body, obj(again).contents->body) << "built afresh";
    const host::PartContents &a = *obj(again).contents, &f = *obj(fresh).contents;
    // The bodies are different objects by now, so their encoded contents are compared, and these
    // must match exactly. Names and marks are compared just as strictly; only the volume has a
    // tolerance.
    EXPECT_EQ(host::geom::encode_body(*a.body), host::geom::encode_body(*f.body));
    EXPECT_EQ(a.elem_names, f.elem_names);
    EXPECT_EQ(a.elem_attrs, f.elem_attrs);
    EXPECT_EQ(a.attrs, f.attrs);
    EXPECT_EQ(obj(again).attrs, obj(fresh).attrs);
    EXPECT_EQ(obj(again).placement, obj(fresh).placement);
    EXPECT_EQ(faces(again), faces(fresh));
    const double v = oli::part_volume(fresh);
    EXPECT_NEAR(oli::part_volume(again), v, 1e-9 * v);

    // Both copies and the fresh one read back from STEP as valid solids of their volume.
    const std::filesystem::path step =
        std::filesystem::temp_directory_path() / ("fluvane_kept_" + std::to_string(::getpid()) + ".step");
    // The export covers the first build, the repeat and the fresh one together. The process id in
    // the file name keeps test processes that run at the same time from overwriting each other's
    // file.
    host::export_step(step.string(), true);
    STEPControl_Reader reader;
    ASSERT_EQ(reader.ReadFile(step.string().c_str()), IFSelect_RetDone);
    reader.TransferRoots();
    int solids = 0;
    // OneShape() gathers all transferred roots into one shape. The explorer visits each occurrence
    // of a solid, so a solid placed twice counts twice, and the sum is 3 even though two parts
    // share a body.
    for (TopExp_Explorer ex(reader.OneShape(), TopAbs_SOLID); ex.More(); ex.Next(), ++solids) {
      EXPECT_TRUE(BRepCheck_Analyzer(ex.Current()).IsValid());
      // Moving a solid leaves its volume alone, so v of the fresh build serves all three. The
      // tolerance is a thousand times wider than the one in memory: for v = 2,000,000 it allows 2
      // instead of 0.002.
      EXPECT_NEAR(geomtest::volume_about_centre(ex.Current()), v, 1e-6 * v);
    }
    EXPECT_EQ(solids, 3);
    std::filesystem::remove(step);
  }
}

}  // namespace

namespace {

// Everything a designer has after a command: what the UI was told, the
// model's objects with their names, marks, colours and drawing, and the
// current part and workplane. Handles read as the paths of their objects.
struct Seen {
  // Everything is held as text and not as handles, since the model is reset between two runs and a
  // Seen has to outlive the model it was read from.
  std::vector<std::string> messages, output_box, calls;
  bool output_box_visible = false;
  std::vector<std::string> objects;
  std::string current_part, current_wp;
};

// An element handle is its object's path with the element number behind it, such as /Straight1#7;
// element 0 means the object itself. A logged handle whose object has since gone reads "<dead>",
// so two runs still compare equal there.
std::string path_of(const host::Handle& h) {
  const host::Model& m = host::model();
  const host::Object* o = m.get(host::Model::obj_handle(h.obj));
  if (!o) return "<dead>";
  return m.pathname(host::Model::obj_handle(h.obj)) + (h.elem ? "#" + std::to_string(h.elem) : std::string());
}

// Lists are walked here so that handles nested at any depth become paths too. A list of two
// objects reads "(/A /B )", with a space after each entry.
std::string readable(const Value& v) {
  if (v.is_handle()) return path_of(v.as_handle());
  if (v.is_list()) {
    std::string s = "(";
    for (const Value& e : v.as_list()) s += readable(e) + " ";
    return s + ")";
  }
  return host::to_readable(v);
}

std::string attrs_text(const host::AttrMap& a) {
  std::string s;
  for (const auto& [name, rec] : a) {
    s += name + "{";
    for (const auto& [k, v] : rec.values.get()) s += readable(k) + "=" + readable(v) + " ";
    s += "}";
  }
  return s;
}

// Reads the live log and model, so it has to run before the next reset. Handles logged early in a
// run are resolved against the model as it stands at the end.
Seen seen_now() {
  Seen s;
  const host::UiLog& log = host::ui_log();
  s.messages = log.messages;
  s.output_box = log.output_box;
  s.output_box_visible = log.output_box_visible;
  for (const host::UiCall& c : log.calls) {
    std::string t = c.op;
    for (const Value& a : c.args) t += " " + readable(a);
    s.calls.push_back(t);
  }
  const host::Model& m = host::model();
  for (const host::Handle& h : m.tree(m.root())) {
    const host::Object* o = m.get(h);
    std::string t = m.pathname(h) + " kind " + std::to_string(static_cast<int>(o->kind)) + " " + attrs_text(o->attrs);
    if (o->color) t += " colour " + host::to_readable(Value(*o->color));
    // Two digits, the first for the colour switched off and the second for half transparent: " off
    // 10" is a part without its own colour that is drawn solid.
    t += std::string(" off ") + (o->display.color_off ? "1" : "0") + (o->display.semi_trans ? "1" : "0");
    t += m.on_drawlist(h) ? " drawn" : " undrawn";
    if (o->contents) {
      t += " contents " + attrs_text(o->contents->attrs);
      // The element ids are part of the text, so a name or mark that lands on another element of
      // the repeat shows up as a difference.
      for (const auto& [id, a] : o->contents->elem_attrs.view()) t += " e" + std::to_string(id) + attrs_text(a);
      for (const auto& [id, n] : o->contents->elem_names.view()) t += " n" + std::to_string(id) + "=" + n;
    }
    s.objects.push_back(t);
  }
  s.current_part = readable(oli::sd_inq_curr_part());
  s.current_wp = readable(oli::sd_inq_curr_wp());
  return s;
}

// One family that keeps its parts: its command's journal, built at
// 1000,2000,300 along 0.3,0.5,0.7 or on a pipe along x.
struct Family {
  const char* name;
  // It may hold two commands, a pipe first and then the fitting or support that picks it.
  std::string journal;
  int errors = 0;  // refusals the build shows
};

const std::string kAt = " :origin 1000,2000,300 :zdir dir 0.3,0.5,0.7";
// Runs from the origin to x = 1000 and ends with a newline, so the next command starts on its own
// line. The picks in families() depend on this: z 57.15 and 30.15 are the outer radii of DN100 and
// DN50, and the anchor picks the end at x = 1000. They also need the name /Straight1, which a
// freshly reset model gives.
std::string pipe(const char* dia) {
  return std::string("fv_straight :normreihe \"DIN\" :dia1 \"") + dia +
         "\" :pipelen 1000 :origin 0,0,0 :zdir dir 1,0,0\ncomplete\n";
}

const std::vector<Family>& families() {
  static const std::vector<Family> all{
      {"tee whose blend is refused",
       "fv_tee :normreihe \"DIN\" :dia1 \"DN50\" :dia2 \"DN50\" :editp :on :t1 3.6" + kAt + "\ncomplete", 1},
      {"equal tee", "fv_tee :normreihe \"DIN\" :dia1 \"DN50\" :dia2 \"DN50\"" + kAt + "\ncomplete"},
      {"reducer", "fv_reducer :normreihe \"DIN\" :dia1 \"DN80\" :dia2 \"DN50\"" + kAt + "\ncomplete"},
      {"cap", "fv_cap :normreihe \"DIN 2617\"" + kAt + "\ncomplete"},
      {"flange", "fv_flange :normreihe \"EN 1092-1\" :pclass \"PN25\" :dia1 \"DN50\"" + kAt + "\ncomplete"},
      {"nozzle", pipe("DN100") + "fv_nozzle :normreihe \"DIN\" :pipe_dia1 \"DN50\" :pipelen 200 :insert_to_part "
                                 "pick /Straight1 @ 400,0,57.15 :punch-hole\ncomplete"},
      {"pump", "fv_pump :pump_table table-select \"FV_PUMP_D\" 5 9" + kAt + " :basedir dir 0.5,-0.3,0\ncomplete"},
      {"hanger", pipe("DN50") + "fv_pipe_hanger_horizontal :pipe pick /Straight1 @ 400,0,30.15\ncomplete"},
      {"vertical hanger", pipe("DN50") + "fv_pipe_hanger_vertical :pipe pick /Straight1 @ 400,0,30.15\ncomplete"},
      {"anchor", pipe("DN50") + "fv_put_anchor :anchoredge pick /Straight1 @ 1000,0,30.15 :all-fix :on\ncomplete"},
      {"guide", pipe("DN50") + "fv_put_guide :pipe pick /Straight1 @ 400,0,30.15\ncomplete"},
      {"welded valve", "fv_welding_valve_handwheel :normreihe \"DIN\" :pipe_dia1 \"DN50\" :pipelen 300 "
                       ":wheel_at_h 300 :wheel_dia 300" + kAt + "\ncomplete"},
      {"flanged valve",
       "fv_flange_valve_handle :pclass \"PN25\" :pipelen 300 :wheel_at_h 150 :wheel_rad 200" + kAt + "\ncomplete"},
  };
  return all;
}

// The parameter is an index into families().
class KeptPartsTest : public ModuleJournalTest, public ::testing::WithParamInterface<int> {
protected:
  KeptPartsTest()
      : ModuleJournalTest("kept_parts", {"fv_common", "fv_polygon_pipe", "fv_straight", "fv_tee", "fv_reduction",
                                         "fv_cap", "fv_flange", "fv_nozzle", "fv_pump", "fv_pipe_hangers",
                                         "fv_welding_valves", "fv_flange_valves"}) {}
  // Clears the model and the log so that the result shows this run alone. The kept parts are left
  // as they are: the caller decides whether this is a first build or a repeat.
  Seen build(const Family& c) {
    host::model().reset();
    host::ui_log().clear();
    EXPECT_EQ(run(c.journal), c.errors);
    return seen_now();
  }
};

// A repeat shows, marks, colours and draws what the first build did and
// leaves the same part and workplane current.
TEST_P(KeptPartsTest, ARepeatShowsTheDesignerWhatTheFirstBuildDid) {
  const Family& c = families()[static_cast<std::size_t>(GetParam())];
  // A run before, so that both runs find the dialog's remembered choices.
  fv::forget_kept_parts();
  build(c);
  // Forgotten again because the warm-up run has filled the store. The next build is then made from
  // nothing, and the one after it, with no forgetting between, is the repeat.
  fv::forget_kept_parts();
  const Seen first = build(c);
  const Seen again = build(c);
  // Something was built: the model holds more than the root (and the pipe).
  EXPECT_GT(first.objects.size(), c.journal.starts_with("fv_straight") ? 2u : 1u);
  EXPECT_EQ(again.messages, first.messages);
  EXPECT_EQ(again.output_box, first.output_box);
  EXPECT_EQ(again.output_box_visible, first.output_box_visible);
  // The first UI call that differs, if any.
  for (std::size_t i = 0; i < std::max(first.calls.size(), again.calls.size()); ++i) {
    // The loop runs to the longer list, so a surplus call is compared with "(none)". It stops at
    // the first difference, as one extra call would shift all those behind it.
    const std::string a = i < first.calls.size() ? first.calls[i] : "(none)";
    const std::string b = i < again.calls.size() ? again.calls[i] : "(none)";
    if (a != b) {
      ADD_FAILURE() << "UI call " << i << ": first build " << a << ", repeat " << b;
      break;
    }
  }
  EXPECT_EQ(again.objects, first.objects);
  EXPECT_EQ(again.current_part, first.current_part);
  EXPECT_EQ(again.current_wp, first.current_wp);
}

// The range excludes its end, so 13 families give the indices 0 to 12, and a new entry in the list
// becomes a test without a change here.
INSTANTIATE_TEST_SUITE_P(Families, KeptPartsTest, ::testing::Range(0, static_cast<int>(families().size())),
                         [](const ::testing::TestParamInfo<int>& i) {
                           std::string n = families()[static_cast<std::size_t>(i.param)].name;
                           // GoogleTest takes only letters, digits and underscores in these names
                           // and wants them unique, so two families must still differ after this:
                           // "equal tee" becomes "equal_tee".
                           for (char& ch : n)
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return n;
                         });

}  // namespace
