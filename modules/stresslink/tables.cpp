// The section and load tables of the export: pipe sections by outside
// diameter and wall (SE1, SE2 ...), load sets by temperature and pressure
// (V1, V2 ...), and the suffixes a layout record names them by.
#include <cmath>

#include "fv/plant_parts.hpp"
#include "host/format.hpp"
#include "host/number.hpp"
#include "host/tree.hpp"
#include "host/ui.hpp"
#include "host/vec.hpp"
#include "stresslink.hpp"

namespace stresslink {

std::string part_name(const Value& part) { return host::to_display(oli::sd_inq_obj_pathname(part)); }

std::string kind_of(const Value& part) { return fv::kind_of(part); }

// A mark that should hold a number: a number, or a text the strict parser
// reads whole; anything else is reported and counts as missing.
std::optional<Value> number_mark(const Value& part, const char* attr, const char* key) {
  const Value v = oli::sd_inq_item_attribute(part, attr, key);
  if (v.is_nil()) return std::nullopt;
  if (v.is_number() && std::isfinite(v.as_number())) return v;
  if (v.is_text())
    if (auto n = host::parse_number(v.as_text()); n && std::isfinite(n->as_number())) return *n;
  // What the missing value costs is told where it is decided: a part left out, a load not named.
  host::display_warning(host::format("*** Warning: \"~a\" of '~a' is not a number and is ignored !",
                                     {Value(key), Value(part_name(part))}));
  return std::nullopt;
}

const Section* section_named(const ExportState& s, const std::string& name) {
  for (const auto& e : s.sec_list)
    if (e.name == name) return &e;
  return nullptr;
}

bool is_section_name(const ExportState& s, const std::string& name) { return section_named(s, name) != nullptr; }

bool add_to_list(ExportState& s, const Value& dy, const Value& t) {
  for (const auto& e : s.sec_list)
    if (oli::sd_num_equal_p(e.dy.as_number(), dy.as_number(), 0.1) &&
        oli::sd_num_equal_p(e.t.as_number(), t.as_number(), 0.1))
      return false;
  ++s.secsay;
  s.sec_list.push_back({"SE" + std::to_string(s.secsay), dy, t});
  return true;
}

namespace {

bool without_load(const std::string& kind) {
  static const char* const kinds[] = {"HHanger",        "VHanger",        "HRod",           "VRod",
                                      "PUMP",           "Flange",         "W_VALVE_WHEEL",  "W_VALVE_HANDLE",
                                      "W_VALVE_GEARBOX", "F_VALVE_WHEEL", "F_VALVE_HANDLE", "F_VALVE_GEARBOX"};
  for (const char* k : kinds)
    if (kind == k) return true;
  return false;
}

const Load* find_load(const ExportState& s, const Value& temp, const Value& pres) {
  // One tolerance for building the table and for looking it up: every part
  // finds the row its own values made.
  for (const auto& l : s.load_list)
    if (oli::sd_num_equal_p(l.temp.as_number(), temp.as_number()) &&
        oli::sd_num_equal_p(l.pres.as_number(), pres.as_number()))
      return &l;
  return nullptr;
}

void show_missing(const char* what, const std::vector<std::string>& names) {
  if (names.empty()) return;
  host::display_report("");
  // The parts are exported whole, without a load set: the process data is another command's to record.
  host::display_warning(std::string("*** Warning: Following parts do not have a ") + what + " value assigned !",
                        {names.rbegin(), names.rend()});
}

}  // namespace

void create_load_list(ExportState& s) {
  s.load_list.clear();
  std::vector<std::string> no_temp, no_pres;
  int counter = 0;
  for (const auto& part : s.allparts.items()) {
    if (without_load(kind_of(part))) continue;
    const auto temp = number_mark(part, "FV_TEMP", "T");
    const auto pres = number_mark(part, "FV_PRESSURE", "P");
    if (!temp) no_temp.push_back(part_name(part));
    if (!pres) no_pres.push_back(part_name(part));
    if (!temp || !pres) continue;
    if (find_load(s, *temp, *pres)) continue;
    s.load_list.push_back({"V" + std::to_string(++counter), *temp, *pres});
  }
  show_missing("temperature", no_temp);
  show_missing("pressure", no_pres);
}

namespace {

// A part whose size has no section is named once per inventory, however many
// of its circles ask.
void no_section(ExportState& s, const Value& part, const std::string& size) {
  if (!s.unsectioned.insert(part.is_handle() ? part.as_handle().obj : 0).second) return;
  host::display_refusal(host::format("*** Error: No pipe section for ~a of '~a' !", {Value(size), Value(part_name(part))}));
}

}  // namespace

std::string get_secname(ExportState& s, double dy, double t, const Value& part) {
  for (const auto& e : s.sec_list) {
    if (!oli::sd_num_equal_p(e.dy.as_number(), dy, 0.1) || !oli::sd_num_equal_p(e.t.as_number(), t, 0.1)) continue;
    if (s.last_secname == e.name) return {};
    s.last_secname = e.name;
    return ",P" + e.name;
  }
  // Another size's section would hand the stress program the wrong pipe: the record names none.
  no_section(s, part, host::shown_length(dy) + " x " + host::shown_length(t));
  return {};
}

std::string get_secname_dont_care_for_t(ExportState& s, double dy, const Value& part) {
  for (const auto& e : s.sec_list) {
    if (!oli::sd_num_equal_p(e.dy.as_number(), dy, 0.1)) continue;
    s.last_secname = "fsdf5656546";  // equals no section name: the next suffix is written in full
    return e.name;
  }
  no_section(s, part, host::shown_length(dy));
  return {};
}

std::string get_secname_of_end(ExportState& s, double dy, double t, const std::string& prefer, const Value& part) {
  const Section* found = nullptr;
  for (const auto& e : s.sec_list)
    if (oli::sd_num_equal_p(e.dy.as_number(), dy, 0.1) && oli::sd_num_equal_p(e.t.as_number(), t, 0.1)) {
      found = &e;
      break;
    }
  // A wall no pipe of the assembly has: the section of its diameter, the one named last where it is so.
  if (const Section* p = section_named(s, prefer); !found && p && oli::sd_num_equal_p(p->dy.as_number(), dy, 0.1))
    found = p;
  if (!found) return get_secname_dont_care_for_t(s, dy, part);
  s.last_secname = "fsdf5656546";  // equals no section name: the next suffix is written in full
  return found->name;
}

std::string load_suffix_for(ExportState& s, const std::string& name) {
  if (name.empty() || s.last_loadname == name) return {};
  s.last_loadname = name;
  return ",CL=" + name;
}

std::string get_load_name(ExportState& s, const std::optional<Value>& temp, const std::optional<Value>& pres) {
  if (!temp || !pres) return {};
  const Load* l = find_load(s, *temp, *pres);
  if (!l) {
    host::display_refusal("*** Error: Cannot find load value in list !", {host::format("~a and ~a", {*temp, *pres})});
    return {};
  }
  return load_suffix_for(s, l->name);
}

std::string load_name_of(const ExportState& s, const Value& part) {
  const auto temp = number_mark(part, "FV_TEMP", "T");
  const auto pres = number_mark(part, "FV_PRESSURE", "P");
  const Load* l = temp && pres ? find_load(s, *temp, *pres) : nullptr;
  return l ? l->name : std::string();
}

std::string load_suffix_of(ExportState& s, const Value& part) {
  return get_load_name(s, number_mark(part, "FV_TEMP", "T"), number_mark(part, "FV_PRESSURE", "P"));
}

}  // namespace stresslink
