#include "fv/qel_wt1.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>

#include "fv/table_grammar.hpp"
#include "host/error.hpp"
#include "host/files.hpp"
#include "host/kernel.hpp"
#include "host/model.hpp"
#include "host/number.hpp"
#include "host/registry.hpp"
#include "host/tree.hpp"
#include "host/vec.hpp"

namespace qel_wt1 {

namespace {

using host::Point3;
using host::Value;

// The rows of <wt_path>/data/<file> as numbers, each row of `columns` fields.
std::vector<std::vector<double>> read_numbers(std::string_view file, std::size_t columns) {
  const std::string path = host::join_path(host::join_path(host::settings().text(var("wt_path")), "data"),
                                           std::string(file));
  std::vector<std::vector<double>> out;
  for (const fv::TableRow& row : fv::read_table_rows(path, "VOID")) {
    const std::string where = path + " line " + std::to_string(row.line);
    if (row.tokens.size() != columns)
      throw host::HostError(where + ": " + std::to_string(columns) + " fields expected, " +
                            std::to_string(row.tokens.size()) + " found");
    std::vector<double> nums;
    for (const std::string& t : row.tokens) {
      auto n = host::parse_number(t);
      if (!n || !n->is_number()) throw host::HostError(where + ": '" + t + "' is no number");
      nums.push_back(n->as_number());
    }
    out.push_back(std::move(nums));
  }
  // Newest first, as every table list of the component-table grammar.
  std::reverse(out.begin(), out.end());
  return out;
}

// Rows as a list of property lists keyed by the column names.
Value as_plists(const std::vector<std::vector<double>>& rows, const std::vector<std::string_view>& names) {
  host::List l;
  for (const auto& r : rows) {
    host::PList p;
    for (std::size_t i = 0; i < names.size(); ++i) p.emplace_back(Value::kw(names[i]), r[i]);
    l.emplace_back(std::move(p));
  }
  return l;
}

double num(const Value& v, std::string_view what) {
  if (!v.is_number()) throw host::ActionError(std::string(what) + ": '" + host::to_display(v) + "' is no number");
  return v.as_number();
}

Point3 point(const Value& v, std::string_view what) {
  if (!v.is_point3()) throw host::ActionError(std::string(what) + ": '" + host::to_display(v) + "' is no 3D point");
  return v.as_point3();
}

// A direction: a vector, or the direction form (vector point 0).
Point3 unit(const Value& v, std::string_view what) {
  const Value& d = v.is_list() && !v.as_list().empty() ? v.as_list().front() : v;
  auto u = oli::sd_vec_normalize(point(d, what));
  if (!u) throw host::ActionError(std::string(what) + ": zero direction");
  return *u;
}

std::vector<host::Point2> hexagon(double across_flats) {
  const double r = across_flats / std::sqrt(3.0);
  std::vector<host::Point2> pts;
  for (int i = 0; i < 6; ++i) {
    const double a = i * std::numbers::pi / 3;
    pts.push_back({r * std::cos(a), r * std::sin(a)});
  }
  pts.push_back(pts.front());
  return pts;
}

// One extrusion into part from a temporary workplane at origin with normal dir;
// the extrusion consumes the workplane, a failure deletes it by its handle.
void prism(const Value& part, const Point3& origin, const Point3& dir, double len,
           const std::function<void()>& profile) {
  const Value wp =
      elan_ui::create_workplane_pt_dir(origin, dir, {.name = oli::sd_gen_obj_basename("/", "qel_wt1_wp")});
  try {
    profile();
    elan::extrude({.part = part, .wp = wp, .distance = len, .keep_wp = false});
  } catch (...) {
    if (host::model().alive(host::handle_of(wp))) elan::delete_3d(wp);
    throw;
  }
}

// Makes one part in owner by build, marks it and keeps the current workplane;
// on failure nothing is left behind.
Value make_part(const Value& owner, std::string_view prefix, std::string_view key, const Value& dia,
                const std::function<void(const Value&)>& build) {
  host::Model& m = host::model();
  const host::Handle wp_before = m.current_wp();
  const host::Handle part_before = m.current_part();
  const Value own = owner.is_nil() ? Value("/") : owner;
  Value part;
  try {
    part = elan_ui::create_part(own, oli::sd_gen_obj_basename(own, prefix));
    build(part);
    oli::sd_attach_item_attribute(part, "QEL-TABLE-INFO",
                                  host::PList{{Value(key), dia}, {Value("Creation"), Value("qel_wt1")}});
  } catch (...) {
    if (!part.is_nil() && m.alive(host::handle_of(part))) m.remove(host::handle_of(part));
    m.set_current_part(part_before);
    m.set_current_wp(wp_before);
    throw;
  }
  m.set_current_wp(wp_before);
  return part;
}

}  // namespace

std::string var(std::string_view name) { return "qel_wt1::" + std::string(name); }

double number_var(std::string_view name) {
  const Value& v = host::settings().get(var(name));
  if (!v.is_number()) throw host::ActionError("The package variable " + var(name) + " holds no number");
  return v.as_number();
}

std::vector<screw_data_din2510> read_file_scr_din2510() {
  auto rows = read_numbers("din2510.dat", 10);
  host::settings().set(var("all_screws"),
                       as_plists(rows, {"size", "pitch", "length", "b1", "s1", "d1", "d2", "r", "z1", "z2"}));
  std::vector<screw_data_din2510> out;
  for (const auto& r : rows) out.push_back({r[0], r[1], r[2], r[3], r[4], r[5], r[6], r[7], r[8], r[9]});
  return out;
}

std::vector<screw_data_din931> read_file_scr_din931() {
  auto rows = read_numbers("din931.dat", 7);
  host::settings().set(var("all_screws"), as_plists(rows, {"size", "pitch", "length", "b", "s", "k", "dw"}));
  std::vector<screw_data_din931> out;
  for (const auto& r : rows) out.push_back({r[0], r[1], r[2], r[3], r[4], r[5], r[6]});
  return out;
}

std::vector<nut_data_din934> read_file_nut_din934() {
  auto rows = read_numbers("din934.dat", 4);
  host::settings().set(var("all_nuts"), as_plists(rows, {"size", "pitch", "m", "s"}));
  std::vector<nut_data_din934> out;
  for (const auto& r : rows) out.push_back({r[0], r[1], r[2], r[3]});
  return out;
}

Value scr_main_action_din2510(const Value&, const Value& owner, const Value& diameter, const Value&,
                              const Value& length, const Value& position, const Value& direction, const Value&,
                              const Value&, const Value&, const Value&) {
  const double dia = num(diameter, "Stud bolt diameter");
  const double len = num(length, "Stud bolt length");
  const double d1 = number_var("d1");
  const Point3 p = point(position, "Stud bolt position");
  const Point3 d = unit(direction, "Stud bolt direction");
  if (!(dia > 0 && len > 0 && d1 > 0)) throw host::ActionError("Stud bolt: inconsistent dimensions");
  return make_part(owner, "Stud_bolt", "Dia2510", diameter, [&](const Value& part) {
    prism(part, p, d, len, [&] { ppg_ui::circle({0, 0}, d1 / 2); });
  });
}

Value scr_main_action_din931(const Value& axis, const Value& owner, const Value& diameter, const Value&,
                             const Value& length, const Value& position, const Value& direction, const Value&,
                             const Value&, const Value&, const Value&, const Value&, const Value&, const Value&) {
  const double dia = num(diameter, "Screw diameter");
  const double len = num(length, "Screw length");
  const double s = number_var("s");
  const double k = number_var("k");
  const Point3 p = point(position, "Screw position");
  const Point3 a = unit(axis.is_nil() ? direction : axis, "Screw axis");
  if (!(dia > 0 && len > 0 && k > 0 && s > dia)) throw host::ActionError("Screw: inconsistent dimensions");
  return make_part(owner, "Screw", "Dia931-2", diameter, [&](const Value& part) {
    prism(part, p, a, len, [&] { ppg_ui::circle({0, 0}, dia / 2); });
    prism(part, p, a, -k, [&] { ppg_ui::polygon(hexagon(s)); });
  });
}

Value main_action_nut_din934(const Value&, const Value& owner, const Value& diameter, const Value&,
                             const Value& position, const Value& direction, const Value&, const Value&,
                             const Value&, const Value&) {
  const double dia = num(diameter, "Nut diameter");
  const double m = number_var("m");
  const double s = number_var("s");
  const Point3 p = point(position, "Nut position");
  const Point3 d = unit(direction, "Nut direction");
  if (!(dia > 0 && m > 0 && s > dia)) throw host::ActionError("Nut: inconsistent dimensions");
  return make_part(owner, "Nut", "Dia934", diameter, [&](const Value& part) {
    prism(part, p, d, m, [&] {
      ppg_ui::polygon(hexagon(s));
      ppg_ui::circle({0, 0}, dia / 2);
    });
  });
}

}  // namespace qel_wt1

namespace frame2_ui {

namespace {

// The package's operations, callable by name once their module is loaded,
// with exactly the number of values the package takes.
using Op = std::function<host::Value(const host::List&)>;
host::NamedFunction with_arity(std::string name, std::size_t n, Op op) {
  return [name = std::move(name), n, op = std::move(op)](const host::List& a) {
    if (a.size() != n)
      throw host::HostError(name + " takes " + std::to_string(n) + " values, not " + std::to_string(a.size()));
    return op(a);
  };
}

void define(std::string name, std::size_t n, Op op) {
  host::functions().define(name, with_arity(name, n, std::move(op)), "qel_wt1");
}

void define_din2510() {
  define("qel_wt1::read_file_scr_din2510", 0, [](const host::List&) {
    qel_wt1::read_file_scr_din2510();
    return host::settings().get(qel_wt1::var("all_screws"));
  });
  define("qel_wt1::scr_main_action_din2510", 11, [](const host::List& a) {
    return qel_wt1::scr_main_action_din2510(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9], a[10]);
  });
}

void define_din931() {
  define("qel_wt1::read_file_scr_din931", 0, [](const host::List&) {
    qel_wt1::read_file_scr_din931();
    return host::settings().get(qel_wt1::var("all_screws"));
  });
  define("qel_wt1::scr_main_action_din931", 14, [](const host::List& a) {
    return qel_wt1::scr_main_action_din931(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9], a[10], a[11],
                                           a[12], a[13]);
  });
}

void define_din934() {
  define("qel_wt1::read_file_nut_din934", 0, [](const host::List&) {
    qel_wt1::read_file_nut_din934();
    return host::settings().get(qel_wt1::var("all_nuts"));
  });
  define("qel_wt1::main_action_nut_din934", 10, [](const host::List& a) {
    return qel_wt1::main_action_nut_din934(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9]);
  });
}

}  // namespace

void universal_load(std::string_view file) {
  static const struct {
    std::string_view module, flag;
    void (*define)();
  } modules[] = {
      {"wt_din2510.dll", "qel-screw-din_2510_loaded", define_din2510},
      {"wt_din931-2.dll", "qel-screw-din_931_loaded", define_din931},
      {"wt_din934.dll", "qel-nut-din_934_loaded", define_din934},
  };
  const std::size_t slash = file.find_last_of("/\\");
  const std::string_view name = slash == std::string_view::npos ? file : file.substr(slash + 1);
  for (const auto& m : modules) {
    if (name != m.module) continue;
    // Loading defines the module's operations by name and its loaded flag;
    // a flag already defined (whatever its value) is left as it is.
    m.define();
    const std::string key = qel_wt1::var(m.flag);
    if (!host::settings().bound(key)) host::settings().set(key, true);
    return;
  }
  throw host::ActionError("Cannot load '" + std::string(file) + "': no such module");
}

}  // namespace frame2_ui
