// Optional features of a definition used by later commands: preconditions,
// mutual exclusion, a sub-panel (expand/shrink), run-time titles and
// proposals, input tools, and launchers that end under the dialog they start.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "dialog_test_util.hpp"

namespace {

using namespace dialog_test;

// Records the calls of the two input tool functions in order, so that a test can compare the whole
// list. It stands at file level because those functions are lambdas without a capture; SetUp
// empties it, so entries of one test do not reach the next.
std::vector<std::string> g_tool;

// "Positioning Options": opens and closes the sub-panel of the members.
Var options_button(std::vector<std::string> members) {
  // The push action below reads and writes the name "options" directly, so a dialog that uses this
  // button must not give that name to another variable. The member list is captured by value
  // because the action runs long after this function has returned, and the same list goes to the
  // SubPanel, which keeps the two in step.
  return button("options", "Positioning Options",
                [members](host::dialog::Run& r) -> Value {
                  // The flipped value is stored before the tracking call, which reads it back to
                  // choose between expand and shrink. An unset value counts as closed: nil becomes
                  // true on the first push, true becomes false on the second.
                  r.set("options", Value(!r.get("options").truthy()));
                  r.value_to_gui("options");
                  return r.track_expand_shrink(members, r.get("options").truthy());
                })
      .opens(SubPanel{"Positioning Options", members, {}})
      .item("wide-toggle");
}

// Registers fv_test_ext but does not start it; a test calls start() afterwards. With
// precondition_ok false the dialog gets a precondition that always returns an error, otherwise
// that field stays unset.
void define_ext(bool precondition_ok) {
  functions().define("test-show-tool", [](const List&) -> Value {
    g_tool.push_back("show");
    return {};
  });
  functions().define("test-hide-tool", [](const List&) -> Value {
    g_tool.push_back("hide");
    return {};
  });
  DialogDef d;
  d.name = "fv_test_ext";
  d.title = "Ext";
  d.runtime_proposals = true;
  d.dynamic_titles = true;
  // The pair is declared twice, here and by paired_with on both toggles. Both are needed:
  // registration refuses exclusive toggles that are not paired with each other.
  d.mutual_exclusion = {{"verp", "horp"}};
  // dist1 is the only required variable and belongs to the sub-panel, so whether OK demands it
  // depends on the state of that panel. sel_nr stays on the main panel and carries the input tool.
  d.vars = {toggle("verp", "Vertical").paired_with("horp"), toggle("horp", "Horizontal").paired_with("verp"),
            options_button({"dist1", "ref"}),
            length("dist1", "Distance").required(), text("ref", "Reference"),
            text("sel_nr", "Pump").tool(InputTool{"test-show-tool", "test-hide-tool", false})};
  if (!precondition_ok)
    d.precondition = [](host::dialog::Run&) { return CheckResult::error("No pump table is loaded"); };
  d.on_init = [](host::dialog::Run& r) -> Value {
    // Starts the members hidden, in agreement with the unset value of options, so the first push
    // of the button opens the sub-panel.
    r.track_expand_shrink({"dist1", "ref"}, false);
    return r.send_all_proposals(PList{{Value::kw("dist1"), Value(List{Value("10"), Value("25")})}});
  };
  // OK and cancel return different texts, so a test can tell from the action result which way the
  // dialog ended.
  d.on_ok = [](host::dialog::Run&) -> Value { return Value("ok"); };
  d.on_cancel = [](host::dialog::Run&) -> Value { return Value("cancelled"); };
  register_dialog(std::move(d));
}

class Extensions : public DialogTest {
protected:
  void SetUp() override {
    DialogTest::SetUp();
    g_tool.clear();
  }
};

// Checks the registered data first, then the descriptions of both panels, and last two runs: one
// where OK comes while the sub-panel is closed, one where it is opened and closed again.
TEST_F(Extensions, SubPanelHoldsItsMembersAndHiddenMembersAreNotDemanded) {
  define_ext(true);
  const PList& data = dialog_ui_data("fv_test_ext");
  EXPECT_EQ(to_display(plist_get(data, Value::kw("external-install-functions"))),
            "(\"pers::fv_test_ext-options-install-function\")");
  const Value& entry = plist_get(plist_get(data, Value::kw("variables-ui")).as_plist(), Value::kw("options"));
  // rfind with start position 0 can match only at the beginning, so this is a prefix test: the
  // entry may go on with further keys. The entry is printed on failure.
  EXPECT_EQ(to_display(entry).rfind("(:type :external-expand-shrink :expand-shrink-type :push-action "
                                    ":external-install-function \"pers::fv_test_ext-options-install-function\" "
                                    ":external-dialog-shell \"FV_TEST_EXT-OPTIONS\"",
                                    0),
            0u)
      << to_display(entry);
  const Value main = panel_description("fv_test_ext");
  // The members are absent here because they belong to the sub-panel; its button stays on the main
  // panel.
  EXPECT_EQ(to_display(plist_get(main.as_list()[0].as_plist(), Value::kw("panel-variable-sequence"))),
            "(:verp :horp :options :sel_nr)");
  // Calls the install function by the name found in the variable entry above. Its close action
  // puts :OPTIONS, the keyword of the button, which is how closing the sub-panel comes to run the
  // push action.
  const Value sub = functions().call("pers::fv_test_ext-options-install-function");
  EXPECT_EQ(to_display(sub.as_list()[0]),
            "(:dialog \"pers::fv_test_ext-options\" :panel-name \"FV_TEST_EXT-OPTIONS\" :panel-variable-sequence "
            "(:dist1 :ref) :external-expand-shrink-dialog-shell \"FV_TEST_EXT-OPTIONS\" "
            ":external-expand-shrink-variable :options :main-dialog \"fv_test_ext\" :dialog-title \"Positioning "
            "Options\" :close-action \"(frame2::put-buffer \\\":OPTIONS\\\")\")");

  start("fv_test_ext");
  EXPECT_TRUE(called("pers::send-all-proposals \"FV_TEST_EXT\" (:dist1 (\"10\" \"25\"))"));
  ok();  // dist1 is a must variable but its sub-panel is closed
  EXPECT_FALSE(running());
  EXPECT_EQ(last_action_result(), Value("ok"));

  // A second run is needed because the accepted OK ended the first one.
  start("fv_test_ext");
  // The members stand on the panel only while it is open.
  EXPECT_NE(render().find(":dist1 \"Distance\" = NIL  (hidden must)"), std::string::npos) << render();
  // render() still lists a hidden variable and marks it, while panel_text() leaves it out, so the
  // two are searched for different things.
  EXPECT_EQ(panel_text().find(":ref "), std::string::npos) << panel_text();
  feed(kwi("options"));  // opens the sub-panel: now dist1 is demanded
  EXPECT_EQ(top()->get("options"), Value(true));
  EXPECT_NE(render().find(":dist1 \"Distance\" = NIL  (must)"), std::string::npos) << render();
  EXPECT_NE(panel_text().find(":ref "), std::string::npos) << panel_text();
  ok();
  EXPECT_TRUE(running());
  EXPECT_EQ(last_message(), "Please enter a value for: Distance");
  // Feeds the same text as the close action of the sub-panel. The action flips true to false, so
  // the value afterwards is false and not nil as it was before the first push.
  frame2::put_buffer(":OPTIONS");  // closing the sub-panel feeds its button
  EXPECT_EQ(top()->get("options"), Value(false));
  // dist1 still has no value; OK passes now only because the variable is hidden again.
  ok();
  EXPECT_FALSE(running());
}

// The panel's words list what the panel has: no row for a pick without a
// panel item, and a subtitle of a closed sub-panel only while it is open.
TEST_F(Extensions, ThePanelListsOnlyTheRowsItShows) {
  DialogDef d;
  d.name = "fv_test_rows";
  d.title = "Rows";
  // The two invisible selections stand first and last in the list, around the rows that can be
  // shown. The subtitle and the step length are both members of the sub-panel and so must appear
  // and vanish together.
  d.vars = {select("another_part", "Another_part", {host::SelType::Part}).invisible().general(),
            options_button({"rtitle", "step"}),
            subtitle("Move Part Dynamically", "rtitle"), length("step", "Moving Step"),
            select("plan-face", "Plan-face", {host::SelType::Plane}).invisible().general()};
  d.on_init = [](host::dialog::Run& r) -> Value { return r.track_expand_shrink({"rtitle", "step"}, false); };
  register_dialog(std::move(d));
  start("fv_test_rows");
  // The first pass looks at the closed sub-panel, and the feed at the end of the body opens it for
  // the second pass. The feed of the second pass closes it again, with no check after it.
  for (const bool open : {false, true}) {
    const std::string panel = panel_text();
    EXPECT_EQ(panel.find("Another_part"), std::string::npos) << panel;
    EXPECT_EQ(panel.find("Plan-face"), std::string::npos) << panel;
    // Comparing the search result with open covers both directions: the row must be missing when
    // closed and present when open.
    EXPECT_EQ(panel.find("-- Move Part Dynamically --") != std::string::npos, open) << panel;
    EXPECT_EQ(panel.find(":step ") != std::string::npos, open) << panel;
    feed(kwi("options"));
  }
}

TEST_F(Extensions, MutuallyExclusiveTogglesRefuseOk) {
  define_ext(true);
  start("fv_test_ext");
  // Both on at once comes only from code: a plain store knows no pair.
  top()->set("verp", Value(true));
  top()->set("horp", Value(true));
  ok();
  EXPECT_TRUE(running());
  // The message names the toggles by their titles, in the order of the declared pair.
  EXPECT_EQ(last_message(), "Only one of these may be on: Vertical, Horizontal");
  feed(kwi("verp"));  // a click, then OK: Horizontal has gone off
  ok();
  EXPECT_FALSE(running());
}

TEST_F(Extensions, TitlesChangeAtRunTimeAndInputToolsOpenAndClose) {
  define_ext(true);
  start("fv_test_ext");
  top()->set_title("sel_nr", "Pump type");
  EXPECT_TRUE(called("pers::send-variable-ui-title \"FV_TEST_EXT\" :sel_nr :title \"Pump type\""));
  feed(kwi("sel_nr"));
  // The prompt is built from the title set at run time, "Pump type", not from the declared "Pump".
  EXPECT_EQ(status_line(), "fv_test_ext: waits for sel_nr - Enter Pump type");
  EXPECT_EQ(g_tool, (std::vector<std::string>{"show"}));
  // The log is emptied before the value is fed, so the :hide call found below must come from
  // taking the value.
  ui_log().calls.clear();
  feed(val("P-100"));
  EXPECT_EQ(g_tool, (std::vector<std::string>{"show", "hide"}));
  EXPECT_TRUE(called("pers::update-input-tool-ui \"FV_TEST_EXT\" :sel_nr :hide"));
  EXPECT_EQ(top()->get("sel_nr"), Value("P-100"));
  EXPECT_TRUE(std::find(gui_keys("fv_test_ext").begin(), gui_keys("fv_test_ext").end(),
                        "pers::dummy-fv_test_ext-sel_nr->check") != gui_keys("fv_test_ext").end());
  cancel();
  EXPECT_TRUE(called("pers::reset-variable-titles \"FV_TEST_EXT\""));
}

TEST_F(Extensions, AFailedPreconditionShowsItsMessageAndEndsWithoutOkOrCancel) {
  define_ext(false);
  start("fv_test_ext");
  EXPECT_FALSE(running());
  EXPECT_EQ(last_message(), "No pump table is loaded");
  // The dialog ended before its tracking was set up, which places the precondition ahead of that
  // step.
  EXPECT_FALSE(called("agent::initialize-dialog-tracking"));
  // "cancelled" and "ok" are what on_cancel and on_ok return. Finding neither as an action result
  // shows that a failed precondition is an ending of its own.
  EXPECT_FALSE(called("frame2::set_action_result \"cancelled\""));
  EXPECT_FALSE(called("frame2::set_action_result \"ok\""));
}

TEST_F(Extensions, ALauncherThatEndsIsRemovedFromUnderTheDialogItStarted) {
  define_ext(true);
  DialogDef d;
  d.name = "fv_test_launcher";
  d.title = "Launcher";
  // The second dialog is started from inside the precondition, while the launcher is itself still
  // starting. The refusal returned afterwards ends the launcher, which must leave the new dialog
  // running and not take it down too.
  d.precondition = [](host::dialog::Run&) {
    settings().set("launched_by", Value("fv_test_launcher"));
    oli::sd_call_dialog("fv_test_ext");
    return CheckResult::refused();  // nothing of its own to ask
  };
  register_dialog(std::move(d));
  start("fv_test_launcher");
  EXPECT_EQ(stack(), (std::vector<std::string>{"fv_test_ext"}));
  // The remaining dialog must be usable as well as present: it waits at its own top prompt.
  EXPECT_EQ(state_name(), "pers::top-prompt-real");
  cancel();
  EXPECT_FALSE(running());
  // Removes the setting made in the precondition, so that it does not stay behind for later tests.
  settings().unbind("launched_by");
}

// A panel with an in-panel group: "Pump Parameters" shows or hides H and a.
void define_group() {
  DialogDef d;
  d.name = "fv_test_group";
  d.title = "Group";
  // h is required and a is not, so the pair shows that only a must member of an expanded group
  // holds up OK.
  d.vars = {text("owner", "Assembly"), button("params", "Pump Parameters").expands({"h", "a"}),
            positive_length("h", "H").required(), length("a", "a")};
  d.on_ok = [](host::dialog::Run&) -> Value { return Value("ok"); };
  register_dialog(std::move(d));
}

// Looks in the visibility list of the running dialog, so a dialog must be on the stack. The member
// is given without its colon.
bool shown(const char* member) {
  return plist_get(top()->fw.expand_shrink_variables_visibility, Value::kw(member)).truthy();
}

TEST_F(Extensions, InPanelGroupIsRegisteredWithItsKeywordsAndStartsCollapsed) {
  define_group();
  const PList& data = dialog_ui_data("fv_test_group");
  const Value& entry = plist_get(plist_get(data, Value::kw("variables-ui")).as_plist(), Value::kw("params"));
  // A prefix test again. Unlike the sub-panel button, the type is plain :expand-shrink, and the
  // members stand in the first of the two lists.
  EXPECT_EQ(to_display(entry).rfind("(:type :expand-shrink :expand-shrink-type :push-action "
                                    ":expand-shrink ((:h :a) NIL)",
                                    0),
            0u)
      << to_display(entry);
  // the members stay on the main panel; the group is a wide toggle that expands
  const Value panel = panel_description("fv_test_group");
  EXPECT_EQ(to_display(plist_get(panel.as_list()[0].as_plist(), Value::kw("panel-variable-sequence"))),
            "(:owner :params :h :a)");
  // The second entry of the item list is params, since owner comes first in the sequence.
  const PList& item = panel.as_list()[1].as_list()[1].as_plist();
  EXPECT_EQ(plist_get(item, Value::kw("toggle-type")), Value::kw("wide-toggle"));
  EXPECT_EQ(plist_get(item, Value::kw("expand-shrink-behavior")), Value(true));

  start("fv_test_group");
  // The one group adds two keywords of its own, params_expand and params_shrink, ahead of the
  // declared variables.
  EXPECT_EQ(to_display(Value(top()->fw.variable_keywords)), "(:params_expand :params_shrink :owner :params :h :a)");
  EXPECT_TRUE(top()->get("params").is_nil());
  EXPECT_FALSE(shown("h"));
  EXPECT_FALSE(shown("a"));
  EXPECT_TRUE(called("pers::update-variable-ui \"FV_TEST_GROUP\" :params :managep :init"));
  EXPECT_NE(render().find(":h \"H\" = NIL  (hidden must)"), std::string::npos) << render();
  ok();  // H is a must variable, but hidden
  EXPECT_FALSE(running());
  EXPECT_EQ(last_action_result(), Value("ok"));
}

TEST_F(Extensions, InPanelGroupTogglesExpandsAndShrinks) {
  define_group();
  struct Case {
    bool expanded;      // before
    const char* input;  // the keyword fed at the top prompt
    bool after;
  };
  // Three keywords, each from both start states. params flips the group; params_expand and
  // params_shrink lead to a fixed state, so repeating one changes nothing: params_expand on an
  // expanded group leaves it expanded.
  const std::vector<Case> cases = {{false, "params", true},         {true, "params", false},
                                   {false, "params_expand", true},  {true, "params_expand", true},
                                   {false, "params_shrink", false}, {true, "params_shrink", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.input) + (c.expanded ? " from expanded" : " from collapsed"));
    start("fv_test_group");
    // A fresh dialog starts collapsed, so one push reaches the expanded state.
    if (c.expanded) feed(kwi("params"));
    // Drops the transition made by the preparing push, which would otherwise satisfy the took()
    // check below even if the tested keyword did nothing.
    clear_trace();
    feed(kwi(c.input));
    // A collapsed group holds nil, not false, whether it was shrunk or never expanded. The
    // sub-panel button of the other dialog stores false instead.
    EXPECT_EQ(top()->get("params"), c.after ? Value(true) : Value());
    EXPECT_EQ(shown("h"), c.after);
    EXPECT_EQ(shown("a"), c.after);
    EXPECT_TRUE(took("pers::fv_test_group-top-opt->params"));
    EXPECT_EQ(state_name(), "pers::top-prompt-real");
    // Ends the run so that the next case starts collapsed again.
    cancel();
  }
}

TEST_F(Extensions, AnExpandedGroupDemandsItsMustMembers) {
  define_group();
  start("fv_test_group");
  feed(kwi("params_expand"));
  EXPECT_NE(render().find(":params \"Pump Parameters\" [group, expanded]"), std::string::npos) << render();
  ok();
  EXPECT_TRUE(running());
  EXPECT_EQ(last_message(), "Please enter a value for: H");
  feed(kwi("h"));
  feed(val(Value("120")));
  ok();
  EXPECT_FALSE(running());
  // the update function refreshes a group with its members; the expand and
  // shrink keywords are no variables of it
  const std::string upd = "pers::fv_test_group-update-dependent-variables";
  ui_log().calls.clear();
  functions().call(upd, List{Value::kw("params")});
  EXPECT_TRUE(called("pers::update-variable-ui \"FV_TEST_GROUP\" :params :managep T"));
  // The keyword is accepted at the prompt but is not a variable, so the update function must throw
  // for it.
  EXPECT_THROW(functions().call(upd, List{Value::kw("params_expand")}), HostError);
}

TEST_F(Extensions, InconsistentGroupsAreRefused) {
  struct Case {
    const char* what;
    std::function<void(DialogDef&)> change;
  };
  // Each change breaks one rule of the valid definition built in the loop, where vars[0] is owner
  // and vars[1] is the params button. The text is both the trace label and the part expected in
  // the error message.
  const std::vector<Case> cases = {
      {"expands a group but is no button", [](DialogDef& d) { d.vars[0].expands({"h"}); }},
      {"has a push action of its own",
       [](DialogDef& d) { d.vars[1].on_push([](host::dialog::Run&) { return Value(); }); }},
      {"names the unknown variable b", [](DialogDef& d) { d.vars[1].expands({"h", "b"}); }},
      {"is in more than one group",
       [](DialogDef& d) { d.vars.push_back(button("more", "More").expands({"a"})); }},
      {"names the variable params_expand", [](DialogDef& d) { d.vars.push_back(text("params_expand", "X")); }}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Built anew for each case, because the change alters it and registration moves it away.
    DialogDef d;
    d.name = "fv_test_badgroup";
    d.vars = {text("owner", "Assembly"), button("params", "Pump Parameters").expands({"h", "a"}),
              length("h", "H"), length("a", "a")};
    c.change(d);
    // A try block is used in place of EXPECT_THROW because the message is checked too. ADD_FAILURE
    // reports a definition that was wrongly accepted and lets the remaining cases run.
    try {
      register_dialog(std::move(d));
      ADD_FAILURE() << "accepted";
    } catch (const HostError& e) {
      EXPECT_NE(std::string(e.what()).find(c.what), std::string::npos) << e.what();
    }
  }
}


TEST_F(Extensions, PairedSwitchesGoOnByTheirKeywordAndTurnTheirPartnerOff) {
  // Counts handler calls of both toggles together. The handlers hold it by reference, so the
  // dialog must not run after this test returns.
  int handled = 0;
  DialogDef d;
  d.name = "fv_test_pair";
  d.title = "Pair";
  d.mutual_exclusion = {{"verp", "horp"}};
  d.vars = {toggle("verp", "Vertical").paired_with("horp").init(Value(true)).on_input([&](host::dialog::Run&, bool) {
              ++handled;
              return Value();
            }),
            toggle("horp", "Horizontal").paired_with("verp").on_input([&](host::dialog::Run&, bool) {
              ++handled;
              return Value();
            })};
  register_dialog(std::move(d));
  const std::string panel = to_display(panel_description("fv_test_pair"));
  EXPECT_NE(panel.find(":on-action \":horp\" :off-action \":horp\""), std::string::npos) << panel;
  EXPECT_NE(panel.find(":indicator-type :diamond"), std::string::npos);

  start("fv_test_pair");
  feed(kwi("horp"));
  // The keyword might still be followed by :on or :off, so it counts as a click only once the
  // input has settled.
  settle();  // the keyword alone: a click
  EXPECT_EQ(top()->get("horp"), Value(true));
  EXPECT_TRUE(top()->get("verp").is_nil());
  // Two values changed, but one handler call is counted: turning the partner off does not add a
  // second one.
  EXPECT_EQ(handled, 1);
  EXPECT_TRUE(took("pers::on-fv_test_pair-horp->top-prompt"));
  EXPECT_EQ(top()->state_name(), "pers::top-prompt-real");
  // :on does the same; :off of the chosen one is refused, of the other one taken.
  handled = 0;
  // Three pairs of words. verp on switches verp on and horp off, one handler call; verp off is
  // refused, as verp is the chosen one, with no call; horp off is taken although horp is off
  // already, the second call. The 7 returns as the line in the expected message, "test.jou:7:1".
  for (const char* in : {"verp", "on", "verp", "off", "horp", "off"}) feed(kwi(in, 7));
  EXPECT_EQ(top()->get("verp"), Value(true));
  // An explicit :off stores false, whereas a toggle turned off by its partner holds nil.
  EXPECT_EQ(top()->get("horp"), Value(false));
  EXPECT_EQ(handled, 2);
  EXPECT_TRUE(took("pers::fv_test_pair-verp->top-prompt-not-ok"));
  EXPECT_TRUE(took("pers::off-fv_test_pair-horp->top-prompt"));
  EXPECT_TRUE(std::find(ui_log().messages.begin(), ui_log().messages.end(),
                        "test.jou:7:1: Vertical is the chosen one of Vertical / Horizontal: choose Horizontal to "
                        "switch it off") != ui_log().messages.end());
  // From code: setting one on turns the other off first.
  top()->set_value("horp", Value(true));
  // set_value keeps the pair rule, unlike the plain set used in the test of mutual exclusion. horp
  // was put on just before so that there is something to turn off.
  top()->set_value("verp", Value(true));
  EXPECT_TRUE(top()->get("horp").is_nil());
  // A disabled switch is refused: no value, no handler.
  top()->set_enabled("horp", false);
  handled = 0;
  feed(kwi("horp"));
  EXPECT_TRUE(top()->get("horp").is_nil());
  EXPECT_EQ(handled, 0);
  EXPECT_NE(last_message().find("Horizontal is disabled"), std::string::npos) << last_message();
  ok();
  EXPECT_FALSE(running());

  DialogDef bad;
  bad.name = "fv_test_bad_pair";
  // The pairing must be mutual: a names b, but b does not name a, so registration refuses it.
  bad.vars = {toggle("a", "A").paired_with("b"), toggle("b", "B")};
  EXPECT_THROW(register_dialog(std::move(bad)), HostError);
  // Two exclusive toggles that are no pair would let a click leave both on.
  DialogDef unpaired;
  unpaired.name = "fv_test_unpaired";
  unpaired.vars = {toggle("a", "A"), toggle("b", "B")};
  unpaired.mutual_exclusion = {{"a", "b"}};
  EXPECT_THROW(register_dialog(std::move(unpaired)), HostError);
}

TEST_F(Extensions, TheCommandsOwnOkCheckKeepsTheDialogOpenWithItsValues) {
  int marked = 0;
  DialogDef d;
  d.name = "fv_test_ok_check";
  d.title = "OK check";
  d.vars = {number("wall", "Wall").init(Value(0))};
  d.ok_check = [](host::dialog::Run& r) {
    // The check refuses the initial 0, since 0 is not greater than 0, and accepts the 2.5 fed
    // later. Returning false keeps the dialog open, and the message is shown by the check itself.
    if (r.get("wall").as_number() > 0) return true;
    oli::sd_display_message("The wall must be greater than 0 !");
    return false;
  };
  d.on_ok = [&marked](host::dialog::Run&) -> Value {
    ++marked;
    return Value("marked");
  };
  register_dialog(std::move(d));
  start("fv_test_ok_check");
  ok();
  // ASSERT and not EXPECT, because the lines below use top() and need a running dialog.
  ASSERT_TRUE(running());
  EXPECT_EQ(last_message(), "The wall must be greater than 0 !");
  // The check comes before on_ok, so a refused OK has not run the command's action. The count of 1
  // at the end confirms that only the accepted OK did.
  EXPECT_EQ(marked, 0);
  EXPECT_EQ(top()->get("wall"), Value(0));
  feed(kwi("wall"));
  feed(val(Value(2.5)));
  ok();
  EXPECT_FALSE(running());
  EXPECT_EQ(marked, 1);
  EXPECT_EQ(last_action_result(), Value("marked"));
}

}  // namespace
