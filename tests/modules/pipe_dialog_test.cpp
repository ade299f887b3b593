// The pipe-run dialog "Polygon Pipe" (qel_create_polygon_pipe) in a started
// host with every module loaded: its registration, its start, the pipe-data
// chain, and runs driven by journals (routing, OK, Cancel, an error, Back,
// Next, the polestar drag) checked on the model, which is saved and reloaded.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host/dialog/engine.hpp"
#include "host/dialog/preview.hpp"
#include "host/inquiry.hpp"
#include "host/journal.hpp"
#include "host/model.hpp"
#include "host/modelfile.hpp"
#include "host/persistent.hpp"
#include "host/registry.hpp"
#include "host/session.hpp"
#include "host/tree.hpp"
#include "host/ui.hpp"

namespace fs = std::filesystem;
using namespace host;

namespace {

constexpr const char* kCmd = "qel_create_polygon_pipe";

fs::path temp_path(const std::string& name) {
  return fs::temp_directory_path() / ("fluvane_pipedlg_" + name + "_" + std::to_string(::getpid()));
}

std::string kws(const Value& v) { return to_display(v); }

// Children of an object whose names start with prefix, in tree order.
List children_named(const Value& parent, const std::string& prefix) {
  List out;
  for (const auto& c : oli::sd_inq_obj_children(parent)) {
    const Value n = oli::sd_inq_obj_basename(c);
    if (n.is_text() && n.as_text().rfind(prefix, 0) == 0) out.push_back(c);
  }
  return out;
}

std::string info(const Value& part, const char* key) {
  const Value v = oli::sd_inq_item_attribute(part, "FV_INFO", key);
  return v.is_text() ? v.as_text() : to_display(v);
}

class PipeDialog : public ::testing::Test {
protected:
  void SetUp() override {
    state_ = temp_path("state");
    fs::remove(state_);
    HostOptions opts;
    opts.state_file = state_.string();
    start_host(opts);
    ui_log().clear();
  }
  void TearDown() override {
    for (int i = 0; i < 10 && dialog::running(); ++i) feed_kind(InputKind::Cancel);
    fs::remove(state_);
  }
  static void feed_kind(InputKind k) {
    Input in;
    in.kind = k;
    dialog::feed(in);
  }
  // Runs journal text; answers the number of errors it reported.
  int run(const std::string& text) {
    JournalRunner r;
    r.set_stop_on_error(false);
    return r.run_text(text, "pipe.jou");
  }
  static dialog::Run& top() { return *dialog::top(); }
  static Value root() { return oli::sd_pathname_to_obj("/"); }
  static List runs() { return children_named(root(), settings().text("piping_assy_prefix", "Piping")); }
  static List wire_parts() { return children_named(root(), "Temp_wire"); }
  static bool message_shown(const std::string& text) {
    const auto& m = ui_log().messages;
    return std::any_of(m.begin(), m.end(), [&](const std::string& s) { return s.find(text) != std::string::npos; });
  }
  fs::path state_;
};

// ---------------------------------------------------------------------------
// Registration

TEST_F(PipeDialog, RegistersItsGuiUpdatesPanelAndDefinitionData) {
  ASSERT_TRUE(dialog::is_command(kCmd));
  // The 121 GUI-update keys: nine of the dialog, then per panel variable.
  const std::string P = "pers::qel_create_polygon_pipe";
  std::vector<std::string> want = {P + "_entry",
                                   P + "_exit",
                                   P + "-end->top-prompt",
                                   "(qel_create_polygon_pipe frame2::action-interrupt-by-iaction)",
                                   "(qel_create_polygon_pipe frame2::action-continue-from-iaction)",
                                   P + "-init->top-prompt",
                                   P + "->complete-button-focus",
                                   P + "-top-prompt->top-opt",
                                   P + "-top-opt->top-opt-error"};
  const std::vector<std::pair<std::string, char>> vars = {
      {"normreihe", 'i'},    {"datafilname", 'i'},   {"pipe_owner", 'i'},     {"pipe_dia1", 'i'},
      {"pipe_t1_nr", 'i'},   {"pipe_t1", 'i'},       {"a_wp", 'i'},           {"mid-to-mid-p", 't'},
      {"mid-offset", 'i'},   {"real-offset", 'i'},   {"to_wp-p", 'b'},        {"to_pipe-p", 'b'},
      {"to_pnt-p", 'b'},     {"to_wp", 'i'},         {"to_pipe", 'i'},        {"to_pnt", 'i'},
      {"init-polestar", 'b'}, {"ref_dir_z", 'i'},    {"anchor1", 'i'},        {"polestar_pick1", 'i'},
      {"polestaryes", 't'},  {"connection_part", 'i'}, {"roughorigin", 'i'},  {"nozzledir1", 'i'},
      {"pnt1", 'i'},         {"pntx", 'i'},          {"eb_t1_nr", 'i'},       {"eb_t1", 'i'},
      {"eb_rad", 'i'},       {"filrad", 'i'},        {"back", 'b'},           {"next", 'b'}};
  for (const auto& [v, kind] : vars) {
    want.push_back(P + "-top-opt->" + v);
    if (kind == 'i') want.push_back(P + "-" + v + "->top-prompt");
    if (kind == 't') {
      want.push_back("pers::on-qel_create_polygon_pipe-" + v + "->top-prompt");
      want.push_back("pers::off-qel_create_polygon_pipe-" + v + "->top-prompt");
    }
    if (kind != 'b') {
      want.push_back(P + "-" + v + "->top-prompt-not-ok");
      want.push_back(P + "-" + v + "-cancelled->top-opt");
    }
  }
  ASSERT_EQ(want.size(), 121u);
  EXPECT_EQ(dialog::gui_keys(kCmd), want);

  const PList& data = dialog::dialog_ui_data(kCmd);
  EXPECT_EQ(plist_get(data, Value::kw("dialog-title")), Value("Polygon Pipe"));
  EXPECT_EQ(plist_get(data, Value::kw("panel-name")), Value("QEL_CREATE_POLYGON_PIPE"));
  const PList& ranges = plist_get(data, Value::kw("range-plist")).as_plist();
  EXPECT_EQ(kws(plist_get(ranges, Value::kw("normreihe"))),
            "(\"DIN\" \"ANSI\" \"Stainless Metric\" \"Stainless ISO\" \"Stainless ANSI\")");
  EXPECT_EQ(kws(plist_get(ranges, Value::kw("pipe_dia1"))), "(\"none\")");
  EXPECT_EQ(kws(plist_get(ranges, Value::kw("pipe_t1_nr"))), "((1 :label \"1\") (2 :label \"2\") (3 :label \"3\"))");
  EXPECT_EQ(plist_get(ranges, Value::kw("eb_t1_nr")), plist_get(ranges, Value::kw("pipe_t1_nr")));

  // :variables-ui: the hidden elbow values first; 20 entries have a visibility name.
  const PList& entries = plist_get(data, Value::kw("variables-ui")).as_plist();
  ASSERT_GE(entries.size(), 2u);
  EXPECT_EQ(kws(entries[0].first), ":eb_dia1");
  EXPECT_EQ(kws(entries[1].first), ":eb_dy");
  std::vector<std::string> visible;
  for (const auto& [k, e] : entries)
    if (!plist_get(e.as_plist(), Value::kw("visible-symbol")).is_nil()) visible.push_back(kws(k).substr(1));
  std::sort(visible.begin(), visible.end());
  std::vector<std::string> want_visible = {"eb_dy",   "picture1", "a_title",   "datafilname", "mid-to-mid-p",
                                           "mid-offset", "real-offset", "to_wp",  "to_pipe",     "to_pnt",
                                           "ref_dir_z", "anchor1", "tit0",      "roughorigin", "nozzledir1",
                                           "pnt1",    "pntx",     "tit2",      "eb_t1",       "filrad"};
  std::sort(want_visible.begin(), want_visible.end());
  EXPECT_EQ(visible, want_visible);
  EXPECT_EQ(kws(plist_get(entries, Value::kw("polestar_pick1"))),
            "(:type :invisible :subaction-function \"nx::drag\")");

  // The panel: 45 items; the picture from the installation folder.
  const Value panel = dialog::panel_description(kCmd);
  const List& items = panel.as_list().at(1).as_list();
  EXPECT_EQ(items.size(), 45u);
  const PList& picture = items.at(0).as_plist();
  EXPECT_EQ(kws(plist_get(picture, Value::kw("keyword"))), ":picture1");
  EXPECT_EQ(plist_get(picture, Value::kw("image-file")).as_text(), settings().text("fv_path") + "/bmp/polygon.bmp");
  for (const auto& it : items) {
    const std::string k = kws(plist_get(it.as_plist(), Value::kw("keyword")));
    EXPECT_TRUE(k != ":polestar_pick1" && k != ":eb_dia1" && k != ":eb_dy") << k;
  }
  // The module's folders and the record constructors.
  EXPECT_EQ(settings().text("fv_data_path"), settings().text("fv_path") + "/data");
  EXPECT_TRUE(settings().get("host_major_version").is_number());
  for (const char* f : {"make-straight_all", "make-elbow_all", "read_straight_data", "read_elbow_data",
                        "pers::qel_create_polygon_pipe-polestar_pick1-quickview-action",
                        "pers::qel_create_polygon_pipe-polestar_pick1-feedback-update", "destroy-feedback"})
    EXPECT_TRUE(functions().defined(f)) << f;
}

// ---------------------------------------------------------------------------
// Start

TEST_F(PipeDialog, StartsWithTheRememberedTypeAndItsTables) {
  struct Case {
    Value stored;  // under "TYPE"; nil: nothing stored
    std::string type, file;
  };
  const std::vector<Case> cases = {{Value(), "DIN", "pipdat11.dat"},
                                   {Value("ANSI"), "ANSI", "pipdat21.dat"},
                                   {Value("Stainless ISO"), "Stainless ISO", "pipdat100.dat"},
                                   {Value("../../etc/passwd"), "DIN", "pipdat11.dat"},  // not a known type
                                   {Value(7), "DIN", "pipdat11.dat"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(to_display(c.stored));
    if (!c.stored.is_nil()) oli::sd_set_persistent_data("Fluvane", "TYPE", c.stored);
    dialog::start(kCmd);
    dialog::Run& r = top();
    EXPECT_EQ(r.get("normreihe"), Value(c.type));
    EXPECT_EQ(r.get("datafilname"), Value(c.file));
    // the diameter offered is a key of the type's table
    const List& range = plist_get(r.fw.local_range_plist, Value::kw("pipe_dia1")).as_list();
    ASSERT_FALSE(range.empty());
    EXPECT_NE(std::find(range.begin(), range.end(), r.get("pipe_dia1")), range.end());
    EXPECT_TRUE(r.get("pipe_t1").is_number());
    EXPECT_TRUE(r.get("filrad").is_number());
    feed_kind(InputKind::Cancel);
  }
}

TEST_F(PipeDialog, StartValuesFlagsAndTheTemporaryWirePart) {
  dialog::start(kCmd);
  dialog::Run& r = top();
  EXPECT_EQ(r.get("pipe_owner"), root());
  EXPECT_EQ(r.get("mid-offset"), Value(0));
  EXPECT_EQ(r.get("real-offset"), Value(0));
  EXPECT_EQ(r.get("mid-to-mid-p"), Value(true));
  EXPECT_EQ(r.get("polestaryes"), Value(true));
  EXPECT_EQ(r.get("psay"), Value(0));
  EXPECT_EQ(r.get("anchorturn1"), Value(0));
  EXPECT_EQ(r.get("starting-dir"), Value(Point3{1, 0, 0}));
  EXPECT_FALSE(r.fw.enable_must_variable_check);
  // one temporary wire part under the root, held by the run
  const List wires = wire_parts();
  ASSERT_EQ(wires.size(), 1u);
  EXPECT_EQ(r.get("pipe_wirepart"), wires[0]);
  // optional and shown at the start
  auto has = [](const List& l, const char* k) { return std::find(l.begin(), l.end(), Value::kw(k)) != l.end(); };
  for (const char* v : {"a_wp", "to_wp", "to_pipe", "to_pnt", "roughorigin", "pnt1"})
    EXPECT_TRUE(has(r.fw.optional_variables, v)) << v;
  EXPECT_EQ(r.fw.optional_variables.size(), 6u);
  // (the type handler has hidden the elbow's outside diameter and wall again)
  for (const char* v : {"picture1", "mid-to-mid-p", "tit0", "pnt1", "tit2"})
    EXPECT_EQ(plist_get(r.fw.dynamic_variables_visibility, Value::kw(v)), Value(true)) << v;
  for (const char* v : {"a_title", "datafilname", "mid-offset", "real-offset", "to_wp", "to_pipe", "to_pnt",
                        "ref_dir_z", "anchor1", "roughorigin", "nozzledir1", "pntx", "filrad", "eb_dy", "eb_t1"})
    EXPECT_EQ(plist_get(r.fw.dynamic_variables_visibility, Value::kw(v)), Value(false)) << v;
  EXPECT_TRUE(r.fw.disabled_variables.empty());
  bool image = false;
  for (const auto& c : ui_log().calls) image = image || c.op == "oli::sd-create-image";
  EXPECT_TRUE(image);
  // two runs keep their own cells
  const Value first = r.get("pipe_wirepart");
  feed_kind(InputKind::Cancel);
  dialog::start(kCmd);
  EXPECT_NE(top().get("pipe_wirepart"), first);
  feed_kind(InputKind::Cancel);
  EXPECT_TRUE(wire_parts().empty());
}

// ---------------------------------------------------------------------------
// The pipe-data chain

TEST_F(PipeDialog, ChoosingTypeAndDiameterRunsTheChain) {
  dialog::start(kCmd);
  dialog::Run& r = top();
  ASSERT_EQ(run(":normreihe \"DIN\" :pipe_dia1 \"DN80\""), 0);
  EXPECT_EQ(r.get("pipe_dia1"), Value("DN80"));
  EXPECT_EQ(r.get("eb_dia1"), Value("DN80"));
  EXPECT_EQ(oli::sd_get_persistent_data("Fluvane", "PIPE_DIA1_DIN"), Value("DN80"));
  EXPECT_EQ(oli::sd_get_persistent_data("Fluvane", "TYPE"), Value("DIN"));
  ASSERT_TRUE(r.get("pipe_dy").is_number());
  EXPECT_GT(r.get("pipe_dy").as_number(), 80.0);
  EXPECT_TRUE(r.get("pipe_t1").is_number());
  EXPECT_TRUE(r.get("eb_rad").is_number());
  EXPECT_EQ(r.get("filrad"), r.get("eb_rad"));
  EXPECT_EQ(dialog::state_name(), "pers::top-prompt-real");

  // a diameter outside the range: reported, nothing changes, no handler
  dialog::clear_trace();
  run(":pipe_dia1 \"DN7\"");
  EXPECT_EQ(r.get("pipe_dia1"), Value("DN80"));
  const auto& t = dialog::trace();
  EXPECT_NE(std::find(t.begin(), t.end(), "transition pers::qel_create_polygon_pipe-pipe_dia1->top-prompt-not-ok"),
            t.end());

  // the elbow radius: the prompt names the least radius, a smaller one is put back
  run(":eb_rad");
  const double half = r.get("pipe_dy").as_number() / 2.0;
  EXPECT_NE(dialog::status_line().find("Enter new radius bigger than " +
                                       std::to_string(static_cast<int>(std::ceil(half)))),
            std::string::npos)
      << dialog::status_line();
  const Value before = r.get("eb_rad");
  run("20");
  EXPECT_EQ(r.get("eb_rad"), before);
  EXPECT_TRUE(message_shown("Value must be bigger than"));
  run(":eb_rad 500");
  EXPECT_EQ(r.get("eb_rad"), Value(500.0));
  EXPECT_EQ(r.get("filrad"), Value(500.0));

  // switching mid-to-mid off shows the pipe offset
  run(":mid-to-mid-p :off");
  EXPECT_EQ(plist_get(r.fw.dynamic_variables_visibility, Value::kw("mid-offset")), Value(true));
}

// ---------------------------------------------------------------------------
// Journal-driven runs

TEST_F(PipeDialog, RoutesARunAndKeepsItAfterOk) {
  const int errors = run(R"(
qel_create_polygon_pipe
  :normreihe "DIN" :pipe_dia1 "DN50"
  :pnt1 0,0,0
  :pntx 1000,0,0 1000,1000,0 1000,1000,800
complete
)");
  EXPECT_EQ(errors, 0);
  EXPECT_FALSE(dialog::running());
  const List assys = runs();
  ASSERT_EQ(assys.size(), 1u);
  const List straights = children_named(assys[0], settings().text("straight_name"));
  const List elbows = children_named(assys[0], settings().text("elbow_name"));
  EXPECT_EQ(straights.size(), 3u);
  EXPECT_EQ(elbows.size(), 2u);
  for (const auto& s : straights) {
    EXPECT_EQ(info(s, "Typ"), "STRAIGHT");
    EXPECT_EQ(info(s, "Dia1"), "DN50");
  }
  for (const auto& e : elbows) EXPECT_EQ(info(e, "Typ"), "ELBOW");
  EXPECT_TRUE(wire_parts().empty());
  EXPECT_TRUE(preview::polestars().empty());
  EXPECT_TRUE(preview::feedbacks().empty());

  // the saved model reloads with the same parts and marks
  std::vector<Value> names, dys;
  for (const auto& s : straights) {
    names.push_back(oli::sd_inq_obj_basename(s));
    dys.push_back(Value(info(s, "Dy")));
  }
  const fs::path file = temp_path("run.fvm");
  save_model(file.string());
  model().reset();
  load_model(file.string());
  const List again = runs();
  ASSERT_EQ(again.size(), 1u);
  const List s2 = children_named(again[0], settings().text("straight_name"));
  const List e2 = children_named(again[0], settings().text("elbow_name"));
  ASSERT_EQ(s2.size(), straights.size());
  EXPECT_EQ(e2.size(), elbows.size());
  for (std::size_t i = 0; i < s2.size(); ++i) {
    EXPECT_EQ(oli::sd_inq_obj_basename(s2[i]), names[i]);
    EXPECT_EQ(info(s2[i], "Typ"), "STRAIGHT");
    EXPECT_EQ(Value(info(s2[i], "Dy")), dys[i]);
  }
  fs::remove(file);
}

TEST_F(PipeDialog, CancelAndAnErrorKeepWhatWasBuiltAndEndTheRun) {
  for (const char* end : {"cancel", "exception"}) {
    SCOPED_TRACE(end);
    model().reset();
    const Value wp_before = oli::sd_inq_curr_wp();
    run(std::string("qel_create_polygon_pipe :pipe_dia1 \"DN50\" :pnt1 0,0,0 :pntx 2000,0,0 0,0,0\n") + end + "\n");
    // the third point reverses the run and is refused; the built leg stays
    EXPECT_FALSE(dialog::running());
    const List assys = runs();
    ASSERT_EQ(assys.size(), 1u);
    EXPECT_EQ(children_named(assys[0], settings().text("straight_name")).size(), 1u);
    EXPECT_TRUE(wire_parts().empty());
    EXPECT_TRUE(preview::polestars().empty());
    EXPECT_TRUE(preview::quickviews().empty());
    EXPECT_EQ(oli::sd_inq_curr_wp(), wp_before);
  }
}

TEST_F(PipeDialog, BackTakesTheLastLegOffAndNextStartsAnotherRun) {
  run("qel_create_polygon_pipe :pipe_dia1 \"DN50\" :pnt1 0,0,0 :pntx 1000,0,0 1000,1000,0");
  ASSERT_TRUE(dialog::running());
  dialog::Run& r = top();
  const List assys = runs();
  ASSERT_EQ(assys.size(), 1u);
  const auto parts = [&] { return oli::sd_inq_obj_children(assys[0]).size(); };
  EXPECT_EQ(parts(), 3u);  // two straights and the elbow
  // Back cancels the waiting next-point input and takes the last leg off
  dialog::clear_trace();
  run(":back");
  const auto& t = dialog::trace();
  EXPECT_NE(std::find(t.begin(), t.end(), "transition pers::qel_create_polygon_pipe-pntx-cancelled->top-opt"), t.end());
  EXPECT_EQ(parts(), 1u);
  EXPECT_EQ(r.get("oldpnt1"), Value(Point3{1000, 0, 0}));
  EXPECT_TRUE(r.get("lfback").is_nil());
  // and routing goes on from there
  run(":pntx 1000,0,1000");
  EXPECT_EQ(parts(), 3u);

  // Next keeps the run and prepares a new one
  const Value old_wire = r.get("pipe_wirepart");
  run(":next");
  EXPECT_EQ(parts(), 3u);
  EXPECT_EQ(r.get("psay"), Value(0));
  EXPECT_TRUE(r.get("pnt1").is_nil());
  EXPECT_TRUE(r.get("interpoints").is_nil());
  EXPECT_EQ(r.get("starting-dir"), Value(Point3{1, 0, 0}));
  EXPECT_TRUE(r.get("polestar1").is_nil());
  EXPECT_EQ(plist_get(r.fw.dynamic_variables_visibility, Value::kw("pntx")), Value(false));
  EXPECT_EQ(plist_get(r.fw.dynamic_variables_visibility, Value::kw("pnt1")), Value(true));
  const List wires = wire_parts();
  ASSERT_EQ(wires.size(), 1u);
  EXPECT_NE(wires[0], old_wire);
  EXPECT_TRUE(preview::polestars().empty());
  // the second run goes on in the same owning assembly
  run(":pnt1 0,5000,0 :pntx 2000,5000,0");
  run("complete");
  EXPECT_EQ(runs().size(), 1u);
  EXPECT_EQ(parts(), 4u);
  EXPECT_TRUE(wire_parts().empty());
}

// A run that took over a straight and went Back to the start begins again at
// the kept straight's open end; its end needs no start part that is gone.
TEST_F(PipeDialog, BackToTheStartAfterATakeOverGoesOnFromTheKeptStraight) {
  for (const char* end : {"complete", "cancel"}) {
    SCOPED_TRACE(end);
    model().reset();
    run("qel_create_polygon_pipe :normreihe \"DIN\" :pipe_dia1 \"DN50\" :pnt1 0,0,0 :pntx 1000,0,0\ncomplete");
    ui_log().clear();
    run("qel_create_polygon_pipe :connection_part pick /Piping1/Straight1 @ 1000,0,30 :back :pntx 1500,0,0");
    run(end);
    EXPECT_FALSE(message_shown("Not a part"));
    EXPECT_FALSE(message_shown("#<handle"));
    const List parts = oli::sd_inq_obj_children(oli::sd_pathname_to_obj("/Piping1"));
    ASSERT_EQ(parts.size(), 2u);
    double length = 0;
    std::vector<std::pair<double, double>> spans;
    for (const auto& p : parts) {
      auto box = oli::sd_inq_exact_box(p);
      ASSERT_TRUE(box);
      spans.emplace_back(box->first.x, box->second.x);
      length += box->second.x - box->first.x;
    }
    std::sort(spans.begin(), spans.end());
    EXPECT_NEAR(spans[0].first, 0, 1e-6);
    EXPECT_NEAR(spans[0].second, 1000, 1e-6);
    EXPECT_NEAR(spans[1].first, 1000, 1e-6);
    EXPECT_NEAR(spans[1].second, 1500, 1e-6);
    EXPECT_NEAR(length, 1500, 1e-6);  // no overlap
  }
}

// A next point before any start point makes the run's assembly; Cancel takes
// it away again when the run left it empty.
// An assembly the run made and left empty goes at OK and Cancel; one that
// holds parts stays.
TEST_F(PipeDialog, OkAndCancelRemoveTheEmptyAssemblyTheRunMade) {
  struct Case {
    const char* inputs;
    std::size_t runs;
  };
  const Case cases[] = {
      {":pntx 1000,0,0\ncancel", 0},
      {":pnt1 0,0,0\ncancel", 0},
      {":pnt1 0,0,0\ncomplete", 0},
      {":pnt1 0,0,0 :pntx 1000,0,0 :back\ncomplete", 0},
      {":pnt1 0,0,0 :pntx 1000,0,0\ncancel", 1},
      {":pnt1 0,0,0 :pntx 1000,0,0\ncomplete", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.inputs);
    run(std::string("qel_create_polygon_pipe :normreihe \"DIN\" :pipe_dia1 \"DN50\" ") + c.inputs);
    EXPECT_FALSE(dialog::running());
    EXPECT_EQ(runs().size(), c.runs);
    model().reset();
  }
}

// Without a straight table the run says so once; no diameter follows, so no
// elbow message about a diameter NIL.
TEST_F(PipeDialog, MissingStraightTableIsReportedOnce) {
  const fs::path data = temp_path("data");
  fs::remove_all(data);
  fs::create_directories(data);
  fs::copy_file(fs::path(settings().text("fv_data_path", "")) / "pipdat12.dat", data / "pipdat12.dat");
  settings().set("fv_data_path", data.string());
  run("qel_create_polygon_pipe");
  int said = 0;
  for (const auto& m : ui_log().messages) said += m.find("Cannot find straight pipe data file") != std::string::npos;
  EXPECT_EQ(said, 1);
  EXPECT_FALSE(message_shown("NIL"));
  EXPECT_FALSE(message_shown("There is no elbow"));
  run("cancel");
  fs::remove_all(data);
}

// A straight table with a row without a wall and a row with a surplus value:
// each is refused once, with its file and line, where the first command reads
// the table, and counted as one journal error; the diameter choices of that
// command and the next command reading the same file say nothing more.
TEST_F(PipeDialog, BadTableRowsAreRefusedOnceForTheFileAsItStands) {
  const fs::path data = temp_path("bad_rows");
  fs::remove_all(data);
  fs::create_directories(data);
  const fs::path shipped = settings().text("fv_data_path", "");
  for (const auto& e : fs::directory_iterator(shipped)) fs::copy_file(e.path(), data / e.path().filename());
  std::ofstream(data / "pipdat11.dat", std::ios::app) << "DN50 60.3\nDN50 60.3 4.0 s extra\n";
  settings().set("fv_data_path", data.string());
  const std::string file = (data / "pipdat11.dat").string();
  const std::vector<std::string> said = {
      "pipe.jou:1:1: Error in file '" + file + "' - Line Nr. 106 - no value for t1: the row is left out !",
      "pipe.jou:1:1: Error in file '" + file +
          "' - Line Nr. 107 - 5 values where at most 4 are expected: the row is left out !"};
  auto refusals = [] {
    std::vector<std::string> out;
    for (const auto& m : ui_log().messages)
      if (m.find("Error in file") != std::string::npos) out.push_back(m);
    return out;
  };
  EXPECT_EQ(run("qel_create_polygon_pipe :pipe_dia1 \"DN65\" :pipe_dia1 \"DN50\""), 2);
  EXPECT_EQ(refusals(), said);
  EXPECT_EQ(top().get("pipe_t1"), Value(2.9));  // the standard wall of the rows kept
  run("cancel");
  ui_log().clear();
  EXPECT_EQ(run("fv_straight :dia1 \"DN50\""), 0);
  EXPECT_TRUE(refusals().empty()) << ui_log().messages.front();
  run("cancel");
  fs::remove_all(data);
}

// The start point is hidden once the run has one: typed then, it is refused
// as a disabled input and the run stays as it is.
TEST_F(PipeDialog, HiddenStartPointTakesNoInputInTheMiddleOfARun) {
  run("qel_create_polygon_pipe :pipe_dia1 \"DN50\" :pnt1 0,0,0 :pntx 1000,0,0");
  ASSERT_TRUE(dialog::running());
  const List assys = runs();
  ASSERT_EQ(assys.size(), 1u);
  const Value leg = oli::sd_inq_obj_children(assys[0]).at(0);
  ui_log().clear();
  run(":pnt1 500,500,0");
  EXPECT_TRUE(message_shown("is disabled")) << (ui_log().messages.empty() ? "" : ui_log().messages.back());
  EXPECT_EQ(top().get("pnt1"), Value(Point3{0, 0, 0}));
  ASSERT_EQ(oli::sd_inq_obj_children(assys[0]).size(), 1u);
  EXPECT_EQ(oli::sd_inq_obj_children(assys[0]).at(0), leg);
  // The route goes on from the end of the leg.
  run(":pntx 1000,1000,0");
  EXPECT_EQ(oli::sd_inq_obj_children(assys[0]).size(), 3u);
}

TEST_F(PipeDialog, DynamicOffDrawsARubberLineThatEveryExitEnds) {
  run("qel_create_polygon_pipe :pipe_dia1 \"DN50\" :polestaryes :off :pnt1 0,0,0 :pntx");
  ASSERT_TRUE(dialog::running());
  dialog::Run& r = top();
  ASSERT_TRUE(r.get("lfback").truthy());
  ASSERT_EQ(preview::feedbacks().size(), 1u);
  EXPECT_EQ(preview::feedbacks()[0].anchor, (Point3{0, 0, 0}));
  run("1000,0,0");
  // the next point is asked at once, with a new line from the new last point
  EXPECT_EQ(dialog::waiting_variable(), "pntx");
  ASSERT_EQ(preview::feedbacks().size(), 1u);
  EXPECT_EQ(preview::feedbacks()[0].anchor, (Point3{1000, 0, 0}));
  run("cancel");
  EXPECT_TRUE(preview::feedbacks().empty());
}

TEST_F(PipeDialog, PolestarDragMovesTheNextPointWithItsQuickview) {
  run("qel_create_polygon_pipe :pipe_dia1 \"DN50\" :pnt1 0,0,0");
  ASSERT_TRUE(dialog::running());
  dialog::Run& r = top();
  ASSERT_TRUE(r.get("polestar1").truthy());
  run(":polestar_pick1");
  // the pick is prepared: a quickview, the feedback list handed to the drag
  EXPECT_EQ(preview::quickviews().size(), 1u);
  EXPECT_EQ(plist_get(r.fw.lav_context_variable_entered, Value::kw("polestar_pick1")), Value(true));
  run("drag 1500,0,0");
  EXPECT_FALSE(plist_get(r.fw.lav_context_variable_entered, Value::kw("polestar_pick1")).truthy());
  EXPECT_EQ(r.get("anchor1"), Value(Point3{1500, 0, 0}));
  EXPECT_TRUE(preview::quickviews().empty());
  EXPECT_EQ(children_named(runs().at(0), settings().text("straight_name")).size(), 1u);
  run("complete");
  EXPECT_TRUE(preview::polestars().empty());
}

}  // namespace
