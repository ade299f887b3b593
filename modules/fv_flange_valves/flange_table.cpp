// Flange type and pressure class of the valve flanges -> flange table section.
#include <algorithm>
#include <array>

#include "flange_valves.hpp"
#include "fv/flange_types.hpp"
#include "fv/tables.hpp"
#include "host/format.hpp"
#include "host/persistent.hpp"
#include "host/ui.hpp"

namespace fv_flange_valves {

using host::List;
using host::Value;

namespace {

// Named because it is both offered in the list and singled out in flange_type_refusal.
constexpr const char* kStainless = "EN 1092-1 (Stainless)";
// The valve flanges' types in the order of the type choice, each once.
constexpr std::array<const char*, 7> kTypes{"EN 1092-1",         kStainless,     "ANSI Welding Neck",
                                            "ANSI Slip On",      "ANSI Socket Welding", "ANSI Threaded",
                                            "ANSI Lap Joint"};

std::string text_of(const Value& v) { return v.is_text() ? v.as_text() : std::string(); }

// Both lists go together, so no diameter stays on offer without its row. With them empty, a picked
// flange of another diameter is refused.
void empty_lists() {
  fv::all_flanges().clear();
  fv::all_flanges_driver().clear();
}

}  // namespace

List flange_type_choices() {
  List out;
  for (const char* t : kTypes) out.push_back(Value(t));
  return out;
}

// The order decides the message: first the stainless type, then names missing from the shared
// table or from this module's choices, last a known type whose code is not built.
std::optional<std::string> flange_type_refusal(const Value& type) {
  const std::string name = text_of(type);
  if (name == kStainless) return "Flange EN 1092-1 (Stainless) - Not ready yet ! No table gives its sizes.";
  const fv::FlangeType* t = fv::find_flange_type(name);
  if (!t || std::find(kTypes.begin(), kTypes.end(), name) == kTypes.end())
    return host::format("Flange type ~a is not known !", {type});
  if (!fv::flange_code_built(t->code)) return fv::flange_not_built_message(t->code);
  return std::nullopt;
}

void read_again_the_values(Run& r, bool use_stored) {
  const fv::FlangeType* t = fv::find_flange_type(text_of(r.get("flange_normreihe")));
  // An unknown type leaves the class, the rows and the record code untouched.
  if (!t) return;
  auto& l = r.locals<FlangeValveLocals>();
  l.ftype = t->code;
  const auto classes = fv::class_list(*t);
  List range;
  for (const auto& c : classes) range.push_back(Value(c));
  r.set_range("pclass", range);
  r.set_title("pclass", t->ansi ? "Class" : "P Class");
  std::string pclass = text_of(r.get("pclass"));
  if (use_stored) {
    // A remembered class the type does not offer gives way to the default.
    const Value stored = oli::sd_get_persistent_data(kApp, t->pclass_key, Value(t->pclass_default));
    // The stored class is checked against this type's list. The dialog's own class is not; one
    // without a table file is caught below.
    const bool known = stored.is_text() && std::find(classes.begin(), classes.end(), stored.as_text()) != classes.end();
    pclass = known ? stored.as_text() : t->pclass_default;
  }
  r.set("pclass", Value(pclass));
  r.value_to_gui("pclass");
  const std::string file = fv::table_file(*t, pclass);
  if (file.empty()) {
    host::show_refusal(host::format("PCLASS ~a not found !!", {Value(pclass)}));
    // The lists never keep rows of another type or class.
    empty_lists();
    l.starttext.clear();
    return;
  }
  r.set("flange_datafilname", Value(file));
  r.value_to_gui("flange_datafilname");
  // The class names the section within the file: with PN16 chosen, the section PN16 is read.
  l.starttext = pclass;
  // A failed read must not leave the previous rows in place, or a valve could be built with
  // flanges of the wrong class.
  if (!fv::read_flange_data(l.ftype, file, l.starttext)) empty_lists();
}

}  // namespace fv_flange_valves
