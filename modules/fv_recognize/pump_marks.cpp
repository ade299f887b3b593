// "Recognize Pump": a hand-modelled pump becomes a pump of the application:
// FV_FACE_INFO on its two gasket faces (flanges connect there) and FV_INFO on
// the part.
#include "fv/parts.hpp"
#include "host/tree.hpp"
#include "host/ui.hpp"
#include "recognize.hpp"

namespace fv_recognize {

using host::List;
using host::Value;
using namespace host::dialog;

namespace {

// The nominal sizes a gasket face may have: the keys of the flange tables.
List nominal_sizes() {
  List out;
  for (const char* k : {"DN50", "DN65", "DN80", "DN100", "DN125", "DN150", "DN200", "DN250", "DN300", "DN350", "DN400"})
    out.push_back(Value(k));
  return out;
}

struct PumpLocals {
  List list1, list2;  // the sizes offered for Dia1 and Dia2
};

bool faces_acceptable(Run& r) {
  return two_picks_on_one_part(r, "face1", "face2", "Gasketface 1 and Gasketface 2 must be two different faces !",
                               "Both faces must belong to the same object !");
}

Value mark_pump(Run& r) {
  const Value f1 = r.get("face1"), f2 = r.get("face2");
  const Value part = owner_part(f2);
  detach_from_all(part, host::SelType::Plane, "FV_FACE_INFO");
  oli::sd_detach_item_attribute(part, "FV_INFO");
  // "MIRRORFACE" holds the text "1", as the flange and pump builders write it.
  fv::attach_fv_attribute(f1, "FV_FACE_INFO", List{"MIRRORFACE", "1", "Dia", r.get("dia1")});
  fv::attach_fv_attribute(f2, "FV_FACE_INFO", List{"MIRRORFACE", "1", "Dia", r.get("dia2")});
  fv::attach_fv_attribute(part, "FV_INFO",
                          List{"Typ", "PUMP", "Dia1", r.get("dia1"), "Dia2", r.get("dia2"), "Standard", "EN 1092-1"});
  pers::set_path_modified(part);
  return Value(true);
}

}  // namespace

void register_pump_dialog() {
  DialogDef d;
  d.name = "fv_recognize_pump";
  d.title = "Recognize Pump";
  d.runtime_ranges = true;
  d.vars = {
      select("face1", "Gasketface 1", {host::SelType::Plane}).general().hilite().preselected().required()
          .ask("Select first gasketface"),
      choice("dia1", "Dia1").range({Value("none")}).init(Value("none")).required().ask("Select sunction side diameter"),
      separator("title-374", "Title-374"),
      select("face2", "Gasketface 2", {host::SelType::Plane}).general().hilite().preselected().required()
          .ask("Select seocnd gasketface"),
      choice("dia2", "Dia2").range({Value("none")}).init(Value("none")).required().ask("Select sunction side diameter"),
      choice("standard", "Standard").range({Value("none")}).init(Value("none")).required().ask("Select standard"),
  };
  d.declare_locals<PumpLocals>();
  d.on_init = [](Run& r) {
    auto& l = r.locals<PumpLocals>();
    l.list1 = nominal_sizes();
    l.list2 = nominal_sizes();
    r.set_range("dia1", l.list1);
    r.set_range("dia2", l.list2);
    for (const char* v : {"dia1", "dia2"}) {
      r.set(v, Value("DN400"));
      r.value_to_gui(v);
    }
    return Value();
  };
  d.ok_check = faces_acceptable;
  d.on_ok = mark_pump;
  register_dialog(std::move(d));
}

}  // namespace fv_recognize
