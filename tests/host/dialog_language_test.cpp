// The language dialog qel_fv_set_language as the engine's first user: its
// registration, panel and runs (choice, range error, OK, Cancel, must check,
// choosing the variable again while it waits).
#include <gtest/gtest.h>

#include "dialog_test_util.hpp"

namespace {

using namespace dialog_test;

std::vector<std::string> module_calls;  // calls of the application module's stand-ins

const std::vector<std::string> kLanguages = {"English", "Deutsch", "Francais", "Italiano",
                                             "Espanol", "Ruski",   "Turkce"};

// The command as its module will declare it.
void define_language() {
  List range;
  for (const auto& l : kLanguages) range.emplace_back(l);
  DialogDef d;
  d.name = "qel_fv_set_language";
  d.title = "Language";
  d.optional_symbols = false;
  d.vars = {choice("setlang", "Language").range(range).required().init([](Run&) -> Value {
    const Value& lang = settings().get("fv_lang");
    if (lang.is_int() && lang.as_int() >= 1 && lang.as_int() <= 7)
      return Value(kLanguages[static_cast<std::size_t>(lang.as_int() - 1)]);
    return {};
  })};
  d.on_ok = [](Run& r) -> Value {
    const Value& chosen = r.get("setlang");
    for (std::size_t i = 0; i < kLanguages.size(); ++i)
      if (chosen.is_text() && chosen.as_text() == kLanguages[i]) {
        settings().set("fv_lang", Value(static_cast<int>(i + 1)));
        break;
      }
    functions().call("test-read_fv_menu_messages");
    functions().call("test-sd-destroy-main-task-menu", List{Value("Fluvane")});
    return functions().call("test-create_fluvane_main_menu");
  };
  register_dialog(std::move(d));
}

class LanguageDialog : public DialogTest {
protected:
  void SetUp() override {
    DialogTest::SetUp();
    settings().set("fv_lang", Value(3));
    module_calls.clear();
    // Stand-ins for the message reader and the menu calls of the application module.
    for (std::string name : {"read_fv_menu_messages", "sd-destroy-main-task-menu", "create_fluvane_main_menu"})
      functions().define("test-" + name, [name](const List&) -> Value {
        module_calls.push_back(name);
        return name == "create_fluvane_main_menu" ? Value("menu") : Value();
      });
    define_language();
  }
  void TearDown() override {
    settings().unbind("fv_lang");
    DialogTest::TearDown();
  }
};

TEST_F(LanguageDialog, RegistersInTheFixedOrderWithThirteenUpdates) {
  const std::vector<std::string> keys = {
      "pers::qel_fv_set_language_entry",
      "pers::qel_fv_set_language_exit",
      "pers::qel_fv_set_language-end->top-prompt",
      "(qel_fv_set_language frame2::action-interrupt-by-iaction)",
      "(qel_fv_set_language frame2::action-continue-from-iaction)",
      "pers::qel_fv_set_language-init->top-prompt",
      "pers::qel_fv_set_language->complete-button-focus",
      "pers::qel_fv_set_language-top-prompt->top-opt",
      "pers::qel_fv_set_language-top-opt->top-opt-error",
      "pers::qel_fv_set_language-top-opt->setlang",
      "pers::qel_fv_set_language-setlang->top-prompt",
      "pers::qel_fv_set_language-setlang->top-prompt-not-ok",
      "pers::qel_fv_set_language-setlang-cancelled->top-opt",
  };
  EXPECT_EQ(gui_keys("qel_fv_set_language"), keys);

  std::vector<std::string> expected_steps = {
      "pers::*actions* qel_fv_set_language",
      "frame2::action-eval (frame2::terminateal 0)",
      "frame2::set-action-frame-type-from-action-definition :user-frame",
      "function qel_fv_set_language",
      "function pers::qel_fv_set_language-install-function"};
  for (const auto& k : keys) expected_steps.push_back("gui-update " + k);
  expected_steps.push_back("function pers::qel_fv_set_language-update-dependent-variables");
  expected_steps.push_back("pers::set-dialog-ui-data");
  expected_steps.push_back("pers::attach-dialog-to-toolbox :toolbox-dialog-title \"Language\" :toolbox-button nil");
  EXPECT_EQ(registration_steps("qel_fv_set_language"), expected_steps);

  // A reload registers again without duplicates.
  define_language();
  EXPECT_EQ(actions().size(), 1u);
  EXPECT_EQ(gui_keys("qel_fv_set_language").size(), 13u);
  EXPECT_EQ(toolbox().size(), 1u);
}

TEST_F(LanguageDialog, DescribesItsPanelAndUiData) {
  const PList& data = dialog_ui_data("qel_fv_set_language");
  EXPECT_EQ(plist_get(data, Value::kw("dialog-title")), Value("Language"));
  EXPECT_EQ(plist_get(data, Value::kw("panel-name")), Value("QEL_FV_SET_LANGUAGE"));
  EXPECT_EQ(plist_get(data, Value::kw("must-variable-check-symbol")),
            Value("pers::qel_fv_set_language-must-variable-check"));
  const Value& range = plist_get(plist_get(data, Value::kw("range-plist")).as_plist(), Value::kw("setlang"));
  ASSERT_TRUE(range.is_list());
  EXPECT_EQ(range.as_list().size(), 7u);
  const Value& entry = plist_get(plist_get(data, Value::kw("variables-ui")).as_plist(), Value::kw("setlang"));
  EXPECT_EQ(to_display(entry), "(:type :range :value-symbol \"pers::ext-qel_fv_set_language-setlang\")");
  EXPECT_EQ(dialog_title("qel_fv_set_language"), "Language");

  const Value panel = functions().call("pers::qel_fv_set_language-install-function");
  const List& parts = panel.as_list();
  EXPECT_EQ(to_display(parts[0]),
            "(:dialog \"qel_fv_set_language\" :panel-name \"QEL_FV_SET_LANGUAGE\" :panel-variable-sequence "
            "(:setlang) :main-dialog \"qel_fv_set_language\" :dialog-title \"Language\")");
  EXPECT_EQ(to_display(parts[1].as_list()[0]),
            "(:keyword :setlang :name \"SETLANG\" :title \"Language\" :range (\"English\" \"Deutsch\" \"Francais\" "
            "\"Italiano\" \"Espanol\" \"Ruski\" \"Turkce\") :toggle-type :toggle-data :toggle-release-action NIL "
            ":toggle-push-action \":setlang\" :size :half)");
}

TEST_F(LanguageDialog, OpensWithTheCurrentLanguageAndTheUpdateFunctionRefreshesOnlyItself) {
  start("qel_fv_set_language");
  ASSERT_TRUE(running());
  EXPECT_EQ(state_name(), "pers::top-prompt-real");
  EXPECT_EQ(top()->get("setlang"), Value("Francais"));
  EXPECT_EQ(calls(),
            (std::vector<std::string>{
                "pers::enter-dialog-ui \"QEL_FV_SET_LANGUAGE\" \"pers::qel_fv_set_language-install-function\" "
                ":parameter-list NIL :without-show T",
                "agent::initialize-dialog-tracking",
                "pers::send-to-variable-ui \"QEL_FV_SET_LANGUAGE\" :setlang \"Francais\" :updatep T "
                ":enable-supplied-p NIL :enable NIL :optional-supplied-p NIL :optional NIL",
                "pers::update-variable-ui \"QEL_FV_SET_LANGUAGE\" :setlang",
                "ui::show-shell-menu-box \"QEL_FV_SET_LANGUAGE\"",
                "pers::update-complete-button-focus \"QEL_FV_SET_LANGUAGE\""}));
  ui_log().calls.clear();
  functions().call("pers::qel_fv_set_language-update-dependent-variables", List{Value::kw("setlang")});
  EXPECT_EQ(calls(), (std::vector<std::string>{"pers::update-variable-ui \"QEL_FV_SET_LANGUAGE\" :setlang"}));
  EXPECT_THROW(functions().call("pers::qel_fv_set_language-update-dependent-variables", List{Value::kw("nolang")}),
               HostError);
}

TEST_F(LanguageDialog, ChoiceInRangeIsStoredAndOkSetsTheLanguage) {
  start("qel_fv_set_language");
  clear_trace();
  feed(kwi("setlang"));
  EXPECT_EQ(waiting_variable(), "setlang");
  feed(val("Ruski"));
  EXPECT_EQ(top()->get("setlang"), Value("Ruski"));
  EXPECT_EQ(transitions(), (std::vector<std::string>{"pers::qel_fv_set_language-top-prompt->top-opt",
                                                     "pers::qel_fv_set_language-top-opt->setlang",
                                                     "pers::qel_fv_set_language-setlang->top-prompt",
                                                     "pers::qel_fv_set_language->complete-button-focus"}));
  EXPECT_EQ(state_name(), "pers::top-prompt-real");
  ui_log().calls.clear();
  ok();
  EXPECT_FALSE(running());
  EXPECT_EQ(settings().get("fv_lang"), Value(6));
  EXPECT_EQ(module_calls,
            (std::vector<std::string>{"read_fv_menu_messages", "sd-destroy-main-task-menu", "create_fluvane_main_menu"}));
  EXPECT_EQ(last_action_result(), Value("menu"));
  EXPECT_EQ(calls(), (std::vector<std::string>{"frame2::set_action_result \"menu\"", "pers::clear-dialog-polestars",
                                               "pers::reset-variable-ui \"QEL_FV_SET_LANGUAGE\" :setlang",
                                               "pers::exit-dialog-ui \"QEL_FV_SET_LANGUAGE\""}));
}

TEST_F(LanguageDialog, ChoiceOutOfRangeKeepsTheOldValueAndIsReportedWithItsPosition) {
  start("qel_fv_set_language");
  feed(kwi("setlang", 3));
  clear_trace();
  feed(val("Klingon", 4));
  EXPECT_EQ(top()->get("setlang"), Value("Francais"));
  EXPECT_TRUE(took("pers::qel_fv_set_language-setlang->top-prompt-not-ok"));
  EXPECT_EQ(state_name(), "pers::top-prompt-real");
  EXPECT_EQ(last_message().rfind("test.jou:4:1: \"Klingon\" is not in the range of Language", 0), 0u) << last_message();
  // An input the choice state cannot take at all (a pick) is reported, the state asks again.
  feed(kwi("setlang"));
  feed(pick("/p1", Point3{1, 2, 3}));
  EXPECT_EQ(waiting_variable(), "setlang");
  EXPECT_NE(last_message().find("is not a valid input for Language"), std::string::npos);
}

TEST_F(LanguageDialog, CancelChangesNothing) {
  start("qel_fv_set_language");
  feed(kwi("setlang"));
  feed(val("Deutsch"));
  cancel();
  EXPECT_FALSE(running());
  EXPECT_EQ(settings().get("fv_lang"), Value(3));
  EXPECT_TRUE(module_calls.empty());
  EXPECT_EQ(last_action_result(), Value());
}

TEST_F(LanguageDialog, OkWithoutAChoiceFailsTheMustCheckAndKeepsTheDialogOpen) {
  settings().set("fv_lang", Value(9));
  start("qel_fv_set_language");
  EXPECT_EQ(top()->get("setlang"), Value());
  clear_trace();
  ok();
  ASSERT_TRUE(running());
  EXPECT_EQ(last_message(), "Please enter a value for: Language");
  EXPECT_TRUE(took("pers::qel_fv_set_language-end->top-prompt"));
  EXPECT_EQ(state_name(), "pers::top-prompt-real");
  EXPECT_TRUE(module_calls.empty());
  feed(kwi("setlang"));
  feed(val("English"));
  ok();
  EXPECT_FALSE(running());
  EXPECT_EQ(settings().get("fv_lang"), Value(1));
}

TEST_F(LanguageDialog, ChoosingTheVariableAgainWhileItWaitsCancelsTheWaitingInput) {
  start("qel_fv_set_language");
  feed(kwi("setlang"));
  clear_trace();
  feed(kwi("setlang"));
  EXPECT_EQ(transitions(), (std::vector<std::string>{"pers::qel_fv_set_language-setlang-cancelled->top-opt",
                                                     "pers::qel_fv_set_language-top-opt->setlang"}));
  EXPECT_EQ(waiting_variable(), "setlang");
  EXPECT_EQ(top()->get("setlang"), Value("Francais"));
  // An unknown option at the top prompt is an error and back to the top prompt.
  feed(val("Italiano"));
  feed(kwi("nothing", 9));
  EXPECT_TRUE(took("pers::qel_fv_set_language-top-opt->top-opt-error"));
  EXPECT_EQ(last_message(), "test.jou:9:1: :nothing is not an option of Language");
  EXPECT_EQ(top()->get("setlang"), Value("Italiano"));
}

}  // namespace
