// Flange type, pressure class and table choice.
#include <algorithm>

#include "flange.hpp"
#include "fv/tables.hpp"
#include "host/persistent.hpp"
#include "host/ui.hpp"

namespace fv_flange {

using host::List;
using host::Value;

fv::KeyTable flange_keys() { return {&fv::all_flanges_driver()}; }

bool meets_size(int ftype, const fv::EndSize& size, const std::string& key) {
  const auto dims = fv::flange_lookup(ftype, key);
  if (!dims || !dims->has_dy) return true;
  const fv::BuiltSize flange{dims->dy, std::nullopt, dims->dy, {}, fv::Typing::None};
  return fv::fit_size(size, flange).kind != fv::SizeFit::Kind::Refused;
}

namespace {

std::string text_of(const Value& v) { return v.is_text() ? v.as_text() : std::string(); }

// The diameter choice follows the current lists: their keys, the first chosen
// (which builds); no keys offer "none" only.
Value offer_keys(Run& r) {
  List keys;
  for (const auto& k : fv::all_flanges_driver()) keys.push_back(Value(k));
  if (keys.empty()) {
    r.set_range("dia1", {Value("none")});
    r.set("dia1", Value("none"));
    r.value_to_gui("dia1");
    return {};
  }
  r.set_range("dia1", keys);
  return r.set_value("dia1", keys.front());
}

void empty_lists() {
  fv::all_flanges().clear();
  fv::all_flanges_driver().clear();
}

}  // namespace

Value read_again_the_values(Run& r) {
  const std::string type_name = text_of(r.get("normreihe"));
  if (type_name.empty()) return {};
  auto& l = r.locals<FlangeLocals>();
  const FlangeType* t = find_flange_type(type_name);
  if (t) {
    l.ftype = t->code;
    l.stdname = standard_text(*t);
    const auto classes = class_list(*t);
    List range;
    for (const auto& c : classes) range.push_back(Value(c));
    r.set_range("pclass", range);
    r.set_title("pclass", t->ansi ? "Class" : "P Class");
    // A class the type does not offer (the start's "none", or the last type's
    // class) gives way to the type's remembered class, that one to the default.
    const std::string current = text_of(r.get("pclass"));
    if (std::find(classes.begin(), classes.end(), current) == classes.end()) {
      const Value stored = oli::sd_get_persistent_data(kApp, t->pclass_key, Value(t->pclass_default));
      const bool known =
          stored.is_text() && std::find(classes.begin(), classes.end(), stored.as_text()) != classes.end();
      r.set("pclass", known ? stored : Value(t->pclass_default));
      r.value_to_gui("pclass");
    }
    // Every class of the list has its table file.
    const std::string pclass = text_of(r.get("pclass"));
    r.set("datafilname", Value(table_file(*t, pclass)));
    r.value_to_gui("datafilname");
    l.starttext = pclass;
  }
  if (l.starttext.empty()) return {};
  const std::string file = text_of(r.get("datafilname"));
  if (!fv::read_flange_data(l.ftype, file, l.starttext)) empty_lists();
  return offer_keys(r);
}

}  // namespace fv_flange
