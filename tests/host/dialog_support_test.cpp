// Inconsistent definitions fail at registration; the action guard; headless
// previews and feedback.
#include <gtest/gtest.h>

#include "dialog_test_util.hpp"

namespace {

using namespace dialog_test;

class Registration : public DialogTest {};

TEST_F(Registration, InconsistentDefinitionsFailWithAMessageNamingTheCommand) {
  struct Case {
    const char* what;
    std::function<void(DialogDef&)> spoil;
    const char* message;
  };
  const std::vector<Case> cases = {
      {"duplicate variable", [](DialogDef& d) { d.vars.push_back(text("Note", "Again")); },
       "variable Note is declared twice"},
      {"named drag callback missing",
       [](DialogDef& d) {
         d.locals.push_back({"pole", Value()});
         DragSpec how = drag_on("pole");
         how.value_callback = "no-such-fn";
         d.vars.push_back(drag("dist", "Distance", how));
       },
       "names the drag value callback no-such-fn, which is not defined"},
      {"undeclared polestar cell",
       [](DialogDef& d) { d.vars.push_back(drag("dist", "Distance", drag_on("nowhere"))); },
       "names the polestar cell nowhere, which is not declared"},
      {"choice without range", [](DialogDef& d) { d.vars.push_back(choice("c", "C")); },
       "choice variable c has no range"},
      {"selection without focus", [](DialogDef& d) { d.vars.push_back(select("s", "S", {})); },
       "selection variable s has no selection focus"},
      {"handler on a decoration",
       [](DialogDef& d) { d.vars.push_back(separator("title-1").on_input([](host::dialog::Run&, bool) { return Value(); })); },
       "variable title-1 has an after-input handler but takes no input"},
      {"local shadows a variable", [](DialogDef& d) { d.locals.push_back({"note", Value()}); },
       "cell note is declared twice"},
      {"dependent table names an unknown variable",
       [](DialogDef& d) { d.dependents["note"] = {refresh("ghost")}; },
       "the dependent-variable entry of note names the unknown variable ghost"},
      {"dependent table misses a variable",
       [](DialogDef& d) {
         d.vars.push_back(number("n", "N"));
         d.dependents["note"] = {refresh("note")};
       },
       "the dependent-variable table has no entry for n"},
      {"check on a value variable",
       [](DialogDef& d) { d.vars[0].checked([](host::dialog::Run&, const Value&) { return CheckResult::ok(); }); },
       "variable note has a selection check but is no selection"},
  };
  for (const auto& c : cases) {
    DialogDef d;
    d.name = "fv_bad";
    d.title = "Bad";
    d.vars = {text("note", "Note")};
    c.spoil(d);
    try {
      register_dialog(std::move(d));
      ADD_FAILURE() << c.what << ": registered";
    } catch (const host::HostError& e) {
      const std::string msg = e.what();
      EXPECT_EQ(msg.rfind("Dialog fv_bad: ", 0), 0u) << c.what << ": " << msg;
      EXPECT_NE(msg.find(c.message), std::string::npos) << c.what << ": " << msg;
    }
    EXPECT_FALSE(is_command("fv_bad")) << c.what;
  }
}

TEST_F(Registration, DependentTableDrivesTheUpdateFunctionAndRejectsOtherKeys) {
  DialogDef d;
  d.name = "fv_dep";
  d.title = "Dep";
  d.vars = {text("a", "A"), text("b", "B").visibility()};
  d.dependents = {{"a", {refresh("a", "val sens"), refresh("b", "vis")}}, {"b", {refresh("b")}}};
  register_dialog(std::move(d));
  functions().call("pers::fv_dep-update-dependent-variables", List{Value::kw("a")});
  EXPECT_EQ(calls(), (std::vector<std::string>{"pers::update-variable-ui \"FV_DEP\" :a :sensitivityp T",
                                               "pers::update-variable-ui \"FV_DEP\" :b :valuep NIL :visibilityp T"}));
  try {
    functions().call("pers::fv_dep-update-dependent-variables", List{Value::kw("c")});
    ADD_FAILURE();
  } catch (const host::HostError& e) {
    EXPECT_STREQ(e.what(), "The ECASE key value :c is illegal.");
  }
}

// ---------------------------------------------------------------------------

class Guard : public DialogTest {};

TEST_F(Guard, RunsActionsTurnsFailuresIntoResultsAndRefusesInsideDragCallbacks) {
  auto r = frame2::guard([] { return Value(42); });
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.value, Value(42));
  EXPECT_EQ(frame2::sd_action_result(), Value(42));

  int runs = 0;
  auto failing = [&] {
    ++runs;
    bool inside = frame2::sd_call_action_active_p();
    EXPECT_TRUE(inside);
    throw host::ActionError("The workplane has no profile");
    return Value();
  };
  r = frame2::guard(failing);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.value, Value());
  EXPECT_EQ(frame2::sd_action_result(), Value());
  EXPECT_EQ(last_message(), "The workplane has no profile");
  const auto shown = ui_log().messages.size();
  r = frame2::guard_silent(failing);
  EXPECT_EQ(r.error, "The workplane has no profile");
  EXPECT_EQ(ui_log().messages.size(), shown);  // silent form shows nothing
  r = frame2::guard([]() -> Value { throw 7; });  // not even a std::exception escapes
  EXPECT_FALSE(r.ok);
  EXPECT_FALSE(frame2::sd_call_action_active_p());

  {
    frame2::ActionsDisallowed drag_callback;
    r = frame2::guard(failing);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, frame2::illegal_call_text);
    frame2::set_enable_terminate_action_test(false);
    EXPECT_TRUE(frame2::guard([] { return Value(1); }).ok);
    frame2::set_enable_terminate_action_test(true);
  }
  EXPECT_EQ(runs, 2);
  EXPECT_TRUE(frame2::action_call_allowed());
}

// ---------------------------------------------------------------------------

class Previews : public DialogTest {};

TEST_F(Previews, AreCreatedMovedAndDeletedAndToleratesStaleHandles) {
  Value p = oli::sd_create_polestar(PList{{Value::kw("origin"), Value(Point3{1, 2, 3})},
                                          {Value::kw("pick-token"), Value(":POLESTAR_PICK1")}});
  ASSERT_EQ(preview::polestars().size(), 1u);
  EXPECT_EQ(preview::polestars()[0].origin, (Point3{1, 2, 3}));
  oli::sd_delete_polestar(p);
  oli::sd_delete_polestar(p);        // twice
  oli::sd_delete_polestar(Value());  // nil
  EXPECT_TRUE(preview::polestars().empty());

  Value q = nx::quickview_create(List{Value::kw("extrude_profile"), Value("/w1"), Value(true), Value(Point3{0, 0, 1}), Value()});
  EXPECT_EQ(oli::sd_inq_quickview(q, "vector-transform"), Value());
  nx::quickview_modify(q, PList{{Value::kw("translation"), Value(Point3{5, 0, 0})}, {Value::kw("angle"), Value(0.5)}});
  EXPECT_EQ(to_display(oli::sd_inq_quickview(q, "vector-transform")), "(:translation 5,0,0)");
  EXPECT_EQ(oli::sd_inq_quickview(q, "angle"), Value(0.5));
  nx::quickview_destroy(q);
  EXPECT_EQ(nx::quickview_destroy(q), Value());
  EXPECT_EQ(oli::sd_inq_quickview(q, "angle"), Value());

  Value line = oli::sd_start_rubberline_3d_feedback(Point3{0, 0, 0});
  Value arrow = pers::update_direction(List{Value(Point3{0, 0, 1}), Value(Point3{1, 1, 1}), Value(0)}, Value());
  ASSERT_EQ(preview::feedbacks().size(), 2u);
  EXPECT_EQ(preview::find_feedback(arrow)->anchor, (Point3{1, 1, 1}));
  EXPECT_EQ(oli::sd_end_feedback(line), Value(true));
  EXPECT_EQ(oli::sd_end_feedback(line), Value());  // ended twice
  Value arrow2 = pers::update_direction(List{Value(Point3{1, 0, 0})}, arrow);
  EXPECT_EQ(preview::feedbacks().size(), 1u);  // the old arrow went
  pers::undraw_direction(arrow2);
  pers::undraw_direction(arrow2);
  EXPECT_TRUE(preview::feedbacks().empty());
}

}  // namespace
