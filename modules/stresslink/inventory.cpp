// The model inventory taken when the assembly is entered: the parts by kind,
// the straights' ends, the support centres, the section and load tables, the
// open ends, and the PIPE/LOADS/LAYOUT block of the file.
#include <algorithm>
#include <cmath>

#include "fv/helper_mark.hpp"
#include "fv/plant_parts.hpp"
#include "host/format.hpp"
#include "host/tree.hpp"
#include "host/ui.hpp"
#include "host/vec.hpp"
#include "stresslink.hpp"

namespace stresslink {

using host::List;

// ---- PartList ----

namespace {
std::uint64_t key_of(const Value& part) { return part.is_handle() ? part.as_handle().obj : 0; }
}  // namespace

void PartList::clear() {
  parts_.clear();
  alive_.clear();
  index_.clear();
  alive_count_ = 0;
  reversed_ = false;
}

void PartList::push_front(const Value& part) {
  // Only built by the inventory before any removal: the newest part comes first.
  index_.emplace(key_of(part), parts_.size());
  parts_.push_back(part);
  alive_.push_back(true);
  ++alive_count_;
}

bool PartList::remove(const Value& part) {
  reversed_ = !reversed_;
  auto it = index_.find(key_of(part));
  if (it == index_.end() || !alive_[it->second]) return false;
  alive_[it->second] = false;
  --alive_count_;
  return true;
}

bool PartList::contains(const Value& part) const {
  auto it = index_.find(key_of(part));
  return it != index_.end() && alive_[it->second];
}

long PartList::position(const Value& part) const {
  auto it = index_.find(key_of(part));
  if (it == index_.end() || !alive_[it->second]) return -1;
  // Dead entries do not count; positions are only compared, so the raw index
  // in the current direction serves.
  const long i = static_cast<long>(it->second);
  return reversed_ ? i : static_cast<long>(parts_.size()) - 1 - i;
}

std::vector<Value> PartList::items() const {
  std::vector<Value> out;
  out.reserve(alive_count_);
  if (reversed_) {
    for (std::size_t i = 0; i < parts_.size(); ++i)
      if (alive_[i]) out.push_back(parts_[i]);
  } else {
    for (std::size_t i = parts_.size(); i-- > 0;)
      if (alive_[i]) out.push_back(parts_[i]);
  }
  return out;
}

// ---- list upkeep ----

void remove_from_free_ends(ExportState& s, const Point3& p) {
  std::vector<Point3> kept;
  kept.reserve(s.plist.size());
  for (auto it = s.plist.rbegin(); it != s.plist.rend(); ++it)
    if (!oli::sd_vec_equal_p(*it, p)) kept.push_back(*it);
  s.plist = std::move(kept);
}

void remove_part(ExportState& s, const Value& part) {
  s.allparts.remove(part);
  const std::string k = kind_of(part);
  if (k == "Flange") s.flanges.remove(part);
  if (k == "PUMP") s.pumps.remove(part);
  if (k.find("_VALVE_") != std::string::npos) s.valves.remove(part);
  if (k == "CAP") s.caps.remove(part);
}

namespace {

bool is_valve(const std::string& k) {
  return k == "W_VALVE_WHEEL" || k == "W_VALVE_HANDLE" || k == "W_VALVE_GEARBOX" || k == "F_VALVE_WHEEL" ||
         k == "F_VALVE_HANDLE" || k == "F_VALVE_GEARBOX";
}

void classify(ExportState& s, const Value& part) {
  if (has_mark(part, "FV_GUIDE", "Id")) s.guides.insert(s.guides.begin(), part);
  if (has_mark(part, "FV_ANCHOR", "Id")) s.anchors.insert(s.anchors.begin(), part);
  const std::string k = kind_of(part);
  if (k == "STRAIGHT" || k == "ELBOW") {
    // A straight or elbow marked without its section is no pipe.
    const auto dy = number_mark(part, "FV_INFO", "Dy");
    const auto t = number_mark(part, "FV_INFO", "t");
    if (dy && t) {
      if (k == "STRAIGHT") s.straights.push_front(part);
      s.allparts.push_front(part);
      add_to_list(s, *dy, *t);
      return;
    }
  } else if (k == "REDUCER" || k == "TEE" || k == "Flange" || k == "PUMP" || k == "CAP" || is_valve(k)) {
    s.allparts.push_front(part);
    if (k == "Flange") s.flanges.push_front(part);
    if (k == "PUMP") s.pumps.push_front(part);
    if (k == "CAP") s.caps.push_front(part);
    if (is_valve(k)) s.valves.push_front(part);
    return;
  } else if (k == "Gasket") {
    s.gaskets.push_front(part);
    return;
  } else {
    const std::pair<const char*, std::vector<Value>*> supports[] = {
        {"HHanger", &s.hhangers}, {"VHanger", &s.vhangers}, {"HRod", &s.hrodhangers}, {"VRod", &s.vrodhangers}};
    for (const auto& [kind, list] : supports)
      if (k == kind) {
        list->insert(list->begin(), part);
        return;
      }
  }
  if (has_mark(part, "QEL-TABLE-INFO", "Creation")) return;
  // A support's bolts, rods and springs: the support is read through its marked part.
  if (oli::sd_inq_made_by_command_p(part)) return;
  // The export goes on without it: a thermo element or a designer's part is no piping.
  host::display_warning(host::format("Unrecognized Object is ignored ! '~a'", {oli::sd_inq_obj_basename(part)}));
}

void find_all_straight_ends(ExportState& s) {
  s.straight_ends_list.clear();
  double total = 0;
  for (const auto& st : s.straights.items()) {
    const auto pts = get_2_centers_on_obj(s, st);
    if (pts.size() < 2) continue;
    const double dy = number_mark(st, "FV_INFO", "Dy")->as_number();
    const double t = number_mark(st, "FV_INFO", "t")->as_number();
    s.last_secname = "sfdsf22";  // equals no section name: the full suffix comes back
    std::string ref = get_secname(s, dy, t, st);
    if (ref.size() > 1 && ref[0] == ',') ref.erase(0, 1);
    s.straight_ends_list.push_back({pts[0], pts[1], ref, st, true});
    total += oli::sd_vec_length(oli::sd_vec_subtract(pts[0], pts[1]));
  }
  std::reverse(s.straight_ends_list.begin(), s.straight_ends_list.end());  // tree order
  std::vector<std::pair<Point3, std::size_t>> ends;
  for (std::size_t i = 0; i < s.straight_ends_list.size(); ++i) {
    ends.emplace_back(s.straight_ends_list[i].a, 2 * i);
    ends.emplace_back(s.straight_ends_list[i].b, 2 * i + 1);
  }
  const double mean = s.straight_ends_list.empty() ? 1.0 : total / static_cast<double>(s.straight_ends_list.size());
  s.straight_end_grid.build(ends, std::max(mean, 10.0));
}

// Open ends: end points met exactly once (points closer than 2 mm are one;
// ends typed 2 mm apart, within the typed tolerance, are two).
void find_all_empty_ends(ExportState& s) {
  struct Entry {
    Point3 p;
    int count;
  };
  std::vector<Entry> entries;  // in the order they were first met
  using Key = std::tuple<long long, long long, long long>;
  std::map<Key, std::vector<std::size_t>> cells;
  auto key = [](const Point3& p) {
    return Key{static_cast<long long>(std::floor(p.x / 2)), static_cast<long long>(std::floor(p.y / 2)),
               static_cast<long long>(std::floor(p.z / 2))};
  };
  for (const auto& part : s.allparts.items()) {
    for (const auto& p : end_points(s, part)) {
      const auto [kx, ky, kz] = key(p);
      long best = -1;  // the newest entry closer than 2 mm: the front of the counting list
      for (long long x = kx - 1; x <= kx + 1; ++x)
        for (long long y = ky - 1; y <= ky + 1; ++y)
          for (long long z = kz - 1; z <= kz + 1; ++z)
            if (auto it = cells.find(Key{x, y, z}); it != cells.end())
              for (std::size_t i : it->second)
                if (static_cast<long>(i) > best &&
                    oli::sd_vec_length(oli::sd_vec_subtract(p, entries[i].p)) < 2 - host::tol::typed)
                  best = static_cast<long>(i);
      if (best >= 0) {
        ++entries[static_cast<std::size_t>(best)].count;
      } else {
        cells[key(p)].push_back(entries.size());
        entries.push_back({p, 1});
      }
    }
  }
  find_all_nozzle_points(s);
  s.plist.clear();
  for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
    if (it->count != 1) continue;
    const bool branch = std::any_of(s.nozzle_ends.begin(), s.nozzle_ends.end(),
                                    [&](const Point3& q) { return oli::sd_vec_equal_p(q, it->p); });
    if (!branch) s.plist.push_back(it->p);
  }
}

void write_block(ExportState& s) {
  line(s, "PIPE");
  for (const auto& e : s.sec_list) line(s, e.name + "," + num_text(e.dy) + "," + num_text(e.t) + ",0,15,35,180,7850,1");
  line(s, "LOADS");
  for (const auto& l : s.load_list) line(s, l.name + "," + num_text(l.temp) + "," + num_text(l.pres) + ",1.0,0.0,0.0");
  line(s, "LAYOUT");
  append_stage(s);
}

void refuse_assembly(host::dialog::Run& r, const char* message) {
  host::show_refusal(message);
  r.set("a_assy", Value());
  r.value_to_gui("a_assy");
}

}  // namespace

void take_inventory(host::dialog::Run& r) {
  ExportState& s = state(r);
  s.to_process_list.clear();
  // A block names its load sets afresh: its first record names the one it opens with.
  s.last_loadname.clear();
  s.writing = Value();  // the block's lines stand for no part
  const Value assy = r.get("a_assy");
  if (host::to_display(oli::sd_inq_obj_basename(assy)) == "/") return refuse_assembly(r, "You may not select the root !");
  if (!s.file_started) return refuse_assembly(r, "Please enter the file name first !");

  s.allparts.clear();
  s.straights.clear();
  s.flanges.clear();
  s.valves.clear();
  s.pumps.clear();
  s.caps.clear();
  s.gaskets.clear();
  s.hhangers.clear();
  s.vhangers.clear();
  s.hrodhangers.clear();
  s.vrodhangers.clear();
  s.guides.clear();
  s.anchors.clear();
  s.sec_list.clear();
  s.secsay = 0;
  s.circles.clear();
  s.mirrors.clear();
  s.unsectioned.clear();

  for (const auto& part : fv::parts_below(assy)) classify(s, part);
  if (Value ag = fv::anchors_and_guides(false); !ag.is_nil())
    for (const auto& part : fv::parts_below(ag)) {
      if (has_mark(part, "FV_GUIDE", "Id")) s.guides.insert(s.guides.begin(), part);
      if (has_mark(part, "FV_ANCHOR", "Id")) s.anchors.insert(s.anchors.begin(), part);
    }
  find_all_straight_ends(s);
  s.hhanger_centers = find_hanger_centers(s.hhangers);
  s.vhanger_centers = find_hanger_centers(s.vhangers);
  s.hrod_centers = find_hanger_centers(s.hrodhangers);
  s.vrod_centers = find_hanger_centers(s.vrodhangers);
  s.guide_centers = find_guide_centers(s.guides);
  s.anchor_centers = find_guide_centers(s.anchors);

  s.inventory_size = s.allparts.size();
  r.set("hmanyobj", Value(static_cast<long long>(s.allparts.size())));
  r.value_to_gui("hmanyobj");
  r.set_enabled("start_part", true);
  create_load_list(s);
  find_all_empty_ends(s);
  drop_bolted_faces(s);
  build_end_index(s);
  write_block(s);
  s.inventory_taken = true;
}

}  // namespace stresslink
