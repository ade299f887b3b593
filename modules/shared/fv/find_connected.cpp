#include "fv/find_connected.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>

#include "fv/connection.hpp"
#include "fv/parts.hpp"
#include "fv/plant_parts.hpp"
#include "host/dialog/guard.hpp"
#include "host/inquiry.hpp"
#include "host/kernel.hpp"
#include "host/nearest.hpp"
#include "host/tree.hpp"
#include "host/vec.hpp"

namespace fv {

using host::List;
using host::Point3;
using host::Value;

namespace {

// Grid cells no smaller than 1 mm: an end centre is looked for in the cells
// its reach spans around its own.
constexpr double kCell = 1.0;

// The distinct centres of the full circles of the part's planar faces, in
// face order; a failed selection counts as none.
std::vector<Point3> end_centres(const Value& part) {
  std::vector<Point3> out;
  frame2::guard_silent([&] {
    for (const Value& f : oli::get_selection_in_part(host::SelType::Plane, part))
      for (const Value& c : oli::get_selection_by_face(host::SelType::Circle3d, f)) {
        const auto g = oli::sd_inq_geo_props(c, host::Space::global());
        if (!g) continue;
        const Point3 centre = k2::sd_circle_center(*g);
        if (std::none_of(out.begin(), out.end(), [&](const Point3& e) { return oli::sd_vec_equal_p(e, centre); }))
          out.push_back(centre);
      }
    return Value(true);
  });
  return out;
}

}  // namespace

ConnectionIndex::ConnectionIndex(const Value& owner) {
  const List parts = parts_below(owner);
  for (auto it = parts.rbegin(); it != parts.rend(); ++it) {
    const Value& o = *it;
    const std::string typ = kind_of(o);
    if (typ != "STRAIGHT" && typ != "ELBOW" && typ != "REDUCER" && typ != "TEE") continue;
    std::vector<Point3> ends = end_centres(o);
    if (ends.size() < 2) continue;
    const double span = host::farthest_apart(ends);
    entries_.push_back({o, oli::sd_inq_obj_sysid(o), std::move(ends), span});
    spans_[host::handle_of(o).obj] = span;
    widest_ = std::max(widest_, span);
  }
  // A cell as wide as two of the longest parts reach, so that a look-up of one
  // of them spans its own cell and those around it.
  cell_ = std::max(kCell, host::typed_reach(2 * widest_));
  for (std::size_t k = 0; k < entries_.size(); ++k)
    for (const Point3& e : entries_[k].ends) {
      auto& v = cells_[cell_of(e)];
      if (v.empty() || v.back() != k) v.push_back(k);
    }
}

ConnectionIndex::Cell ConnectionIndex::cell_of(const Point3& p) const {
  auto c = [&](double x) { return static_cast<std::int64_t>(std::floor(x / cell_)); };
  return {c(p.x), c(p.y), c(p.z)};
}

Connected ConnectionIndex::find(const Point3& p, const Value& part) const {
  const Value sysid = oli::sd_inq_obj_sysid(part);
  // Ends of parts placed by a point and a direction lie as far off as that direction allows over both parts.
  const auto it = spans_.find(host::handle_of(part).obj);
  const double own = it != spans_.end() ? it->second : host::farthest_apart(end_centres(part));
  const auto meet = [&](const Entry& e, const Point3& c) { return host::positions_meet(c, p, own + e.span); };
  std::size_t best = entries_.size();
  const auto [cx, cy, cz] = cell_of(p);
  const auto n = static_cast<std::int64_t>(std::ceil(host::typed_reach(own + widest_) / cell_));
  for (std::int64_t dx = -n; dx <= n; ++dx)
    for (std::int64_t dy = -n; dy <= n; ++dy)
      for (std::int64_t dz = -n; dz <= n; ++dz) {
        auto it = cells_.find({cx + dx, cy + dy, cz + dz});
        if (it == cells_.end()) continue;
        for (std::size_t k : it->second) {
          const Entry& e = entries_[k];
          if (k >= best || e.sysid == sysid) continue;
          if (std::any_of(e.ends.begin(), e.ends.end(), [&](const Point3& c) { return meet(e, c); }))
            best = k;
        }
      }
  if (best == entries_.size()) return {};
  const Entry& e = entries_[best];
  // The other end: the first that p does not meet. A part so short that p
  // meets every end of it (an elbow of a hair's turn) has its other end
  // where it lies farthest from p, the first of equals.
  const auto far = std::find_if(e.ends.begin(), e.ends.end(), [&](const Point3& c) { return !meet(e, c); });
  if (far != e.ends.end()) return {e.part, *far};
  host::Farthest<Point3> farthest;
  for (const Point3& c : e.ends) farthest.offer(oli::sd_vec_length(oli::sd_vec_subtract(c, p)), c);
  return {e.part, *farthest.best()};
}

Connected find_connected(const Point3& p, const Value& part) {
  return ConnectionIndex(oli::sd_inq_parent_obj(part)).find(p, part);
}

bool is_screw(const Value& part) { return !oli::sd_inq_item_attribute(part, "QEL-TABLE-INFO", "Creation").is_nil(); }

std::uint64_t& parts_looked_at() {
  static std::uint64_t n = 0;
  return n;
}

namespace {

// The parts of the plant (bolts and nuts never) that may have a circle at one
// of the points, in tree order, none of except and each one `take` takes
// (asked before its geometry is read): each with its circles' centres and the
// reach its extent allows, till `visit` answers false. Each point may lie
// `slack` mm from where it is asked about.
void visit_near(const std::vector<Point3>& points, const List& except, double lever, double slack,
                const std::function<bool(const Value&)>& take,
                const std::function<bool(const Value&, const std::vector<Point3>&, double)>& visit) {
  if (points.empty()) return;
  // Only a part whose box lies within what the largest part may reach of a point may meet it.
  Point3 lo = points[0], hi = points[0];
  for (const Point3& p : points) {
    lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
    hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
  }
  const double widest = host::typed_reach(lever + 1.001 * oli::sd_inq_largest_part() + 1.0) + 1.0 + slack;
  const List near = oli::sd_inq_parts_meeting_box({oli::sd_vec_subtract(lo, {widest, widest, widest}),
                                                   oli::sd_vec_add(hi, {widest, widest, widest})},
                                                  true);
  parts_looked_at() += near.size();
  for (const Value& o : near) {
    // The cheapest questions first: every one of them passes a part over.
    if (std::find(except.begin(), except.end(), o) != except.end()) continue;
    if (oli::sd_inq_empty_part_p(o) || !read_back(o) || !take(o) || is_screw(o)) continue;
    // A part whose box lies farther from every point than any of its circles may reach meets none.
    if (const auto box = oli::sd_inq_loose_box(o)) {
      const double span = oli::sd_vec_length(oli::sd_vec_subtract(box->second, box->first));
      const double room = host::typed_reach(lever + span) + slack;
      if (std::none_of(points.begin(), points.end(),
                       [&](const Point3& p) { return host::box_distance(*box, p) <= room; }))
        continue;
    }
    std::vector<Point3> centres;
    for (const host::PartCircle& c : oli::sd_inq_part_circles(o).circles) centres.push_back(c.record.center);
    // A circle of a part placed by a point and a direction lies as far off as that direction allows over the part:
    // its extent told exactly only where a centre lies within twice its reach from the first.
    double bound = 0;
    for (const Point3& c : centres) bound = std::max(bound, 2 * oli::sd_vec_length(oli::sd_vec_subtract(c, centres[0])));
    if (!visit(o, centres, bound)) return;
  }
}

}  // namespace

std::vector<Value> parts_meeting_at(const std::vector<Point3>& points, const List& except, double lever) {
  std::vector<Value> met(points.size());
  std::size_t open = points.size();
  visit_near(
      points, except, lever, 0, [](const Value&) { return true; },
      [&](const Value& o, const std::vector<Point3>& centres, double bound) {
        std::optional<double> reach;
        for (const Point3& c : centres) {
          for (std::size_t i = 0; i < points.size(); ++i) {
            if (!met[i].is_nil() || !host::positions_meet(c, points[i], lever + bound)) continue;
            if (!reach) reach = lever + host::farthest_apart(centres);
            if (host::positions_meet(c, points[i], *reach)) {
              met[i] = o;
              if (--open == 0) return false;
            }
          }
        }
        return true;
      });
  return met;
}

bool may_meet_at(const std::vector<Point3>& points, const List& except, double lever, double slack,
                 const std::function<bool(const Value&)>& take) {
  bool meets = false;
  visit_near(points, except, lever, slack, take, [&](const Value&, const std::vector<Point3>& centres, double) {
    const double reach = host::typed_reach(lever + host::farthest_apart(centres)) + slack;
    meets = std::any_of(centres.begin(), centres.end(), [&](const Point3& c) {
      return std::any_of(points.begin(), points.end(),
                         [&](const Point3& p) { return oli::sd_vec_length(oli::sd_vec_subtract(c, p)) <= reach; });
    });
    return !meets;
  });
  return meets;
}

namespace {

// A part of the plant as the chain walk reads it.
struct Link {
  Value part;
  std::vector<Point3> ends;
  std::optional<std::pair<Point3, Point3>> box;
  double span = 0;    // its ends farthest apart, or a pump's box across
  bool root = false;  // placed by a point and directions, not at another part's end
};

class ChainWalk {
public:
  ChainWalk() {
    for (const Value& o : parts_below(oli::sd_pathname_to_obj("/"))) {
      if (is_screw(o)) continue;
      Link l{o, end_centres(o), oli::sd_inq_loose_box(o)};
      l.root = kind_of(o) == "PUMP";
      l.span = l.root && l.box ? oli::sd_vec_length(oli::sd_vec_subtract(l.box->second, l.box->first))
                               : host::farthest_apart(l.ends);
      if (!l.ends.empty()) links_.push_back(std::move(l));
    }
    seen_.assign(links_.size(), false);
  }

  std::optional<std::size_t> index_of(const Value& part) const {
    for (std::size_t i = 0; i < links_.size(); ++i)
      if (links_[i].part == part) return i;
    return std::nullopt;
  }

  // The longest way from `end` of link i back over the links behind it.
  double behind(std::size_t i, const Point3& end) {
    seen_[i] = true;
    const Link& l = links_[i];
    if (l.root) return l.span;
    double longest = 0;
    for (const Point3& c : l.ends) {
      const double along = oli::sd_vec_length(oli::sd_vec_subtract(c, end));
      if (host::positions_meet(c, end, l.span)) continue;
      double further = 0;
      for (std::size_t k = 0; k < links_.size(); ++k) {
        if (seen_[k] || !meets(links_[k], c, l.span)) continue;
        further = std::max(further, behind(k, c));
      }
      longest = std::max(longest, along + further);
    }
    return std::max(longest, l.span);
  }

private:
  static bool meets(const Link& l, const Point3& p, double lever) {
    const double reach = lever + l.span;
    if (l.box && host::box_distance(*l.box, p) > host::typed_reach(reach)) return false;
    return std::any_of(l.ends.begin(), l.ends.end(), [&](const Point3& c) { return host::positions_meet(c, p, reach); });
  }

  std::vector<Link> links_;
  std::vector<bool> seen_;
};

}  // namespace

double chain_lever(const Value& part, const Point3& end) {
  ChainWalk walk;
  const auto i = walk.index_of(part);
  return i ? walk.behind(*i, end) : host::farthest_apart(end_centres(part));
}

}  // namespace fv
