// The flange-screw command fv_flange_add_screws: a flange and a second flange,
// pump or flanged valve against it are checked from their marks (one axis,
// facing bolt holes of one count); "Screw Bolt" then puts a stud bolt with two
// nuts, "Hex Screw" a hex screw with one nut, through every hole, made by the
// screw package qel_wt1 (one part at the reference hole, shared instances at
// the others). The buttons act only on an accepted pair, and a push uses it up.
#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <vector>

#include "flange.hpp"
#include "fv/plant_parts.hpp"
#include "fv/qel_wt1.hpp"
#include "fv/standing.hpp"
#include "fv/welded_valve_end.hpp"
#include "host/dialog/guard.hpp"
#include "host/dialog/hostops.hpp"
#include "host/error.hpp"
#include "host/format.hpp"
#include "host/inquiry.hpp"
#include "host/kernel.hpp"
#include "host/nearest.hpp"
#include "host/registry.hpp"
#include "host/tree.hpp"
#include "host/ui.hpp"
#include "host/vec.hpp"

namespace fv_flange {

using host::List;
using host::Point3;
using host::Value;
using namespace host::dialog;

namespace {

// The pair data the pick checks leave for the push buttons.
struct ScrewLocals {
  host::Value curwp;
  std::optional<Point3> axis1, axis2, pump_axis1, pump_axis2;
  std::optional<Point3> axis_point1, axis_point2;  // centres of the axis circles met
  List screwholes1, screwholes2;
  int hmany1 = 0, hmany2 = 0;
  std::optional<int> screw_m;
  std::optional<Point3> screw_axis, screw_cen1, screw_center;
  std::optional<double> screw_len_min;
  int type2 = 0;  // 1 flange, 2 pump, 3 flanged valve
  host::Value owner;
  bool pair_ok = false;
  host::List changed_owners;  // assemblies that got screws in this run
};

struct Edge {
  Value item;
  Point3 center, normal;
  double radius = 0;
};

std::optional<Edge> edge_of(const Value& e) {
  auto g = oli::sd_inq_geo_props(e, host::Space::global());
  if (!g || g->kind != host::GeoRecord::Kind::Circle) return std::nullopt;
  return Edge{e, k2::sd_circle_center(*g), k2::sd_circle_normal(*g), k2::sd_circle_radius(*g)};
}

// Every circular edge of the part (full circles and arcs: a bolt hole cut by a
// fillet keeps an arc); a failed selection gives none.
List circular_edges(const Value& part) {
  List out;
  frame2::guard_silent([&] {
    out = oli::get_selection_in_part(host::SelType::Arc3d, part);
    return Value(true);
  });
  return out;
}

std::string typ_of(const Value& part) { return fv::kind_of(part); }
bool has_typ(const Value& part) { return !typ_of(part).empty(); }

void set_buttons(Run& r, bool on) {
  r.set_enabled("bolt-type-p", on);
  r.set_enabled("hex-type-p", on);
}

// No accepted pair: the push buttons wait for the next one.
void drop_pair(Run& r) {
  auto& l = r.locals<ScrewLocals>();
  l.pair_ok = false;
  l.screw_axis.reset();
  l.screw_center.reset();
  l.screw_len_min.reset();
  set_buttons(r, false);
}

// The flange distance shown belongs to the pair it was measured on.
void forget_distance(Run& r) {
  r.set("screw_len", Value());
  r.value_to_gui("screw_len");
}

void drop_pick(Run& r, const char* var) {
  r.set(var, Value());
  r.value_to_gui(var);
  drop_pair(r);
  forget_distance(r);
}

Value refuse(Run& r, const char* var, const char* message) {
  host::show_refusal(message);
  drop_pick(r, var);
  return {};
}

// Whether the stud or the screw table has a row of size m; nullopt when the
// tables cannot be read (the buttons say so when pressed).
std::optional<bool> screw_rows_of(int m) {
  bool found = false;
  const bool read = frame2::guard_silent([&] {
                      for (const auto& row : qel_wt1::read_file_scr_din2510()) found = found || row.size == m;
                      for (const auto& row : qel_wt1::read_file_scr_din931()) found = found || row.size == m;
                      return Value(true);
                    }).ok;
  if (!read) return std::nullopt;
  return found;
}

double dist(const Point3& a, const Point3& b) { return oli::sd_vec_length(oli::sd_vec_subtract(a, b)); }

// What already goes through the holes of the pair, a line each: the bolts and
// nuts through a hole of the first part, or one of the second's facing ones
// (a valve's other end keeps its own, beyond their reach).
std::vector<std::string> bolting_in(const ScrewLocals& l, const Value& part1, const Value& part2) {
  const auto through = [](const fv::Standing& s, const List& holes) {
    const auto box = oli::sd_inq_exact_box(s.top, host::Space::global());
    if (!box) return false;
    const auto within = [&](const Point3& p) {
      const double m = 1.0;  // a nut against the face touches its plane
      return p.x >= box->first.x - m && p.x <= box->second.x + m && p.y >= box->first.y - m &&
             p.y <= box->second.y + m && p.z >= box->first.z - m && p.z <= box->second.z + m;
    };
    return std::any_of(holes.begin(), holes.end(), [&](const Value& h) {
      const auto e = edge_of(h);
      return e && within(e->center) && host::position_on_line(s.at, e->center, oli::sd_vec_add(e->center, e->normal));
    });
  };
  std::vector<std::string> out;
  for (const fv::Standing& s : fv::bolting_on(List{part1, part2})) {
    if (!through(s, s.on == part1 ? l.screwholes1 : l.screwholes2)) continue;
    const std::string line =
        !s.also_on.empty()
            ? fv::described(s)
            : host::format("the bolts and nuts in the holes of '~a'", {oli::sd_inq_obj_pathname(s.on)});
    if (std::find(out.begin(), out.end(), line) == out.end()) out.push_back(line);
  }
  return out;
}

// ---- the picks ----

Value on_first_flange(Run& r, bool) {
  auto& l = r.locals<ScrewLocals>();
  const Value part = r.get("rotpart1");
  drop_pair(r);
  forget_distance(r);
  const std::string typ = typ_of(part);
  if (typ == "PUMP" || fv::is_flanged_valve(typ))
    return refuse(r, "rotpart1", "Please select pump and valve flanges as second flange !");
  if (has_typ(part) && typ != "Flange") return refuse(r, "rotpart1", "Not a Flange from Fluvane !");
  l.owner = oli::sd_inq_parent_obj(part);
  if (l.owner.is_nil()) l.owner = oli::sd_pathname_to_obj("/");
  r.set_enabled("rotpart2", true);
  r.set("rotpart2", Value());
  r.value_to_gui("rotpart2");
  l.axis1.reset();
  l.axis_point1.reset();
  l.screw_m.reset();
  l.screwholes1.clear();
  double hole = 0;  // the diameter of the hole whose mark gives the size
  for (const auto& item : circular_edges(part)) {
    auto e = edge_of(item);
    if (!e) continue;
    if (!oli::sd_inq_item_attribute(item, "FV_ROTATE_INFO", "Rotaxis").is_nil()) {
      l.axis1 = e->normal;
      l.axis_point1 = e->center;
    }
    const Value m = oli::sd_inq_item_attribute(item, "FV_SCREW_INFO", "M");
    if (m.is_nil()) continue;
    l.screwholes1.insert(l.screwholes1.begin(), item);
    if (m.is_number())
      l.screw_m = static_cast<int>(std::lround(m.as_number()));
    else
      l.screw_m = fv::get_a_good_dia(2 * e->radius);
    hole = 2 * e->radius;
  }
  if (!l.axis1) return refuse(r, "rotpart1", "Cannot find axis of Flange !");
  if (l.screwholes1.empty()) return refuse(r, "rotpart1", "No marked screw holes on flange !");
  // A screw of another size than the holes' would stand in them too thin or wider than they are.
  if (l.screw_m && screw_rows_of(*l.screw_m) == std::optional<bool>(false)) {
    host::show_refusal(host::format("No screw of the tables fits the bolt holes of ~a mm: M~a is in neither DIN 2510 "
                                    "nor DIN 931 - no screws can be added !",
                                    {Value(host::shown_length(hole)), Value(*l.screw_m)}));
    drop_pick(r, "rotpart1");
    return {};
  }
  l.hmany1 = static_cast<int>(l.screwholes1.size());
  return Value(l.hmany1);
}

Value on_second_part(Run& r, bool) {
  auto& l = r.locals<ScrewLocals>();
  const Value part1 = r.get("rotpart1");
  const Value part = r.get("rotpart2");
  if (l.screwholes1.empty() || part1.is_nil()) {
    host::show_refusal("Please select first flange !");
    return {};
  }
  drop_pair(r);
  const std::string typ = typ_of(part);
  if (has_typ(part)) {
    if (typ == "Flange")
      l.type2 = 1;
    else if (typ == "PUMP")
      l.type2 = 2;
    else if (fv::is_flanged_valve(typ))
      l.type2 = 3;
    else
      return refuse(r, "rotpart2", "Not a Flange from Fluvane !");
  } else if (l.type2 == 0) {
    l.type2 = 1;  // a part without kind mark is taken as a flange
  }
  if (oli::sd_inq_obj_sysid(part1) == oli::sd_inq_obj_sysid(part))
    return refuse(r, "rotpart2", "You should select 2 different flanges !");
  l.axis2.reset();
  l.pump_axis1.reset();
  l.pump_axis2.reset();
  l.axis_point2.reset();
  l.screwholes2.clear();
  for (const auto& item : circular_edges(part)) {
    auto e = edge_of(item);
    if (!e) continue;
    if (!oli::sd_inq_item_attribute(item, "FV_ROTATE_INFO", "Rotaxis").is_nil()) {
      if (l.type2 != 2) {
        l.axis2 = e->normal;
        l.axis_point2 = e->center;
      } else if (!l.pump_axis1) {
        l.pump_axis1 = e->normal;
      } else {
        l.pump_axis2 = e->normal;
      }
    }
    if (!oli::sd_inq_item_attribute(item, "FV_SCREW_INFO", "M").is_nil())
      l.screwholes2.insert(l.screwholes2.begin(), item);
  }
  if (!l.axis2 && !(l.pump_axis1 && l.pump_axis2)) return refuse(r, "rotpart2", "Cannot find axis of Flange !");
  if (l.screwholes2.empty()) return refuse(r, "rotpart2", "No marked screw holes on flange !");
  // The axes of two parts, each placed through its typed directions, compared over how far their holes lie apart.
  const auto hole1 = edge_of(l.screwholes1.front()), hole2 = edge_of(l.screwholes2.front());
  const double reach =
      hole1 && hole2 ? oli::sd_vec_length(oli::sd_vec_subtract(hole1->center, hole2->center)) : 0.0;
  const auto along = [&](const Point3& a, const Point3& b) { return host::directions_parallel(a, b, reach); };
  const bool same_axis =
      l.axis2 ? along(*l.axis1, *l.axis2) : along(*l.axis1, *l.pump_axis1) || along(*l.axis1, *l.pump_axis2);
  if (!same_axis) return refuse(r, "rotpart2", "Both flanges must have same rotating axis !");

  const char* const kNotCoaxial = "The screw holes are not co-axial on both parts !";
  // Parallel axes side by side are no pair: the axis lines must coincide
  // (positions the designer placed, within the host's tolerance for them).
  if (l.axis2 && l.axis_point1 && l.axis_point2) {
    const auto a = oli::sd_vec_normalize(*l.axis1);
    if (a && !host::position_on_line(*l.axis_point2, *l.axis_point1, oli::sd_vec_add(*l.axis_point1, *a)))
      return refuse(r, "rotpart2", kNotCoaxial);
  }
  auto ref = edge_of(l.screwholes1.front());
  if (!ref) return refuse(r, "rotpart2", kNotCoaxial);
  l.screw_cen1 = ref->center;
  bool parallel = false;
  for (const auto& h : l.screwholes2)
    if (auto e = edge_of(h); e && along(e->normal, ref->normal)) {
      parallel = true;
      break;
    }
  if (!parallel) return refuse(r, "rotpart2", kNotCoaxial);
  l.screw_center = l.screw_cen1;

  // Pairs as near as the designer placed them are equal: the first in the parts' own order stays.
  host::Nearest<std::pair<Point3, Point3>> nearest;
  for (const auto& h1 : l.screwholes1) {
    auto e1 = edge_of(h1);
    if (!e1) continue;
    for (const auto& h2 : l.screwholes2)
      if (auto e2 = edge_of(h2); e2 && dist(e1->center, e2->center) < 99999)
        nearest.offer(dist(e1->center, e2->center), {e1->center, e2->center});
  }
  if (const auto pair = nearest.best()) {
    l.screw_axis = oli::sd_vec_normalize(oli::sd_vec_subtract(pair->second, pair->first));
    l.screw_len_min = *nearest.distance();
  }
  if (!l.screw_axis || !l.screw_len_min) return refuse(r, "rotpart2", kNotCoaxial);
  // Rounded up as a measured length: snapped first, so a pair far out gets no millimetre from the noise of its place.
  r.set("screw_len", Value(static_cast<int>(std::ceil(host::snap_measured(*l.screw_len_min)))));
  r.value_to_gui("screw_len");
  r.set_title("screw_len", "Flange Dist");

  // The nearest holes must face each other along the axis: a part turned
  // against the other or with another bolt circle would get slanted screws.
  const Point3 offset = oli::sd_vec_scale(*l.screw_axis, *l.screw_len_min);
  const bool along_axis = host::runs_parallel(offset, *l.axis1);
  // The holes of the second part facing those of the first; a pump or
  // flanged valve keeps only these (its other flange's holes face nothing).
  List facing;
  for (const auto& h1 : l.screwholes1) {
    auto e1 = edge_of(h1);
    if (!e1) continue;
    const Point3 target = oli::sd_vec_add(e1->center, offset);
    for (const auto& h2 : l.screwholes2)
      if (auto e2 = edge_of(h2); e2 && host::positions_meet(e2->center, target)) facing.insert(facing.begin(), h2);
  }
  if (l.type2 == 2 || l.type2 == 3) {
    if (!along_axis) return refuse(r, "rotpart2", kNotCoaxial);
    l.screwholes2 = facing;
  }
  l.hmany2 = static_cast<int>(l.screwholes2.size());
  if (l.hmany1 != l.hmany2) return refuse(r, "rotpart2", "Both flanges must have same number of screw holes !");
  // Every hole of the first part needs its partner on a screw line along the axis.
  if (!along_axis || static_cast<int>(facing.size()) != l.hmany1) return refuse(r, "rotpart2", kNotCoaxial);
  if (!l.screw_m) return refuse(r, "rotpart2", "No marked screw holes on flange !");
  // A pair bolted already takes no second set into the holes its screws fill.
  if (const std::vector<std::string> bolted = bolting_in(l, part1, part); !bolted.empty()) {
    std::string text = "The screw holes of the pair are taken already: no second set of screws is added !";
    for (const std::string& line : bolted) text += "\n- " + line;
    host::show_refusal(text);
    drop_pick(r, "rotpart2");
    return {};
  }
  l.pair_ok = true;
  set_buttons(r, true);
  return {};
}

// The pair read again (a command ran on top of the dialog, a load): their
// axes, holes and the bolts' axis where the flanges stand now; a flange gone
// is asked for again.
Value reread_pair(Run& r) {
  auto& l = r.locals<ScrewLocals>();
  const Value second = r.get("rotpart2");
  if (r.get("rotpart1").is_nil()) {
    l.axis1.reset();
    l.axis_point1.reset();
    l.screwholes1.clear();
  } else if (!on_first_flange(r, true).is_nil() && !second.is_nil()) {
    r.set("rotpart2", second);
    r.value_to_gui("rotpart2");
    on_second_part(r, true);
  }
  if (!r.get("rotpart2").is_nil()) return {};
  l.axis2.reset();
  l.pump_axis1.reset();
  l.pump_axis2.reset();
  l.axis_point2.reset();
  l.screwholes2.clear();
  l.screw_cen1.reset();
  drop_pair(r);
  return {};
}

// ---- the push buttons ----

std::string num_text(double v) { return host::format("~a", {Value(v)}); }

void set_var(std::string_view name, const Value& v) { host::settings().set(qel_wt1::var(name), v); }

bool translate(const Value& part, const Point3& dir, double len) {
  return frame2::guard([&] {
           elan::position_pa_translate(part, dir, len);
           return Value(true);
         })
      .ok;
}

// A shared instance of part at every other bolt hole of the first flange.
void copy_to_other_holes(const ScrewLocals& l, const Value& part) {
  for (const auto& h : l.screwholes1) {
    auto e = edge_of(h);
    if (!e || oli::sd_vec_equal_p(e->center, *l.screw_center)) continue;
    frame2::guard([&] {
      elan_ui::Placing p;
      p.kind = elan_ui::Placing::Kind::TranslateTwoPt;
      p.a = *l.screw_center;
      p.b = e->center;
      return elan_ui::create_share(part, {}, {}, p);
    });
  }
}

Value direction_form(const ScrewLocals& l) { return List{Value(*l.screw_axis), Value(*l.screw_center), Value(0)}; }

// The nut row of the size: m and s set; false after the message.
bool choose_nut(int m_size) {
  std::vector<qel_wt1::nut_data_din934> rows;
  if (!frame2::guard([&] {
         rows = qel_wt1::read_file_nut_din934();
         return Value(true);
       }).ok)
    return false;
  set_var("s", Value());
  std::optional<qel_wt1::nut_data_din934> found;
  for (const auto& row : rows)
    if (row.size == m_size) found = row;
  if (!found) {
    host::show_refusal(host::format(
        "Could not find a nut DIN 934 -  M~a in data files !~%~%Please add this nut to data file !", {Value(m_size)}));
    return false;
  }
  set_var("m", Value(found->m));
  set_var("s", Value(found->s));
  return true;
}

// The first nut at the far side of the pair, and for stud bolts the second
// nut behind the first flange; each copied to the other holes.
void place_nuts(const ScrewLocals& l, bool second, const std::string& pitch) {
  if (!choose_nut(*l.screw_m)) return;
  const double m = host::settings().get(qel_wt1::var("m")).as_number();
  set_var("dir", Value(*l.screw_axis));
  const Value nut = fv::part_added(l.owner, [&] {
    return qel_wt1::main_action_nut_din934(Value(), l.owner, Value(*l.screw_m), Value(pitch), Value(*l.screw_center),
                                           direction_form(l), Value(), Value(true), Value("St"), Value(9.9));
  });
  if (nut.is_nil()) return;
  translate(nut, *l.screw_axis, *l.screw_len_min);
  copy_to_other_holes(l, nut);
  if (!second) return;
  Value nut2;
  frame2::guard([&] {
    elan_ui::Placing p;
    p.kind = elan_ui::Placing::Kind::TranslateDirLen;
    p.a = oli::sd_vec_scale(*l.screw_axis, -1.0);
    p.value = *l.screw_len_min + m;
    nut2 = elan_ui::create_share(nut, {}, {}, p);
    return nut2;
  });
  if (!nut2.is_nil()) copy_to_other_holes(l, nut2);
}

// The pair is used up: a new pair must be picked.
void pair_done(Run& r) {
  auto& l = r.locals<ScrewLocals>();
  if (std::find(l.changed_owners.begin(), l.changed_owners.end(), l.owner) == l.changed_owners.end())
    l.changed_owners.push_back(l.owner);
  drop_pair(r);
  for (const char* v : {"rotpart1", "rotpart2"}) {
    r.set(v, Value());
    r.value_to_gui(v);
  }
}

Value add_screw_bolts(Run& r) {
  auto& l = r.locals<ScrewLocals>();
  if (!l.pair_ok) return {};
  set_var("*connection-p*", Value());
  const int save_len = static_cast<int>(r.get("screw_len").as_number());
  const int m = *l.screw_m;
  int wanted = save_len + 2 * m;
  r.set_title("screw_len", "Screw Length");
  std::vector<qel_wt1::screw_data_din2510> rows;
  if (!frame2::guard([&] {
         rows = qel_wt1::read_file_scr_din2510();
         return Value(true);
       }).ok)
    return {};
  std::optional<qel_wt1::screw_data_din2510> row;
  double length = 0;
  for (const auto& w : rows)
    if (w.size == m && w.length > wanted) row = w;
  if (row) {
    length = row->length;
  } else {
    // The longest row of the size (or of the largest size), the length rounded up.
    bool size_found = false;
    double largest = 0;
    for (const auto& w : rows) {
      if (w.size == m)
        size_found = true;
      else
        largest = std::max(largest, w.size);
    }
    const double used = size_found ? m : largest;
    double longest = 0;
    for (const auto& w : rows)
      if (w.size == used && w.length > longest) {
        longest = w.length;
        row = w;
      }
    if (!row) return {};
    if (wanted % 10 != 0) wanted = (wanted / 10 + 1) * 10;
    length = wanted;
    host::show_warning(
        size_found ? host::format("Could not find necessary length of ~a mm of screw DIN 2510 -  M~a in data files "
                             "!~%~%Length is simply adjusted !~%~%Please add this length to data file !",
                             {Value(wanted), Value(m)})
                   : host::format("Could not find necessary diameter of M~a for screw DIN 2510 in data files "
                             "!~%~%Values are simply adjusted !~%~%For exact representation, please add this "
                             "diameter to data file !",
                             {Value(m)}));
  }
  for (const auto& [name, v] : {std::pair<const char*, double>{"b1", row->b1},
                                {"s1", row->s1},
                                {"d1", row->d1},
                                {"d2", row->d2},
                                {"r", row->r},
                                {"z1", row->z1},
                                {"z2", row->z2}})
    set_var(name, Value(v));
  set_var("dir", Value(*l.screw_axis));
  r.set("screw_len", Value(length));
  r.value_to_gui("screw_len");
  const std::string pitch = num_text(row->pitch);
  const Value bolt = fv::part_added(l.owner, [&] {
    return qel_wt1::scr_main_action_din2510(Value(), l.owner, Value(m), Value(pitch), Value(length),
                                            Value(*l.screw_center), direction_form(l), Value(), Value(true),
                                            Value("St"), Value(9.9));
  });
  if (bolt.is_nil()) return {};
  translate(bolt, oli::sd_vec_scale(*l.screw_axis, -1.0), (length - save_len) / 2);
  copy_to_other_holes(l, bolt);
  place_nuts(l, true, pitch);
  pair_done(r);
  return {};
}

Value add_hex_screws(Run& r) {
  auto& l = r.locals<ScrewLocals>();
  if (!l.pair_ok) return {};
  set_var("*connection-p*", Value());
  const int m = *l.screw_m;
  const int wanted = static_cast<int>(r.get("screw_len").as_number()) + m;
  r.set_title("screw_len", "Screw Length");
  std::vector<qel_wt1::screw_data_din931> rows;
  if (!frame2::guard([&] {
         rows = qel_wt1::read_file_scr_din931();
         return Value(true);
       }).ok)
    return {};
  std::optional<qel_wt1::screw_data_din931> row;
  for (const auto& w : rows)
    if (w.size == m && w.length > wanted) row = w;
  if (!row) {
    host::show_refusal(
        host::format("Could not find a screw DIN 931 -  M~a with length ~a mm in data files "
                     "!~%~%Please add this screw to data file !",
                     {Value(m), Value(wanted)}));
    return {};
  }
  for (const auto& [name, v] :
       {std::pair<const char*, double>{"s", row->s}, {"k", row->k}, {"b", row->b}, {"dw", row->dw}})
    set_var(name, Value(v));
  set_var("dir", Value(*l.screw_axis));
  r.set("screw_len", Value(row->length));
  r.value_to_gui("screw_len");
  const std::string pitch = num_text(row->pitch);
  const Value screw = fv::part_added(l.owner, [&] {
    return qel_wt1::scr_main_action_din931(Value(*l.screw_axis), l.owner, Value(m), Value(pitch), Value(row->length),
                                           Value(*l.screw_center), direction_form(l), Value(), Value(true), Value("St"),
                                           Value(9.9), Value(), Value(), Value());
  });
  if (screw.is_nil()) return {};
  copy_to_other_holes(l, screw);
  place_nuts(l, false, pitch);
  pair_done(r);
  return {};
}

// The package's three modules, each loaded once while the host runs.
void load_screw_modules() {
  static const std::pair<const char*, const char*> modules[] = {
      {"/programs/wt_din2510.dll", "qel-screw-din_2510_loaded"},
      {"/programs/wt_din931-2.dll", "qel-screw-din_931_loaded"},
      {"/programs/wt_din934.dll", "qel-nut-din_934_loaded"}};
  for (const auto& [file, flag] : modules) {
    if (host::settings().bound(qel_wt1::var(flag))) continue;
    frame2::guard([&, file = file] {
      frame2_ui::universal_load(host::format("~a~a", {host::settings().get(qel_wt1::var("wt_path")), Value(file)}));
      return Value(true);
    });
  }
}

CheckResult modifiable(Run&, const Value& candidate) {
  const List answer = pers::check_modifiable(candidate, true);
  if (!answer.empty() && answer.front().is_keyword("ok")) return CheckResult::ok();
  return CheckResult::refused();
}

std::map<std::string, std::vector<Refresh>> dependents() {
  std::map<std::string, std::vector<Refresh>> d;
  d["rotpart1"] = {refresh("rotpart1", "val sens"), refresh("rotpart2", "val sens")};
  d["rotpart2"] = {refresh("rotpart2", "val sens"), refresh("screw_len", "val sens")};
  for (const char* b : {"bolt-type-p", "hex-type-p"})
    d[b] = {refresh("rotpart1"), refresh("rotpart2"), refresh("screw_len", "val sens"), refresh(b, "val sens")};
  return d;
}

}  // namespace

void register_screw_dialog() {
  DialogDef d;
  d.name = kScrewCommand;
  d.title = "Add Screws";
  d.sensitivity = true;
  d.dynamic_titles = true;
  d.complete_focus_key = false;
  d.optional_symbols = false;
  d.declare_locals<ScrewLocals>();
  d.reread = reread_pair;
  d.vars = {
      select("rotpart1", "1. Flange", {host::SelType::Part}, "part")
          .satisfies(modifiable)
          .preselected()
          .ask("Select first flange")
          .on_input(on_first_flange),
      select("rotpart2", "2. Flange", {host::SelType::Part}, "part")
          .satisfies(modifiable)
          .preselected()
          .ask("Select second flange")
          .on_input(on_second_part),
      subtitle("Screw Type", "atitle"),
      display("screw_len", "Screw Length"),
      button("bolt-type-p", "Screw Bolt", add_screw_bolts).item("grouped-toggle"),
      button("hex-type-p", "Hex Screw", add_hex_screws).item("grouped-toggle").last_in_row(),
  };
  d.dependents = dependents();
  d.precondition = [](Run&) {
    load_screw_modules();
    return CheckResult::ok();
  };
  d.on_init = [](Run& r) -> Value {
    frame2::guard([] {
      ppg_ui::geometry_mode(Value::kw("real"));
      return Value(true);
    });
    r.disable_must_variable_check();
    r.set_enabled("rotpart2", false);
    set_buttons(r, false);
    r.locals<ScrewLocals>().curwp = oli::sd_inq_curr_wp();
    return r.locals<ScrewLocals>().curwp;
  };
  d.on_ok = [](Run& r) -> Value {
    const auto& owners = r.locals<ScrewLocals>().changed_owners;
    if (!owners.empty()) pers::set_path_modified(owners);
    pers::clear_dialog_polestars();
    return {};
  };
  d.on_cancel = [](Run&) -> Value {
    pers::clear_dialog_polestars();
    return {};
  };
  d.on_exception = d.on_cancel;
  register_dialog(std::move(d));
}

}  // namespace fv_flange
