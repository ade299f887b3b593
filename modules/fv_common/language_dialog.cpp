// The language dialog qel_fv_set_language: one choice "Language"; OK sets
// fv_lang, reloads both message tables and rebuilds the main task menu.
#include "fv_common.hpp"
#include "host/appui.hpp"
#include "host/dialog/dialog.hpp"
#include "host/registry.hpp"
#include "host/text.hpp"

namespace fv_common {

namespace {

using host::List;
using host::Value;

// The choices in the order of fv_lang 1..7.
const List& language_choices() {
  static const List choices = {"English", "Deutsch", "Francais", "Italiano", "Espanol", "Ruski", "Turkce"};
  return choices;
}

Value choice_for_current_language() {
  const Value& lang = host::settings().get("fv_lang");
  if (!lang.is_int() || lang.as_int() < 1 || lang.as_int() > 7) return {};
  return language_choices()[static_cast<std::size_t>(lang.as_int() - 1)];
}

}  // namespace

void register_language_dialog() {
  using namespace host::dialog;
  DialogDef d;
  d.name = "qel_fv_set_language";
  d.title = "Language";
  d.optional_symbols = false;  // its UI entry: :type :range and the value symbol only
  d.vars = {choice("setlang", "Language").range(language_choices()).required().init([](Run&) {
    return choice_for_current_language();
  })};
  d.on_ok = [](Run& r) -> Value {
    const Value& chosen = r.get("setlang");
    const List& choices = language_choices();
    for (std::size_t i = 0; i < choices.size(); ++i)
      if (oli::sd_string_equal(chosen, choices[i])) {
        host::settings().set("fv_lang", static_cast<int>(i + 1));
        break;
      }
    host::functions().call("read_fv_menu_messages");
    oli::sd_destroy_main_task_menu(kApplication);
    return host::functions().call("create_fluvane_main_menu");
  };
  register_dialog(std::move(d));
}

}  // namespace fv_common
