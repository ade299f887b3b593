// Flange standard and pressure class of the nozzles -> flange table section.
#include <algorithm>
#include <array>
#include <utility>

#include "fv/tables.hpp"
#include "host/format.hpp"
#include "host/persistent.hpp"
#include "host/ui.hpp"
#include "pump.hpp"

namespace fv_pump {

using host::List;
using host::Value;

namespace {

// A row holds name, code, ANSI flag, key of the remembered class and default class. Code 0 marks a
// type without classes, whose key or default may be null, so test the code before using either.
// The ANSI types with a code share PCLASS_ANSI: a class chosen for Slip On is also the one
// Threaded starts with.
constexpr std::array<PumpStandard, 9> kStandards{{
    {"EN 1092-1", 1, false, "PCLASS_1092", "PN25"},
    {"EN 1092-1", 1, false, "PCLASS_1092", "PN25"},
    {"EN 1092-1 (Stainless)", 0, false, nullptr, nullptr},
    {"ANSI Welding Neck", 4, true, "PCLASS_ANSI", "400"},
    {"ANSI Slip On", 5, true, "PCLASS_ANSI", "400"},
    {"ANSI Socket Welding", 6, true, "PCLASS_ANSI", "400"},
    {"ANSI Threaded", 7, true, "PCLASS_ANSI", "400"},
    {"ANSI Lap Joint", 8, true, "PCLASS_ANSI", "400"},
    {"ANSI Blind", 0, true, "PCLASS_ANSI_BLIND", nullptr},
}};

// Classes and files are paired by index: PN25 is entry 2 and so is pipdat18d.dat. Insert or remove
// in both arrays together.
constexpr std::array<const char*, 6> kEnClasses{"PN10", "PN16", "PN25", "PN40", "PN64", "PN100"};
constexpr std::array<const char*, 6> kEnFiles{"pipdat18b.dat", "pipdat18c.dat", "pipdat18d.dat",
                                              "pipdat18e.dat", "pipdat18f.dat", "pipdat18g.dat"};
// Paired in the same way; class 400 belongs to pipdat46.dat.
constexpr std::array<const char*, 7> kAnsiClasses{"150", "300", "400", "600", "900", "1500", "2500"};
constexpr std::array<const char*, 7> kAnsiFiles{"pipdat44.dat", "pipdat45.dat", "pipdat46.dat", "pipdat47.dat",
                                                "pipdat48.dat", "pipdat49.dat", "pipdat50.dat"};

std::string text_of(const Value& v) { return v.is_text() ? v.as_text() : std::string(); }

// Both nozzles offer the keys of the current section. Each keeps its size when
// the section holds it; otherwise it takes the first key, and a size the
// designer had is named as replaced.
void offer_keys(Run& r, const PumpStandard& s) {
  List keys;
  for (const auto& k : fv::all_flanges_driver()) keys.push_back(Value(k));
  // An empty section offers the single entry "none", so the range is never empty.
  const Value first = keys.empty() ? Value("none") : keys.front();
  if (keys.empty()) keys.push_back(Value("none"));
  for (const auto& [var, side] : {std::pair{"pump_dia1", "suction"}, std::pair{"pump_dia2", "pressure"}}) {
    const Value old = r.get(var);
    // Tested against the section just loaded. With keys DN100 and DN125, an old DN80 becomes DN100
    // and a warning says so, while an old DN125 stays.
    const bool held = old.is_text() && key_in_flange_table(old.as_text());
    r.set_range(var, keys);
    r.set_value(var, held ? old : first);
    // No warning when there was no size to lose or the section is empty and has no replacement.
    if (!held && old.is_text() && old.as_text() != "none" && first.as_text() != "none")
      host::show_warning(host::format("~a ~a has no flange for the ~a nozzle ~a - it takes ~a !",
                                      {Value(s.name), r.get("pclass"), Value(side), old, first}));
  }
}

}  // namespace

std::span<const PumpStandard> pump_standards() { return kStandards; }

// The name must match exactly and the first match wins. The pointer leads into the constant table
// and stays valid; an unknown name gives null.
const PumpStandard* find_standard(std::string_view name) {
  for (const auto& s : kStandards)
    if (name == s.name) return &s;
  return nullptr;
}

std::span<const char* const> classes_of(const PumpStandard& s) {
  if (s.code == 0) return {};
  if (s.ansi) return kAnsiClasses;
  return kEnClasses;
}

// An empty result means the standard does not offer this class, and callers use it as that test.
std::string class_file(const PumpStandard& s, std::string_view pclass) {
  const auto classes = classes_of(s);
  for (std::size_t i = 0; i < classes.size(); ++i)
    if (pclass == classes[i]) return s.ansi ? kAnsiFiles[i] : kEnFiles[i];
  return {};
}

bool key_in_flange_table(std::string_view key) {
  const auto& keys = fv::all_flanges_driver();
  return std::find(keys.begin(), keys.end(), key) != keys.end();
}

void read_again_the_values(Run& r) {
  const PumpStandard* s = find_standard(text_of(r.get("normreihe")));
  // An unknown or unusable type leaves the class, the locals and the loaded section untouched.
  if (!s || s->code == 0) return;
  auto& l = r.locals<PumpLocals>();
  const auto classes = classes_of(*s);
  List range;
  for (const char* c : classes) range.push_back(Value(c));
  r.set_range("pclass", range);
  r.set_title("pclass", s->ansi ? "Class" : "P Class");
  // A remembered class the standard does not offer gives way to the default.
  const Value stored = oli::sd_get_persistent_data(kApp, s->pclass_key, Value(s->pclass_default));
  // as_text is reached just when class_file knew the class, so stored is text by then. For EN
  // 1092-1 a stored PN64 is kept, while a stored "150" gives PN25.
  const std::string pclass = class_file(*s, text_of(stored)).empty() ? s->pclass_default : stored.as_text();
  r.set("pclass", Value(pclass));
  r.value_to_gui("pclass");
  // From here on this is the type on_standard returns to after a refusal.
  l.standard = s->name;
  l.ftype = s->code;
  // The lists never keep rows of another kind: a missing file empties them.
  if (!fv::read_flange_data(s->code, class_file(*s, pclass), pclass)) {
    fv::all_flanges().clear();
    fv::all_flanges_driver().clear();
  }
  // Must come last: it reads the freshly loaded keys and names the new class in its warning.
  offer_keys(r, *s);
}

}  // namespace fv_pump
