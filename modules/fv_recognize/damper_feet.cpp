// "Add damper feet": damper parts from the part packages of the damper-part
// folder, each loaded at a picked position so that the centre of its marked
// upper circle lies there, and united into the part of the picked pump face.
#include "host/dialog/guard.hpp"
#include "host/files.hpp"
#include "host/format.hpp"
#include "host/inquiry.hpp"
#include "host/kernel.hpp"
#include "host/modelfile.hpp"
#include "host/registry.hpp"
#include "host/text.hpp"
#include "host/tree.hpp"
#include "host/ui.hpp"
#include "recognize.hpp"

namespace fv_recognize {

using host::List;
using host::Value;
using namespace host::dialog;

namespace {

// The package name of a file: its name without folder and extension.
std::string package_name(const std::string& path) {
  std::string name = path.substr(path.find_last_of('/') + 1);
  if (const auto dot = name.find_last_of('.'); dot != std::string::npos) name.erase(dot);
  return name;
}

// (names pairs) of the "*.pkg" files in folder whose name starts with prefix
// (case ignored), both lists in the reverse of the name-ordered listing, each
// pair (name, full path).
Value make_pkgfiles_list(const Value& folder, const Value& prefix) {
  const std::string dir = folder.is_text() ? folder.as_text() : std::string();
  const std::string pattern = oli::sd_string_downcase(host::format("~a*", {prefix.is_text() ? prefix : Value("")}));
  List names, pairs;
  for (const std::string& path : host::list_directory(host::format("~a/*.pkg", {Value(dir)}))) {
    const std::string name = package_name(path);
    if (!oli::sd_string_match_pattern_p(pattern, oli::sd_string_downcase(name))) continue;
    names.insert(names.begin(), Value(name));
    pairs.insert(pairs.begin(), List{Value(name), Value(path)});
  }
  return List{Value(names), Value(pairs)};
}

struct DamperLocals {
  Value pkgprefix;  // the prefix the offered names start with
  Value temp1;      // the package list of this start
  List alist;       // the names offered
  List rangelist;   // (name path) per name
  Value pkgfile;    // the package placed next
  Value apart;      // the foot loaded last
  Value itsmother;  // the part the feet are united into
};
DamperLocals& damper(Run& r) { return r.locals<DamperLocals>(); }

Value initial_values(Run& r) {
  auto& l = damper(r);
  r.set_enabled("apos", false);
  l.pkgprefix = Value("");
  const Value folder = host::settings().get(kDamperDirSetting);
  l.temp1 = host::functions().call("make_pkgfiles_list", List{folder, l.pkgprefix});
  const List& lists = l.temp1.as_list();
  if (lists[0].as_list().empty()) {
    host::show_refusal(host::format("No pkg files found inside directory '~a' !", {folder}));
    return {};
  }
  l.alist = lists[0].as_list();
  l.rangelist = lists[1].as_list();
  r.set_range("damperpart", l.alist);
  // The field names the package a position places before any choice.
  l.pkgfile = l.rangelist.front().as_list()[1];
  r.set("damperpart", l.alist.front());
  r.value_to_gui("damperpart");
  return l.pkgfile;
}

Value on_damperpart(Run& r, bool) {
  auto& l = damper(r);
  l.pkgfile = Value();
  for (const Value& pair : l.rangelist)
    if (pair.as_list()[0] == r.get("damperpart")) l.pkgfile = pair.as_list()[1];
  return {};
}

Value on_face(Run& r, bool) {
  damper(r).itsmother = owner_part(r.get("aface"));
  return Value(r.set_enabled("apos", true));
}

// The centre of the loaded part's first circle marked FV_SUSPENSION "Edge".
std::optional<host::Point3> marked_centre(const Value& part) {
  List circles;
  frame2::guard_silent([&] {
    circles = oli::get_selection_in_part(host::SelType::Circle3d, part, true);
    return Value(true);
  });
  for (const Value& c : circles) {
    if (oli::sd_inq_item_attribute(c, "FV_SUSPENSION", "Edge").is_nil()) continue;
    if (const auto rec = oli::sd_inq_geo_props(c, host::Space::global())) return k2::sd_circle_center(*rec);
  }
  return std::nullopt;
}

// Places one foot. Only the part the load returned is moved, united or, when
// the foot cannot be placed, deleted again.
Value on_position(Run& r, bool) {
  auto& l = damper(r);
  const Value at = r.get("apos");
  if (!at.is_point3()) return {};
  const auto loaded = frame2::guard([&] {
    return frame2_ui::load_package(l.pkgfile.is_text() ? l.pkgfile.as_text() : std::string());
  });
  if (!loaded.ok) return {};
  const Value foot = l.apart = loaded.value;
  auto drop_foot = [&] {
    frame2::guard_silent([&] {
      elan::delete_3d(foot);
      return Value();
    });
    l.apart = Value();
    return Value();
  };
  const auto centre = marked_centre(foot);
  if (!centre) {
    host::show_refusal("Cannot find marked circular edge on loaded part !");
    return drop_foot();
  }
  const Value pump = l.itsmother;
  if (!frame2::guard([&] {
         elan::position_pa_translate_two_pt(foot, *centre, at.as_point3());
         elan::unite_3d(pump, foot);
         return Value(true);
       }).ok)
    return drop_foot();
  pers::set_path_modified(pump);
  oli::sd_set_model_checkpoint();
  r.set("apos", Value());
  r.value_to_gui("apos");
  return {};
}

}  // namespace

void register_pkgfiles_list() {
  host::functions().define(
      "make_pkgfiles_list",
      [](const List& a) { return make_pkgfiles_list(a.size() > 0 ? a[0] : Value(), a.size() > 1 ? a[1] : Value()); },
      kModule);
}

void register_damper_feet_dialog() {
  DialogDef d;
  d.name = "fv_add_suspension_foot";
  d.title = "Add damper feet";
  d.runtime_ranges = true;
  d.sensitivity = true;
  d.complete_focus_key = false;
  d.declare_locals<DamperLocals>();
  d.vars = {
      choice("damperpart", "Damper part").range({Value("none")}).init(Value("none")).ask("Select damper part")
          .on_input(on_damperpart),
      separator("title-375", "Title-375"),
      select("aface", "Pump Face", {host::SelType::Plane}).general().hilite().preselected()
          .ask("Select face of pump body to add suspensions").on_input(on_face),
      point("apos", "Position").ask("Select position").on_input(on_position),
  };
  d.dependents = {{"damperpart", {refresh("damperpart", "val sens")}},
                  {"aface", {refresh("aface", "val sens"), refresh("apos", "sens")}},
                  {"apos", {refresh("apos", "val sens")}}};
  d.on_init = initial_values;
  register_dialog(std::move(d));
}

}  // namespace fv_recognize
