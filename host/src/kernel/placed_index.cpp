#include "placed_index.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "host/geom/body.hpp"
#include "host/geom/inquiry.hpp"

namespace host::kernel {

namespace {

// A part lies in the grid whose cells are at least as wide as its box, in
// the cell of its box's low corner, so that it reaches no further than the
// next cell on each axis.
constexpr double kFinest = 64.0;  // mm
constexpr int kLevels = 40;

struct Cell {
  std::int64_t x, y, z;
  int level;
  bool operator==(const Cell&) const = default;
};
struct CellHash {
  std::size_t operator()(const Cell& c) const {
    std::uint64_t h = static_cast<std::uint64_t>(c.level);
    for (std::int64_t v : {c.x, c.y, c.z}) h = (h ^ static_cast<std::uint64_t>(v)) * 0x100000001b3ULL;
    return static_cast<std::size_t>(h);
  }
};

double width(int level) { return std::ldexp(kFinest, level); }

std::int64_t cell_of(double v, double w) {
  const double c = std::floor(v / w);
  constexpr double lim = 4.0e18;
  return static_cast<std::int64_t>(std::clamp(c, -lim, lim));
}

bool meet(const Box& a, const Box& b) {
  return a.first.x <= b.second.x && b.first.x <= a.second.x && a.first.y <= b.second.y && b.first.y <= a.second.y &&
         a.first.z <= b.second.z && b.first.z <= a.second.z;
}

bool finite(const Box& b) {
  for (double v : {b.first.x, b.first.y, b.first.z, b.second.x, b.second.y, b.second.z})
    if (!std::isfinite(v)) return false;
  return true;
}

bool carries(const Object& o, std::string_view name) {
  const auto has = [&](const AttrMap& m) { return m.find(name) != m.end(); };
  return has(o.attrs) || (o.kind == ObjKind::Part && o.contents && has(o.contents->attrs));
}

class PlacedIndex {
public:
  std::uint64_t examined = 0;  // parts whose boxes a lookup compared, objects read anew


  std::vector<std::uint64_t> meeting(const Box& b, bool boxless) {
    catch_up();
    std::vector<std::uint64_t> out;
    if (boxless) out.assign(everywhere_.begin(), everywhere_.end());
    for (int level = 0; level < kLevels; ++level) {
      if (per_level_[level] == 0) continue;
      const double w = width(level);
      const std::int64_t x0 = cell_of(b.first.x - w, w), x1 = cell_of(b.second.x, w);
      const std::int64_t y0 = cell_of(b.first.y - w, w), y1 = cell_of(b.second.y, w);
      const std::int64_t z0 = cell_of(b.first.z - w, w), z1 = cell_of(b.second.z, w);
      // A query wider than the cells they lie in: the parts of the level are fewer than its cells.
      if ((x1 - x0 + 1) * (y1 - y0 + 1) * (z1 - z0 + 1) > static_cast<std::int64_t>(per_level_[level])) {
        examined += placed_.size();
        for (const auto& [id, p] : placed_)
          if (p.in_grid && p.cell.level == level && meet(p.box, b)) out.push_back(id);
        continue;
      }
      for (std::int64_t x = x0; x <= x1; ++x)
        for (std::int64_t y = y0; y <= y1; ++y)
          for (std::int64_t z = z0; z <= z1; ++z)
            if (const auto it = cells_.find({x, y, z, level}); it != cells_.end()) {
              examined += it->second.size();
              for (std::uint64_t id : it->second)
                if (meet(placed_.at(id).box, b)) out.push_back(id);
            }
    }
    std::sort(out.begin(), out.end());
    return out;
  }

  double largest() {
    catch_up();
    return largest_;
  }

  std::vector<std::uint64_t> with_record(std::string_view name) {
    catch_up();
    auto it = records_.find(name);
    if (it == records_.end()) {
      // A name asked for the first time: the objects carrying it now.
      it = records_.emplace(std::string(name), std::set<std::uint64_t>{}).first;
      const Model& m = model();
      for (const Handle& h : m.tree(m.root())) {
        ++examined;
        if (carries(*m.get(h), name)) it->second.insert(h.obj);
      }
    }
    examined += it->second.size();
    return {it->second.begin(), it->second.end()};
  }

private:
  struct Placed {
    Box box;
    Cell cell{};
    bool in_grid = false;
    const PartContents* contents = nullptr;
  };

  void catch_up() {
    const Model& m = model();
    if (m.history() == history_ && m.revision() == revision_) return;
    std::vector<std::uint64_t> ids;
    if (!m.changed_since(history_, revision_, ids)) {
      read_whole();
    } else {
      // A part's contents changed through it are the contents of its shares too.
      std::unordered_set<std::uint64_t> todo(ids.begin(), ids.end());
      for (std::uint64_t id : ids) {
        if (const auto p = placed_.find(id); p != placed_.end()) add_sharing(p->second.contents, todo);
        if (const Object* o = m.get(id); o && o->kind == ObjKind::Part) add_sharing(o->contents.get(), todo);
      }
      std::vector<std::uint64_t> order(todo.begin(), todo.end());
      std::sort(order.begin(), order.end());
      for (std::uint64_t id : order) read(id);
    }
    history_ = m.history();
    revision_ = m.revision();
  }

  void add_sharing(const PartContents* c, std::unordered_set<std::uint64_t>& todo) const {
    if (const auto s = sharing_.find(c); c && s != sharing_.end()) todo.insert(s->second.begin(), s->second.end());
  }

  void read_whole() {
    placed_.clear();
    cells_.clear();
    everywhere_.clear();
    sharing_.clear();
    per_level_.fill(0);
    largest_ = 0;
    const Model& m = model();
    std::vector<std::string> names;
    for (auto& [name, ids] : records_) {
      names.push_back(name);
      ids.clear();
    }
    for (const Handle& h : m.tree(m.root())) {
      ++examined;
      const Object& o = *m.get(h);
      place(h.obj, o);
      for (const std::string& n : names)
        if (carries(o, n)) records_[n].insert(h.obj);
    }
  }

  // The object as it stands now, or its leaving.
  void read(std::uint64_t id) {
    ++examined;
    unplace(id);
    const Object* o = model().get(id);
    for (auto& [name, ids] : records_)
      if (o && carries(*o, name)) ids.insert(id);
      else ids.erase(id);
    if (o) place(id, *o);
  }

  void place(std::uint64_t id, const Object& o) {
    if (o.kind != ObjKind::Part || !o.contents) return;
    Placed p;
    p.contents = o.contents.get();
    sharing_[p.contents].insert(id);
    if (!o.contents->body) {
      placed_.emplace(id, p);
      return;
    }
    const auto box = placed_kept_box(o);
    if (!box || !finite(*box)) {
      constexpr double inf = std::numeric_limits<double>::infinity();
      p.box = {{-inf, -inf, -inf}, {inf, inf, inf}};
      everywhere_.insert(id);
      placed_.emplace(id, p);
      return;
    }
    p.box = *box;
    largest_ = std::max(largest_, geom::kept_diagonal(*o.contents->body));
    const double extent =
        std::max({box->second.x - box->first.x, box->second.y - box->first.y, box->second.z - box->first.z});
    int level = 0;
    while (level + 1 < kLevels && width(level) < extent) ++level;
    const double w = width(level);
    p.cell = {cell_of(box->first.x, w), cell_of(box->first.y, w), cell_of(box->first.z, w), level};
    p.in_grid = true;
    cells_[p.cell].push_back(id);
    ++per_level_[level];
    placed_.emplace(id, p);
  }

  void unplace(std::uint64_t id) {
    const auto it = placed_.find(id);
    if (it == placed_.end()) return;
    const Placed& p = it->second;
    if (p.in_grid) {
      auto& c = cells_[p.cell];
      std::erase(c, id);
      if (c.empty()) cells_.erase(p.cell);
      --per_level_[p.cell.level];
    }
    everywhere_.erase(id);
    if (const auto s = sharing_.find(p.contents); s != sharing_.end()) {
      s->second.erase(id);
      if (s->second.empty()) sharing_.erase(s);
    }
    placed_.erase(it);
  }

  std::uint64_t history_ = 0, revision_ = 0;
  std::unordered_map<std::uint64_t, Placed> placed_;
  std::unordered_map<Cell, std::vector<std::uint64_t>, CellHash> cells_;
  std::array<std::size_t, kLevels> per_level_{};
  std::set<std::uint64_t> everywhere_;
  std::unordered_map<const PartContents*, std::set<std::uint64_t>> sharing_;
  std::map<std::string, std::set<std::uint64_t>, std::less<>> records_;
  double largest_ = 0;
};

PlacedIndex& index() {
  static PlacedIndex i;
  return i;
}

}  // namespace

std::vector<std::uint64_t> parts_meeting_box(const Box& box, bool boxless) { return index().meeting(box, boxless); }
double largest_part() { return index().largest(); }
std::vector<std::uint64_t> objects_with_record(std::string_view name) { return index().with_record(name); }
std::uint64_t index_examined() { return index().examined; }

}  // namespace host::kernel
