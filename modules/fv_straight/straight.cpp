// The straight-pipe command: its dialog definition, construction and input
// handlers. Every input acts at once: a handler that changes the pipe's place
// or size rebuilds it (create_straight), replacing the straight still being
// placed until "Next" keeps it.
#include "straight.hpp"

#include <algorithm>
#include <cmath>

#include "fv/connection.hpp"
#include "fv/end_size.hpp"
#include "fv/limits.hpp"
#include "fv/parts.hpp"
#include "fv/pipe_colors.hpp"
#include "fv/placement_dialog.hpp"
#include "fv/pipe_types.hpp"
#include "fv/plant_parts.hpp"
#include "fv/run_tables.hpp"
#include "fv/tables.hpp"
#include "fv/temp_objects.hpp"
#include "fv/typed_sizes.hpp"
#include "fv/wall_choices.hpp"
#include "host/dialog/dialog.hpp"
#include "host/dialog/guard.hpp"
#include "host/dialog/hostops.hpp"
#include "host/format.hpp"
#include "host/inquiry.hpp"
#include "host/kernel.hpp"
#include "host/model.hpp"
#include "host/number.hpp"
#include "host/persistent.hpp"
#include "host/registry.hpp"
#include "host/tree.hpp"
#include "host/ui.hpp"
#include "host/vec.hpp"

namespace fv_straight {

namespace {

using host::List;
using host::PList;
using host::Point3;
using host::Value;
using namespace host::dialog;

// ---------------------------------------------------------------------------
// Pipe types

using fv::PipeType;

const PipeType* pipe_type(const Value& type) { return fv::find_pipe_type(type); }

const char* const kWallNotANumber =
    "The wall thickness ~s of the selected part is not a number - the current wall is kept !";

const char* const kConnectKinds[] = {"STRAIGHT", "ELBOW", "REDUCER", "TEE", "Flange"};

// The outside diameter and wall against each other.
std::optional<std::string> size_problem(const fv::SizeCells& c) {
  return fv::pipe_size_problem(c.number("dy"), c.number("t1"), fv::SizeText::Named);
}

// A typed outside diameter or wall: alone where it is typed, the two against
// each other at the build (either may be typed first).
TypedRule typed_pipe_rule(const char* var) { return fv::sizes_rule(var, size_problem); }

// The run's own values no panel shows and no keyword sets.
struct StraightLocals {
  fv::RunTables tables;       // the straight rows of this run's pipe type
  Value curwp;                // the workplane current at the start, current again at the end
  Value our_part;             // the straight built last
  bool newpartcreated = false;  // it is still being placed: the next build replaces it
  Value nextname;             // the name the last build took
  Value stdname;              // the straight's norm text of the type ("DIN 2448")
  Value oridy;                // the table's outside diameter of the diameter
  Value where = Value(0);     // the standard wall's position
  Value ourwp1;               // the profile workplane of an unfinished dynamic build
  Value dynpart;              // the empty part of an unfinished dynamic build
  fv::EditedMark edited;      // "Edited": a typed size is in use
};

StraightLocals& locals(Run& r) { return r.locals<StraightLocals>(); }
fv::RunTables& tables(Run& r) { return locals(r).tables; }

// ---------------------------------------------------------------------------
// Small helpers

Value first_of(const Value& v) {
  if (const List* l = v.list_if()) return l->empty() ? Value() : l->front();
  return v;
}

Value second_of(const Value& v) {
  if (const List* l = v.list_if(); l && l->size() > 1) return (*l)[1];
  return {};
}

bool alive(const Value& v) {
  const host::Handle h = host::handle_of(v);
  return h.valid() && host::model().alive(h);
}

double num(const Value& v) { return v.is_number() ? v.as_number() : 0.0; }

// A guarded action; true when it succeeded.
bool act(const std::function<void()>& fn, frame2::GuardMode mode = frame2::GuardMode::Show) {
  return frame2::guard(mode, [&] {
           fn();
           return Value(true);
         }).ok;
}

void delete_if_alive(const Value& obj) {
  if (alive(obj)) act([&] { elan::delete_3d(obj); }, frame2::GuardMode::Silent);
}

void restore_wp(Run& r) {
  const Value wp = locals(r).curwp;
  if (alive(wp)) act([&] { elan::current_wp(wp); }, frame2::GuardMode::Silent);
}

std::optional<double> number_of(const Value& v) {
  if (v.is_number()) return v.as_number();
  if (v.is_text())
    if (auto n = host::parse_number(v.as_text()); n && n->is_number()) return n->as_number();
  return std::nullopt;
}

void update_arrow(Run& r) {
  const Value k = Value::kw("zdir");
  host::plist_put(r.fw.feedback_data, k, pers::update_direction(r.get("zdir"), host::plist_get(r.fw.feedback_data, k)));
}

// ---------------------------------------------------------------------------
// Construction

// Removes the unfinished dynamic build (its empty part and profile workplane)
// and the drag handle; the pipe the run built stays.
void drop_dynamic_build(Run& r) {
  if (!r.get("polestar1").is_nil()) oli::sd_delete_polestar(r.get("polestar1"));
  r.set("polestar1", Value());
  if (alive(locals(r).dynpart) && oli::sd_inq_empty_part_p(locals(r).dynpart)) delete_if_alive(locals(r).dynpart);
  locals(r).dynpart = Value();
  delete_if_alive(locals(r).ourwp1);
  locals(r).ourwp1 = Value();
}

// The straight's keys.
fv::KeyTable straight_keys(Run& r) { return {&tables(r).straight_keys}; }

// The table row (outside diameter, wall) of a size, where the straight table has it.
std::optional<std::pair<double, double>> table_row_of(Run& r, double dy, double t) {
  for (const auto& row : tables(r).straights) {
    const auto rdy = fv::table_number(row, &fv::straight_all::dy);
    const auto rt = fv::table_number(row, &fv::straight_all::t1);
    if (rdy && rt && oli::sd_num_equal_p(*rdy, dy) && oli::sd_num_equal_p(*rt, t)) return std::pair{*rdy, *rt};
  }
  return std::nullopt;
}

// Marks a finished straight.
void mark_straight(const Value& part, const List& info) { fv::attach_fv_attribute(part, "FV_INFO", info); }

// Its own colour: the dialog's pipe colour.
void colour_part(Run& r, const Value& part) { fv::give_own_color(part, r.get("pipe_color")); }

Value create_straight(Run& r) {
  const Value origin = r.get("origin");
  const Value zdir = r.get("zdir");
  const Value dy = r.get("dy"), t1 = r.get("t1");
  const bool dynamic = r.get("rubberlen").truthy();
  if (origin.is_nil() || zdir.is_nil() || dy.is_nil() || t1.is_nil() || (!dynamic && r.get("pipelen").is_nil()))
    return {};
  const Value normal = first_of(zdir);
  if (!origin.is_point3() || !normal.is_point3() || !dy.is_number() || !t1.is_number()) return {};
  if (auto problem = size_problem(fv::SizeCells(r))) {
    host::show_refusal(*problem);
    return {};
  }
  if (!dynamic && !(num(r.get("pipelen")) > 0)) return {};
  // Nothing is built beyond model space: there a length of metres vanishes in
  // the coordinates' precision.
  const double reach = dynamic ? 0.0 : num(r.get("pipelen"));
  const auto unit = oli::sd_vec_normalize(normal.as_point3());
  if (!fv::buildable_size(num(dy))) {
    host::show_refusal(fv::outside_model_space_message("outside diameter", dy));
    return {};
  }
  if (!dynamic && !fv::buildable_size(reach)) {
    host::show_refusal(fv::outside_model_space_message("length", r.get("pipelen")));
    return {};
  }
  if (!unit || !fv::inside_model_space(origin.as_point3()) ||
      !fv::inside_model_space(oli::sd_vec_add(origin.as_point3(), oli::sd_vec_scale(*unit, reach)))) {
    host::show_refusal(fv::outside_model_space_message("origin", origin));
    return {};
  }

  // The straight still being placed is replaced; an unfinished dynamic build too.
  if (locals(r).newpartcreated && alive(locals(r).our_part)) {
    act([&] { elan::delete_3d(locals(r).our_part); });
    locals(r).our_part = Value();
  }
  drop_dynamic_build(r);
  act([] { ppg_ui::geometry_mode(Value::kw("real")); });
  r.set("wp", Value());
  r.value_to_gui("wp");

  // The profile on a workplane of our own; nothing is drawn on another one.
  const Value wp = fv::create_temp_wp(origin.as_point3(), normal.as_point3(), "Qel_temp_wp");
  if (wp.is_nil()) {
    restore_wp(r);
    return {};
  }
  locals(r).ourwp1 = wp;
  const double ro = num(dy) / 2, ri = (num(dy) - 2 * num(t1)) / 2;
  if (!act([&] {
        ppg_ui::circle({0, 0}, ro);
        ppg_ui::circle({0, 0}, ri);
      })) {
    delete_if_alive(wp);
    locals(r).ourwp1 = Value();
    restore_wp(r);
    return {};
  }
  const Value owner = r.get("pipe_owner");
  const std::string name = oli::sd_gen_obj_basename(owner, host::settings().text("straight_name", "Straight"));
  locals(r).nextname = Value(name);
  auto part = frame2::guard([&] { return elan_ui::create_part(owner, name); });
  if (!part.ok || part.value.is_nil()) {
    delete_if_alive(wp);
    locals(r).ourwp1 = Value();
    restore_wp(r);
    return {};
  }
  if (dynamic) {
    // The length is dragged: the part stays empty until Next or OK extrude the
    // profile by the dragged length.
    locals(r).dynpart = part.value;
    r.set_value("wp", List{wp, origin});
    return {};
  }
  elan::ExtrudeOpts x;
  x.part = part.value;
  x.wp = wp;
  x.distance = num(r.get("pipelen"));
  x.direction = elan::Direction::PlusW;
  x.keep_wp = false;
  x.keep_profile = true;
  if (!act([&] { elan::extrude(x); })) {
    // Nothing half made stays: the empty part and the workplane go.
    delete_if_alive(part.value);
    delete_if_alive(wp);
    locals(r).ourwp1 = Value();
    restore_wp(r);
    return {};
  }
  locals(r).ourwp1 = Value();
  r.delete_quickview("distance");
  locals(r).our_part = part.value;
  mark_straight(part.value, List{Value("Typ"), Value("STRAIGHT"), Value("Standard"), r.get("normreihe"),
                                 Value("Dia1"), fv::key_of_built(r.get("normreihe"), num(dy), r.get("dia1")), Value("Dy"), dy, Value("t"), t1, Value("Edited"),
                                 locals(r).edited.value()});
  locals(r).newpartcreated = true;
  colour_part(r, part.value);
  restore_wp(r);
  r.set("zdir", Value());
  update_arrow(r);
  r.value_to_gui("zdir");
  r.set("origin", Value());
  r.value_to_gui("origin");
  return {};
}

// The ring of a profile the designer drew: exactly two concentric full
// circles and nothing else (outside diameter, wall); nullopt for any other.
std::optional<std::pair<double, double>> profile_ring(const Value& wp) {
  const List circles = oli::get_selection_all_2d(host::SelType::Circle2d, wp);
  if (circles.size() != 2 || oli::get_selection_all_2d(host::SelType::Edge2d, wp).size() != 2) return std::nullopt;
  auto a = oli::sd_inq_geo_props(circles[0]), b = oli::sd_inq_geo_props(circles[1]);
  if (!a || !b || !oli::sd_vec_equal_p(a->center, b->center) || oli::sd_num_equal_p(a->radius, b->radius))
    return std::nullopt;
  const double ro = std::max(a->radius, b->radius), ri = std::min(a->radius, b->radius);
  return std::pair{2 * ro, ro - ri};
}

// Completes a dragged straight: extrudes its profile by the dragged length into
// the part the dynamic build made. Used by Next and OK.
void finish_dynamic_build(Run& r) {
  if (r.get("polestar1").is_nil()) return;
  r.set("pipelen", r.get("distance"));
  r.value_to_gui("pipelen");
  const Value picked = first_of(r.get("wp"));
  r.set("wp", Value());
  r.value_to_gui("wp");
  Value part = locals(r).dynpart;
  Value wp = locals(r).ourwp1;
  // A profile workplane the designer picked: a new part is extruded from it,
  // and the workplane stays his.
  const bool own = alive(part) && alive(wp);
  const bool theirs = !own && oli::sd_inq_workplane_p(picked);
  const Value len = r.get("pipelen");
  // The straight records the ring it is extruded from: the designer's own
  // profile may be another size than the dialog's.
  Value dy = r.get("dy"), t1 = r.get("t1");
  Value edited = locals(r).edited.value();
  if (theirs)
    if (const auto ring = profile_ring(picked)) {
      const bool same = number_of(dy) && number_of(t1) && oli::sd_num_equal_p(ring->first, *number_of(dy)) &&
                        oli::sd_num_equal_p(ring->second, *number_of(t1));
      if (!same) {
        // A ring of a table row is that row; another is its size as drawn, to a micrometre.
        const auto row = table_row_of(r, ring->first, ring->second);
        auto drawn = [](double v) { return Value(std::round(v * 1e6) / 1e6); };
        dy = row ? Value(row->first) : drawn(ring->first);
        t1 = row ? Value(row->second) : drawn(ring->second);
        edited = Value(row ? 0 : 1);
      }
    }
  bool made = false;
  if ((own || theirs) && number_of(len) && *number_of(len) > 0) {
    if (theirs) {
      const Value owner = r.get("pipe_owner");
      const std::string name = oli::sd_gen_obj_basename(owner, host::settings().text("straight_name", "Straight"));
      auto created = frame2::guard([&] { return elan_ui::create_part(owner, name); });
      part = created.ok ? created.value : Value();
      wp = picked;
    }
    elan::ExtrudeOpts x;
    x.part = part;
    x.wp = wp;
    x.distance = *number_of(len);
    x.keep_wp = theirs;
    x.keep_profile = true;
    made = !part.is_nil() && act([&] { elan::extrude(x); });
    if (!made && theirs) delete_if_alive(part);
  } else if (!number_of(len) || !(*number_of(len) > 0)) {
    host::show_refusal("No length was dragged: the straight is not built !");
  }
  oli::sd_delete_polestar(r.get("polestar1"));
  r.set("polestar1", Value());
  r.delete_quickview("distance");
  if (made) {
    locals(r).our_part = part;
    locals(r).dynpart = Value();
    locals(r).ourwp1 = Value();
    mark_straight(part, List{Value("Typ"), Value("STRAIGHT"), Value("Standard"), locals(r).stdname, Value("Dia1"),
                             fv::key_of_built(r.get("normreihe"), num(dy), r.get("dia1")), Value("Dy"), dy, Value("t"), t1, Value("Len"), r.get("pipelen"),
                             Value("Edited"), edited});
    colour_part(r, part);
  } else {
    drop_dynamic_build(r);
  }
}

// ---------------------------------------------------------------------------
// Sizes from the table

const fv::WallCells kWall{"dia1", "t1_do", "t1", "straight_t"};

void get_other_params(Run& r) {
  if (!fv::get_other_params<fv::straight_all>(r, tables(r).straights, kWall, {{&fv::straight_all::dy, "dy", true}}))
    return;
  locals(r).oridy = r.get("dy");
  r.set("dy_do", r.get("dy"));
  r.value_to_gui("dy_do");
}

void get_t(Run& r) {
  const Value& key = r.get("dia1");
  const std::vector<fv::WallRow> rows =
      key.is_text() ? fv::wall_rows(tables(r).straights, key.as_text()) : std::vector<fv::WallRow>{};
  fv::install_wall_choices(r, kWall, rows);
  const int where = static_cast<int>(fv::standard_position(rows));
  locals(r).where = Value(where);
  // Table sizes from here on: the free sizes are left.
  r.set("editp", Value());
  locals(r).edited.set(false);
  r.value_to_gui("editp");
  r.set_visible("dy", false);
  r.set_visible("t1", false);
  r.set_visible("dy_do", true);
  r.set_visible("t1_do", true);
  r.set_visible("editp", true);
  r.set_value("t1_do", Value(where));
}

// ---------------------------------------------------------------------------
// Input handlers: sizes, length, colour

Value after_normreihe(Run& r, bool without_feedback) {
  const PipeType* t = pipe_type(r.get("normreihe"));
  if (!t) return {};
  oli::sd_set_persistent_data("Fluvane", "TYPE", Value(t->name));
  r.set("datafilname", Value(t->straight_file));
  r.value_to_gui("datafilname");
  locals(r).stdname = Value(t->straight_norm);
  Value olddia = oli::sd_get_persistent_data("Fluvane", fv::pipe_dia_key(*t), Value(t->default_dia));
  if (!olddia.is_text() || olddia.as_text().empty()) olddia = Value(t->default_dia);
  for (const char* v : {"dy_do", "t1_do", "editp", "dy", "t1"}) r.set_visible(v, false);
  // Only the fixed table of a known type is read; a missing table leaves no
  // rows of another type behind.
  fv::load_straights(tables(r), t->straight_file);
  const fv::KeyList& keys = tables(r).straight_keys;
  List range(keys.begin(), keys.end());
  r.set_range("dia1", range);
  if (!keys.empty() && std::find(keys.begin(), keys.end(), olddia.as_text()) == keys.end())
    olddia = Value(keys.front());
  r.set_value("dia1", olddia);
  return r.update_pds_initialization(without_feedback ? Value() : Value::kw("normreihe"));
}

Value after_dia1(Run& r, bool) {
  get_t(r);
  return create_straight(r);
}

Value after_t1_do(Run& r, bool) {
  const Value& walls = r.get("straight_t");
  const Value& idx = r.get("t1_do");
  Value t;
  if (const List* l = walls.list_if(); l && idx.is_int() && idx.as_int() >= 0 &&
                                      static_cast<std::size_t>(idx.as_int()) < l->size())
    t = (*l)[static_cast<std::size_t>(idx.as_int())];
  r.set("t1", t);
  r.value_to_gui("t1");
  get_other_params(r);
  return create_straight(r);
}

// A typed size, taken once its rule passed: the straight is rebuilt with it
// and counts as edited.
Value after_typed_size(Run& r, bool without_feedback) {
  locals(r).edited.typed(without_feedback);
  return create_straight(r);
}

Value after_editp(Run& r, bool) {
  if (r.get("editp").truthy()) {
    r.set_visible("dy_do", false);
    r.set_visible("t1_do", false);
    r.set_visible("dy", true);
    r.set_visible("t1", true);
    return Value(1);
  }
  // Back to the table: the standard wall of the diameter, with its sizes.
  Status s;
  s.visible = true;
  s.value = locals(r).oridy;
  r.set_status("dy_do", s);
  s.value = locals(r).where.is_nil() ? Value(0) : locals(r).where;
  locals(r).edited.set(false);
  r.set_status("t1_do", s);
  r.set_visible("dy", false);
  return r.set_visible("t1", false);
}

// The sizes of an end or a part taken over (fv/end_size.hpp): the straight
// builds the end's outside diameter and wall, typed where no table row has them.
fv::SizeTaking size_taking(Run& r) {
  static const fv::EditCells cells{.table_fields = {"dy_do", "t1_do"}};
  return fv::edit_size_taking(r, cells, locals(r).edited, number_of(locals(r).oridy), fv::wall_list(r, kWall));
}

Value after_pipelen(Run& r, bool without_feedback) {
  if (!r.get("polestar1").is_nil()) {
    // A typed length ends the drag: the typed length wins.
    oli::sd_delete_polestar(r.get("polestar1"));
    r.set("polestar1", Value());
    r.delete_quickview("distance");
    r.set("wp", Value());
    r.value_to_gui("wp");
    delete_if_alive(locals(r).ourwp1);
    locals(r).ourwp1 = Value();
  }
  create_straight(r);
  return r.update_pds_initialization(without_feedback ? Value() : Value::kw("pipelen"));
}

Value after_rubberlen(Run& r, bool) {
  if (r.get("rubberlen").truthy()) {
    r.set_visible("pipelen", false);
    return create_straight(r);
  }
  r.set_visible("pipelen", true);
  oli::sd_delete_polestar(r.get("polestar1"));
  r.set("polestar1", Value());
  return {};
}

// The pressure preset (bar): a number a plant can hold, else refused and the
// preset before stays.
Value after_pipe_press(Run& r, bool) {
  const Value p = r.get("pipe_press");
  if (!p.is_number() || !std::isfinite(p.as_number()) || p.as_number() < 0 || p.as_number() > 10000) {
    host::show_refusal(host::format("The pressure ~a is not between 0 and 10000 bar !", {p}));
    r.set("pipe_press", host::settings().bound("*fv_def_press*") ? host::settings().get("*fv_def_press*") : Value());
    r.value_to_gui("pipe_press");
    return {};
  }
  host::settings().set("*fv_def_press*", p);
  return p;
}

// ---------------------------------------------------------------------------
// Input handlers: placement

Value after_zdir(Run& r, bool without_feedback) {
  if (!without_feedback) update_arrow(r);
  return create_straight(r);
}

// The plane face gives the direction directly: the outward normal of the
// picked planar face, taken as the direction input.
Value after_plan_face(Run& r, bool) {
  const Value face = first_of(r.get("plan-face"));
  auto g = oli::sd_inq_geo_props(face, host::Space::global());
  if (!g || g->kind != host::GeoRecord::Kind::Plane) {
    host::show_refusal("Please select a planar face !");
    return {};
  }
  Point3 n = k2::sd_plane_normal(*g);
  if (auto proj = oli::sd_proj_pnt_on_face(face, g->center))
    if (const Value on = oli::sd_inq_face_pnt_normal(face, proj->u, proj->v); on.is_point3()) n = on.as_point3();
  const Value at = r.get("origin").is_nil() ? Value(g->center) : r.get("origin");
  r.set("zdir", List{Value(n), at, Value(0)});
  r.value_to_gui("zdir");
  return after_zdir(r, false);
}

Value distance_quickview(Run& r) {
  const Value wp = first_of(r.get("wp"));
  if (!oli::sd_inq_workplane_p(wp)) return {};
  const Value q = nx::quickview_create(
      List{Value::kw("extrude_profile"), oli::sd_inq_obj_pathname(wp), Value(true), oli::sd_inq_wp_w_dir(wp), Value()});
  const Value d = r.get("distance");
  nx::quickview_modify(q, PList{{Value::kw("distance"), d.is_number() ? d : Value(0)}});
  return q;
}

Value after_wp(Run& r, bool) {
  oli::sd_delete_polestar(r.get("polestar1"));
  const Value wp = first_of(r.get("wp"));
  Value at = r.get("origin");
  if (!at.is_point3()) at = second_of(r.get("wp"));
  if (!at.is_point3()) at = oli::sd_inq_wp_origin(wp);
  const PList comp{{Value::kw("type"), Value::kw("line")},  {Value::kw("pick-token"), Value(":DISTANCE")},
                   {Value::kw("origin"), at},               {Value::kw("dir"), oli::sd_inq_wp_w_dir(wp)},
                   {Value::kw("backward-arrow"), Value()}, {Value::kw("mid-disc"), Value(true)}};
  r.set("polestar1",
        oli::sd_create_polestar(PList{{Value::kw("origin"), at}, {Value::kw("components"), Value(List{Value(comp)})}}));
  // pers::sd-modify-quickview: the preview made anew with the current length.
  r.delete_quickview("distance");
  return r.create_quickview("distance");
}

Value after_distance(Run& r, bool) {
  r.set("pipelen", r.get("distance"));
  r.value_to_gui("pipelen");
  return r.get("distance");
}

void clear_connection(Run& r) {
  pers::set_hilite_variable(r.get("connection_part"), false, List{});
  r.set("connection_part", Value());
  pers::set_hilite_variable(Value(), true);
}

Value after_connection_part(Run& r, bool) {
  const Value face = first_of(r.get("connection_part"));
  const Value pick = second_of(r.get("connection_part"));
  const Value part = oli::sd_inq_parent_obj(face);
  const std::string typ = fv::kind_of(part);
  auto refuse = [&](const char* message) {
    if (message) host::show_refusal(host::format(message));
    clear_connection(r);
    r.value_to_gui("connection_part");
    return Value();
  };
  if (typ.empty()) return refuse("Not a Fluvane object !~%Please select position and direction manually !");
  if (std::find(std::begin(kConnectKinds), std::end(kConnectKinds), typ) == std::end(kConnectKinds))
    return refuse(
        "You can only position to Straights,Elbows, Reducers,Flanges and Tees !~%Please select position and direction "
        "manually !");
  if (!pick.is_point3()) return refuse(nullptr);
  fv::DiameterChoice dia;
  dia.current = r.get("dia1").is_text() ? r.get("dia1").as_text() : std::string();
  dia.table = straight_keys(r);
  dia.set = [&r](const std::string& key) { r.set_value("dia1", Value(key)); };
  dia.take_size = [&r, &part](const fv::EndSize& size) -> std::optional<std::string> {
    if (fv::take_size(size, size_taking(r)).kind != fv::SizeFit::Kind::Refused) return std::nullopt;
    return fv::size_refusal(part, size, "straight table", "no straight is placed there");
  };
  // The straight still being placed goes at the next build: the end it stands on is free for it.
  fv::Joining joining;
  if (locals(r).newpartcreated && alive(locals(r).our_part) && part != locals(r).our_part)
    joining.replaced.push_back(locals(r).our_part);
  auto end = fv::get_closest_midpoint_and_outside_dir(pick.as_point3(), part, dia, {}, false, joining);
  if (!end) return refuse(nullptr);
  const Value owner = oli::sd_inq_parent_obj(part);
  if (!owner.is_nil()) r.set_value("pipe_owner", owner);
  // Connecting to the straight just placed keeps it (as Next does) instead of
  // replacing it by one at its own vanished end.
  if (part == locals(r).our_part) locals(r).newpartcreated = false;
  r.set("origin", Value(end->center));
  r.value_to_gui("origin");
  r.set("zdir", List{Value(end->direction), Value(end->center), Value(0)});
  update_arrow(r);
  r.value_to_gui("zdir");
  clear_connection(r);
  r.value_to_gui("connection_part");
  return create_straight(r);
}

Value after_another_part(Run& r, bool) {
  const Value src = first_of(r.get("another_part"));
  // What the source was built with, typed sizes included, whatever its
  // "Edited" says; of a diameter the table lacks no sizes are taken.
  const fv::EndSize size = fv::end_size(src, 1);
  if (size.type && !size.key.empty()) {
    r.set_value("normreihe", Value(size.type->name));
    const std::string dia = fv::table_key(size, straight_keys(r)).value_or(size.key);
    r.set("dia1", Value(dia));
    r.value_to_gui("dia1");
    r.set_value("dia1", Value(dia));
    const auto len = fv::fv_info_number(src, "Len");
    r.set("pipelen", len ? Value(*len) : Value());
    r.value_to_gui("pipelen");
    if (!tables(r).has_straight_key(dia)) return create_straight(r);
    if (!size.unread_wall.is_nil()) host::show_refusal(host::format(kWallNotANumber, {size.unread_wall}));
    fv::SizeTaking taking = size_taking(r);
    const auto type = taking.type;
    taking.type = [type](double dy, double wall) {
      host::show_report(host::format("Edited t1:~a", {Value(wall)}));
      type(dy, wall);
    };
    if (fv::take_size(size, taking).kind == fv::SizeFit::Kind::Refused)
      host::show_refusal(fv::size_not_taken(src, size, "straight table"));
    locals(r).where = r.get("t1_do");
    r.set_visible("editp", true);
  }
  return create_straight(r);
}

// ---------------------------------------------------------------------------
// Checks

CheckResult check_pipe_owner(Run&, const Value& cand) {
  const Value obj = first_of(cand);
  if (!oli::sd_inq_assembly_p(obj)) return CheckResult::error("Please select an assembly !", obj);
  const List answer = pers::check_modifiable(obj, true);
  if (!answer.empty() && answer.front().is_keyword("ok")) return CheckResult::ok();
  return CheckResult::error(answer.size() > 1 && answer[1].is_text() ? answer[1].as_text()
                                                                       : std::string("The assembly cannot be modified !"),
                            obj);
}

CheckResult check_wp(Run&, const Value& cand) {
  const Value wp = first_of(cand);
  if (!oli::sd_inq_workplane_p(wp)) return CheckResult::error("Please select a workplane !", wp);
  if (!oli::sd_basic_wp_profile_check_p(wp)) return CheckResult::error("The workplane carries no profile !", wp);
  // A straight is a pipe: its profile is the ring of its wall.
  if (!profile_ring(wp))
    return CheckResult::error("The profile on the workplane is not a pipe's ring of two concentric circles !", wp);
  return CheckResult::ok();
}

CheckResult check_connection_part(Run&, const Value& cand) {
  const Value face = first_of(cand);
  if (host::handle_of(face).kind != host::HandleKind::Face || !second_of(cand).is_point3())
    return CheckResult::error("Please select a face of the part to connect to !", face);
  return CheckResult::ok();
}

CheckResult take_over_filter(Run&, const Value& cand) {
  fv::PartCheck c = fv::check_part(first_of(cand));
  return {c.status, c.message, {}};
}

// ---------------------------------------------------------------------------
// Buttons, OK, Cancel

// What Next ends: a placement given, a straight still being placed, or its drag.
bool placing(Run& r) {
  return fv::placement_held(r) || locals(r).newpartcreated || !r.get("polestar1").is_nil();
}

Value push_next(Run& r) {
  finish_dynamic_build(r);
  r.set("origin", Value());
  r.value_to_gui("origin");
  locals(r).newpartcreated = false;
  oli::sd_end_feedback(r.get("dirfd"));
  auto res = frame2::guard_silent([&] {
    const Value wp = locals(r).curwp;
    if (alive(wp)) elan::current_wp(wp);
    return Value();
  });
  return res.value;
}

Value on_ok(Run& r) {
  pers::set_path_modified(r.get("pipe_owner"));
  finish_dynamic_build(r);
  oli::sd_end_feedback(r.get("dirfd"));
  restore_wp(r);
  return Value(true);
}

Value on_cancel(Run& r) {
  drop_dynamic_build(r);
  oli::sd_end_feedback(r.get("dirfd"));
  restore_wp(r);
  return {};
}

Value on_init(Run& r) {
  act([] { ppg_ui::geometry_mode(Value::kw("real")); });
  r.disable_must_variable_check();
  locals(r).curwp = oli::sd_inq_curr_wp();
  Value type = oli::sd_get_persistent_data("Fluvane", "TYPE", Value("DIN"));
  if (!pipe_type(type)) type = Value("DIN");
  r.set_value("normreihe", type);
  const List names = fv::pipe_color_names();
  r.set_range("ccolor", names);
  if (!names.empty()) r.set_value("ccolor", names.front());
  else r.set("ccolor", Value());
  for (const auto& [setting, var] : {std::pair{"*fv_def_temp*", "pipe_temp"}, std::pair{"*fv_def_press*", "pipe_press"}})
    if (host::settings().bound(setting)) {
      r.set(var, host::settings().get(setting));
      r.value_to_gui(var);
    }
  return {};
}

// ---------------------------------------------------------------------------
// The dialog

std::map<std::string, std::vector<Refresh>> dependents() {
  auto R = [](std::string v, std::string_view f = "val") { return refresh(std::move(v), f); };
  const Refresh origin = R("origin"), zdir = R("zdir"), wp = R("wp", "val opt vis");
  return {
      {"normreihe",
       {R("normreihe"), R("datafilname"), R("dia1"), R("dy_do", "val vis"), R("t1_do", "val vis"),
        R("dy", "val opt vis"), R("t1", "val opt vis"), R("editp", "vis"), origin, zdir, wp}},
      {"datafilname", {R("datafilname", "val opt vis")}},
      {"pipe_owner", {R("pipe_owner", "val opt")}},
      {"dia1",
       {R("dia1"), R("dy_do", "val vis"), R("t1_do", "val vis"), R("dy"), R("t1"), R("editp", "vis"), origin, zdir,
        wp}},
      {"t1_do", {R("dy_do"), R("t1_do", "val vis"), R("dy"), R("t1"), origin, zdir, wp}},
      {"dy", {R("dy", "val opt vis"), origin, zdir, wp}},
      {"t1", {R("t1", "val opt vis"), origin, zdir, wp}},
      {"editp",
       {R("dy_do", "val vis"), R("t1_do", "val vis"), R("dy", "val opt vis"), R("t1", "val opt vis"),
        R("editp", "val vis"), origin, zdir, wp}},
      {"pipelen", {R("pipelen", "val opt vis"), origin, zdir, wp}},
      {"rubberlen", {R("pipelen", "opt vis"), R("rubberlen"), origin, zdir, wp}},
      {"same_like_other", {R("same_like_other")}},
      {"another_part",
       {R("normreihe"), R("datafilname"), R("dia1"), R("dy_do", "val vis"), R("t1_do", "val vis"),
        R("dy", "val opt vis"), R("t1", "val opt vis"), R("editp", "val vis"), R("pipelen"), R("another_part"), origin,
        zdir, wp}},
      {"ccolor", {R("ccolor"), R("pipe_color")}},
      {"pipe_color", {R("pipe_color")}},
      {"pipe_temp", {R("pipe_temp", "val opt")}},
      {"pipe_press", {R("pipe_press", "val opt")}},
      {"connection_part",
       {R("pipe_owner", "val opt"), R("dia1"), R("dy_do", "val vis"), R("t1_do", "val vis"), R("dy"), R("t1"),
        R("editp", "vis"), R("connection_part", "val opt"), origin, zdir, wp}},
      {"origin", {R("origin", "val opt"), zdir, wp}},
      {"zdir", {origin, R("zdir", "val opt"), wp}},
      {"plan-face", {R("plan-face")}},
      {"wp", {wp}},
      {"distance", {R("pipelen"), R("distance", "val opt vis")}},
      {"next", {R("pipelen"), origin, R("wp"), R("next")}},
  };
}

DialogDef straight_dialog() {
  DialogDef d;
  d.name = kCommand;
  d.title = "STRAIGHT";
  d.panel_name = "FV_STRAIGHT";
  d.runtime_ranges = true;
  d.declare_locals<StraightLocals>();
  // Cells read by name: the wall choices, the drag handle, the feedback.
  d.locals = {{"orit1", Value()}, {"polestar1", Value()}, {"dirfd", Value()}, {"straight_t", Value()}};
  const auto hidden_at_start = [](Var v) { return v.visibility().shown_at_init(false, false); };
  const List types{Value("DIN"), Value("ANSI"), Value("Stainless Metric"), Value("Stainless ISO"),
                   Value("Stainless ANSI")};

  DragSpec drag_spec = drag_on("polestar1", "distance");
  drag_spec.jump = true;
  drag_spec.value_callback = "pers::fv_straight-set-dragged-distance";
  drag_spec.transition_pattern = "checked-length";

  d.vars = {
      choice("normreihe", "Type").range(types).init(Value("DIN")).required().keep_for_session()
          .shown_at_init(false).refresh(false, false).on_input(after_normreihe),
      hidden_at_start(text("datafilname", "Datafilname")).required().keep_for_session().refresh(true, true)
          .on_input([](Run& r, bool wf) { return r.update_pds_initialization(wf ? Value() : Value::kw("datafilname")); }),
      separator("title-253", "Title-253"),
      separator("title-254", "Title-254"),
      select("pipe_owner", "Assembly", {host::SelType::Assembly}, "assembly").required().preselected()
          .ask("Select owning assembly").satisfies(check_pipe_owner).checked(check_pipe_owner)
          .init(ValueFn(fv::initial_owner)).shown_at_init(false).refresh(true, false),
      separator("title-255", "Title-255"),
      choice("dia1", "Diameter").range({Value("none")}).init(Value("none")).required()
          .ask("Select straight pipe nominal diameter").shown_at_init(false).refresh(false, false).on_input(after_dia1),
      hidden_at_start(display("dy_do", "Dy").convert("length")).refresh(false, true),
      hidden_at_start(choice("t1_do", "t").range({labelled(Value(1), "1"), labelled(Value(2), "2"),
                                                  labelled(Value(3), "3")}))
          .init(Value(1)).required().refresh(false, true).on_input(after_t1_do),
      hidden_at_start(positive_length("dy", "Dy").types("length", "length")).required().refresh(true, true)
          .obeys(typed_pipe_rule("dy"))
          .on_input(after_typed_size),
      hidden_at_start(positive_length("t1", "t").types("length", "length")).required().refresh(true, true)
          .obeys(typed_pipe_rule("t1"))
          .on_input(after_typed_size),
      hidden_at_start(toggle("editp", "Edit")).refresh(false, true).on_input(after_editp),
      separator("title-256", "Title-256"),
      positive_length("pipelen", "Length").types("length", "length").visibility().shown_at_init(false, true)
          .required().keep_for_session().ask("Enter pipe length").refresh(true, true).on_input(after_pipelen),
      toggle("rubberlen", "Dynamic").shown_at_init(false).refresh(false, false).on_input(after_rubberlen),
      separator("title-257", "Title-257"),
      button("same_like_other", "Take over", [](Run& r) { return r.queue("another_part"); })
          .item("wide-toggle").shown_at_init(false).refresh(false, false),
      select("another_part", "", {host::SelType::Part}).invisible().general().hilite()
          .ask("Select existing straight pipe to take over the characteristics").satisfies(take_over_filter)
          .on_input(after_another_part),
      subtitle("Color", "title-258"),
      choice("ccolor", "Predef Color").range({Value("none")}).init(Value("none")).required().shown_at_init(false)
          .refresh(false, false)
          .on_input([](Run& r, bool) {
            return r.set_value("pipe_color", oli::sd_rgb_to_color(fv::get_pipe_color(r.get("ccolor"))));
          }),
      color("pipe_color", "Color").required().shown_at_init(false).refresh(false, false)
          .init([](Run&) { return Value(elan::inquire_default_part_color()); }),
      text("pipe_temp", "Temperature").required().shown_at_init(false).refresh(true, false)
          .on_input([](Run& r, bool) {
            host::settings().set("*fv_def_temp*", r.get("pipe_temp"));
            return r.get("pipe_temp");
          }),
      number("pipe_press", "Pressure").required().shown_at_init(false).refresh(true, false)
          .on_input(after_pipe_press),
      dynamic_subtitle("a-title", "Position").shown_at_init(false, true).refresh(false, true),
      select_position("connection_part", "Connect to", {host::SelType::Face}, "face").required().preselected()
          .hilite().ask("Select part to connnect  (close to the desired connection end)")
          .checked(check_connection_part).shown_at_init(true).refresh(true, false)
          .then_queue([](Run&) { return Value::kw("connection_part"); })
          .on_input(after_connection_part),
      point("origin", "Origin").bound_to("qualifiers::origin").required().ask("Select origin for the part")
          .shown_at_init(false).refresh(true, false).on_input([](Run& r, bool) { return create_straight(r); }),
      direction("zdir", "Direction").required().arrow().repeat_on_error().ask("Select direction for part")
          .shown_at_init(false).refresh(true, false).on_input(after_zdir),
      select("plan-face", "", {host::SelType::Plane}).invisible().general().hilite().on_input(after_plan_face),
      hidden_at_start(select_position("wp", "Wp", {host::SelType::Workplane}, "wp-with-profile")
                          .types("wp-with-profile", "workplane"))
          .required().preselected().checked(check_wp, true).repeat_on_error().refresh(true, true).on_input(after_wp),
      hidden_at_start(drag("distance", "Length", drag_spec)).required().repeat_on_error().refresh(true, true)
          .with_quickview(distance_quickview)
          .on_select([](Run& r) { return r.create_quickview("distance"); })
          .before([](Run& r, const Value&) { r.create_quickview("distance"); })
          .on_input(after_distance),
      separator("title-259", "Title-259"),
      button("next", "Next", push_next).acts_on(placing).shown_at_init(false).refresh(false, false),
  };
  d.callback_vars = {"normreihe", "datafilname", "pipe_owner", "dia1",       "dy_do",           "t1_do",
                     "dy",        "t1",          "editp",      "pipelen",    "rubberlen",       "another_part",
                     "ccolor",    "pipe_color",  "pipe_temp",  "pipe_press", "connection_part", "origin",
                     "zdir",      "plan-face",   "wp",         "distance"};
  d.dependents = dependents();
  d.on_init = on_init;
  // OK with a placement that built nothing names what is missing, or why its sizes make no straight; the
  // direction stays for the next straight.
  d.ok_check = [](Run& r) {
    return fv::no_placement_waits(r, {"dy", "t1", "pipelen"}, alive(locals(r).our_part) && r.get("origin").is_nil(),
                                  [](Run& run) { return size_problem(fv::SizeCells(run)); });
  };
  d.on_ok = on_ok;
  d.on_cancel = on_cancel;
  d.on_exception = on_cancel;
  return d;
}

}  // namespace

void register_straight_command() {
  fv::register_table_functions(kModule);
  host::functions().define(
      "pers::fv_straight-set-dragged-distance",
      [](const List& args) -> Value {
        const Value len = args.empty() ? Value() : args[0];
        return nx::drag_set_toggle_distance(Value::kw("distance"), len.is_number() ? len.as_number() : 0.0);
      },
      kModule);
  fv::register_get_pipe_color(kModule);
  register_dialog(straight_dialog());
}

}  // namespace fv_straight
