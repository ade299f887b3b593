// The dialog "Part Info": one part field; each pick is reported at once and
// the field is empty again for the next pick.
#include "fv/dialog_helpers.hpp"
#include "fv/dialog_start.hpp"
#include "host/dialog/dialog.hpp"
#include "inquire.hpp"

namespace fv_inquire {

using host::Value;
using namespace host::dialog;

namespace {

Value on_part(Run& r, bool) {
  const Value part = r.get("part");
  if (!part.is_nil()) report_part(part);
  fv::clear_pick(r, "part", {});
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
  d.on_init = fv::start_real_geometry;
  register_dialog(std::move(d));
}

}  // namespace fv_inquire
