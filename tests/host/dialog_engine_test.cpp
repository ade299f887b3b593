// The generic dialog engine driven through a test command that has one
// variable of every kind: every state and transition, the extract tokens,
// deferred OK, session values, exceptions, the dialog stack and the extensions.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "dialog_test_util.hpp"

namespace {

using namespace dialog_test;

std::vector<std::string> g_log;

Value item(std::uint64_t obj, HandleKind k = HandleKind::Object) { return Value(Handle{k, obj, 0}); }

// A small dialog that the test command starts from a push button.
void define_small() {
  DialogDef d;
  d.name = "fv_test_small";
  d.title = "Small";
  d.vars = {number("n", "N")};
  register_dialog(std::move(d));
}

void define_all() {
  functions().define("test-drag-callback", [](const List& args) -> Value {
    // Drag callbacks run with action calls disallowed: the guard refuses.
    const bool ran = frame2::guard_silent([] { return Value(1); }).ok;
    g_log.push_back("drag " + to_display(args.at(0)) + (ran ? " actions allowed" : " actions refused"));
    return {};
  });
  auto logger = [](std::string what) {
    return [what](Run&, bool without_feedback) -> Value {
      g_log.push_back(what + (without_feedback ? " (code)" : ""));
      return {};
    };
  };
  DialogDef d;
  d.name = "fv_test_all";
  d.title = "Test All";
  d.runtime_ranges = true;
  d.sensitivity = true;
  d.locals = {{"built", Value(List{})}, {"pole", Value()}};
  d.vars = {
      choice("type", "Type").range({Value("A"), Value("B")}).keep_for_session().init(Value("A"))
          .on_input([](Run& r, bool without_feedback) -> Value {
            g_log.push_back(std::string("type") + (without_feedback ? " (code)" : ""));
            r.set_range("dia", {Value("10"), Value("20")});
            return r.set_value("dia", Value("20"));
          }),
      choice("dia", "Diameter").range({Value("none")}).init(Value("none"))
          .on_input([](Run& r, bool without_feedback) -> Value {
            g_log.push_back(std::string("dia") + (without_feedback ? " (code)" : ""));
            return r.set_value("wall", Value(2.5));
          }),
      length("wall", "Wall").on_input([](Run& r, bool without_feedback) -> Value {
        g_log.push_back(std::string("wall") + (without_feedback ? " (code)" : ""));
        r.cell("built").as_list().push_back(r.get("wall"));
        return {};
      }),
      choice("pos", "Position").range({labelled(Value(0), "3.6"), labelled(Value(1), "2.9 (S)")}).init(Value(0)),
      text("note", "Note").keep_for_session().required(),
      number("count", "Count").on_input([](Run& r, bool) -> Value {
        if (r.get("count") == Value(13)) throw host::HostError("unlucky count");
        return {};
      }),
      positive_length("len", "Length"),
      angle("ang", "Angle").with_proposals({"15", "30"}),
      point("origin", "Origin").bound_to("qualifiers::origin").on_input(logger("origin")),
      toggle("edit", "Edit").on_input(logger("edit")),
      separator(),
      select("owner", "Owner", {SelType::Assembly}, "assembly")
          .satisfies([](Run&, const Value& it) {
            return it.as_handle().obj == 99 ? CheckResult::error("Assembly 99 may not be modified") : CheckResult::ok();
          })
          .preselected()
          .on_input(logger("owner")),
      select_position("conn", "Connect to", {SelType::Face}, "face")
          .hilite()
          .repeat_on_error()
          .checked(
              [](Run&, const Value& cand) {
                const Value& at = cand.as_list().at(1);
                return at.as_point3().z < 0 ? CheckResult::error("below the floor") : CheckResult::ok();
              },
              true)
          .on_input(logger("conn")),
      select("parts", "Parts", {SelType::Part}, "part").multiple().hilite().on_input(logger("parts")),
      direction("zdir", "Direction").arrow().on_input([](Run& r, bool) -> Value {
        g_log.push_back("zdir");
        const Value k = Value::kw("zdir");
        plist_put(r.fw.feedback_data, k, pers::update_direction(r.get("zdir"), plist_get(r.fw.feedback_data, k)));
        return {};
      }),
      color("col", "Color"),
      drag("dist", "Distance",
           [] {
             DragSpec s = drag_on("pole", "distance");
             s.value_callback = "test-drag-callback";
             return s;
           }())
          .with_quickview([](Run&) { return nx::quickview_create(List{Value::kw("qv_lisp"), Value(), Value()}); })
          .on_select([](Run& r) { return r.create_quickview("dist"); })
          .on_input(logger("dist")),
      text("out", "Output").output_file(),
      button("take", "Take over", [](Run& r) { return r.queue("other"); }),
      button("call", "Small", [](Run&) { return oli::sd_call_dialog("fv_test_small"); }),
      select("other", "Other", {SelType::Part}).invisible().general().on_input(logger("other")),
      display("info", "Info"),
      dynamic_subtitle("sub", "Position"),
      hidden("secret"),
  };
  d.on_init = [](Run& r) -> Value {
    r.set("pole", oli::sd_create_polestar(PList{
                      {Value::kw("origin"), Value(Point3{0, 0, 0})},
                      {Value::kw("components"),
                       Value(List{Value(PList{{Value::kw("type"), Value::kw("line")},
                                              {Value::kw("dir"), Value(Point3{0, 0, 2})}})})}}));
    return {};
  };
  d.on_ok = [](Run& r) -> Value {
    g_log.push_back("ok");
    return r.get("note");
  };
  d.on_cancel = [](Run&) -> Value {
    g_log.push_back("cancel");
    return Value("cancelled");
  };
  d.on_exception = [](Run&) -> Value {
    g_log.push_back("exception");
    return {};
  };
  register_dialog(std::move(d));
}

class EngineTest : public DialogTest {
protected:
  void SetUp() override {
    DialogTest::SetUp();
    g_log.clear();
    set_pick_resolver([](const Input& in, const std::vector<SelType>&, bool with_position) -> Resolved {
      if (in.path == "/none") return {{}, "nothing at " + in.path};
      const std::uint64_t id = std::stoull(in.path.substr(in.path.find_first_of("0123456789")));
      Value it = item(id, in.path.rfind("/face", 0) == 0 ? HandleKind::Face : HandleKind::Object);
      if (with_position) return {List{it, Value(in.pos.value_or(Point3{}))}, {}};
      return {it, {}};
    });
    set_face_normal_resolver([](const Point3& at) -> Resolved {
      return {List{Value(Point3{0, 0, 1}), Value(at), Value(0)}, {}};
    });
    set_file_status([](const std::string& path) -> CheckResult {
      if (path == "exists.txt") return {Value::kw("exists"), {}, {}};
      if (path.find('/') != std::string::npos) return CheckResult::error("Cannot write to " + path);
      return CheckResult::ok();
    });
    define_small();
    define_all();
  }
  host::dialog::Run& run() { return *top(); }
  void start_all() {
    start("fv_test_all");
    ui_log().calls.clear();
    clear_trace();
  }
};

// ---------------------------------------------------------------------------

TEST_F(EngineTest, FilesOneGuiUpdateSetPerVariableKind) {
  const auto& keys = gui_keys("fv_test_all");
  // 9 dialog-wide keys; 4 per input variable (17), 5 per toggle (1), 1 per button (2).
  EXPECT_EQ(keys.size(), 9u + 17 * 4 + 5 + 2);
  auto has = [&](const std::string& k) { return std::find(keys.begin(), keys.end(), k) != keys.end(); };
  EXPECT_TRUE(has("pers::on-fv_test_all-edit->top-prompt"));
  EXPECT_TRUE(has("pers::off-fv_test_all-edit->top-prompt"));
  EXPECT_FALSE(has("pers::fv_test_all-edit->top-prompt"));
  EXPECT_TRUE(has("pers::fv_test_all-top-opt->take"));
  EXPECT_FALSE(has("pers::fv_test_all-take->top-prompt"));
  EXPECT_TRUE(has("pers::fv_test_all-other-cancelled->top-opt"));
  EXPECT_FALSE(has("pers::fv_test_all-conn->extract"));
  EXPECT_FALSE(has("pers::fv_test_all-check-conn->repeat"));
  EXPECT_FALSE(has("pers::fv_test_all-info->top-prompt"));

  const PList& entries = plist_get(dialog_ui_data("fv_test_all"), Value::kw("variables-ui")).as_plist();
  auto entry = [&](std::string_view v) { return to_display(plist_get(entries, Value::kw(v))); };
  EXPECT_EQ(entry("other"), "(:type :invisible :subaction-function \"qualifiers::select\" :selection "
                            "(\"oli::*sd-part-seltype*\"))");
  EXPECT_EQ(entry("conn"),
            "(:type :toggle-data :value-symbol \"pers::ext-fv_test_all-conn\" :optional-symbol "
            "\"pers::ext-fv_test_all-conn-optional\" :enable-symbol \"pers::ext-fv_test_all-conn-enable\" "
            ":value-type :face :subaction-function \"qualifiers::select\" :incl-position :3d)");
  EXPECT_NE(entry("type").find(":pds :session"), std::string::npos);
  EXPECT_NE(entry("zdir").find(":ref-variable :zdir"), std::string::npos);
  EXPECT_NE(entry("ang").find(":converter :angle"), std::string::npos);
  EXPECT_NE(entry("sub").find(":visible-symbol"), std::string::npos);
  EXPECT_EQ(entry("secret").find(":type"), std::string::npos);
  const Value& presel = plist_get(dialog_ui_data("fv_test_all"), Value::kw("preselection-plist"));
  EXPECT_EQ(to_display(presel), "(:owner :sd-assembly-seltype)");

  const Value panel = panel_description("fv_test_all");
  const List& items = panel.as_list()[1].as_list();
  std::vector<std::string> names;
  for (const auto& it : items) names.push_back(to_display(plist_get(it.as_plist(), Value::kw("keyword"))));
  EXPECT_EQ(std::count(names.begin(), names.end(), ":other"), 0);
  EXPECT_EQ(std::count(names.begin(), names.end(), ":secret"), 0);
  EXPECT_EQ(items.size(), 22u);
  for (const auto& it : items) {
    const PList& p = it.as_plist();
    if (plist_get(p, Value::kw("keyword")) == Value::kw("edit")) {
      EXPECT_EQ(to_display(it), "(:keyword :edit :name \"EDIT\" :title \"Edit\" :value-type :boolean :toggle-type "
                                ":left-toggle :on-action \":edit :on\" :off-action \":edit :off\" :indicator-type "
                                ":square :toggle-value-type :boolean :size :half)");
    }
    if (plist_get(p, Value::kw("keyword")) == Value::kw("take")) {
      EXPECT_EQ(to_display(it), "(:keyword :take :name \"TAKE\" :title \"Take over\" :toggle-type :left-toggle "
                                ":toggle-release-action NIL :toggle-push-action \":take\" :indicator-type :none "
                                ":size :half)");
    }
  }
}

TEST_F(EngineTest, StartShowsEveryPanelValueAndRunsTheInitialActions) {
  start("fv_test_all");
  EXPECT_EQ(state_name(), "pers::top-prompt-real");
  // runtime ranges are installed from the registered ones, then the chain of code-set values
  EXPECT_TRUE(called("pers::send-range \"FV_TEST_ALL\" :type (\"A\" \"B\")"));
  EXPECT_TRUE(called("pers::send-range \"FV_TEST_ALL\" :pos ((0 :label \"3.6\") (1 :label \"2.9 (S)\"))"));
  EXPECT_TRUE(called("pers::persistent-hilite-variable NIL"));  // before the highlighted conn and parts
  EXPECT_FALSE(run().get("pole").is_nil());
  EXPECT_EQ(preview::polestars().size(), 1u);
  // init->top-prompt refreshes the panel items, with their sensitivity, optional and visibility flags
  EXPECT_TRUE(called("pers::update-variable-ui \"FV_TEST_ALL\" :note :sensitivityp T :optionalp T"));
  EXPECT_TRUE(called("pers::update-variable-ui \"FV_TEST_ALL\" :sub :sensitivityp T :visibilityp T"));
  EXPECT_TRUE(called("pers::update-variable-ui \"FV_TEST_ALL\" :type :sensitivityp T"));
  EXPECT_FALSE(called("pers::update-variable-ui \"FV_TEST_ALL\" :other"));
  const std::string screen = render();
  EXPECT_NE(screen.find("Test All (fv_test_all)"), std::string::npos);
  EXPECT_NE(screen.find(":note \"Note\" = NIL  (must)"), std::string::npos) << screen;
}

TEST_F(EngineTest, ValueStatesConvertTheirInputOrAskAgain) {
  struct Case {
    const char* var;
    Value input;
    std::optional<Value> stored;  // nullopt: refused, the state asks again
  };
  const double pi = 3.14159265358979323846;
  const std::vector<Case> cases = {
      {"note", Value("hello"), Value("hello")},
      {"note", Value(12), std::nullopt},
      {"count", Value(7), Value(7)},
      {"count", Value("seven"), std::nullopt},
      {"wall", Value(3), Value(3.0)},
      {"wall", Value("25mm"), Value(25.0)},
      {"wall", Value("1in"), Value(25.4)},
      {"wall", Value("2 parsecs"), std::nullopt},
      {"len", Value(0), std::nullopt},
      {"len", Value("2cm"), Value(20.0)},
      {"ang", Value(90), Value(pi / 2)},
      {"ang", Value("0.5rad"), Value(0.5)},
      {"origin", Value("1,2,3"), Value(Point3{1, 2, 3})},
      {"origin", Value(Point3{4, 5, 6}), Value(Point3{4, 5, 6})},
      {"origin", Value("1,2"), std::nullopt},
      {"pos", Value("2.9 (S)"), Value(1)},
      {"pos", Value(0), Value(0)},
  };
  for (const auto& c : cases) {
    start_all();
    feed(kwi(c.var));
    ASSERT_EQ(waiting_variable(), c.var);
    feed(val(c.input, 5));
    if (c.stored) {
      EXPECT_EQ(run().get(c.var), *c.stored) << c.var << " " << to_readable(c.input);
      EXPECT_EQ(state_name(), "pers::top-prompt-real");
      EXPECT_TRUE(took("pers::fv_test_all-" + std::string(c.var) + "->top-prompt"));
    } else {
      EXPECT_EQ(waiting_variable(), c.var) << to_readable(c.input);
      EXPECT_NE(last_message().find("test.jou:5:1: "), std::string::npos);
    }
    cancel();
  }
}

TEST_F(EngineTest, TogglesTakeTheirOnAndOffKeys) {
  start_all();
  feed(kwi("edit"));
  EXPECT_TRUE(calls().empty());  // choosing a toggle refreshes nothing
  feed(kwi("on"));
  EXPECT_EQ(run().get("edit"), Value(true));
  EXPECT_TRUE(took("pers::on-fv_test_all-edit->top-prompt"));
  EXPECT_TRUE(called("pers::update-variable-ui \"FV_TEST_ALL\" :edit"));
  feed(kwi("edit"));
  feed(kwi("off"));
  EXPECT_EQ(run().get("edit"), Value(false));
  EXPECT_TRUE(took("pers::off-fv_test_all-edit->top-prompt"));
  EXPECT_EQ(g_log, (std::vector<std::string>{"edit", "edit"}));
}

// A toggle's keyword without :on / :off is a click; what comes instead is the
// dialog's next input, never lost: a keyword enters its variable, OK and
// Cancel end the run, an input no state takes is reported where it was given.
TEST_F(EngineTest, AToggleKeywordAloneIsAClick) {
  struct Case {
    const char* what;
    std::vector<Input> inputs;  // after :edit
    bool edit;
    std::vector<std::string> log;
    const char* message;  // the report, or nullptr
  };
  const std::vector<Case> cases = {
      {"the input ends", {}, true, {"edit"}, nullptr},
      {"another variable follows", {kwi("wall"), val(Value(5))}, true, {"edit", "wall"}, nullptr},
      {"the toggle again", {kwi("edit")}, false, {"edit", "edit"}, nullptr},
      {"Cancel follows", {of_kind(InputKind::Cancel)}, true, {"edit", "cancel"}, nullptr},
      {"a pick follows", {pick("/p1")}, true, {"edit"}, "is not an option of Test All"},
      {"a value that is no switch", {val(Value(5), 3)}, false, {}, "test.jou:3:1: 5 is not a valid input for Edit (:on / :off)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    g_log.clear();
    start_all();
    ui_log().messages.clear();
    feed(kwi("edit"));
    for (const auto& in : c.inputs) feed(in);
    settle();
    if (running()) {
      EXPECT_EQ(run().get("edit").truthy(), c.edit);
      if (c.inputs.empty()) {
        EXPECT_TRUE(took("pers::on-fv_test_all-edit->top-prompt"));
      }
    }
    EXPECT_EQ(g_log, c.log);
    if (c.message) {
      EXPECT_NE(last_message().find(c.message), std::string::npos) << last_message();
    } else {
      EXPECT_TRUE(ui_log().messages.empty()) << last_message();
    }
    if (c.what == std::string("another variable follows")) {
      EXPECT_EQ(run().get("wall"), Value(5.0));
    }
    if (running()) cancel();
  }
}

TEST_F(EngineTest, ValuesSetFromCodeRunTheirHandlersBeforeReturning) {
  start_all();
  g_log.clear();
  feed(kwi("type"));
  feed(val("B"));
  // type -> dia -> wall: each handler set the next value, whose handler ran at once
  EXPECT_EQ(g_log, (std::vector<std::string>{"type", "dia (code)", "wall (code)"}));
  EXPECT_EQ(run().get("dia"), Value("20"));
  EXPECT_EQ(run().get("wall"), Value(2.5));
  EXPECT_EQ(to_display(run().get("built")), "(2.5)");
  EXPECT_TRUE(called("pers::send-range \"FV_TEST_ALL\" :dia (\"10\" \"20\")"));
  // the new range is the one the panel and the choice state use
  EXPECT_EQ(to_display(plist_get(range_plist("fv_test_all"), Value::kw("dia"))), "(\"10\" \"20\")");
  feed(kwi("dia"));
  feed(val("none"));
  EXPECT_TRUE(took("pers::fv_test_all-dia->top-prompt-not-ok"));
}

// A cell is found by its name wherever the name lies: a buffer that named one
// cell and then holds another name finds the other cell.
TEST_F(EngineTest, CellsAreFoundByTheirNameWhereverItLies) {
  start_all();
  feed(kwi("type"));
  feed(val("B"));
  char buffer[8] = "wall";
  EXPECT_EQ(run().get(std::string_view(buffer, 4)), Value(2.5));
  std::memcpy(buffer, "type", 4);
  EXPECT_EQ(run().get(std::string_view(buffer, 4)), Value("B"));
  std::memcpy(buffer, "dia", 4);
  EXPECT_EQ(run().get(std::string_view(buffer, 3)), Value("20"));
  std::memcpy(buffer, "diz", 4);
  EXPECT_THROW(run().get(std::string_view(buffer, 3)), HostError);
  EXPECT_EQ(run().get("wall"), Value(2.5));
  cancel();
}

// Names of every length the comparison handles apart (short ones byte by
// byte, then in overlapping words): a buffer that found a cell and then has
// one character changed, first, middle or last, no longer finds it.
TEST_F(EngineTest, CellsOfEveryNameLengthAreFoundByTheirWholeName) {
  const std::vector<std::string> names = {"q",        "abc",       "abcd",           "abcdefg",           "abcdefgh",
                                          "abcdefghi", "abcdefghijklmnop", "abcdefghijklmnopq",
                                          "abcdefghijklmnopqrstuvwxyz"};
  DialogDef d;
  d.name = "fv_test_cells";
  d.title = "Cells";
  d.vars = {number("n", "N")};
  for (std::size_t i = 0; i < names.size(); ++i) d.locals.emplace_back(names[i], Value(static_cast<int>(i)));
  register_dialog(std::move(d));
  start("fv_test_cells");
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::string& name = names[i];
    std::string buffer = name;
    const std::string_view view(buffer.data(), buffer.size());
    for (const std::size_t at : {std::size_t{0}, name.size() / 2, name.size() - 1}) {
      EXPECT_EQ(run().get(view), Value(static_cast<int>(i))) << name;
      buffer[at] = 'X';
      EXPECT_THROW(run().get(view), HostError) << name << " changed at " << at;
      buffer[at] = name[at];
    }
    EXPECT_EQ(run().get(view), Value(static_cast<int>(i))) << name;
  }
  cancel();
}

TEST_F(EngineTest, PointStateTakesAPickedPointInsideA3dOperation) {
  start_all();
  feed(kwi("origin"));
  EXPECT_TRUE(elan::in_3d_operation());
  feed(pick("/p1", Point3{7, 8, 9}));
  EXPECT_EQ(run().get("origin"), Value(Point3{7, 8, 9}));
  EXPECT_FALSE(elan::in_3d_operation());
  EXPECT_EQ(qualifiers::origin(), Value(Point3{7, 8, 9}));
  EXPECT_EQ(calls(),
            (std::vector<std::string>{"pers::enter-variable-ui \"FV_TEST_ALL\" :origin", "elan::start-3d-operation",
                                      "frame2::end-catch-operation-flyby", "elan::end-3d-operation",
                                      "pers::send-to-variable-ui \"FV_TEST_ALL\" :origin 7,8,9 :updatep T "
                                      ":enable-supplied-p NIL :enable NIL :optional-supplied-p NIL :optional NIL",
                                      "pers::receive-option-menu-items \"FV_TEST_ALL\"",
                                      "pers::reset-variable-ui \"FV_TEST_ALL\" :origin",
                                      "pers::update-variable-ui \"FV_TEST_ALL\" :origin",
                                      "pers::update-complete-button-focus \"FV_TEST_ALL\""}));
  // choosing another variable while the point waits ends the 3D operation and cancels
  feed(kwi("origin"));
  clear_trace();
  feed(kwi("note"));
  EXPECT_EQ(transitions(), (std::vector<std::string>{"pers::fv_test_all-origin-cancelled->top-opt",
                                                     "pers::fv_test_all-top-opt->note"}));
  EXPECT_FALSE(elan::in_3d_operation());
  cancel();
  EXPECT_EQ(qualifiers::origin(), Value());  // the binding ends with the run
}

TEST_F(EngineTest, PickIsFilteredThenExtractedAndHandedToTheHandler) {
  start_all();
  feed(kwi("owner"));
  EXPECT_EQ(state_name(), "owner");
  EXPECT_EQ(run().fw.subaction_flag, Value::kw("owner"));
  ASSERT_FALSE(calls("qualifiers::select").empty());
  EXPECT_EQ(calls("qualifiers::select").front().rfind("qualifiers::select :general-focus :sd-assembly-seltype "
                                                      ":lola-prompt \"Select Owner\" :single-selection T",
                                                      0),
            0u);
  feed(pick("/asm99"));
  EXPECT_EQ(last_message(), "Assembly 99 may not be modified");
  EXPECT_EQ(waiting_variable(), "owner");
  feed(pick("/none"));
  EXPECT_EQ(last_message(), "nothing at /none");
  feed(val("a text"));
  EXPECT_NE(last_message().find("cannot be used while Owner is asked for"), std::string::npos);
  clear_trace();
  feed(pick("/asm1"));
  EXPECT_EQ(run().get("owner"), item(1));
  EXPECT_EQ(run().fw.subaction_flag, Value());
  EXPECT_EQ(g_log, (std::vector<std::string>{"owner"}));
  EXPECT_EQ(transitions(), (std::vector<std::string>{"pers::fv_test_all-owner->extract",
                                                     "pers::fv_test_all-owner->top-prompt",
                                                     "pers::fv_test_all->complete-button-focus"}));
}

TEST_F(EngineTest, ExtractTokensRepeatOnCheckErrorAndCancelOnAnotherKeyword) {
  start_all();
  feed(kwi("conn"));
  EXPECT_TRUE(elan::in_3d_operation());
  clear_trace();
  // a failed check repeats the pick at once
  feed(pick("/face3", Point3{0, 0, -1}));
  EXPECT_EQ(last_message(), "below the floor");
  EXPECT_TRUE(took("pers::fv_test_all-check-conn->repeat"));
  EXPECT_EQ(waiting_variable(), "conn");
  EXPECT_EQ(run().get("conn"), Value());
  // accepted: (item position), highlighted, handler
  feed(pick("/face3", Point3{0, 0, 5}));
  EXPECT_EQ(run().get("conn"), Value(List{item(3, HandleKind::Face), Value(Point3{0, 0, 5})}));
  EXPECT_EQ(g_log, (std::vector<std::string>{"conn"}));
  EXPECT_EQ(pers::highlighted_items(), (List{item(3, HandleKind::Face)}));
  // another variable's keyword ends the pick: cancelled path, then that variable
  feed(kwi("conn"));
  EXPECT_TRUE(pers::highlighted_items().empty());  // unhighlighted while picking anew
  clear_trace();
  feed(kwi("note"));
  EXPECT_EQ(transitions(), (std::vector<std::string>{"pers::fv_test_all-conn->extract",
                                                     "pers::fv_test_all-conn-cancelled->top-opt",
                                                     "pers::fv_test_all-top-opt->note"}));
  EXPECT_EQ(pers::highlighted_items(), (List{item(3, HandleKind::Face)}));  // the exit token re-highlights
  EXPECT_EQ(waiting_variable(), "note");
  // nothing picked (nil): the no-result path back to the top prompt
  feed(kwi("conn"));
  clear_trace();
  feed(val(Value()));
  EXPECT_EQ(transitions(), (std::vector<std::string>{"pers::fv_test_all-conn->top-prompt",
                                                     "pers::fv_test_all->complete-button-focus"}));
  EXPECT_FALSE(elan::in_3d_operation());
  EXPECT_EQ(run().get("conn").as_list().size(), 2u);
}

TEST_F(EngineTest, ColourDirectionAndDragSubactions) {
  start_all();
  feed(kwi("col"));
  feed(of_kind(InputKind::Color, Value(Color{1, 0, 0})));
  EXPECT_EQ(run().get("col"), Value(Color{1, 0, 0}));
  feed(kwi("col"));
  feed(of_kind(InputKind::Color));  // color none
  EXPECT_EQ(run().get("col"), Value());

  feed(kwi("zdir"));
  Input d = of_kind(InputKind::Direction, Value(Point3{1, 0, 0}));
  feed(d);
  EXPECT_EQ(to_display(run().get("zdir")), "(1,0,0 NIL 0)");
  ASSERT_EQ(preview::feedbacks().size(), 1u);
  EXPECT_EQ(preview::feedbacks()[0].kind, "direction");
  // put-buffer text is read as typed input: the face normal at the point
  frame2::put_buffer(":zdir :face_normal 1,2,3");
  EXPECT_EQ(to_display(run().get("zdir")), "(0,0,1 1,2,3 0)");
  EXPECT_EQ(preview::feedbacks().size(), 1u);  // the old arrow was ended
  EXPECT_TRUE(frame2::input_buffer_is_empty_p());

  g_log.clear();
  feed(kwi("dist"));
  ASSERT_EQ(preview::quickviews().size(), 1u);
  feed(of_kind(InputKind::Drag, Value(Point3{0, 0, 50})));
  EXPECT_EQ(run().get("dist"), Value(50.0));
  EXPECT_EQ(g_log, (std::vector<std::string>{"drag 50.0 actions refused", "dist"}));
  EXPECT_EQ(oli::sd_inq_quickview(plist_get(run().fw.quickviews, Value::kw("dist")), "distance"), Value(50.0));
  EXPECT_TRUE(frame2::action_call_allowed());
  // choosing the drag again keeps the one quickview
  feed(kwi("dist"));
  EXPECT_EQ(preview::quickviews().size(), 1u);
  ok();  // note is still empty: OK is deferred, nothing was cleaned up
  EXPECT_EQ(preview::quickviews().size(), 1u);
  feed(kwi("note"));
  feed(val("n"));
  ok();
  EXPECT_TRUE(preview::quickviews().empty());  // OK deletes the quickview and the arrow
  EXPECT_TRUE(preview::feedbacks().empty());
}

TEST_F(EngineTest, PushButtonQueuesAVariableWithoutTheTopPrompt) {
  start_all();
  feed(kwi("take"));
  EXPECT_EQ(transitions(), (std::vector<std::string>{"pers::fv_test_all-top-prompt->top-opt",
                                                     "pers::fv_test_all-top-opt->take",
                                                     "pers::fv_test_all-top-opt->other"}));
  EXPECT_EQ(calls("pers::enter-variable-ui"),
            (std::vector<std::string>{"pers::enter-variable-ui \"FV_TEST_ALL\" :take",
                                      "pers::enter-variable-ui \"FV_TEST_ALL\" :other"}));
  EXPECT_EQ(waiting_variable(), "other");
  EXPECT_EQ(run().fw.prompt_variable_keyword, Value());
  EXPECT_EQ(run().fw.last_entered_variable, Value::kw("other"));
  ui_log().calls.clear();
  feed(pick("/part4"));
  EXPECT_EQ(run().get("other"), item(4));
  // an invisible variable is neither reset nor refreshed through a panel field
  EXPECT_TRUE(calls("pers::reset-variable-ui").empty());
  EXPECT_TRUE(calls("pers::send-to-variable-ui").empty());
}

TEST_F(EngineTest, OkDuringAMultiplePickTakesThePendingPicks) {
  start_all();
  feed(kwi("note"));
  feed(val("x"));
  feed(kwi("parts"));
  feed(pick("/part1"));
  feed(pick("/part2"));
  feed(pick("/part1"));  // picked once only
  EXPECT_EQ(waiting_variable(), "parts");
  g_log.clear();
  ok();
  EXPECT_FALSE(running());
  EXPECT_EQ(g_log, (std::vector<std::string>{"parts", "ok"}));
  EXPECT_TRUE(called("pers::hilite-clear-all"));

  // ended by another variable's keyword, the picks are kept and that variable follows
  start_all();
  feed(kwi("parts"));
  feed(pick("/part7"));
  g_log.clear();
  feed(kwi("count"));
  EXPECT_EQ(run().get("parts"), Value(List{item(7)}));
  EXPECT_EQ(g_log, (std::vector<std::string>{"parts"}));
  EXPECT_TRUE(took("pers::fv_test_all-parts-cancelled->top-opt"));
  EXPECT_EQ(waiting_variable(), "count");
}

TEST_F(EngineTest, DeferredOkKeepsTheDialogOpenAndSessionValuesAreStoredAtEveryEnd) {
  start_all();
  ok();
  ASSERT_TRUE(running());
  EXPECT_EQ(last_message(), "Please enter a value for: Note");
  EXPECT_TRUE(took("pers::fv_test_all-end->top-prompt"));
  EXPECT_TRUE(called("pers::update-variable-ui \"FV_TEST_ALL\" :note :sensitivityp T :optionalp T "
                     ":deferred-termination-p T"));
  EXPECT_TRUE(called("pers::update-variable-ui \"FV_TEST_ALL\" :other :deferred-termination-p T"));
  EXPECT_FALSE(run().fw.enable_defer_transition_form_p);
  EXPECT_TRUE(run().fw.block_dialog_callback_p);
  EXPECT_EQ(state_name(), "pers::top-prompt-real");
  EXPECT_EQ(to_display(session_values("fv_test_all")), "(:type \"A\" :note NIL)");
  feed(kwi("note"));
  feed(val("done"));
  ok();
  EXPECT_FALSE(running());
  EXPECT_EQ(last_action_result(), Value("done"));
  EXPECT_EQ(to_display(session_values("fv_test_all")), "(:type \"A\" :note \"done\")");
  EXPECT_TRUE(called("pers::reset-variable-ui \"FV_TEST_ALL\" :note :sensitivityp T"));
  EXPECT_TRUE(called("pers::reset-variable-ui \"FV_TEST_ALL\" :other"));
  EXPECT_TRUE(called("pers::exit-dialog-ui \"FV_TEST_ALL\""));

  start_all();
  feed(kwi("note"));
  feed(val("kept"));
  cancel();
  EXPECT_EQ(last_action_result(), Value("cancelled"));
  EXPECT_EQ(to_display(session_values("fv_test_all")), "(:type \"A\" :note \"kept\")");
}

TEST_F(EngineTest, ExceptionsEndTheRunThroughTheExceptionState) {
  start_all();
  g_log.clear();
  feed(of_kind(InputKind::Exception));
  EXPECT_FALSE(running());
  EXPECT_EQ(g_log, (std::vector<std::string>{"exception"}));
  EXPECT_TRUE(called("pers::hilite-clear-all"));
  EXPECT_TRUE(called("pers::exit-dialog-ui \"FV_TEST_ALL\""));
  EXPECT_TRUE(session_values("fv_test_all").empty());  // no session values, no OK, no Cancel

  // a handler that throws: the error is shown with the input's position
  start_all();
  g_log.clear();
  feed(kwi("count"));
  feed(val(13, 21));
  EXPECT_FALSE(running());
  EXPECT_EQ(g_log, (std::vector<std::string>{"exception"}));
  EXPECT_EQ(ui_log().messages.back(), "test.jou:21:1: unlucky count");
  EXPECT_THROW(feed(kwi("count")), host::HostError);  // no dialog runs any more
}

TEST_F(EngineTest, DialogStackInterruptsAndContinuesTheCaller) {
  start_all();
  feed(kwi("call"));
  EXPECT_EQ(stack(), (std::vector<std::string>{"fv_test_all", "fv_test_small"}));
  EXPECT_TRUE(called("pers::deactivate-dialog-ui \"FV_TEST_ALL\""));
  EXPECT_EQ(state_name(), "pers::top-prompt-real");
  feed(kwi("n"));
  feed(val(4));
  EXPECT_EQ(top()->get("n"), Value(4));
  clear_trace();
  ui_log().calls.clear();
  ok();
  EXPECT_EQ(stack(), (std::vector<std::string>{"fv_test_all"}));
  EXPECT_TRUE(called("pers::reactivate-dialog-ui \"FV_TEST_ALL\""));
  EXPECT_EQ(state_name(), "pers::top-prompt-real");
  EXPECT_EQ(trace().back(), "state pers::top-prompt-real");
  EXPECT_EQ(oli::sd_call_dialog("nope"), Value(List{Value(), Value("Unknown command: nope")}));
}

// The command line keeps no UI calls; nor does it keep the transitions, which
// would pile up with every input of a long session.
TEST_F(EngineTest, TransitionsAreKeptOnlyWhileTheUiCallsAre) {
  struct Restore {
    ~Restore() { ui_log().keep_calls = true; }
  } restore;
  for (const bool keep : {true, false}) {
    ui_log().keep_calls = keep;
    start_all();
    feed(kwi("count"));
    feed(val(5));
    EXPECT_EQ(trace().empty(), !keep) << keep;
    cancel();
  }
}

TEST_F(EngineTest, TwoRunsOfOneCommandDoNotShareCells) {
  start_all();
  feed(kwi("count"));
  feed(val(5));
  start("fv_test_all");  // a second run over the first one
  EXPECT_EQ(stack().size(), 2u);
  EXPECT_EQ(top()->get("count"), Value());
  feed(kwi("count"));
  feed(val(6));
  cancel();
  EXPECT_EQ(top()->get("count"), Value(5));
}

TEST_F(EngineTest, DisabledVariableIsRefusedAtTheTopOptions) {
  start_all();
  run().set_enabled("count", false);
  EXPECT_TRUE(called("pers::send-to-variable-ui \"FV_TEST_ALL\" :count NIL :updatep NIL :enable-supplied-p T "
                     ":enable NIL :optional-supplied-p NIL :optional NIL"));
  clear_trace();
  feed(kwi("count", 2));
  EXPECT_TRUE(took("pers::fv_test_all-top-opt->top-opt-error"));
  EXPECT_EQ(last_message(), "test.jou:2:1: Count is disabled");
  EXPECT_EQ(run().fw.disabled_input, Value::kw("count"));
  run().set_enabled("count", true);
  feed(kwi("count"));
  EXPECT_EQ(waiting_variable(), "count");
}

TEST_F(EngineTest, OutputFileNeedsAConfirmedOverwrite) {
  start_all();
  feed(kwi("out"));
  feed(val("dir/x.txt", 7));
  EXPECT_EQ(last_message(), "test.jou:7:1: Cannot write to dir/x.txt");
  EXPECT_EQ(waiting_variable(), "out");
  feed(val("exists.txt"));
  EXPECT_TRUE(run().fw.confirmation_dialog_flag);
  feed(of_kind(InputKind::Confirm, Value::kw("abort")));
  EXPECT_EQ(run().get("out"), Value());
  EXPECT_EQ(waiting_variable(), "out");
  feed(val("exists.txt"));
  feed(of_kind(InputKind::Confirm, Value::kw("overwrite")));
  EXPECT_EQ(run().get("out"), Value("exists.txt"));
  EXPECT_EQ(state_name(), "pers::top-prompt-real");
}

TEST_F(EngineTest, PreselectedItemsBecomeTheInitialValue) {
  set_preselection({item(5)});
  start_all();
  EXPECT_EQ(run().get("owner"), item(5));
}

TEST_F(EngineTest, CallbacksCanRefuseOk) {
  bool allow = false;
  pers::register_dialog_callback("fv_test_all", "pers::before-ok-action", [&](const PList& values) -> Value {
    EXPECT_EQ(plist_get(values, Value::kw("note")), Value("x"));
    return allow ? Value(true) : Value();
  });
  start_all();
  feed(kwi("note"));
  feed(val("x"));
  ok();
  EXPECT_TRUE(running());
  EXPECT_TRUE(took("pers::fv_test_all-end->top-prompt"));
  allow = true;
  ok();
  EXPECT_FALSE(running());
}

}  // namespace

namespace {
using namespace dialog_test;

// Typed locals: each run gets a fresh struct; a type the command did not
// declare is refused by name.
class EngineTypedLocals : public DialogTest {};

TEST_F(EngineTypedLocals, EachRunStartsFromAFreshStruct) {
  struct Counter {
    int inputs = 0;
    std::vector<double> seen;
  };
  DialogDef d;
  d.name = "fv_test_typed_locals";
  d.title = "Typed";
  d.declare_locals<Counter>();
  d.vars = {number("n", "N").on_input([](host::dialog::Run& r, bool) -> Value {
    auto& l = r.locals<Counter>();
    ++l.inputs;
    l.seen.push_back(r.get("n").as_number());
    return {};
  })};
  register_dialog(std::move(d));
  for (int round = 0; round < 2; ++round) {
    start("fv_test_typed_locals");
    feed(kwi("n"));
    feed(val(Value(4)));
    feed(kwi("n"));
    feed(val(Value(5.5)));
    auto& l = top()->locals<Counter>();
    EXPECT_EQ(l.inputs, 2) << "round " << round;
    EXPECT_EQ(l.seen, (std::vector<double>{4.0, 5.5}));
    EXPECT_THROW(top()->locals<int>(), HostError);
    cancel();
  }
}

}  // namespace

namespace {

using namespace dialog_test;

// The shell's panel: the title, the visible variables with their values (a
// disabled one greyed, a hidden one left out, an empty one empty), the waiting
// one marked, then what it waits for and the prompt; titles and choice labels
// are the ones the command gave last, wherever a field's title shows.
TEST_F(EngineTest, PanelTextShowsVisibleVariablesGreyedAndTheWaitingOne) {
  EXPECT_EQ(panel_text(), "");
  start_all();
  run().set_enabled("count", false);
  run().set_visible("wall", false);
  run().set_title("count", "Tally");
  run().set_title("len", "Flange Dist");
  run().set_range("pos", {labelled(Value(0), "2.6"), labelled(Value(1), "3.6"), labelled(Value(2), "4.0 (S)")});
  run().set_value("pos", Value(2));
  feed(kwi("note"));
  const std::string panel = panel_text();
  EXPECT_EQ(panel.rfind("[Test All]\n", 0), 0u) << panel;
  for (const char* shown : {"\n  :count \"Tally\" =  (greyed)\n", "\n> :note \"Note\" =  (required)\n",
                            "\n  :pos \"Position\" = \"4.0 (S)\"  of (\"2.6\" \"3.6\" \"4.0 (S)\")\n",
                            "\n  :type \"Type\" = \"A\"  of (\"A\" \"B\")\n", "\n  :len \"Flange Dist\" =\n"})
    EXPECT_NE(panel.find(shown), std::string::npos) << shown << "\n" << panel;
  for (const char* left_out : {":wall", "NIL", "Length", "Count"})
    EXPECT_EQ(panel.find(left_out), std::string::npos) << left_out << "\n" << panel;
  const std::string last = panel.substr(panel.rfind('\n', panel.size() - 2) + 1);
  EXPECT_EQ(last.rfind(":note", 0), 0u) << last;
  // The prompt, the messages and the help name the field as the panel does.
  feed(kwi("len"));
  EXPECT_EQ(prompt_line(), ":len: Enter Flange Dist\n");
  feed(val(Value("long")));
  EXPECT_NE(ui_log().messages.back().find("is not a valid input for Flange Dist"), std::string::npos)
      << ui_log().messages.back();
  const auto help = variables("fv_test_all");
  const auto len = std::find_if(help.begin(), help.end(), [](const VariableHelp& h) { return h.keyword == ":len"; });
  ASSERT_NE(len, help.end());
  EXPECT_EQ(len->title, "Flange Dist");
  EXPECT_EQ(len->prompt, "Enter Flange Dist");
  const auto names = commands();
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
  EXPECT_NE(std::find(names.begin(), names.end(), "fv_test_all"), names.end());
}

}  // namespace
