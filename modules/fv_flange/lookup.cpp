// Flange type, pressure class and table choice.
#include <algorithm>
#include <array>

#include "flange.hpp"
#include "fv/tables.hpp"
#include "host/format.hpp"
#include "host/persistent.hpp"
#include "host/ui.hpp"

namespace fv_flange {

using host::List;
using host::Value;

namespace {

constexpr std::array<FlangeType, 9> kTypes{{
    {"EN 1092-1", 1, false, "PCLASS_1092", "PN25"},
    {"DIN Blind", 2, false, "PCLASS_DIN_BLIND", "PN25"},
    {"DIN Blind (Stainless)", 3, false, "PCLASS_DIN_BLIND_STAINLESS", "PN25"},
    {"ANSI Welding Neck", 4, true, "PCLASS_ANSI", "400"},
    {"ANSI Slip On", 5, true, "PCLASS_ANSI", "400"},
    {"ANSI Socket Welding", 6, true, "PCLASS_ANSI", "400"},
    {"ANSI Threaded", 7, true, "PCLASS_ANSI", "400"},
    {"ANSI Lap Joint", 8, true, "PCLASS_ANSI", "400"},
    {"ANSI Blind", 9, true, "PCLASS_ANSI_BLIND", "400"},
}};

struct ClassFiles {
  const char* pclass;
  const char *en, *din_blind, *stainless, *ansi, *ansi_blind;
};
constexpr std::array<ClassFiles, 13> kFiles{{
    {"PN10", "pipdat18b.dat", "pipdat19b.dat", "pipdat148.dat", nullptr, nullptr},
    {"PN16", "pipdat18c.dat", "pipdat19c.dat", "pipdat149.dat", nullptr, nullptr},
    {"PN25", "pipdat18d.dat", "pipdat19d.dat", "pipdat150.dat", nullptr, nullptr},
    {"PN40", "pipdat18e.dat", "pipdat19e.dat", "pipdat151.dat", nullptr, nullptr},
    {"PN64", "pipdat18f.dat", "pipdat19f.dat", nullptr, nullptr, nullptr},
    {"PN100", "pipdat18g.dat", "pipdat19g.dat", nullptr, nullptr, nullptr},
    {"150", nullptr, nullptr, nullptr, "pipdat44.dat", "pipdat29a.dat"},
    {"300", nullptr, nullptr, nullptr, "pipdat45.dat", "pipdat29b.dat"},
    {"400", nullptr, nullptr, nullptr, "pipdat46.dat", "pipdat29c.dat"},
    {"600", nullptr, nullptr, nullptr, "pipdat47.dat", "pipdat29d.dat"},
    {"900", nullptr, nullptr, nullptr, "pipdat48.dat", "pipdat29e.dat"},
    {"1500", nullptr, nullptr, nullptr, "pipdat49.dat", "pipdat29f.dat"},
    {"2500", nullptr, nullptr, nullptr, "pipdat50.dat", "pipdat29g.dat"},
}};

const char* file_of(const FlangeType& t, const ClassFiles& f) {
  switch (t.code) {
    case 1:
      return f.en;
    case 2:
      return f.din_blind;
    case 3:
      return f.stainless;
    case 9:
      return f.ansi_blind;
    default:
      return f.ansi;
  }
}

std::string text_of(const Value& v) { return v.is_text() ? v.as_text() : std::string(); }

}  // namespace

std::span<const FlangeType> flange_types() { return kTypes; }

const FlangeType* find_flange_type(std::string_view name) {
  for (const auto& t : kTypes)
    if (name == t.name) return &t;
  return nullptr;
}

std::vector<std::string> class_list(const FlangeType& t) {
  std::vector<std::string> out;
  for (const auto& f : kFiles)
    if (file_of(t, f)) out.emplace_back(f.pclass);
  return out;
}

std::string table_file(const FlangeType& t, std::string_view pclass) {
  for (const auto& f : kFiles)
    if (pclass == f.pclass && file_of(t, f)) return file_of(t, f);
  return {};
}

std::string standard_text(const FlangeType& t) {
  if (t.code == 1 || t.code == 2) return "EN 1092-1";
  if (t.code == 3) return "EN 1092-1 (Stainless)";
  if (t.code == 9) return "ANSI B16.5";
  return host::format("ANSI B16.5 - ~a", {Value(t.name)});
}

bool key_in_table(std::string_view key) {
  const auto& keys = fv::all_flanges_driver();
  return std::find(keys.begin(), keys.end(), key) != keys.end();
}

namespace {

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
    if (text_of(r.get("pclass")) == "none") {
      // A remembered class the type does not know gives way to the default.
      const Value stored = oli::sd_get_persistent_data(kApp, t->pclass_key, Value(t->pclass_default));
      const bool known =
          stored.is_text() && std::find(classes.begin(), classes.end(), stored.as_text()) != classes.end();
      r.set("pclass", known ? stored : Value(t->pclass_default));
      r.value_to_gui("pclass");
    }
    const std::string pclass = text_of(r.get("pclass"));
    const std::string file = table_file(*t, pclass);
    if (file.empty()) {
      oli::sd_display_message(host::format("PCLASS ~a not found !!", {r.get("pclass")}));
      // The record kind has switched: no rows of the other kind stay offered.
      empty_lists();
      offer_keys(r);
      return {};
    }
    r.set("datafilname", Value(file));
    r.value_to_gui("datafilname");
    l.starttext = pclass;
  }
  if (l.starttext.empty()) return {};
  const std::string file = text_of(r.get("datafilname"));
  if (!fv::read_flange_data(l.ftype, file, l.starttext)) empty_lists();
  return offer_keys(r);
}

}  // namespace fv_flange
