// The tee dialog: its variables in panel order, the input handlers of the
// table, size and take-over variables, the push buttons, OK and Cancel, and the
// dependent refreshes of the panel.
#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>
#include <vector>

#include "fv/connection.hpp"
#include "fv/end_size.hpp"
#include "fv/placement_dialog.hpp"
#include "fv/plant_parts.hpp"
#include "fv/rotation.hpp"
#include "fv/tables.hpp"
#include "fv/tracked_build.hpp"
#include "host/dialog/guard.hpp"
#include "host/dialog/hostops.hpp"
#include "host/format.hpp"
#include "host/inquiry.hpp"
#include "host/kernel.hpp"
#include "host/persistent.hpp"
#include "host/tree.hpp"
#include "host/ui.hpp"
#include "host/vec.hpp"
#include "tee.hpp"

namespace fv_tee {

using host::List;
using host::Point3;
using host::Value;
using namespace host::dialog;

namespace {

void refuse(const std::string& text, const List& args = {}) { host::show_refusal(host::format(text, args)); }

// The fields of the two panel modes: table mode shows the table's sizes and
// the wall choice, edit mode the six typed sizes.
const char* const kTableFields[] = {"dy_do", "dy2_do", "t1_do", "c_do", "m_do"};
const char* const kEditFields[] = {"dy", "dy2", "t1", "t2", "c", "m"};

void show_mode(Run& r, bool edit) {
  for (const char* v : kTableFields) r.set_visible(v, !edit);
  for (const char* v : kEditFields) r.set_visible(v, edit);
}

void clear_sizes(Run& r) {
  for (const char* v : {"dy", "dy2", "t1", "t2", "c", "m", "dy_do", "dy2_do", "t1_do", "c_do", "m_do"}) {
    r.set(v, Value());
    r.value_to_gui(v);
  }
  auto& l = r.locals<TeeLocals>();
  l.oridy = l.oridy2 = l.oric = l.orim = Value();
}

// ---- checks ----

using fv::owner_check;

CheckResult position_check(Run&, const Value& candidate) {
  if (candidate.is_list() && candidate.as_list().size() == 2 && !candidate.as_list()[0].is_nil() &&
      candidate.as_list()[1].is_point3())
    return CheckResult::ok();
  return CheckResult::error("Select a face of the part close to the wanted position", candidate);
}

// The take-over filter: tees, reducers, elbows and straights of the application.
CheckResult check_part(Run&, const Value& part) {
  const std::string typ = fv::kind_of(part);
  if (typ.empty()) return CheckResult::refused();
  for (const char* k : {"TEE", "REDUCER", "ELBOW", "STRAIGHT"})
    if (typ == k) return CheckResult::ok();
  return CheckResult::error("Selected part is not a Fluvane object !", part);
}

// ---- table and size handlers ----

Value on_type(Run& r, bool) {
  auto& l = r.locals<TeeLocals>();
  const fv::PipeType* t = fv::find_pipe_type(r.get("normreihe"));
  if (t) {
    oli::sd_set_persistent_data(kApp, "TEE_TYPE", Value(t->name));
    r.set("datafilname", Value(t->tee_file));
    r.value_to_gui("datafilname");
    l.stdname = Value(t->tee_norm);
    l.olddia = oli::sd_get_persistent_data(kApp, fv::tee_dia_key(*t), Value("DN50"));
  }
  for (const char* v : {"ttype", "dy_do", "dy2_do", "t1_do", "c_do", "m_do", "c", "m", "editp", "dy", "dy2", "t1", "t2"})
    r.set_visible(v, false);
  // Only the fixed table of a known type is read; without it no rows of another
  // type stay offered.
  if (!t || !fv::read_tee_data(t->tee_file)) {
    fv::all_tees().clear();
    fv::all_tees_driver().clear();
  }
  List keys;
  for (const auto& k : fv::all_tees_driver()) keys.push_back(Value(k));
  r.set_range("dia1", keys);
  // The remembered diameter when the table offers it, else the table's first.
  const Value old = l.olddia;
  const Value dia = old.is_text() && key_in_table(old.as_text()) ? old : keys.empty() ? Value("none") : keys.front();
  return r.set_value("dia1", dia);
}

Value on_datafilname(Run& r, bool without_feedback) {
  return r.update_pds_initialization(without_feedback ? Value() : Value::kw("datafilname"));
}

// The second diameter after a change of the first or of Reducing: the equal
// key, or the first reducing key offered; its handler picks the wall.
Value choose_second(Run& r) {
  const auto& keys = r.locals<TeeLocals>().reddlist;
  return r.set_value("dia2", keys.empty() ? Value() : keys.front());
}

Value on_reducing(Run& r, bool) {
  const bool on = r.get("reducep").truthy();
  get_reduced_d(r, on ? 2 : 1);
  r.set_enabled("horp", !on);
  r.set_enabled("verp", !on);
  return choose_second(r);
}

Value on_dia1(Run& r, bool) {
  const Value dia1 = r.get("dia1");
  if (const fv::PipeType* t = fv::find_pipe_type(r.get("normreihe")); t && dia1.is_text() && key_in_table(dia1.as_text()))
    oli::sd_set_persistent_data(kApp, fv::tee_dia_key(*t), dia1);
  clear_sizes(r);
  get_reduced_d(r, r.get("reducep").truthy() ? 2 : 1);
  r.set_enabled("dia2", true);
  return choose_second(r);
}

Value on_dia2(Run& r, bool) {
  clear_sizes(r);
  if (r.get("dia2").is_nil()) return {};
  return get_t(r);
}

// The wall pair chosen: t1, t2 and the sizes of its row, then the build.
Value on_wall(Run& r, bool) {
  auto& l = r.locals<TeeLocals>();
  const Value pos = r.get("t1_do");
  if (!pos.is_int() || pos.as_int() < 0 || static_cast<std::size_t>(pos.as_int()) >= l.walls.size()) return {};
  const auto& [t1, t2] = l.walls[static_cast<std::size_t>(pos.as_int())];
  r.set("t1", Value(t1));
  r.value_to_gui("t1");
  r.set("t2", Value(t2));
  r.value_to_gui("t2");
  get_other_params(r);
  // Sizes from the table: the tee is no longer built from typed sizes.
  if (r.get("editp").truthy()) {
    r.set("editp", Value());
    r.value_to_gui("editp");
    show_mode(r, false);
  }
  l.edited.set(false);
  return create_tee(r);
}

// A typed size: the tee is rebuilt with it and counts as edited.
Value on_size(Run& r, bool without_feedback) {
  r.locals<TeeLocals>().edited.typed(without_feedback);
  return create_tee(r);
}

// The wall of an end or a part taken over that no wall pair has: typed, on
// the table's other sizes; an equal tee's branch is of the same pipe.
void type_wall(Run& r, double t) {
  r.set("editp", Value(true));
  r.value_to_gui("editp");
  show_mode(r, true);
  r.locals<TeeLocals>().edited.set(true);
  if (r.get("dia2") == r.get("dia1")) r.set("t2", Value(t));
  r.set_value("t1", Value(t));
}

void table_mode(Run& r) {
  if (r.get("editp").truthy()) r.set_value("editp", Value());
}

// Edit on: the six sizes may be typed; a tee records "Edited" 1 once one is.
// Edit off: back to the table's sizes of the held choice.
Value on_edit(Run& r, bool) {
  auto& l = r.locals<TeeLocals>();
  if (r.get("editp").truthy()) {
    show_mode(r, true);
    return Value(1);
  }
  l.edited.set(false);
  show_mode(r, false);
  const Value pos = r.get("t1_do");
  if (pos.is_int() && pos.as_int() >= 0 && static_cast<std::size_t>(pos.as_int()) < l.walls.size()) {
    const auto& [t1, t2] = l.walls[static_cast<std::size_t>(pos.as_int())];
    r.set("t1", Value(t1));
    r.set("t2", Value(t2));
  }
  r.set("dy", l.oridy);
  r.set("dy2", l.oridy2);
  r.set("c", l.oric);
  r.set("m", l.orim);
  for (const char* v : kEditFields) r.value_to_gui(v);
  r.set_status("dy_do", {.value = l.oridy, .visible = true});
  r.set_status("dy2_do", {.value = l.oridy2, .visible = true});
  return {};
}

// Take-over: type and first diameter of the picked tee, reducer, elbow or
// straight, and the size of its first end as it was built; of a tee's typed
// sizes beyond that end, what is not taken over is said.
Value on_take_over(Run& r, bool) {
  const Value src = r.get("another_part");
  const fv::EndSize size = fv::end_size(src, 1);
  if (!size.type) return create_tee(r);
  r.set_value("normreihe", Value(size.type->name));
  const auto dia = fv::table_key(size, tee_keys());
  if (!dia) {
    refuse("Selected part is for ~a but it is not available for the selected tee type !",
           {size.key.empty() ? Value() : Value(size.key)});
    return {};
  }
  r.set_value("dia1", Value(*dia));
  if (fv::take_size(size, size_taking(r)).kind == fv::SizeFit::Kind::Refused)
    host::show_refusal(fv::size_not_taken(src, size, "tee table"));
  if (fv::kind_of(src) == "TEE" && number_of(info(src, "Edited")) == 1.0) {
    std::string left;
    const fv::EndSize branch = fv::end_size(src, 2);
    const std::tuple<const char*, const char*, std::optional<double>> sizes[] = {
        {"Dy2", "dy2", branch.dy}, {"t2", "t2", branch.t}, {"C", "c", number_of(info(src, "C"))},
        {"M", "m", number_of(info(src, "M"))}};
    for (const auto& [key, cell, was] : sizes) {
      const auto now = number_of(r.get(cell));
      if (was && !(now && oli::sd_num_equal_p(*was, *now)))
        left += std::string(left.empty() ? "" : ", ") + key + " " + host::shown_length(*was);
    }
    if (!left.empty())
      host::show_warning("Of " + host::to_display(oli::sd_inq_obj_basename(src)) +
                         " only the first end's size is taken over, not " + left + " !");
  }
  r.set_visible("editp", true);
  return create_tee(r);
}

// ---- placement handlers ----

Value on_origin(Run& r, bool) { return create_tee(r); }

Value on_direction(Run& r, bool without_feedback) {
  if (!without_feedback) fv::set_direction(r, "zdir", r.get("zdir"));
  return create_tee(r);
}

// The picked planar face gives the direction: its outward normal at the
// point of the face nearest the origin.
Value on_plan_face(Run& r, bool) {
  const Value normal = fv::plane_face_normal(r.get("plan-face"));
  if (normal.is_nil()) return {};
  fv::set_direction(r, "zdir", List{normal, r.get("origin"), Value(0)});
  return create_tee(r);
}

Value on_orientation(Run& r, bool) { return create_tee(r); }

// ---- buttons ----

Value rot(Run& r, int sense) {
  auto& l = r.locals<TeeLocals>();
  const double step = number_of(r.get("delang")).value_or(0.0);
  l.rotang += sense == 1 ? step : -step;
  return rotate_tee(r, sense);
}

bool tee_built(Run& r) { return fv::TrackedBuild::alive(r.locals<TeeLocals>().our_part); }
// Move + and Move - move the tee inserted last along its pieces, while they all stand.
bool tee_inserted(Run& r) {
  const auto& l = r.locals<TeeLocals>();
  const auto alive = [](const Value& v) { return fv::TrackedBuild::alive(v); };
  return tee_built(r) && !l.cut_pieces.empty() && std::all_of(l.cut_pieces.begin(), l.cut_pieces.end(), alive) &&
         std::all_of(l.move_faces.begin(), l.move_faces.end(), alive);
}

// The tee and its pieces read again (a command ran on top of the dialog, a
// load): a tee or piece gone leaves nothing to move or turn.
Value reread_tee(Run& r) {
  auto& l = r.locals<TeeLocals>();
  // Moved with its pipe, it turns and moves along the pipe where it stands now.
  if (!l.placed.carry({&l.old_origin}, {&l.rotvec, &l.vert_dir, &l.move_dir})) l.old_origin = l.rotvec = Value();
  if (!tee_built(r)) l.our_part = Value();
  if (!tee_inserted(r)) {
    l.cut_pieces.clear();
    l.move_faces.clear();
  }
  return {};
}
bool turnable_tee(Run& r) {
  const auto& l = r.locals<TeeLocals>();
  return fv::turnable(l.our_part, l.old_origin, l.rotvec);
}

Value delete_last(Run& r) {
  auto& l = r.locals<TeeLocals>();
  if (l.our_part.is_nil()) return {};
  const auto res = frame2::guard([&] {
    elan::delete_3d(l.our_part);
    return Value(true);
  });
  l.our_part = Value();
  l.move_dir = Value();
  l.move_faces.clear();
  l.cut_pieces.clear();
  enable_positioning(r, false);
  return res.value;
}


// ---- the update-dependent-variables table ----

std::map<std::string, std::vector<Refresh>> dependents() {
  const std::string size_run =
      " dy_do:SV dy2_do:SV t1_do:SV c_do m_do dy dy2 t1 t2 c:SOV m:SOV editp:KSV verp:S horp:S";
  const std::string placement = " connection_part origin zdir";
  const std::string sizes_sov = " dy:SOV dy2:SOV t1:SOV t2:SOV c:SOV m:SOV";
  std::map<std::string, std::string> t = {
      {"normreihe", "normreihe:S ttype:KSV datafilname dia1:S dia2:S dy_do:SV dy2_do:SV t1_do:SV c_do m_do" +
                        sizes_sov + " editp:KSV verp:S horp:S" + placement},
      {"ttype", "ttype:SV"},
      {"datafilname", "datafilname:SOV"},
      {"pipe_owner", "pipe_owner:SO"},
      {"reducep", "reducep:S dia2:S" + size_run + placement},
      {"dia1", "dia1:S dia2:S" + size_run + placement},
      {"dia2", "dia2:S" + size_run + placement},
      {"t1_do", "dy_do dy2_do t1_do:SV c_do m_do dy dy2 t1 t2 c m verp:S horp:S" + placement},
      {"c_do", "c_do:SOV"},
      {"m_do", "m_do:SOV"},
      {"editp", "dy_do:SV dy2_do:SV t1_do:KSV c_do:SOV m_do:SOV dy:KSOV dy2:KSOV t1:KSOV t2:KSOV c:KSOV m:KSOV "
                "editp:SV"},
      {"same_like_other", "same_like_other:S"},
      {"another_part", "normreihe:S ttype:KSV datafilname dia1:S dia2:S dy_do:SV dy2_do:SV t1_do:SV c_do m_do" +
                           sizes_sov + " editp:SV another_part verp:S horp:S" + placement},
      {"verp", "verp:S" + placement},
      {"horp", "horp:S" + placement},
      {"connection_part", "pipe_owner:SO dia1:S dia2:S" + size_run + " connection_part:SO origin zdir"},
      {"options-for-insert", "options-for-insert:SV"},
      {"for-pipe", "for-pipe:SO"},
      {"ref-plane-create", "ref-plane-create:S"},
      {"refface", "refface:SOV ref-plane:SO dist1"},
      {"ref-plane", "ref-plane:SO dist1"},
      {"dist1", "dist1:SO"},
      {"delmove", "delmove:SO"},
      {"movep", "movep:S"},
      {"movem", "movem:S"},
      {"insert_to_part", "pipe_owner:SO dia1:S dia2:S" + size_run +
                             " connection_part options-for-insert:KSV ref-plane dist1 insert_to_part:SO origin zdir"},
      {"origin", "connection_part origin:SO zdir"},
      {"zdir", "connection_part origin zdir:SO"},
      {"plan-face", "plan-face"},
      {"delang", "delang:SO"},
      {"rotp", "rotp:S"},
      {"rotm", "rotm:S"},
      {"del_last", "del_last:S"},
      {"go_to_dialog", "go_to_dialog:S"},
  };
  for (const auto& size : {"dy", "dy2", "t1", "t2", "c", "m"}) t[size] = std::string(size) + ":SOV" + placement;
  std::map<std::string, std::vector<Refresh>> d;
  for (const auto& [k, row] : t) d[k] = fv::refresh_row(row);
  return d;
}

Value initial_values(Run& r) {
  auto& l = r.locals<TeeLocals>();
  host::PList proposals{{Value::kw("delang"), Value(List{Value("1"), Value("5"), Value("15"), Value("30"), Value("45"),
                                                   Value("60"), Value("75"), Value("90"), Value("135"),
                                                   Value("150"), Value("180")})},
                  {Value::kw("delmove"), Value(List{Value(1), Value(2), Value(3), Value(4), Value(5), Value(10),
                                                    Value(25), Value(50), Value(100)})}};
  r.send_all_proposals(proposals);
  // The table's C and M are shown, never typed: typed lengths belong to Edit.
  for (const char* v : {"c_do", "m_do"}) r.set_enabled(v, false);
  frame2::guard([] {
    ppg_ui::geometry_mode(Value::kw("real"));
    return Value(true);
  });
  r.disable_must_variable_check();
  l.curwp = oli::sd_inq_curr_wp();
  enable_positioning(r, false);
  // The stored type, when it is one of the five; else the default.
  const Value stored = oli::sd_get_persistent_data(kApp, "TEE_TYPE", Value("DIN"));
  const Value type = fv::find_pipe_type(stored) ? stored : Value("DIN");
  r.set_value("normreihe", type);
  return r.update_pds_initialization();
}

// The clean-up every end of the dialog shares: each step on its own, empty
// handles skipped.
void clean_up(Run& r) {
  auto& l = r.locals<TeeLocals>();
  if (!l.dirfd.is_nil()) oli::sd_end_feedback(l.dirfd);
  for (const auto& wp : l.del_wps)
    frame2::guard_silent([&] {
      elan::delete_3d(wp);
      return Value(true);
    });
  l.del_wps.clear();
  if (!l.curwp.is_nil()) frame2::guard_silent([&] {
      elan::current_wp(l.curwp);
      return Value(true);
    });
}

}  // namespace

fv::SizeTaking size_taking(Run& r) {
  auto& l = r.locals<TeeLocals>();
  fv::SizeTaking s;
  s.built = {number_of(r.get("dy")), number_of(r.get("t1")), number_of(l.oridy), {}, fv::Typing::Wall,
             r.get("editp").truthy()};
  for (const auto& w : l.walls) s.built.walls.push_back(w.first);
  s.table = [&r] { table_mode(r); };
  s.choose = [&r](std::size_t i) { r.set_value("t1_do", Value(static_cast<int>(i))); };
  s.type = [&r](double, double t) { type_wall(r, t); };
  return s;
}

void enable_positioning(Run& r, bool on) {
  for (const char* v : {"ref-plane-create", "refface", "movep", "movem"}) r.set_enabled(v, on);
}

void register_tee_dialog() {
  List types;
  for (const auto& t : fv::pipe_types()) types.push_back(Value(t.name));
  const double right_angle = 90 * (3.14159265358979323846 / 180.0);

  DialogDef d;
  d.name = kCommand;
  d.title = "TEE";
  d.runtime_ranges = true;
  d.runtime_proposals = true;
  d.sensitivity = true;
  d.mutual_exclusion = {{"verp", "horp"}};
  d.declare_locals<TeeLocals>();
  d.reread = reread_tee;
  auto visible_length = [](const char* name, const char* title) {
    return length(name, title).visibility().required().shown_at_init(false, false).obeys(fv::sizes_rule(name, size_problem))
        .on_input(on_size);
  };
  d.vars = {
      choice("normreihe", "Type").range(types).init(Value("DIN")).required().shown_at_init(false).on_input(on_type),
      choice("ttype", "Usage")
          .range({Value("Heavy - Teil 1"), Value("Normal - Teil 2")})
          .init(Value("Heavy - Teil 1"))
          .visibility()
          .required()
          .ask("Select type")
          .shown_at_init(false, false),
      text("datafilname", "Datafilname")
          .visibility()
          .keep_for_session()
          .required()
          .shown_at_init(false, false)
          .on_input(on_datafilname),
      separator("title-275", "Title-275"),
      separator("title-276", "Title-276"),
      select("pipe_owner", "Assembly", {host::SelType::Assembly}, "assembly")
          .init(ValueFn(fv::initial_owner))
          .required()
          .checked(owner_check)
          .satisfies(owner_check)
          .preselected()
          .ask("Select owning assembly")
          .shown_at_init(false),
      separator("title-277", "Title-277"),
      toggle("reducep", "Reducing").item("grouped-toggle").last_in_row().on_input(on_reducing),
      separator("title-278", "Title-278"),
      choice("dia1", "From Dia")
          .range({Value("none")})
          .init(Value("none"))
          .required()
          .ask("Select tee nominal diameter")
          .shown_at_init(false)
          .on_input(on_dia1),
      choice("dia2", "To Dia")
          .range({Value("none")})
          .init(Value("none"))
          .required()
          .ask("Select diameter to reduce to")
          .shown_at_init(false)
          .on_input(on_dia2),
      display("dy_do", "Dy").convert("length").visibility().shown_at_init(false, false),
      display("dy2_do", "Dy2").convert("length").visibility().shown_at_init(false, false),
      choice("t1_do", "t")
          .range({labelled(Value(1), "1"), labelled(Value(2), "2"), labelled(Value(3), "3")})
          .init(Value(1))
          .required()
          .visibility()
          .shown_at_init(false, false)
          .on_input(on_wall),
      length("c_do", "C").visibility().required().shown_at_init(false, false),
      length("m_do", "M").visibility().required().shown_at_init(false, false),
      visible_length("dy", "Dy"),
      visible_length("dy2", "Dy2"),
      visible_length("t1", "t1"),
      visible_length("t2", "t2"),
      visible_length("c", "C"),
      visible_length("m", "M"),
      toggle("editp", "Edit").visibility().shown_at_init(false, false).on_input(on_edit),
      separator("title-279", "Title-279"),
      button("same_like_other", "Take over",
             [](Run& r) {
               r.must_check_transition(Value::kw("silent-next-variable"));
               return r.queue("another_part");
             })
          .item("wide-toggle")
          .shown_at_init(false),
      select("another_part", "Another_part", {host::SelType::Part})
          .invisible()
          .general()
          .hilite()
          .preselected()
          .satisfies(check_part)
          .ask("Select existing straight/tee pipe to take over the characteristics")
          .on_input(on_take_over),
      dynamic_subtitle("a-title", "Position").shown_at_init(false, true),
      toggle("verp", "Vertical").paired_with("horp").init(Value(true)).item("grouped-toggle").on_input(on_orientation),
      toggle("horp", "Horizontal").paired_with("verp").item("grouped-toggle").last_in_row().on_input(on_orientation),
      separator("title-280", "Title-280"),
      select_position("connection_part", "Connect to", {host::SelType::Face}, "face")
          .required()
          .hilite()
          .preselected()
          .checked(position_check)
          .repeat_on_error()
          .ask("Select part to connnect  (close to the desired connection end)")
          .then_queue([](Run&) { return Value::kw("connection_part"); })
          .shown_at_init(false)
          .on_input(on_connection),
  };
  // The positioning options of an inserted part, shared with the other inserting command.
  const auto options = fv::positioning_options(
      "FV_TEE-OPTIONS-FOR-INSERT",
      {on_for_pipe, on_refface, on_ref_plane, on_dist1, move_tee, "Move Part Dynamically", tee_inserted});
  d.vars.insert(d.vars.end(), options.begin(), options.end());
  d.vars.insert(d.vars.end(), {
      select_position("insert_to_part", "Insert into", {host::SelType::Cylinder})
          .general()
          .required()
          .hilite()
          .preselected()
          .checked(position_check)
          .repeat_on_error()
          .ask("Select a straight part to insert into")
          .then_queue([](Run&) { return Value::kw("insert_to_part"); })
          .shown_at_init(false)
          .on_input(on_insert),
      fv::origin_variable(on_origin),
      fv::direction_variable(on_direction),
      fv::plan_face_variable(on_plan_face),
      subtitle("Rotate Part", "title-281"),
      angle("delang", "Angle").init(Value(right_angle)).required().shown_at_init(false),
      button("rotp", "Rot +", [](Run& r) { return rot(r, 1); }).acts_on(turnable_tee).item("grouped-toggle").shown_at_init(false),
      button("rotm", "Rot -", [](Run& r) { return rot(r, 2); })
          .acts_on(turnable_tee)
          .item("grouped-toggle")
          .last_in_row()
          .shown_at_init(false),
      separator("title-282", "Title-282"),
      button("del_last", "Delete Last", delete_last).acts_on(tee_built).item("grouped-toggle").shown_at_init(false),
      button("go_to_dialog", "Polygon Pipe", fv::call_polygon_pipe).item("grouped-toggle").last_in_row().shown_at_init(false),
  });
  d.dependents = dependents();
  d.on_init = initial_values;
  // OK with a placement that built nothing names what it still needs.
  d.ok_check = [](Run& r) {
    return fv::no_placement_waits(r, {"dia2", "dy", "t1"}, false, [](Run& run) { return size_problem(fv::SizeCells(run)); });
  };
  d.on_ok = [](Run& r) -> Value {
    const auto& owners = r.locals<TeeLocals>().changed_owners;
    if (!owners.empty()) pers::set_path_modified(Value(owners));
    clean_up(r);
    return {};
  };
  d.on_cancel = [](Run& r) -> Value {
    clean_up(r);
    return {};
  };
  d.on_exception = [](Run& r) -> Value {
    clean_up(r);
    return {};
  };
  register_dialog(std::move(d));
}

}  // namespace fv_tee
