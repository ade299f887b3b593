/*
 * Connects script-level calls on the object tree to the shared model(). Arguments arrive as values
 * holding a handle or a pathname, and resolve_obj turns either into a live handle. The oli queries
 * mostly answer with an empty value or false when the object is not there, whereas the elan and
 * elan_ui commands mostly throw ActionError before changing the model. The pers checks return a
 * list that starts with :ok or :error. Deleting and replacing parts share one path, which asks
 * about dependents first.
 */
#include "host/tree.hpp"

#include <unordered_set>

#include "host/error.hpp"
#include "host/part_change.hpp"
#include "host/inquiry.hpp"
#include "host/ui.hpp"

namespace host {

// Takes handles only and does not test whether the target still exists; callers check that or
// leave it to the model. A pathname gives an empty handle.
Handle handle_of(const Value& v) {
  const Handle* h = v.handle_if();
  return h ? *h : Handle{};
}

// Accepts a pathname or a handle. A handle whose target is gone gives an empty handle, so testing
// the result is enough for callers.
Handle resolve_obj(const Value& v) {
  if (const auto* s = v.text_if()) return model().pathname_to_obj(*s);
  const Handle* h = v.handle_if();
  return h && model().alive(*h) ? *h : Handle{};
}

namespace {
Value hv(const Handle& h) { return h ? Value(h) : Value(); }
const Object* obj_of(const Value& v) { return model().get(resolve_obj(v)); }
// Shared and changeable: shown_color reads it at each call, so set_default_part_color affects
// every part without a visible colour of its own.
Color default_part_color{0.7, 0.7, 0.7};
// Components of a point are taken over as they are, without scaling or a range check.
Color to_color(const Value& v) {
  if (v.is_color()) return v.as_color();
  if (v.is_point3()) {
    const auto& p = v.as_point3();
    return {p.x, p.y, p.z};
  }
  throw ActionError("A colour or an RGB point is expected");
}
}  // namespace

// Switching the colour off hides the part's own colour without erasing it.
Color shown_color(const Object& part) {
  if (part.color && !part.display.color_off) return *part.color;
  return default_part_color;
}

}  // namespace host

using namespace host;

namespace oli {

Value sd_pathname_to_obj(std::string_view path) { return hv(model().pathname_to_obj(path)); }

Value sd_inq_obj_pathname(const Value& obj) {
  Handle h = handle_of(obj);
  if (!model().alive(h)) return {};
  // Goes through the owning object, so a handle to an element gives the path of the object it
  // belongs to.
  return model().pathname(Model::obj_handle(h.obj));
}

Value sd_inq_obj_basename(const Value& obj) {
  Handle h = resolve_obj(obj);
  if (!h) return {};
  return model().basename(h);
}

Value sd_inq_parent_obj(const Value& obj) {
  Handle h = handle_of(obj);
  if (!model().alive(h)) return {};
  return hv(model().parent(h));
}

List sd_inq_obj_children(const Value& obj) {
  List out;
  for (const auto& c : model().children(resolve_obj(obj))) out.emplace_back(c);
  return out;
}

bool sd_inq_assembly_p(const Value& obj) {
  const Object* o = obj_of(obj);
  // The root counts as an assembly. Since obj_of would also accept a pathname, the handle test is
  // what makes a pathname answer false.
  return o && (o->kind == ObjKind::Assembly || o->kind == ObjKind::Root) && obj.is_handle();
}

bool sd_inq_part_p(const Value& obj) {
  const Object* o = obj.is_handle() ? obj_of(obj) : nullptr;
  return o && o->kind == ObjKind::Part;
}

bool sd_inq_workplane_p(const Value& obj) {
  const Object* o = obj.is_handle() ? obj_of(obj) : nullptr;
  return o && o->kind == ObjKind::Workplane;
}

bool sd_inq_empty_part_p(const Value& obj) {
  const Object* o = obj_of(obj);
  // A pathname is accepted here, unlike in sd_inq_part_p. Empty means that the contents carry no
  // body.
  return o && o->kind == ObjKind::Part && !o->contents->body;
}

std::optional<Placement> sd_inq_obj_placement(const Value& obj) {
  const Handle h = host::handle_of(obj);
  if (!h.valid() || !model().alive(h)) return std::nullopt;
  const Object* o = model().get(h.obj);
  if (!o) return std::nullopt;
  return o->placement.get();
}

Value sd_inq_obj_sysid(const Value& obj) {
  Handle h = resolve_obj(obj);
  if (!h) return {};
  return model().sysid(h);
}

std::string sd_gen_obj_basename(const Value& parent, std::string_view prefix) {
  return model().gen_basename(resolve_obj(parent), prefix);
}

Value sd_inq_curr_part() { return hv(model().current_part()); }
Value sd_inq_default_owner() { return hv(model().default_owner()); }
bool sd_inq_made_by_command_p(const Value& obj) { return model().within_command_assembly(resolve_obj(obj)); }
bool sd_inq_command_own_p(const Value& obj) { return model().within_own_use(resolve_obj(obj)); }
Value sd_inq_curr_wp() { return hv(model().current_wp()); }

bool sd_inq_obj_contents_read_only_p(const Value& obj) {
  const Object* o = obj_of(obj);
  // This flag sits on the contents, the one below on the object itself; either can be set without
  // the other. An object without contents answers false.
  return o && o->contents && o->contents->read_only;
}

bool sd_inq_obj_instance_read_only_p(const Value& obj) {
  const Object* o = obj_of(obj);
  return o && o->instance_read_only;
}

namespace {
void attach_record(const Value& item, std::string_view name, AttrValues values, AttachOptions opts) {
  AttrRecord rec;
  rec.values = std::move(values);
  rec.on_copy = opts.on_copy;
  rec.filing = opts.filing;
  // resolve_obj is used for pathnames alone. A handle goes through handle_of, so whether its
  // target still exists is left to attach_attribute.
  Handle h = item.is_text() ? resolve_obj(item) : handle_of(item);
  model().attach_attribute(h, name, std::move(rec), opts.contents);
}
}  // namespace

void sd_attach_item_attribute(const Value& item, std::string_view name, PList values, AttachOptions opts) {
  attach_record(item, name, std::move(values), opts);
}

void sd_attach_item_attribute(const Value& item, std::string_view name, const List& kv, AttachOptions opts) {
  // The list alternates key and value, so an odd length leaves a key without a value. It is
  // refused before anything is attached.
  if (kv.size() % 2) throw HostError("Attribute '" + std::string(name) + "': odd number of key/value items");
  attach_record(item, name, AttrValues::shared_flat(name, kv), opts);
}

Value sd_inq_item_attribute(const Value& item, std::string_view name, std::string_view key, bool contents) {
  const Handle* h = item.handle_if();
  if (!h) return {};
  const Model& m = model();
  // An object's attributes are looked up through the object itself, which answers none when it is gone.
  if (h->kind != HandleKind::Object && !m.alive(*h)) return {};
  return m.attribute_value(*h, name, key, contents);
}

void sd_detach_item_attribute(const Value& item, std::string_view name, bool contents) {
  Handle h = handle_of(item);
  // Detaching from something that is gone, or from a value without a handle, does nothing.
  if (model().alive(h)) model().detach_attribute(h, name, contents);
}

Value sd_edge_name_to_elem(std::string_view name, const Value& part) {
  return hv(model().element_by_name(resolve_obj(part), name, HandleKind::Edge));
}

void sd_set_model_checkpoint() { ui_log().record("set-model-checkpoint"); }

Value sd_rgb_to_color(const Point3& rgb) { return Color{rgb.x, rgb.y, rgb.z}; }
Point3 sd_color_to_rgb(const Color& c) { return {c.r, c.g, c.b}; }

// Reports the stored colour even while its display is switched off, and does not fall back on the
// default colour as shown_color does.
Value sd_inq_part_color(const Value& part) {
  const Object* o = obj_of(part);
  if (!o || o->kind != ObjKind::Part || !o->color) return {};
  return Point3{o->color->r, o->color->g, o->color->b};
}

Value sd_inq_face_color(const Value& face) {
  const Handle h = handle_of(face);
  if (h.kind != HandleKind::Face || !model().alive(h)) return {};
  // Attribute and key must match what set_face_color writes. A value that is no point counts as no
  // colour.
  const Value rgb = model().attribute_value(h, "FACE_COLOR", "RGB");
  return rgb.is_point3() ? rgb : Value();
}

Value sd_inq_current_vp() { return Value::kw("viewport-1"); }

// The viewport argument is ignored, as it is in remove_from_vp_drawlist.
bool sd_inq_vp_drawlist_member_p(const Value&, const Value& obj) {
  Handle h = resolve_obj(obj);
  return h && model().on_drawlist(h);
}

void sd_redraw_vp() { ui_log().record("redraw-vp"); }

}  // namespace oli

namespace elan_ui {

Value create_part(const Value& owner, std::string_view name) {
  Handle own = resolve_obj(owner);
  if (!own) throw ActionError("The owner '" + to_display(owner) + "' does not exist");
  // An empty name is replaced by one generated from "Part" for this owner.
  std::string n = name.empty() ? model().gen_basename(own, "Part") : std::string(name);
  Handle h = model().create_part(own, n);
  // A new part becomes the current part; create_assembly leaves the current part as it is.
  model().set_current_part(h);
  model().note_placed(h);
  return h;
}

Value create_assembly(const Value& owner, std::string_view name) {
  Handle own = resolve_obj(owner);
  if (!own) throw ActionError("The owner '" + to_display(owner) + "' does not exist");
  return model().create_assembly(own, name);
}

Value create_command_assembly(const Value& owner, std::string_view name, CommandUse use) {
  // An unknown owner throws here, before anything is marked.
  const Value made = create_assembly(owner, name);
  model().set_made_by_command(handle_of(made), use);
  return made;
}

void set_part_inst_color(const Value& parts, const Value& color) {
  // Converted before any part is touched, so an unusable colour changes nothing.
  Color c = to_color(color);
  auto apply = [&](const Value& p) {
    Object* o = model().get(resolve_obj(p));
    if (!o || o->kind != ObjKind::Part) throw ActionError("Not a part: " + to_display(p));
    o->color = c;
    o->display.color_off = false;  // a part given a colour shows it again
  };
  if (parts.is_list()) {
    // A first pass over the list, so that an item that does not exist is reported before any part
    // is coloured.
    for (const auto& p : parts.as_list())
      if (!model().get(resolve_obj(p))) throw ActionError("Not a part: " + to_display(p));
    for (const auto& p : parts.as_list()) apply(p);
  } else {
    apply(parts);
  }
}

void remove_from_vp_drawlist(const Value&, const Value& obj) {
  Handle h = resolve_obj(obj);
  if (!h) throw ActionError("Nothing to remove from the viewport");
  model().remove_from_drawlist(h);
}

void part_prop_color_off(const Value& part) {
  Object* o = model().get(resolve_obj(part));
  if (!o || o->kind != ObjKind::Part) throw ActionError("Not a part");
  // The stored colour stays; set_part_inst_color clears this flag again.
  o->display.color_off = true;
}

void part_prop_semi_transparent(const Value& part) {
  Object* o = model().get(resolve_obj(part));
  if (!o || o->kind != ObjKind::Part) throw ActionError("Not a part");
  o->display.semi_trans = true;
}

void set_dynamic_level_of_detail_mode(const Value& mode) {
  ui_log().record("set-dynamic-level-of-detail-mode", [&] { return List{mode}; });
}

}  // namespace elan_ui

namespace elan {

void current_part(const Value& part) {
  Handle h = resolve_obj(part);
  const Object* o = model().get(h);
  // An assembly or workplane is refused, so this call can make nothing but a part current.
  if (!o || o->kind != ObjKind::Part) throw ActionError("Not a part: " + to_display(part));
  model().set_current_part(h);
}

void set_made_by_command(const Value& assy, CommandUse use) { model().set_made_by_command(resolve_obj(assy), use); }

namespace {

// The objects deleted once the rule of what stands on their parts answered.
void delete_objects(std::vector<Handle> hs, const Value& replaced_by) {
  // What stands on the parts deleted is asked about before any goes.
  host::ChangeRequest asked{host::PartChange::Delete, {}, {}, replaced_by};
  // The handles may include an assembly together with a part inside it. The set of object ids
  // keeps such a part from being asked about twice.
  std::unordered_set<std::uint64_t> listed;
  for (const auto& h : hs)
    for (const Handle& x : model().tree(h))
      if (const Object* o = model().get(x); o && o->kind == ObjKind::Part && listed.insert(x.obj).second)
        asked.parts.emplace_back(x);
  // asked holds its own part handles, so moving hs in the same call is correct whichever argument
  // is evaluated first.
  host::delete_as_answered(std::move(hs), host::ask_part_change(asked));
}

}  // namespace

// Takes one object or a list. Everything is resolved before the deletion starts, so one unknown
// item means that nothing is deleted.
void delete_3d(const Value& what) {
  std::vector<Handle> hs;
  for (const auto& v : what.is_list() ? what.as_list() : List{what}) {
    Handle h = resolve_obj(v);
    if (!h) throw ActionError("Cannot delete " + to_display(v) + ": it does not exist");
    hs.push_back(h);
  }
  delete_objects(std::move(hs), {});
}

// Deletes `before` and names `rebuilt` as its successor in the question put to whatever stands on
// the old part. Both must be parts, and different ones, since a part cannot take the place of
// itself while being deleted.
void replace_3d(const Value& before, const Value& rebuilt) {
  const Handle h = resolve_obj(before);
  const Object* o = model().get(h);
  if (!o || o->kind != ObjKind::Part) throw ActionError("Cannot replace " + to_display(before) + ": it is no part");
  const Object* n = model().get(resolve_obj(rebuilt));
  if (!n || n->kind != ObjKind::Part || n == o)
    throw ActionError("Cannot replace " + to_display(before) + ": the part taking its place is no other part");
  delete_objects({h}, Value(Model::obj_handle(n->id)));
}

void change_name_pa(const Value& obj, std::string_view name) {
  Handle h = resolve_obj(obj);
  if (!h) throw ActionError("Cannot rename: the object does not exist");
  model().rename(h, name);
}

void change_pa_owner(const Value& new_owner, const Value& objs) {
  Handle own = resolve_obj(new_owner);
  if (!own) throw ActionError("The new owner does not exist");
  // A single value is treated as a list of one.
  List items = objs.is_list() ? objs.as_list() : List{objs};
  for (const auto& v : items) {
    // Resolved one at a time, so a pathname in the list is looked up in the tree as the earlier
    // moves have left it.
    Handle h = resolve_obj(v);
    if (!h) throw ActionError("Cannot move " + to_display(v) + ": it does not exist");
    model().change_owner(h, own);
  }
}

void define_element_name(const Value& elem, std::string_view name) {
  // Elements are reached by handle; a pathname gives an empty handle and ends in the error below.
  Handle h = handle_of(elem);
  if (!model().alive(h)) throw ActionError("The element to name does not exist");
  model().set_element_name(h, name);
}

void remove_element_name(const Value& elem) { model().remove_element_name(handle_of(elem)); }

void set_face_color(const Value& face, const Value& color) {
  const Handle h = handle_of(face);
  if (h.kind != HandleKind::Face || !model().alive(h)) throw ActionError("The face to colour does not exist");
  const Color c = to_color(color);
  AttrRecord rec;
  // Stored as a point because sd_inq_face_color accepts nothing else, even if the colour was
  // passed in as a colour value.
  rec.values.push_back({Value("RGB"), Value(Point3{c.r, c.g, c.b})});
  model().attach_attribute(h, "FACE_COLOR", std::move(rec));
}

Color inquire_default_part_color() { return default_part_color; }
void set_default_part_color(const Color& c) { default_part_color = c; }

}  // namespace elan

namespace frame2_ui {
void unfreeze_vp(const Value& vp) {
  ui_log().record("unfreeze-vp", [&] { return List{vp}; });
}
}  // namespace frame2_ui

namespace pers {

// Returns (:ok), or :error followed by a message. A read-only instance blocks in every case,
// read-only contents only when `contents` is true: with contents = false, a part whose contents
// alone are read-only gives (:ok).
List check_modifiable(const Value& obj, bool contents) {
  const Object* o = obj_of(obj);
  if (!o) return {Value::kw("error"), "The object does not exist"};
  if (o->instance_read_only || (contents && o->contents && o->contents->read_only))
    return {Value::kw("error"), "'" + model().pathname(Model::obj_handle(o->id)) + "' is read-only"};
  return {Value::kw("ok")};
}

List wp_with_profile_p(const Value& wp) {
  // The kind is tested first, so the profile check below sees nothing but workplanes.
  if (!oli::sd_inq_workplane_p(wp)) return {Value::kw("error"), "Please select a workplane !"};
  if (!oli::sd_basic_wp_profile_check_p(wp)) return {Value::kw("error"), "The workplane carries no profile !"};
  return {Value::kw("ok")};
}

void set_path_modified(const Value& objs) {
  // Nil means there is nothing to mark, so no log entry is written.
  if (objs.is_nil()) return;
  ui_log().record("set-path-modified", [&] { return List{objs}; });
}

}  // namespace pers
