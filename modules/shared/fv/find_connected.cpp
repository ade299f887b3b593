#include "fv/find_connected.hpp"

#include <algorithm>
#include <cmath>

#include "fv/connection.hpp"
#include "fv/parts.hpp"
#include "host/inquiry.hpp"
#include "host/registry.hpp"
#include "host/tree.hpp"
#include "host/vec.hpp"

namespace fv {

using host::List;
using host::Point3;
using host::Value;

namespace {

// Grid cells much larger than the point tolerance: an end centre is looked
// for in its own cell and the 26 around it.
constexpr double kCell = 1.0;

std::int64_t cell_of(double x) { return static_cast<std::int64_t>(std::floor(x / kCell)); }

List tree_of(const Value& owner) {
  // The application module's tree helper, called by name.
  if (host::functions().defined("tl-inq-obj-tree-list")) {
    const Value t = host::functions().call("tl-inq-obj-tree-list", List{owner});
    return t.is_list() ? t.as_list() : List{};
  }
  return {};
}

}  // namespace

ConnectionIndex::ConnectionIndex(const Value& owner) {
  if (owner.is_nil()) return;
  const List tree = tree_of(owner);
  for (auto it = tree.rbegin(); it != tree.rend(); ++it) {
    const Value& o = *it;
    if (!oli::sd_inq_part_p(o) || oli::sd_inq_empty_part_p(o)) continue;
    const std::string typ = fv_info_text(o, "Typ");
    if (typ != "STRAIGHT" && typ != "ELBOW" && typ != "REDUCER" && typ != "TEE") continue;
    const Value both = get_both_midpnts(o);
    if (!both.is_list() || both.as_list().size() != 2) continue;
    const std::size_t k = entries_.size();
    entries_.push_back({o, oli::sd_inq_obj_sysid(o), both.as_list()[0].as_point3(), both.as_list()[1].as_point3()});
    for (const Point3& e : {entries_[k].e1, entries_[k].e2}) {
      auto& v = cells_[{cell_of(e.x), cell_of(e.y), cell_of(e.z)}];
      if (v.empty() || v.back() != k) v.push_back(k);
    }
  }
}

Connected ConnectionIndex::find(const Point3& p, const Value& part) const {
  const Value sysid = oli::sd_inq_obj_sysid(part);
  std::size_t best = entries_.size();
  const std::int64_t cx = cell_of(p.x), cy = cell_of(p.y), cz = cell_of(p.z);
  for (std::int64_t dx = -1; dx <= 1; ++dx)
    for (std::int64_t dy = -1; dy <= 1; ++dy)
      for (std::int64_t dz = -1; dz <= 1; ++dz) {
        auto it = cells_.find({cx + dx, cy + dy, cz + dz});
        if (it == cells_.end()) continue;
        for (std::size_t k : it->second) {
          const Entry& e = entries_[k];
          if (k >= best || e.sysid == sysid) continue;
          if (oli::sd_vec_equal_p(e.e1, p) || oli::sd_vec_equal_p(e.e2, p)) best = k;
        }
      }
  if (best == entries_.size()) return {};
  const Entry& e = entries_[best];
  return {e.part, oli::sd_vec_equal_p(e.e1, p) ? e.e2 : e.e1};
}

Connected find_connected(const Point3& p, const Value& part) {
  return ConnectionIndex(oli::sd_inq_parent_obj(part)).find(p, part);
}

std::vector<Value> parts_meeting_at(const std::vector<Point3>& points, const List& except) {
  std::vector<Value> met(points.size());
  std::size_t open = points.size();
  if (open == 0) return met;
  for (const Value& o : tree_of(oli::sd_pathname_to_obj("/"))) {
    if (!oli::sd_inq_part_p(o) || oli::sd_inq_empty_part_p(o)) continue;
    if (std::find(except.begin(), except.end(), o) != except.end()) continue;
    for (const Value& e : part_circles(o)) {
      const auto g = oli::sd_inq_geo_props(e, host::Space::global());
      if (!g) continue;
      for (std::size_t i = 0; i < points.size(); ++i)
        if (met[i].is_nil() && oli::sd_vec_equal_p(g->center, points[i])) {
          met[i] = o;
          if (--open == 0) return met;
        }
    }
  }
  return met;
}

}  // namespace fv
