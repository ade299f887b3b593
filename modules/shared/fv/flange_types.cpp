// Flange types, classes and table files; see flange_types.hpp.
#include "fv/flange_types.hpp"

#include <array>

namespace fv {

namespace {

// Codes 4 to 8 share one class key, so they share one last class; code 9 has its own. Each default
// must be a class for which kFiles has a file of that type, as PN25 is for codes 1 to 3 and 400
// for 4 to 9.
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
// A null entry means that the type does not know the class: PN64 has no stainless file. Row order
// is also the order of the class lists.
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
    // Codes 4 to 8 read the same ANSI file; a new code without its own case would land here too.
    default:
      return f.ansi;
  }
}

}  // namespace

std::span<const FlangeType> flange_types() { return kTypes; }

const FlangeType* find_flange_type(std::string_view name) {
  for (const auto& t : kTypes)
    if (name == t.name) return &t;
  return nullptr;
}

// Keeps the classes with a file for this type, so code 3 gives PN10, PN16, PN25 and PN40.
std::vector<std::string> class_list(const FlangeType& t) {
  std::vector<std::string> out;
  for (const auto& f : kFiles)
    if (file_of(t, f)) out.emplace_back(f.pclass);
  return out;
}

std::string table_file(const FlangeType& t, std::string_view pclass) {
  // The null test comes first because a std::string must not be made from a null pointer: code 3
  // with "PN64" falls through to the empty text, code 4 with "300" gives "pipdat45.dat".
  for (const auto& f : kFiles)
    if (pclass == f.pclass && file_of(t, f)) return file_of(t, f);
  return {};
}

std::string standard_text(const FlangeType& t) {
  if (t.code == 1 || t.code == 2) return "EN 1092-1";
  if (t.code == 3) return "EN 1092-1 (Stainless)";
  if (t.code == 9) return "ANSI B16.5";
  // The type's name is appended whole, so code 5 gives "ANSI B16.5 - ANSI Slip On".
  return "ANSI B16.5 - " + std::string(t.name);
}

}  // namespace fv
