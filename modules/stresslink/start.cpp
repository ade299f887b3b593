// The start of the layout: the picked face is checked, the run from the
// picked part is walked with its branches, then further runs from the open
// ends no walk has reached (at most 30 per pick). The pick's records reach
// the file in one append.
#include <algorithm>

#include "fv/plant_parts.hpp"
#include "host/dialog/hostops.hpp"
#include "host/format.hpp"
#include "host/nearest.hpp"
#include "host/registry.hpp"
#include "host/tree.hpp"
#include "host/ui.hpp"
#include "host/vec.hpp"
#include "stresslink.hpp"

namespace stresslink {

using host::List;

namespace {

constexpr int kPassLimit = 100;
constexpr int kOpenEndWalks = 30;

const char* const kAllowed[] = {"STRAIGHT",       "ELBOW",         "REDUCER",        "TEE",
                                "Flange",         "PUMP",          "W_VALVE_WHEEL",  "W_VALVE_HANDLE",
                                "W_VALVE_GEARBOX", "F_VALVE_WHEEL", "F_VALVE_HANDLE", "F_VALVE_GEARBOX"};

void is_there_a_cap(ExportState& s, const Point3& p) {
  host::Nearest<Value> nearest;
  for (const auto& cap : s.caps.items())
    for (const auto& c : circles_of(s, cap)) nearest.offer(oli::sd_vec_length(oli::sd_vec_subtract(c.center, p)), cap);
  const auto chosen = nearest.best();
  if (!chosen || *nearest.distance() > 1) return;
  remove_part(s, *chosen);
  hide_object(*chosen);
}

// The section of a branch as its from-node record names it ("PSE2"), or
// nothing when the text is no section of the table.
std::string branch_section(const ExportState& s, std::string sec) {
  if (sec.size() > 1 && sec[0] != ',' && sec[0] != 'P') sec = "P" + sec;
  if (sec.size() > 1 && sec[0] == ',') sec.erase(0, 1);
  if (sec.size() > 1 && sec[0] == 'P' && is_section_name(s, sec.substr(1))) return sec;
  return {};
}

// The run from a start point both ways, then its branches.
bool walk_with_branches(ExportState& s, const Point3& start) {
  if (!find_chained_objects(s, start, true) || !walk_other_side(s)) return false;
  const Value incv = host::settings().get("*node_increment*");
  const long long inc = incv.is_int() ? incv.as_int() : 10;
  // Every branch stands on a part of the inventory: no branch is left unwalked below this.
  const std::size_t limit = std::max<std::size_t>(kPassLimit, s.inventory_size);
  std::size_t passes = 0;
  while (!s.to_process_list.empty()) {
    if (++passes > limit) {
      host::display_refusal("(2) Endless loop protector stopped looping at 100 steps. You may want to change this limit !");
      break;
    }
    const Branch b = s.to_process_list.front();
    s.to_process_list.pop_front();
    s.writing = b.part;
    s.contpnt = b.end;
    remove_from_free_ends(s, b.start);
    remove_from_free_ends(s, b.end);
    const std::string sec = branch_section(s, b.section);
    if (sec.empty() && !b.section.empty())
      host::display_refusal(host::format("*** Error: No pipe section for the branch at node ~a !", {Value(b.node)}));
    line(s, "F" + std::to_string(b.node) + (sec.empty() ? "" : "," + sec) + load_suffix_for(s, b.load));
    // The section the file names last; without one the branch's next pipe names its own.
    s.last_secname = sec.empty() ? std::string("3165612fsfsd") : sec.substr(1);
    s.set_last_node(b.start, b.start);
    const double x = static_cast<double>(round_even(b.end.x)), y = static_cast<double>(round_even(b.end.y)),
                 z = static_cast<double>(round_even(b.end.z));
    const std::string diff = get_next_line(x, y, z, s.last_x, s.last_y, s.last_z);
    if (!diff.empty()) {
      line(s, "T" + std::to_string(s.node_nr) + "," + diff);
      s.node_nr += inc;
      s.set_last_node({x, y, z}, b.end);
    } else {
      zero_length(false);
    }
    s.last_zdir = b.dir;
    find_chained_objects(s, b.end, false);
  }
  return true;
}

void refuse(host::dialog::Run& r, const char* message) {
  if (message) host::show_refusal(message);
  pers::set_hilite_variable(r.get("start_part"), false, List{});
  r.set("start_part", Value());
  pers::set_hilite_variable(Value(), true);
  r.value_to_gui("start_part");
}

bool in_assembly(const Value& assy, const Value& within) { return oli::sd_inq_assembly_p(assy) && fv::lies_in(assy, within); }

}  // namespace

void start_layout(host::dialog::Run& r) {
  ExportState& s = state(r);
  const Value pick = r.get("start_part");
  if (!s.inventory_taken) return refuse(r, "Please select the assembly first !");
  if (!pick.is_list() || pick.as_list().size() < 2 || !pick.as_list()[1].is_point3()) return refuse(r, nullptr);
  const Value face = pick.as_list()[0];
  const Point3 at = pick.as_list()[1].as_point3();
  const Value part = oli::sd_inq_parent_obj(face);
  const Value owner = part.is_nil() ? Value() : oli::sd_inq_parent_obj(part);
  if (owner.is_nil() || !in_assembly(owner, r.get("a_assy")))
    return refuse(r, "Selected object is not from the selected assembly !");
  const std::string k = kind_of(part);
  if (k.empty()) return refuse(r, "Selected object is not a recognized Fluvane object !");
  if (std::none_of(std::begin(kAllowed), std::end(kAllowed), [&](const char* a) { return k == a; }))
    return refuse(r, "Selected object is not an allowed Fluvane object !");
  const auto first = next_connection(s, at, part, false);
  if (!first) return refuse(r, nullptr);

  const Point3 start = first->usepnt;
  s.out.clear();
  s.out_parts.clear();
  ExportState before = s;  // a layout that fails its check leaves the export as it was
  remove_from_free_ends(s, start);
  is_there_a_cap(s, start);
  s.last_secname = "3165612fsfsd";  // equals no section name: the first record names its section
  if (walk_with_branches(s, start)) {
    for (int walks = 1;; ++walks) {
      if (s.plist.empty()) break;
      if (walks > kOpenEndWalks) {
        host::display_refusal(host::format("*** Error: ~a open ends are left after 30 walks and are not exported !",
                                           {Value(static_cast<long long>(s.plist.size()))}));
        break;
      }
      const Point3 end = s.plist.front();
      s.plist.erase(s.plist.begin());
      is_there_a_cap(s, end);
      const auto c = next_connection(s, end, Value(), false);
      // An open end whose part a walk has taken already leaves nothing out.
      if (!c) {
        host::display_warning("*** Warning: No part to export at the open end " + host::shown_point(end) + " !");
        continue;
      }
      remove_from_free_ends(s, c->usepnt);
      s.last_secname = "312312fsfsd";
      s.to_process_list.clear();
      if (!walk_with_branches(s, c->usepnt)) break;
    }
  }
  if (!append_stage(s)) {
    s = std::move(before);
    refuse(r, nullptr);
  }
}

}  // namespace stresslink
