// Match lines and lofts between two circle profiles on two workplanes.
//
// A match line pairs two 2D vertices (made by ppg_ui::split) lying on two
// different workplanes. The next loft runs between the real circles through
// those vertices, one on each workplane, with its seam from one vertex to the
// other. The loft uses the match line up; the next loft needs a new one.
// Without :keep_tool :yes the loft consumes its tools: both workplanes are
// deleted with their 2D geometry (as :keep_wp :no does for a sweep).
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <gp_Ax2.hxx>
#include <gp_Circ.hxx>

#include <cmath>
#include <optional>

#include "internal.hpp"
#include "host/vec.hpp"

using namespace host;
using namespace host::kernel;

namespace {

struct MatchLine {
  Handle v1, v2;
};
std::optional<MatchLine> g_match;

// The workplane and vertex element a match-vertex handle names.
std::pair<Object*, const geom::Element*> vertex_of(const Value& v, std::string_view op) {
  Handle h = handle_of(v);
  Object* wp = h.kind == HandleKind::Elem2D ? model().get(h.obj) : nullptr;
  const geom::Element* e = wp && wp->kind == ObjKind::Workplane && wp->sketch ? wp->sketch->find(h.elem) : nullptr;
  if (!e || e->kind != geom::ElementKind::Vertex)
    throw ActionError(std::string(op) + " failed: '" + to_display(v) + "' is no 2D vertex");
  return {wp, e};
}

// One section of the loft: the real circle through the vertex on its
// workplane, as a global wire with the vertex as its match point.
struct Section {
  Object* wp = nullptr;
  geom::LoftSection loft;
};

Section section_at(const Handle& vertex, std::string_view op) {
  auto [wp, v] = vertex_of(vertex, op);
  const geom::Element* circle = nullptr;
  for (const geom::Element& e : wp->sketch->elements()) {
    if (e.kind != geom::ElementKind::Circle || e.construction) continue;
    const double d = std::hypot(v->start.x - e.centre.x, v->start.y - e.centre.y);
    if (std::fabs(d - e.radius) <= tol::point) {
      circle = &e;
      break;
    }
  }
  if (!circle) throw ActionError(std::string(op) + " failed: no circle through the match vertex on '" + wp->name + "'");
  const geom::Frame& f = *wp->frame;
  const gp_Ax2 ax(pnt(f.to_global(circle->centre)), dir(f.w()), dir(f.u()));
  const TopoDS_Edge edge = BRepBuilderAPI_MakeEdge(gp_Circ(ax, circle->radius)).Edge();
  Section s;
  s.wp = wp;
  s.loft.wire = BRepBuilderAPI_MakeWire(edge).Wire();
  s.loft.match = pnt(f.to_global(v->start));
  return s;
}

void run_loft(const Value& parts, bool keep_tool, geom::LoftMode mode) {
  const std::string_view op = mode == geom::LoftMode::Add ? "Add loft" : "Remove loft";
  if (!g_match) throw ActionError(std::string(op) + " failed: no match line");
  Section a = section_at(g_match->v1, op);
  Section b = section_at(g_match->v2, op);
  std::vector<Object*> targets =
      mode == geom::LoftMode::Add ? std::vector<Object*>{&part_of(parts, "loft part")} : parts_of(parts);
  if (targets.empty()) throw ActionError(std::string(op) + " failed: no part given");
  std::vector<geom::OpResult> results;
  for (Object* p : targets) results.push_back(geom::loft(global_body(*p), a.loft, b.loft, mode));
  reshaped(targets, [&] {
    for (std::size_t i = 0; i < targets.size(); ++i) commit(*targets[i], results[i]);
    return List{};
  });
  g_match.reset();
  if (!keep_tool) {
    model().remove(Model::obj_handle(a.wp->id));
    model().remove(Model::obj_handle(b.wp->id));
  }
}

}  // namespace

namespace elan {

void create_match_line(const Value& v1, const Value& v2) {
  auto [wp1, e1] = vertex_of(v1, "Match line");
  auto [wp2, e2] = vertex_of(v2, "Match line");
  (void)e1;
  (void)e2;
  if (wp1 == wp2) throw ActionError("Match line failed: both vertices lie on workplane '" + wp1->name + "'");
  g_match = MatchLine{handle_of(v1), handle_of(v2)};
}

void add_loft(const Value& part, bool keep_tool) { run_loft(part, keep_tool, geom::LoftMode::Add); }

void remove_loft(const Value& parts, bool keep_tool) { run_loft(parts, keep_tool, geom::LoftMode::Remove); }

}  // namespace elan

namespace host::kernel {

void forget_match_line() { g_match.reset(); }

}  // namespace host::kernel
