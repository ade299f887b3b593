// The dialog "Part Info": one part field; each pick is reported at once and
// the field is empty again for the next pick.
#include "host/dialog/dialog.hpp"
#include "host/dialog/guard.hpp"
#include "host/dialog/hostops.hpp"
#include "host/kernel.hpp"
#include "inquire.hpp"

namespace fv_inquire {

using host::List;
using host::Value;
using namespace host::dialog;

namespace {

Value on_part(Run& r, bool) {
  const Value part = r.get("part");
  if (!part.is_nil()) report_part(part);
  pers::set_hilite_variable(part, false, List{});
  r.set("part", Value());
  pers::set_hilite_variable(Value(), true);
  r.value_to_gui("part");
  return {};
}

}  // namespace

void register_inquire_dialog() {
  DialogDef d;
  d.name = kCommand;
  d.title = "Part Info";
  d.complete_focus_key = false;
  d.vars = {
      select("part", "Part", {host::SelType::Part})
          .general()
          .hilite()
          .preselected()
          .ask("Select existing pipe to inquire parameters")
          .on_input(on_part),
  };
  d.on_init = [](Run& r) -> Value {
    frame2::guard([] {
      ppg_ui::geometry_mode(Value::kw("real"));
      return Value(true);
    });
    r.disable_must_variable_check();
    return {};
  };
  register_dialog(std::move(d));
}

}  // namespace fv_inquire
