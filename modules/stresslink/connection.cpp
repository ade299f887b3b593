// The next connection of the walk: the part that begins where the walk has
// arrived, where the run goes on beyond it, and the data of its kind; with the
// geometry of tees (axis crossing), flanged joints (mirror faces, counterpart,
// far side) and pumps (axis point, elastic feet).
#include <algorithm>
#include <cmath>

#include "fv/parts.hpp"
#include "host/dialog/guard.hpp"
#include "host/format.hpp"
#include "host/inquiry.hpp"
#include "host/kernel.hpp"
#include "host/nearest.hpp"
#include "host/registry.hpp"
#include "host/tree.hpp"
#include "host/ui.hpp"
#include "host/vec.hpp"
#include "stresslink.hpp"

namespace stresslink {

using host::SelType;

namespace {

using Key = std::tuple<long long, long long, long long>;
Key cell_of(const Point3& p) {
  return {static_cast<long long>(std::floor(p.x / 2)), static_cast<long long>(std::floor(p.y / 2)),
          static_cast<long long>(std::floor(p.z / 2))};
}

std::uint64_t key_of(const Value& part) { return part.is_handle() ? part.as_handle().obj : 0; }

double dist(const Point3& a, const Point3& b) { return oli::sd_vec_length(oli::sd_vec_subtract(a, b)); }

double num(const Value& part, const char* key) {
  const auto v = number_mark(part, "FV_INFO", key);
  return v ? v->as_number() : 0.0;
}

// A point or direction of a message, as messages print computed numbers.
std::string show(const Point3& p) { return host::shown_point(p); }

// The mirror faces of a part: centre and diameter of each face's largest circle.
const std::optional<std::vector<std::pair<Point3, double>>>& mirror_faces(ExportState& s, const Value& part) {
  auto [it, fresh] = s.mirrors.try_emplace(key_of(part));
  if (!fresh) return it->second;
  std::vector<std::pair<Point3, double>> faces;
  for (const auto& f : oli::get_selection_in_part(SelType::Plane, part)) {
    if (!has_mark(f, "FV_FACE_INFO", "MIRRORFACE")) continue;
    double largest = 0;
    Point3 c;
    bool any = false;
    for (const auto& e : oli::get_selection_by_face(SelType::Circle3d, f)) {
      const auto g = oli::sd_inq_geo_props(e, host::Space::global());
      if (!g) continue;
      any = true;
      if (2 * g->radius > largest) {
        largest = 2 * g->radius;
        c = g->center;
      }
    }
    if (!any) return it->second = std::nullopt;
    faces.emplace_back(c, largest);
  }
  return it->second = faces;
}

std::string no_prefix(const std::string& sec) { return sec.rfind(",P", 0) == 0 ? sec.substr(2) : sec; }

struct Port {
  Point3 dir, centre;
};

}  // namespace

void build_end_index(ExportState& s) {
  s.end_index.clear();
  for (const auto& part : s.allparts.items()) {
    const auto& cs = circles_of(s, part);
    for (std::size_t i = 0; i < cs.size(); ++i) s.end_index[cell_of(cs[i].center)].emplace_back(part, i);
  }
}

void hide_object(const Value& part) {
  frame2::guard([&] {
    const Value vp = oli::sd_inq_current_vp();
    if (vp.truthy()) elan_ui::remove_from_vp_drawlist(vp, part);
    return Value(true);
  });
}

Crossing cross_axes(const Point3& s, const Point3& d1, const Point3& p, const Point3& d2) {
  Crossing c;
  const auto u = oli::sd_vec_normalize(d1);
  const auto w = u ? oli::sd_vec_normalize(host::cross(*u, oli::sd_vec_subtract(p, s))) : std::nullopt;
  if (!u || !w) {
    c.no_plane = true;
    return c;
  }
  const Point3 v = host::cross(*w, *u);
  const Point3 a = oli::sd_vec_subtract(p, s), b = oli::sd_vec_subtract(oli::sd_vec_add(p, d2), s);
  const double x1 = host::dot(a, *u), y1 = host::dot(a, v), x2 = host::dot(b, *u), y2 = host::dot(b, v);
  if (oli::sd_num_equal_p(y1, y2, 0.001)) {
    c.parallel = true;
    return c;
  }
  double at = x1;
  if (!oli::sd_num_equal_p(x1, x2, 0.001)) {
    const double m = (y1 - y2) / (x1 - x2);
    at = -(y1 - m * x1) / m;
  }
  c.point = oli::sd_vec_add(s, oli::sd_vec_scale(*u, at));
  return c;
}

void show_parallel(const char* message, const Point3 (&lines)[4]) {
  const char* const names[4] = {"Startpnt:", "Condpnt:", "Cont Z Dir:", "Last Z Dir:"};
  std::vector<std::string> details;
  for (int i = 0; i < 4; ++i) details.push_back(names[i] + show(lines[i]));
  host::show_refusal_with_lines(message, details);
}

std::optional<Point3> find_intersection(const Point3& s, const Point3& d1, const Point3& p, const Point3& d2) {
  const Crossing c = cross_axes(s, d1, p, d2);
  if (c.no_plane)
    host::display_refusal("*** Error: The axes to intersect lie on one line: " + show(s) + " " + show(p) + " !");
  if (c.parallel)
    show_parallel("180 degree detected  - not possible to export to STRESSLINK !", {s, oli::sd_vec_add(s, d1), d1, d2});
  return c.point;
}

std::optional<Point3> find_mirrorface_center(ExportState& s, const std::optional<Point3>& ref, const Value& part) {
  const auto& faces = mirror_faces(s, part);
  if (!faces) return std::nullopt;
  host::Nearest<std::pair<Point3, double>> nearest;
  for (const auto& [c, dia] : *faces) {
    if (!ref) {
      s.gasketdia = dia;
      return c;
    }
    if (dist(*ref, c) < 9999) nearest.offer(dist(*ref, c), {c, dia});
  }
  const auto face = nearest.best();
  if (!face) return std::nullopt;
  s.gasketdia = face->second;
  return face->first;
}

std::optional<std::pair<Point3, Value>> find_otherside_part_of_flange(ExportState& s, const Point3& r,
                                                                      const Value& exclude) {
  for (PartList* list : {&s.flanges, &s.valves, &s.pumps}) {
    struct Face {
      Point3 centre;
      Value part;
      double dia;
    };
    host::Nearest<Face> nearest;
    for (const auto& part : list->items()) {
      if (part == exclude) continue;
      const double keep = s.gasketdia;
      const auto c = find_mirrorface_center(s, r, part);
      if (c) nearest.offer(dist(r, *c), {*c, part, s.gasketdia});
      s.gasketdia = keep;
    }
    if (const auto found = nearest.best(); found && *nearest.distance() < 10) {
      s.gasketdia = found->dia;
      return std::make_pair(found->centre, found->part);
    }
  }
  return std::nullopt;
}

std::optional<Point3> find_cont_pnt(ExportState& s, const Value& part, const Point3& r) {
  const std::string k = kind_of(part);
  host::Farthest<Point3> far;
  if (k == "Flange") {
    for (const auto& c : circles_of(s, part))
      if (has_mark(c.edge, "FV_ROTATE_INFO", "Rotaxis")) far.offer(dist(c.center, r), c.center);
    return far.best();
  }
  if (k == "F_VALVE_WHEEL" || k == "F_VALVE_HANDLE" || k == "F_VALVE_GEARBOX" || k == "PUMP") {
    const auto& faces = mirror_faces(s, part);
    if (!faces) return std::nullopt;
    for (const auto& f : *faces) far.offer(dist(f.first, r), f.first);
    return far.best();
  }
  host::show_refusal("Unsupported object attached to Flange !");
  return std::nullopt;
}

void drop_bolted_faces(ExportState& s) {
  const double gasket = s.gasketdia;
  for (PartList* list : {&s.flanges, &s.valves, &s.pumps})
    for (const auto& part : list->items())
      if (const auto& faces = mirror_faces(s, part))
        for (const auto& face : *faces)
          if (find_otherside_part_of_flange(s, face.first, part)) remove_from_free_ends(s, face.first);
  s.gasketdia = gasket;
}

std::optional<Point3> find_intersection_of_pump_axis(ExportState& s, const Value& pump) {
  std::vector<Value> faces;
  for (const auto& f : oli::get_selection_in_part(SelType::Plane, pump))
    if (has_mark(f, "FV_FACE_INFO", "MIRRORFACE")) faces.insert(faces.begin(), f);
  (void)s;
  if (faces.size() != 2) {
    host::display_refusal(host::format("*** Error: 2 Flange planes expected on part '~a' but ~a found !",
                                       {oli::sd_inq_obj_basename(pump), Value(static_cast<long long>(faces.size()))}));
    return std::nullopt;
  }
  const auto g1 = oli::sd_inq_geo_props(faces[0], host::Space::global());
  const auto g2 = oli::sd_inq_geo_props(faces[1], host::Space::global());
  const auto e1 = oli::get_selection_by_face(SelType::Circle3d, faces[0]);
  const auto e2 = oli::get_selection_by_face(SelType::Circle3d, faces[1]);
  const auto c1 = e1.empty() ? std::nullopt : oli::sd_inq_geo_props(e1.front(), host::Space::global());
  const auto c2 = e2.empty() ? std::nullopt : oli::sd_inq_geo_props(e2.front(), host::Space::global());
  if (!g1 || !g2 || !c1 || !c2) {
    host::display_refusal(host::format("*** Error: No connection circle on pump '~a' !", {oli::sd_inq_obj_basename(pump)}));
    return std::nullopt;
  }
  const Point3 n1 = g1->direction, n2 = g2->direction, p1 = c1->center, p2 = c2->center;
  if (oli::sd_vec_colinear_p(n1, n2)) return oli::sd_vec_scale(oli::sd_vec_add(p1, p2), 0.5);
  const auto e = oli::sd_vec_normalize(n1);
  const Point3 d = oli::sd_vec_subtract(p2, p1);
  if (!e || oli::sd_vec_colinear_p(*e, d)) {
    host::display_refusal(host::format("*** Error: The pump axes of '~a' lie on one line !", {oli::sd_inq_obj_basename(pump)}));
    return std::nullopt;
  }
  return oli::sd_vec_add(p1, oli::sd_vec_scale(*e, host::dot(d, *e)));
}

void get_pump_suspension_data(ExportState& s, const Value& pump) {
  s.suspension_data.clear();
  std::vector<Point3> upper;
  for (const auto& c : circles_of(s, pump))
    if (has_mark(c.edge, "FV_SUSPENSION", "Edge")) upper.insert(upper.begin(), c.center);
  if (upper.empty()) return;
  for (const auto& f : oli::get_selection_in_part(SelType::Plane, pump)) {
    if (!has_mark(f, "FV_SUSPENSION", "Face")) continue;
    const auto res = frame2::guard([&] { return elan::get_vol_prop_face_centroid(f); });
    if (!res || !res.value.is_point3()) continue;
    const Point3 low = res.value.as_point3();
    host::Nearest<Point3> nearest;
    for (const auto& u : upper) nearest.offer(dist(u, low), u);
    if (const auto up = nearest.best()) s.suspension_data.insert(s.suspension_data.begin(), {*up, low});
  }
}

namespace {

struct Ends {
  Point3 use, usedir, cont, contdir;
};

// The arrival end (nearest circle) and the continuation end (farthest circle);
// of ends as near within the typed reach over the part (a pick midway along
// an elbow, or along a straight placed by a direction) the earlier circle.
Ends end_search(ExportState& s, const std::vector<Circle>& cs, const Point3& arrival) {
  std::vector<Point3> centres;
  for (const auto& c : cs) centres.push_back(c.center);
  const double lever = host::farthest_apart(centres);
  host::Nearest<const Circle*> nearest;
  host::Farthest<const Circle*> farthest;
  for (const auto& c : cs) {
    nearest.offer(dist(c.center, arrival), &c, lever);
    farthest.offer(dist(c.center, arrival), &c, lever);
  }
  Ends e;
  if (const auto use = nearest.best()) e.use = (*use)->center, e.usedir = (*use)->normal;
  if (const auto cont = farthest.best()) e.cont = (*cont)->center, s.contzdir = (*cont)->normal;
  e.contdir = s.contzdir;
  return e;
}

Connection basic(const Ends& e, int type, const Value& part) {
  Connection c;
  c.usepnt = e.use;
  c.usezdir = e.usedir;
  c.contpnt = e.cont;
  c.contzdir = e.contdir;
  c.itstype = type;
  c.contpart = part;
  return c;
}

// The outside diameter of a part's end: its largest circle centred there.
// The end's bore lies inside it, and may lie within 0.1 of the other end's
// diameter (a DN15 reducer's bore of 17.3 against its DN10 end's 17.2),
// where float noise would decide which end is which.
std::optional<double> outside_at(ExportState& s, const Value& part, const Point3& centre) {
  double largest = 0;
  for (const auto& c : circles_of(s, part))
    if (oli::sd_vec_equal_p(c.center, centre, 0.1) && 2 * c.radius > largest) largest = 2 * c.radius;
  return largest > 0 ? std::optional<double>(largest) : std::nullopt;
}

// Which of the two nominal diameters (1 or 2) a measured outside diameter
// is, within 0.1, the first of two as near; 0 for neither.
int nominal_of(const std::optional<double>& d, double dy1, double dy2) {
  if (!d) return 0;
  host::Nearest<int> nearest;
  nearest.offer(std::abs(*d - dy1), 1);
  nearest.offer(std::abs(*d - dy2), 2);
  const int k = *nearest.best();
  return oli::sd_num_equal_p(*d, k == 1 ? dy1 : dy2, 0.1) ? k : 0;
}

std::string find_section_at_center(ExportState& s, const Value& part, const Point3& centre) {
  return get_secname_dont_care_for_t(s, outside_at(s, part, centre).value_or(0.0), part);
}

std::optional<Connection> tee(ExportState& s, const Value& part, const Point3& arrival, bool consume) {
  const double dy1 = num(part, "Dy1"), dy2 = num(part, "Dy2"), t1 = num(part, "t1"), t2 = num(part, "t2");
  const auto& cs = circles_of(s, part);
  std::vector<Port> ports;
  for (const auto& c : cs) {
    const bool known = std::any_of(ports.begin(), ports.end(), [&](const Port& p) {
      return oli::sd_vec_colinear_p(p.dir, c.normal) && oli::sd_vec_equal_p(p.centre, c.center, 0.1);
    });
    if (!known) ports.insert(ports.begin(), {c.normal, c.center});
  }
  if (ports.size() != 3) {
    host::display_refusal(host::format("Cannot find 3 entries for Tee ! ~a", {oli::sd_inq_obj_pathname(part)}));
    return std::nullopt;
  }
  std::optional<Point3> centre;
  if (oli::sd_vec_colinear_p(ports[0].dir, ports[1].dir))
    centre = find_intersection(ports[0].centre, ports[0].dir, ports[2].centre, ports[2].dir);
  else if (oli::sd_vec_colinear_p(ports[0].dir, ports[2].dir))
    centre = find_intersection(ports[0].centre, ports[0].dir, ports[1].centre, ports[1].dir);
  else if (oli::sd_vec_colinear_p(ports[1].dir, ports[2].dir))
    centre = find_intersection(ports[1].centre, ports[1].dir, ports[0].centre, ports[0].dir);
  else
    host::display_refusal(host::format("*** Error: No run through tee '~a' !", {oli::sd_inq_obj_pathname(part)}));
  if (!centre) return std::nullopt;
  // Ports as near within the typed reach over the tee (a pick equidistant from them): the first.
  const double lever = host::farthest_apart({ports[0].centre, ports[1].centre, ports[2].centre});
  host::Nearest<std::size_t> nearest;
  for (std::size_t i = 0; i < 3; ++i) nearest.offer(dist(ports[i].centre, arrival), i, lever);
  const std::size_t at = *nearest.best();
  const std::size_t cont = at == 1 ? 0 : 1, queued = at == 2 ? 0 : 2;
  Connection c;
  c.usepnt = ports[at].centre;
  c.usezdir = ports[at].dir;
  c.contpnt = ports[cont].centre;
  s.contzdir = ports[cont].dir;
  c.contzdir = s.contzdir;
  c.itstype = 4;
  c.tee_centre = *centre;
  c.contpart = part;
  Branch b;
  b.start = *centre;
  b.end = ports[queued].centre;
  b.dir = ports[queued].dir;
  if (auto d = oli::sd_vec_normalize(oli::sd_vec_subtract(b.end, b.start))) b.dir = *d;
  // The section of each port by its nominal size, matched on the port's
  // outside circle; the section named before the tee is the one of a wall no
  // pipe of the assembly has.
  const std::string before = no_prefix(s.last_secname);
  const auto port_section = [&](const Point3& at_port) -> std::optional<std::string> {
    const int k = nominal_of(outside_at(s, part, at_port), dy1, dy2);
    if (!k) return std::nullopt;
    return get_secname_of_end(s, k == 1 ? dy1 : dy2, k == 1 ? t1 : t2, before, part);
  };
  b.section = port_section(ports[queued].centre).value_or(find_section_at_center(s, part, ports[queued].centre));
  b.load = load_name_of(s, part);
  b.part = part;
  c.tee_branch = b;
  const Point3 centres[3] = {ports[at].centre, ports[cont].centre, ports[queued].centre};
  std::optional<std::string> secs[3];
  for (int i = 0; i < 3; ++i) secs[i] = port_section(centres[i]);
  if (!secs[0] || !secs[1] || !secs[2]) host::show_refusal("Cannot get the sections for the Tee !");
  c.tee_sec_start = secs[0].value_or("");
  c.tee_sec_cont = secs[1].value_or("");
  if (consume) s.allparts.remove(part);
  return c;
}

std::optional<Connection> flange_pair(ExportState& s, const Value& flange, bool consume) {
  const auto mirror = find_mirrorface_center(s, std::nullopt, flange);
  if (!mirror) {
    host::display_refusal("*** Error: Cannot find marked mirror face on flange !");
    return std::nullopt;
  }
  // The flange axis runs from its pipe end (the axis circle farthest from the
  // sealing face) to the sealing face.
  host::Farthest<Point3> farthest;
  for (const auto& c : circles_of(s, flange))
    if (has_mark(c.edge, "FV_ROTATE_INFO", "Rotaxis")) farthest.offer(dist(c.center, *mirror), c.center);
  const auto pipe_end = farthest.best();
  const auto axis = pipe_end ? oli::sd_vec_normalize(oli::sd_vec_subtract(*mirror, *pipe_end)) : std::nullopt;
  const auto other = find_otherside_part_of_flange(s, *mirror, flange);
  if (!other) {
    host::display_warning("*** Warning: In STRESSLINK Flanges should be in pairs !",
                          {"***        Cannot find mirrored flange on the other side but this will not influence the data !"});
    // Said once: the flange leaves the inventory, and a run that begins at it begins at its pipe end.
    remove_part(s, flange);
    remove_from_free_ends(s, *mirror);
    if (consume || !axis) return std::nullopt;
    Connection c;
    c.usepnt = *pipe_end;
    c.usezdir = c.contzdir = *axis;
    c.contpnt = *pipe_end;
    c.contpart = flange;
    return c;
  }
  if (!axis) {
    host::display_refusal(host::format("*** Error: Cannot find the axis of flange '~a' !", {oli::sd_inq_obj_pathname(flange)}));
    return std::nullopt;
  }
  const Point3 joint = oli::sd_vec_scale(oli::sd_vec_add(*mirror, other->first), 0.5);
  const double gasket = s.gasketdia;
  const auto cont = find_cont_pnt(s, other->second, joint);
  s.gasketdia = gasket;
  if (!cont) {
    host::display_refusal(host::format("*** Error: No far side of '~a' !", {oli::sd_inq_obj_pathname(other->second)}));
    return std::nullopt;
  }
  if (consume) {
    remove_part(s, flange);
    const std::string k = kind_of(other->second);
    const bool known = k == "Flange" || k == "PUMP" || k == "F_VALVE_WHEEL" || k == "F_VALVE_HANDLE" || k == "F_VALVE_GEARBOX";
    remove_part(s, other->second);
    if (!known) host::show_refusal("Unrecognized object on otherside !");
  }
  // A run that begins at the joint opens at the pipe end of the flange it meets first.
  Connection c;
  c.usepnt = *pipe_end;
  c.usezdir = *axis;
  c.contpnt = *cont;
  c.contzdir = *axis;
  c.itstype = 5;
  c.contpart = other->second;
  c.jointpnt = joint;
  return c;
}

// picked: the arrival point is a pick on the valve's face, not one of its ends.
std::optional<Connection> valve(ExportState& s, const Value& part, const Point3& arrival, bool consume, bool picked) {
  const auto ends = welded_valve_centers(part, true);
  if (ends.size() != 2) return std::nullopt;
  const Point3 c1 = ends[0], c2 = ends[1];
  const double d1 = dist(c1, arrival), d2 = dist(c2, arrival);
  if (!picked && !oli::sd_num_equal_p(d1, 0.0, 0.99) && !oli::sd_num_equal_p(d2, 0.0, 0.99)) {
    host::display_refusal("*** Error : Connection point from last object is not at valve center !");
    return std::nullopt;
  }
  if (consume) remove_part(s, part);
  Connection c;
  const Point3 dir = oli::sd_vec_subtract(c2, c1);
  // "edge2" on distances equal within the typed reach over the valve.
  host::Nearest<bool> nearest;
  nearest.offer(d2, false, dist(c1, c2));
  nearest.offer(d1, true, dist(c1, c2));
  const bool first = *nearest.best();
  c.usepnt = first ? c1 : c2;
  c.contpnt = first ? c2 : c1;
  c.usezdir = c.contzdir = dir;
  c.itstype = 6;
  c.contpart = part;
  return c;
}

// The part with an end circle within 0.99 of the arrival point: the nearest;
// ends that meet within the typed tolerance are equally near (float noise
// never picks between two parts at one node), and of those the one earlier in
// allparts, then the earlier circle.
Value part_at(ExportState& s, const Point3& arrival) {
  const auto [kx, ky, kz] = cell_of(arrival);
  struct Candidate {
    Value part;
    double d;
    long pos;
    std::size_t edge;
  };
  std::vector<Candidate> near;
  for (long long x = kx - 1; x <= kx + 1; ++x)
    for (long long y = ky - 1; y <= ky + 1; ++y)
      for (long long z = kz - 1; z <= kz + 1; ++z) {
        auto it = s.end_index.find(Key{x, y, z});
        if (it == s.end_index.end()) continue;
        for (const auto& [part, edge] : it->second) {
          const long pos = s.allparts.position(part);
          if (pos < 0) continue;
          const double d = dist(circles_of(s, part)[edge].center, arrival);
          if (d <= 0.99) near.push_back({part, d, pos, edge});
        }
      }
  // The parts' own order: allparts, then the part's circles.
  std::sort(near.begin(), near.end(),
            [](const Candidate& a, const Candidate& b) { return a.pos != b.pos ? a.pos < b.pos : a.edge < b.edge; });
  host::Nearest<Value> nearest;
  for (const auto& c : near) nearest.offer(c.d, c.part);
  return nearest.best().value_or(Value());
}

}  // namespace

std::optional<Connection> next_connection(ExportState& s, const Point3& arrival, const Value& given, bool consume) {
  const Value part = given.is_nil() ? part_at(s, arrival) : given;
  if (part.is_nil()) return std::nullopt;
  const auto& cs = circles_of(s, part);
  if (cs.empty()) return std::nullopt;
  const std::string k = kind_of(part);
  hide_object(part);
  if (k == "STRAIGHT" || k == "ELBOW") {
    const Ends e = end_search(s, cs, arrival);
    double radius = 0;
    if (k == "ELBOW") {
      const auto g = fv::bend_torus(part);
      if (!g) {
        host::display_refusal("Elbow(Bend) does not have a torus face !");
        return std::nullopt;
      }
      radius = g->major_radius;
    }
    if (consume) s.allparts.remove(part);
    Connection c = basic(e, k == "STRAIGHT" ? 1 : 2, part);
    c.is_pipe = true;
    c.itsrad = radius;
    c.section_text = get_secname(s, num(part, "Dy"), num(part, "t"), part);
    return c;
  }
  if (k == "REDUCER" || k == "CAP") {
    // A reducer's ends are the circles of its end faces: those where its necks
    // meet its cone lie between them, and a pick there is nearer to one.
    std::vector<Circle> ends;
    if (k == "REDUCER")
      for (const auto& c : cs)
        if (!oli::get_selection_by_edge(SelType::Plane, c.edge).empty()) ends.push_back(c);
    const Ends e = end_search(s, ends.size() >= 2 ? ends : cs, arrival);
    Connection c = basic(e, 3, part);
    if (k == "REDUCER") {
      // Each end by its outside circle. Its record carries both sizes and names
      // no section, so no section is taken for it: the element after it names its own.
      const double dy1 = num(part, "Dy1"), dy2 = num(part, "Dy2");
      for (const auto& [at, dia] : {std::pair{e.use, &c.dia_at_usepnt}, std::pair{e.cont, &c.dia_at_contpnt}})
        if (const auto d = outside_at(s, part, at); nominal_of(d, dy1, dy2)) *dia = *d;
    } else {
      const double dy = num(part, "Dy");
      if (const auto d = outside_at(s, part, e.use); nominal_of(d, dy, dy)) {
        c.dia_at_usepnt = *d;
        c.dia_at_contpnt = host::settings().get("closing_dia").is_number() ? host::settings().get("closing_dia").as_number() : 10.0;
      }
    }
    if (consume) s.allparts.remove(part);
    return c;
  }
  if (k == "TEE") return tee(s, part, arrival, consume);
  if (k == "Flange") return flange_pair(s, part, consume);
  if (k == "W_VALVE_WHEEL" || k == "W_VALVE_HANDLE" || k == "W_VALVE_GEARBOX" || k == "F_VALVE_WHEEL" ||
      k == "F_VALVE_HANDLE" || k == "F_VALVE_GEARBOX")
    return valve(s, part, arrival, consume, !given.is_nil());
  if (k == "PUMP") {
    host::display_refusal(host::format("*** Error: A pump is exported only behind a flange ! '~a'",
                                       {oli::sd_inq_obj_pathname(part)}));
    return std::nullopt;
  }
  host::show_refusal(host::format("Unrecognized object '~a' came !", {Value(k)}));
  return std::nullopt;
}

}  // namespace stresslink
