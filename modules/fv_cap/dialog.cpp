// The cap dialog: its variables in panel order, the handlers of the kind,
// diameter, wall and size variables, the placement and take-over inputs, OK
// and Cancel, and the dependent refreshes of the panel.
#include <map>
#include <vector>

#include "cap.hpp"
#include "fv/connection.hpp"
#include "fv/placement_dialog.hpp"
#include "fv/plant_parts.hpp"
#include "host/dialog/guard.hpp"
#include "host/dialog/hostops.hpp"
#include "host/format.hpp"
#include "host/inquiry.hpp"
#include "host/kernel.hpp"
#include "host/persistent.hpp"
#include "host/tree.hpp"
#include "host/ui.hpp"
#include "host/vec.hpp"

namespace fv_cap {

using host::List;
using host::Point3;
using host::Value;
using namespace host::dialog;

namespace {

// A value that is no text becomes an empty string, so handlers can pass a cell straight to
// find_kind without testing its type first.
std::string text_of(const Value& v) { return v.is_text() ? v.as_text() : std::string(); }

Value info(const Value& item, std::string_view key) { return oli::sd_inq_item_attribute(item, "FV_INFO", key); }

CapLocals& locals(Run& r) { return r.locals<CapLocals>(); }

// A status that shows the variable with a new value.
Status shown_with(Value v) {
  Status s;
  s.value = std::move(v);
  s.visible = true;
  return s;
}

// ---- checks ----

CheckResult wp_check(Run&, const Value& candidate) {
  // The candidate may arrive as a list with the workplane in front or as the bare workplane; both
  // are reduced to the workplane before the check, and the error result names that same object.
  const Value wp = candidate.is_list() && !candidate.as_list().empty() ? candidate.as_list()[0] : candidate;
  const List answer = pers::wp_with_profile_p(wp);
  // The answer is a list with the status keyword in front and, on failure, possibly a message
  // second. An empty answer counts as a failure with an empty message.
  if (!answer.empty() && answer.front().is_keyword("ok")) return CheckResult::ok();
  return CheckResult::error(answer.size() > 1 ? text_of(answer[1]) : std::string(), wp);
}

// The take-over filter: caps, and the straights and elbows check-part accepts.
CheckResult take_over_filter(Run&, const Value& part) {
  const std::string typ = fv::kind_of(part);
  if (typ.empty()) return CheckResult::refused();
  // Caps are accepted before check_part is asked, so its verdict only matters for the other kinds.
  if (typ == "CAP") return CheckResult::ok();
  const fv::PartCheck c = fv::check_part(part);
  if (c.status.is_keyword("ok")) return CheckResult::ok();
  if (c.status.is_keyword("error")) return CheckResult::error(c.message, part);
  return CheckResult::refused();
}

// ---- kind, diameter, wall, sizes ----

void empty_placement(Run& r) {
  // Called by on_kind before it sets dia1, whose handler ends in create_cap1. With origin and
  // direction nil that build returns early; otherwise choosing a kind would place a cap at the old
  // spot. The arrow is redrawn after zdir is emptied, so it follows the empty value.
  r.set("origin", Value());
  r.value_to_gui("origin");
  r.set("zdir", Value());
  fv::draw_direction_arrow(r);
  r.value_to_gui("zdir");
}

Value on_kind(Run& r, bool without_feedback) {
  // Choosing a kind goes from kind to table to diameter: the table is loaded first, the diameter
  // choices are made from its keys, and only then is dia1 set, which starts the lookup of the
  // sizes. A text that names no kind changes nothing.
  auto& l = locals(r);
  const CapKind* k = find_kind(text_of(r.get("normreihe")));
  if (!k) return {};
  // Stored before the table is checked, so a kind without a table is remembered too. The next
  // start finds it among the kinds and comes through here again, which is the warning case below.
  oli::sd_set_persistent_data(kApp, "TYPE_CAP", r.get("normreihe"));
  if (!k->file) {
    // Typed, the kind is refused; remembered from a run before, the start says which kind it takes instead.
    (without_feedback ? host::show_warning : host::show_refusal)("ANSI caps are not implemented yet ! - DIN selected");
    // From here on k is the replacement, so the file, the diameter key and the shape all come from
    // it. The name must match an entry of cap_kinds exactly, since k is used without another null
    // test.
    k = find_kind("SMS 482 (DIN)");
    r.set("normreihe", Value(k->name));
    r.value_to_gui("normreihe");
  }
  r.set("datafilname", Value(k->file));
  r.value_to_gui("datafilname");
  l.stdname = Value(k->name);
  // Read before dia1 is set below, because on_diameter writes the diameter then in use under this
  // same key. Each kind has its own key and default, so switching kinds brings back the diameter
  // last used with that one.
  l.olddia = oli::sd_get_persistent_data(kApp, k->dia_key, Value(k->default_dia));
  for (const char* v : {"dy_do", "t1_do", "editp", "dy", "t1"}) r.set_visible(v, false);
  // Cyl H is read by the flat profile alone and Radius by the spherical one alone, so each is
  // shown just for its shape.
  r.set_visible("cylh", k->shape == Shape::Flat);
  r.set_visible("userad", k->shape == Shape::Kalott);
  // Only the kind's own table is offered: without it no rows of another kind stay.
  if (!fv::read_cap_data(k->file, k->name)) {
    fv::all_caps().clear();
    fv::all_caps_driver().clear();
  }
  List keys;
  for (const auto& key : fv::all_caps_driver()) keys.push_back(Value(key));
  // The choices are replaced before the value is set, so that dia1 receives a value of the new
  // table and not one checked against the old kind's keys.
  r.set_range("dia1", keys);
  empty_placement(r);
  // The remembered diameter as the table writes it, else the table's first.
  Value dia = table_key_for(l.olddia);
  // Three cases: a remembered "DN300" becomes "300" where the table writes it so; a diameter the
  // table lacks gives way to the first key; with no keys at all the remembered text stays as it
  // is.
  if (dia.is_nil()) dia = keys.empty() ? l.olddia : keys.front();
  r.set_value("dia1", dia);
  return r.update_pds_initialization(without_feedback ? Value() : Value::kw("normreihe"));
}

Value on_diameter(Run& r, bool) {
  const CapKind* k = find_kind(text_of(r.get("normreihe")));
  // Only a diameter with a key in the loaded table is remembered, so the placeholder "none" never
  // replaces a usable one.
  if (k && !table_key_for(r.get("dia1")).is_nil()) oli::sd_set_persistent_data(kApp, k->dia_key, r.get("dia1"));
  // The lookup comes before the build because create_cap1 takes its sizes from the cells and
  // locals, not from the diameter.
  get_t(r);
  return create_cap1(r);
}

Value on_wall_choice(Run& r, bool) {
  // t1_do holds a position counted from 0, not a thickness: with walls 2.9, 3.2 and 4.0, position
  // 1 sets t1 to 3.2. A position outside the list leaves t1 as it was.
  const auto& walls = locals(r).cap_t;
  const Value pos = r.get("t1_do");
  if (pos.is_int() && pos.as_int() >= 0 && static_cast<std::size_t>(pos.as_int()) < walls.size()) {
    r.set("t1", Value(walls[static_cast<std::size_t>(pos.as_int())]));
    r.value_to_gui("t1");
  }
  // Runs after t1 is set and before the build, since sizes_of reads rread, bread and h0read from
  // the locals together with the wall.
  get_other_params(r);
  return create_cap1(r);
}

// Edit: "Edited" follows the sizes in use; leaving Edit goes back to the table
// sizes of the held wall choice.
Value on_edit(Run& r, bool) {
  auto& l = locals(r);
  // Switching Edit on only swaps the table displays for the input fields. It neither builds nor
  // marks the cap as edited; that happens in on_size once a size is typed.
  if (r.get("editp").truthy()) {
    for (const char* v : {"dy_do", "t1_do"}) r.set_visible(v, false);
    for (const char* v : {"dy", "t1"}) r.set_visible(v, true);
    return {};
  }
  l.edited.set(false);
  // The display gets oridy and not the dy cell, which may still hold a typed diameter.
  r.set_status("dy_do", shown_with(l.oridy));
  r.set_status("t1_do", shown_with(r.get("t1_do")));
  for (const char* v : {"dy", "t1"}) r.set_visible(v, false);
  return {};
}

// A typed size: the cap is rebuilt with it and counts as edited.
Value on_size(Run& r, bool without_feedback) {
  // The mark is set before the build because create_cap1 writes it into the part's FV_INFO as
  // "Edited".
  locals(r).edited.typed(without_feedback);
  return create_cap1(r);
}

// Cyl H and Radius: never negative.
Value on_user_length(Run& r, std::string_view var) {
  // An empty cell passes untouched. A negative one becomes 0 and the build still goes on: -5 for
  // Cyl H gives a flat cap without that extra height, while a radius of 0 is then turned down by
  // size_problem, as it is not above half of Dy. Unlike on_size, this leaves the edited mark
  // alone.
  if (auto v = number_of(r.get(var)); v && *v < 0) {
    host::show_refusal("Negative values not allowed !");
    r.set(var, Value(0));
    r.value_to_gui(var);
  }
  return create_cap1(r);
}

Value on_datafilname(Run& r, bool without_feedback) {
  return r.update_pds_initialization(without_feedback ? Value() : Value::kw("datafilname"));
}

// ---- placement ----

Value on_direction(Run& r, bool without_feedback) {
  if (!without_feedback) fv::draw_direction_arrow(r);
  return create_cap1(r);
}

// The picked planar face gives the direction: its outward normal.
Value on_plan_face(Run& r, bool) {
  const Value face = r.get("plan-face");
  auto g = oli::sd_inq_geo_props(face, host::Space::global());
  // A face that is not planar has no single normal, so the direction stays as it was.
  if (!g || g->kind != host::GeoRecord::Kind::Plane) return {};
  // The plane's own normal need not point out of the body, so it is only the fallback. The normal
  // asked of the face itself, at the plane's centre projected onto it, replaces it when both
  // inquiries succeed.
  Point3 n = k2::sd_plane_normal(*g);
  if (auto proj = oli::sd_proj_pnt_on_face(face, g->center))
    if (const Value on = oli::sd_inq_face_pnt_normal(face, proj->u, proj->v); on.is_point3()) n = on.as_point3();
  r.set("zdir", List{Value(n), r.get("origin"), Value(0)});
  r.value_to_gui("zdir");
  // Setting the cell does not by itself draw the arrow or build, so the direction's handler is
  // called directly, with feedback.
  return on_direction(r, false);
}

Value on_connection(Run& r, bool) {
  // The finder may change dia1, and dy as well when the kind rounds diameters, so the cells
  // already hold the end's size when the build starts. A refused end builds nothing.
  if (!fv::place_at_picked_end(r, get_closest_midpoint_and_outside_dir)) return {};
  const Value built = create_cap1(r);
  // A row built to the pipe's outside diameter it rounds has the table's again.
  auto& l = locals(r);
  // Must come after the build, which reads dy. Example: for a row of 324 on a pipe of 323.9 the
  // finder sets dy to 323.9, the cap is built with it, and dy returns to 324. A typed diameter is
  // kept.
  if (!l.edited.on() && l.oridy.is_number() && r.get("dy") != l.oridy) {
    r.set("dy", l.oridy);
    r.value_to_gui("dy");
  }
  return built;
}

// Take-over: kind, diameter, sizes and Edit of the picked cap, for the next
// placement.
Value on_take_over(Run& r, bool) {
  auto& l = locals(r);
  const Value src = r.get("another_part");
  const Value standard = info(src, "Standard");
  // The filter also lets straights and elbows through. A source whose "Standard" is no cap kind
  // hands over nothing, and the current cells stay in use.
  if (!standard.is_text() || !find_kind(standard.as_text())) return create_cap1(r);
  // The kind comes first: its handler loads the table that the key search below depends on, and it
  // also empties the placement.
  r.set_value("normreihe", standard);
  // What the source was built with, typed sizes included, whatever its "Edited"
  // says; of a diameter the table lacks no sizes are taken.
  const fv::EndSize size = fv::end_size(src, 1);
  const auto key = fv::table_key(size, cap_keys(r));
  // Without a matching key the source's own key is shown, or nothing when it has none, so the
  // panel tells which diameter was missing.
  r.set("dia1", key ? Value(*key) : size.key.empty() ? Value() : Value(size.key));
  r.value_to_gui("dia1");
  r.set_value("dia1", r.get("dia1"));
  if (!key) return create_cap1(r);
  fv::SizeTaking taking = size_taking(r);
  taking.built.rounding = cap_keys(r).rounding;
  // The wrapper below calls this copy; calling taking.type from inside itself would never end. It
  // captures by reference, so taking must not outlive this handler.
  const auto type_them = taking.type;
  taking.type = [&](double dy, double t) {
    host::show_report(host::format("Edited t1:~a", {Value(t)}));
    type_them(dy, t);
  };
  const fv::SizeFit fit = fv::take_size(size, taking);
  // A refusal here only informs: kind and diameter stay taken over. In follow_size the same result
  // rejects the connection.
  if (fit.kind == fv::SizeFit::Kind::Refused) host::show_refusal(fv::size_not_taken(src, size, "cap table"));
  if (fit.rounded) {
    r.set("dy", Value(fit.dy));
    r.value_to_gui("dy");
  }
  // The wall position is recorded only while a table wall is in use. With Edit on, t1_do does not
  // describe the wall, so the earlier position is kept.
  if (!r.get("editp").truthy()) l.where = r.get("t1_do").is_int() ? static_cast<int>(r.get("t1_do").as_int()) : l.where;
  r.set_visible("editp", true);
  return create_cap1(r);
}

// ---- the panel's dependants ----

std::map<std::string, std::vector<Refresh>> dependents() {
  // The map tells which variables the panel refreshes after an input, and in which aspects. It has
  // to keep pace with the handlers: on_kind changes the visibility of cylh and userad, so both
  // stand under normreihe with "vis". This helper adds the placement variables, which most size
  // inputs share.
  auto tail = [](std::vector<Refresh> v) {
    for (const char* x : {"connection_part", "origin", "zdir", "wp"}) v.push_back(refresh(x));
    return v;
  };
  std::map<std::string, std::vector<Refresh>> d;
  d["normreihe"] = tail({refresh("normreihe"), refresh("datafilname"), refresh("dia1"), refresh("cylh", "opt vis"),
                         refresh("userad", "opt vis"), refresh("dy_do", "val vis"), refresh("t1_do", "val vis"),
                         refresh("dy", "val opt vis"), refresh("t1", "val opt vis"), refresh("editp", "vis")});
  d["datafilname"] = {refresh("datafilname", "val opt vis")};
  d["pipe_owner"] = {refresh("pipe_owner", "val opt")};
  d["dia1"] = tail({refresh("dia1"), refresh("dy_do", "val vis"), refresh("t1_do", "val vis"), refresh("dy"),
                    refresh("t1"), refresh("editp", "vis")});
  for (const char* v : {"cylh", "userad", "dy", "t1"}) d[v] = tail({refresh(v, "val opt vis")});
  d["t1_do"] = tail({refresh("dy_do"), refresh("t1_do", "val vis"), refresh("dy"), refresh("t1")});
  d["editp"] = tail({refresh("dy_do", "val vis"), refresh("t1_do", "val vis"), refresh("dy", "val opt vis"),
                     refresh("t1", "val opt vis"), refresh("editp", "val vis")});
  d["same_like_other"] = {refresh("same_like_other")};
  // Taking over drives kind, diameter, sizes and Edit in one go, hence nearly the whole panel.
  d["another_part"] = {refresh("normreihe"),          refresh("datafilname"),       refresh("dia1"),
                       refresh("cylh", "opt vis"),    refresh("userad", "opt vis"), refresh("dy_do", "val vis"),
                       refresh("t1_do", "val vis"),   refresh("dy", "val opt vis"), refresh("t1", "val opt vis"),
                       refresh("editp", "val vis"),   refresh("another_part"),      refresh("connection_part"),
                       refresh("origin"),             refresh("zdir"),              refresh("wp")};
  // The diameter and sizes are listed because the connection finder may change them to suit the
  // picked end.
  d["connection_part"] = {refresh("pipe_owner", "val opt"), refresh("dia1"),       refresh("dy_do", "val vis"),
                          refresh("t1_do", "val vis"),      refresh("dy"),         refresh("t1"),
                          refresh("editp", "vis"),          refresh("connection_part", "val opt"),
                          refresh("origin"),                refresh("zdir"),       refresh("wp")};
  d["origin"] = {refresh("connection_part"), refresh("origin", "val opt"), refresh("zdir"), refresh("wp")};
  d["zdir"] = {refresh("connection_part"), refresh("origin"), refresh("zdir", "val opt"), refresh("wp")};
  d["plan-face"] = {refresh("plan-face")};
  d["wp"] = {refresh("wp", "val opt vis")};
  return d;
}

Value initial_values(Run& r) {
  frame2::guard([] {
    ppg_ui::geometry_mode(Value::kw("real"));
    return Value(true);
  });
  r.disable_must_variable_check();
  // Kept from the start because each build creates its own temporary workplanes; create_cap1 and
  // the clean-up at the end return to this one.
  locals(r).curwp = oli::sd_inq_curr_wp();
  // The stored kind, when it is one of the ten; else the default.
  const Value stored = oli::sd_get_persistent_data(kApp, "TYPE_CAP", Value(kDefaultKind));
  const Value kind = stored.is_text() && find_kind(stored.as_text()) ? stored : Value(kDefaultKind);
  // Setting the kind through its input path loads the table and the remembered diameter, so the
  // panel opens filled.
  r.set_value("normreihe", kind);
  return r.update_pds_initialization();
}

// The clean-up every end of the dialog shares; empty handles are skipped.
Value end_feedback_and_workplane(Run& r) {
  const auto& l = locals(r);
  if (!l.dirfd.is_nil()) oli::sd_end_feedback(l.dirfd);
  if (!l.curwp.is_nil()) frame2::guard_silent([&] {
      elan::current_wp(l.curwp);
      return Value(true);
    });
  return {};
}

}  // namespace

fv::SizeTaking size_taking(Run& r) {
  static const fv::EditCells cells{.edit_off = Value(false), .table_fields = {"dy_do", "t1_do"}};
  // The table diameter is passed from oridy, since the dy cell may hold a typed or rounded value.
  return fv::edit_size_taking(r, cells, locals(r).edited, number_of(locals(r).oridy), locals(r).cap_t);
}

void register_cap_dialog() {
  List kinds;
  // The choice values are the exact names find_kind expects; the same text is stored as the
  // remembered kind and written to the part as "Standard". Renaming a kind therefore affects both.
  for (const auto& k : cap_kinds()) kinds.push_back(Value(k.name));
  const auto hidden_at_start = [](Var v) { return v.visibility().shown_at_init(false, false); };

  DialogDef d;
  d.name = kCommand;
  d.title = "CAP";
  d.runtime_ranges = true;
  // The handlers reach their state through locals<CapLocals>(), which relies on this declaration.
  d.declare_locals<CapLocals>();
  // size_problem guards userad, dy and t1 as they are typed, and again at the build and at OK. For
  // a spherical cap with Dy 100 a radius of 50 is refused and 51 passes.
  d.vars = {
      choice("normreihe", "Type").range(kinds).init(Value("Semiphere")).required().keep_for_session()
          .shown_at_init(false).refresh(false, false).on_input(on_kind),
      hidden_at_start(text("datafilname", "Datafilname")).required().keep_for_session().refresh(true, true)
          .on_input(on_datafilname),
      separator("title-283", "Title-283"),
      separator("title-284", "Title-284"),
      select("pipe_owner", "Assembly", {host::SelType::Assembly}, "assembly").init(ValueFn(fv::initial_owner))
          .required().checked(fv::owner_check).satisfies(fv::owner_check).preselected().ask("Select owning assembly")
          .shown_at_init(false).refresh(true, false),
      separator("title-285", "Title-285"),
      choice("dia1", "Diameter").range({Value("none")}).init(Value("none")).required()
          .ask("Select cap nominal diameter").shown_at_init(false).refresh(false, false).on_input(on_diameter),
      hidden_at_start(length("cylh", "Cyl H")).init(Value(25)).required().refresh(true, true)
          .on_input([](Run& r, bool) { return on_user_length(r, "cylh"); }),
      length("userad", "Radius").visibility().shown_at_init(true, false).required().refresh(true, true)
          .obeys(fv::sizes_rule("userad", size_problem))
          .on_input([](Run& r, bool) { return on_user_length(r, "userad"); }),
      hidden_at_start(display("dy_do", "Dy").convert("length")).refresh(false, true),
      hidden_at_start(choice("t1_do", "t").range({labelled(Value(1), "1"), labelled(Value(2), "2"),
                                                  labelled(Value(3), "3")}))
          .init(Value(1)).required().refresh(false, true).on_input(on_wall_choice),
      hidden_at_start(length("dy", "Dy")).required().refresh(true, true).obeys(fv::sizes_rule("dy", size_problem))
          .on_input(on_size),
      hidden_at_start(length("t1", "t")).required().refresh(true, true).obeys(fv::sizes_rule("t1", size_problem))
          .on_input(on_size),
      hidden_at_start(toggle("editp", "Edit")).refresh(false, true).on_input(on_edit),
      separator("title-286", "Title-286"),
      button("same_like_other", "Take over",
             [](Run& r) {
               r.must_check_transition(Value::kw("silent-next-variable"));
               // another_part is invisible on the panel, so this button is what leads the user to
               // it.
               return r.queue("another_part");
             })
          .item("wide-toggle").shown_at_init(false).refresh(false, false),
      select("another_part", "Another_part", {host::SelType::Part}).invisible().general().hilite().preselected()
          .satisfies(take_over_filter).ask("Select existing cap to take over the characteristics")
          .on_input(on_take_over),
      dynamic_subtitle("a-title", "Position").shown_at_init(false, true).refresh(false, true),
      select_position("connection_part", "Connect to", {host::SelType::Face}, "face").required().hilite()
          .preselected().checked(fv::connection_check).repeat_on_error()
          .ask("Select part to connnect  (close to the desired connection end)")
          .then_queue([](Run&) { return Value::kw("connection_part"); })
          .shown_at_init(false).refresh(true, false).on_input(on_connection),
      fv::origin_variable([](Run& r, bool) { return create_cap1(r); }).refresh(true, false),
      fv::direction_variable(on_direction).repeat_on_error().refresh(true, false),
      fv::plan_face_variable(on_plan_face),
      hidden_at_start(select_position("wp", "Wp", {host::SelType::Workplane}, "wp-with-profile")
                          .types("wp-with-profile", "workplane"))
          .required().preselected().checked(wp_check, true).repeat_on_error().refresh(true, true)
          .on_input([](Run&, bool) { return Value(); }),
  };
  // Separators, the subtitle and the take-over button are left out of this list.
  d.callback_vars = {"normreihe", "datafilname",  "pipe_owner",      "dia1",   "cylh", "userad",
                     "dy_do",     "t1_do",        "dy",              "t1",     "editp", "another_part",
                     "connection_part", "origin", "zdir",            "plan-face", "wp"};
  d.dependents = dependents();
  d.on_init = initial_values;
  // OK with a placement that built nothing names what it still needs.
  d.ok_check = [](Run& r) {
    return fv::no_placement_waits(r, {"dy", "t1"}, false, [](Run& run) { return size_problem(fv::SizeCells(run)); });
  };
  d.on_ok = [](Run& r) -> Value {
    // Each assembly appears once, however many caps it received. The list is handed on only at OK;
    // Cancel and an exception run the clean-up alone.
    const auto& owners = locals(r).changed_owners;
    if (!owners.empty()) pers::set_path_modified(Value(owners));
    return end_feedback_and_workplane(r);
  };
  d.on_cancel = end_feedback_and_workplane;
  d.on_exception = end_feedback_and_workplane;
  register_dialog(std::move(d));
}

}  // namespace fv_cap
