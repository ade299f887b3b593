// The plant-code renaming command: the recognised piping parts of a picked
// assembly named after the assembly's KKS name, pipes and fittings "MR" and a
// running number, valves "AA" and a running number.
#include <array>
#include <cctype>
#include <string_view>

#include "fv/plant_parts.hpp"
#include "host/dialog/guard.hpp"
#include "host/dialog/hostops.hpp"
#include "host/format.hpp"
#include "host/kernel.hpp"
#include "host/tree.hpp"
#include "host/ui.hpp"
#include "labeling.hpp"

namespace fv_labeling {

using host::List;
using host::SelType;
using host::Value;
using namespace host::dialog;

namespace {

// Renames the parts below a picked assembly in two passes: first to temporary names, then to final
// ones. rename_to_kks checks the assembly's name, sorts the parts into one list per pipe kind and
// one for valves, and numbers them. The order of this table is therefore the order of numbering:
// straights come first, then elbows, and so on. Host refusals are counted and do not stop the run.
constexpr std::array<std::string_view, 6> kPipeKinds{"STRAIGHT", "ELBOW", "REDUCER", "Flange", "CAP", "Gasket"};
constexpr std::array<std::string_view, 6> kValveKinds{"W_VALVE_WHEEL", "W_VALVE_HANDLE", "W_VALVE_GEARBOX",
                                                      "F_VALVE_WHEEL", "F_VALVE_HANDLE", "F_VALVE_GEARBOX"};

// A name that is not text becomes empty, which kks_name then refuses for its length.
std::string name_of(const Value& obj) {
  const Value n = oli::sd_inq_obj_basename(obj);
  return n.is_text() ? n.as_text() : std::string();
}

// Accepts three letters, two digits, two letters and three digits, such as "ABC12DE345".
bool kks_name(std::string_view n) {
  // Comes first so that the index tests below stay inside the text.
  if (n.size() != 10) return false;
  auto digits = [&](std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i)
      if (!std::isdigit(static_cast<unsigned char>(n[i]))) return false;
    return true;
  };
  auto letters = [&](std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i)
      if (!std::isalpha(static_cast<unsigned char>(n[i]))) return false;
    return true;
  };
  return digits(3, 5) && digits(7, 10) && letters(0, 3) && letters(5, 7);
}

// One of these three keys is enough to mark the part as a fastener.
bool screw_or_nut(const Value& part) {
  for (const char* key : {"Dia931-2", "Dia2510", "Dia934"})
    if (!oli::sd_inq_item_attribute(part, "QEL-TABLE-INFO", key).is_nil()) return true;
  return false;
}

// Turns a refusal by the host into false, so the run can go on.
bool rename(const Value& part, const std::string& name) {
  return frame2::guard([&] {
           elan::change_name_pa(part, name);
           return Value(true);
         })
      .ok;
}

// Pads to two digits: 7 gives "ABC12DE345MR07" and 12 gives "ABC12DE345MR12". From 100 on the
// number follows "MR99.".
std::string pipe_name(const std::string& assy, int n) {
  const char* f = n <= 9 ? "~aMR0~a" : n > 99 ? "~aMR99.~a" : "~aMR~a";
  return host::format(f, {Value(assy), Value(n)});
}

// Pads to three digits, so 7 gives "ABC12AA007" and 42 gives "ABC12AA042".
std::string valve_name(const std::string& prefix, int n) {
  const char* f = n <= 9 ? "~a00~a" : n <= 99 ? "~a0~a" : "~a~a";
  return host::format(f, {Value(prefix), Value(n)});
}

// Stops before any part is touched if the assembly's name does not fit, since the final names are
// made from it.
void rename_to_kks(const Value& assy) {
  const std::string a = name_of(assy);
  if (!kks_name(a)) {
    host::show_refusal(host::format(
        "~a~%~%~a~%~%~a", {Value("Selected assembly doesn't have a standard KKS name in form of 'AAAnnAAnnn' !"),
                           Value("3 Letters + 2 numbers + 2 Letters + 3 numbers"),
                           Value("Please first rename the selected assembly to a correct KKS name !")}));
    return;
  }
  // Valves use only the first five characters: "ABC12DE345" gives "ABC12AA".
  const std::string prefix = host::format("~a~aAA", {Value(a.substr(0, 3)), Value(a.substr(3, 2))});
  std::array<List, kPipeKinds.size()> kinds;  // each in tree order
  List valves, all;                            // reverse tree order
  for (const auto& part : parts_below(assy)) {
    // Fasteners are passed over without the warning that other unrecognised parts get.
    if (screw_or_nut(part)) continue;
    const std::string t = fv::kind_of(part);
    const auto pipe = std::find(kPipeKinds.begin(), kPipeKinds.end(), t);
    if (!t.empty() && pipe != kPipeKinds.end()) {
      // The position in kPipeKinds is also the index of the list, so both have the same size by
      // declaration.
      kinds[static_cast<std::size_t>(pipe - kPipeKinds.begin())].push_back(part);
    } else if (!t.empty() && std::find(kValveKinds.begin(), kValveKinds.end(), t) != kValveKinds.end()) {
      valves.insert(valves.begin(), part);
    } else {
      // The part keeps its name and the renaming goes on.
      host::display_warning(host::format("Unrecognized Object is ignored ! '~a'", {Value(name_of(part))}));
      // Keeps the part out of all, so it gets no temporary name either.
      continue;
    }
    all.insert(all.begin(), part);
  }
  // Every recognised part gives up its name before any final name is given.
  std::vector<std::pair<Value, std::string>> original;
  // Without this pass a final name could still be in use by a part further down the list, for
  // example when the command is run again after a pipe was added.
  for (const auto& part : all) {
    // The old name must be stored before the rename, because give may need it later.
    original.emplace_back(part, name_of(part));
    rename(part, oli::sd_gen_obj_basename(oli::sd_inq_parent_obj(part), "temp_"));
  }
  // Looks the part up by its value; the list holds each part that went through the first pass.
  auto original_name = [&](const Value& part) {
    for (const auto& [p, n] : original)
      if (p == part) return n;
    return std::string();
  };
  int renamed = 0, refused = 0;
  // A refused final name gives the part its own name back, not a "temp_" one.
  auto give = [&](const Value& part, const std::string& name) {
    if (rename(part, name)) {
      ++renamed;
    } else {
      ++refused;
      rename(part, original_name(part));
    }
  };
  // One counter for all pipe kinds: with three straights and two elbows, the elbows get 04 and 05.
  int n = 0;
  for (const auto& kind : kinds)
    for (const auto& part : kind) give(part, pipe_name(a, ++n));
  // Valves are numbered from 1 again; their list is reversed, so the last valve in the tree gets
  // 001.
  n = 0;
  for (const auto& part : valves) give(part, valve_name(prefix, ++n));
  // Each refused name was shown as the host refused it: this is the count.
  if (refused > 0)
    host::show_report(host::format("~a parts renamed, ~a parts keep their names: the new name was refused !",
                                   {Value(renamed), Value(refused)}));
  else
    host::display_report(host::format("~a parts renamed", {Value(renamed)}));
}

}  // namespace

// Each pick renames at once and then empties the field; the nil test keeps an empty field from
// starting a run.
void register_kks_dialog() {
  DialogDef d;
  d.name = "fv_rename_to_kks";
  d.title = "KKS Rename";
  d.complete_focus_key = false;
  d.vars = {
      select("a_assy", "Assembly", {SelType::Assembly}, "assembly")
          .preselected()
          .satisfies(modifiable_contents)
          .ask("Select assembly to rename using KKS standards")
          .on_input([](Run& r, bool) {
            const Value assy = r.get("a_assy");
            if (assy.is_nil()) return Value();
            rename_to_kks(assy);
            r.set("a_assy", Value());
            return r.value_to_gui("a_assy");
          }),
  };
  d.on_init = [](Run& r) {
    r.disable_must_variable_check();
    // Called when the dialog opens, for its effect only; the result is not used.
    markers_assembly();
    return Value();
  };
  register_dialog(std::move(d));
}

}  // namespace fv_labeling
