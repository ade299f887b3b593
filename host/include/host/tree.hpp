// The model-tree operations the modules call, under the host package names.
// Inquiries (oli::sd_inq_*) never throw for ordinary input: a nil or dead
// handle gives nil. Actions (elan::*, elan_ui::*) throw host::ActionError and
// are meant to run inside the action guard; a failed action changes nothing.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "host/model.hpp"
#include "host/value.hpp"

namespace host {
// The handle a value holds, or an invalid handle.
Handle handle_of(const Value& v);
// The object a value names: a handle, or a path text.
Handle resolve_obj(const Value& v);
}  // namespace host

namespace oli {
host::Value sd_pathname_to_obj(std::string_view path);
host::Value sd_inq_obj_pathname(const host::Value& obj);
host::Value sd_inq_obj_basename(const host::Value& obj);
// Face/edge -> its part; part -> its assembly; the root has none.
host::Value sd_inq_parent_obj(const host::Value& obj);
host::List sd_inq_obj_children(const host::Value& obj);
bool sd_inq_assembly_p(const host::Value& obj);
bool sd_inq_part_p(const host::Value& obj);
bool sd_inq_workplane_p(const host::Value& obj);
bool sd_inq_empty_part_p(const host::Value& obj);
host::Value sd_inq_obj_sysid(const host::Value& obj);
// Where the object (a part or workplane; a face or edge: its part) stands, nullopt when it is gone.
std::optional<host::Placement> sd_inq_obj_placement(const host::Value& obj);
// kind :part or :assembly (names are free among all children either way).
std::string sd_gen_obj_basename(const host::Value& parent, std::string_view prefix);
host::Value sd_inq_curr_part();
host::Value sd_inq_curr_wp();
// The owner a new part gets when the designer names none: the owner of the
// part the designer placed last, never an assembly a command made for its
// helpers, results or components (elan_ui::create_command_assembly); else the root.
host::Value sd_inq_default_owner();
// True when the object is, or lies inside, an assembly a command made for itself.
bool sd_inq_made_by_command_p(const host::Value& obj);
// True when it is, or lies inside, one a command made for its own use
// (host::CommandUse::Own): a command's helper or result, never the piping
// another command reads back.
bool sd_inq_command_own_p(const host::Value& obj);
bool sd_inq_obj_contents_read_only_p(const host::Value& obj);
bool sd_inq_obj_instance_read_only_p(const host::Value& obj);

struct AttachOptions {
  bool contents = true;  // :attachment :contents
  bool on_copy = true;   // :on-copy :copy
  bool filing = true;    // :filing (:sd-file)
};
// Replaces the whole record of that name on the item (no guard needed).
void sd_attach_item_attribute(const host::Value& item, std::string_view name, host::PList values,
                              AttachOptions opts = {});
// Attribute given as alternating key/value list ("Typ" "STRAIGHT" ...).
void sd_attach_item_attribute(const host::Value& item, std::string_view name, const host::List& kv,
                              AttachOptions opts = {});
host::Value sd_inq_item_attribute(const host::Value& item, std::string_view name, std::string_view key,
                                  bool contents = true);
void sd_detach_item_attribute(const host::Value& item, std::string_view name, bool contents = true);
host::Value sd_edge_name_to_elem(std::string_view name, const host::Value& part);
void sd_set_model_checkpoint();

host::Value sd_rgb_to_color(const host::Point3& rgb);
host::Point3 sd_color_to_rgb(const host::Color& c);
// The part's instance colour as an RGB point, or nil.
host::Value sd_inq_part_color(const host::Value& part);
// The colour set on a face (elan::set_face_color) as an RGB point, or nil.
host::Value sd_inq_face_color(const host::Value& face);

host::Value sd_inq_current_vp();
bool sd_inq_vp_drawlist_member_p(const host::Value& vp, const host::Value& obj);
void sd_redraw_vp();
}  // namespace oli

namespace elan_ui {
// A new empty part in owner (object or path text); it becomes current. Without
// a name the host names it "Part<n>".
host::Value create_part(const host::Value& owner, std::string_view name = {});
host::Value create_assembly(const host::Value& owner, std::string_view name);
// An assembly a command makes for its own helpers or results (dimension
// helpers, centre-line models, insulation, markers: host::CommandUse::Own) or
// for one component's parts (a support: host::CommandUse::Components): the
// parts in it are never the designer's placing, and it is never a new part's
// default owner. Saved with the model.
host::Value create_command_assembly(const host::Value& owner, std::string_view name, host::CommandUse use);
void set_part_inst_color(const host::Value& parts, const host::Value& color_or_rgb);
void remove_from_vp_drawlist(const host::Value& vp, const host::Value& obj);
// part_prop :display_ui :the_part :color :off / :base_trans :semi
void part_prop_color_off(const host::Value& part);
void part_prop_semi_transparent(const host::Value& part);
void set_dynamic_level_of_detail_mode(const host::Value& mode);
}  // namespace elan_ui

namespace elan {
void current_part(const host::Value& part);
// Marks an assembly a command made (a share copy of a component) as its own.
void set_made_by_command(const host::Value& assy, host::CommandUse use);
// Deletes a part, assembly (with contents), workplane (with its 2D geometry),
// a path text, or a list of these. Nil, a dead handle or a missing path is an
// ActionError; an empty list is not.
void delete_3d(const host::Value& what);
// Deletes a part that another part, built in its place, replaces (a
// component its dialog rebuilt to another size or direction): what stood on
// the old part must stand on the new one, or the deletion is refused.
void replace_3d(const host::Value& before, const host::Value& rebuilt);
void change_name_pa(const host::Value& obj, std::string_view name);
void change_pa_owner(const host::Value& new_owner, const host::Value& objs);
void define_element_name(const host::Value& elem, std::string_view name);
void remove_element_name(const host::Value& elem);
// Face colours: a colour drawn on one face instead of the part's. Kept as the
// face's element record "FACE_COLOR" ("RGB" r,g,b), so it follows the face
// through operations, copies and model files like any element attribute.
void set_face_color(const host::Value& face, const host::Value& color_or_rgb);
host::Color inquire_default_part_color();
void set_default_part_color(const host::Color& c);
}  // namespace elan

namespace frame2_ui {
void unfreeze_vp(const host::Value& vp);
}

namespace pers {
// (:ok) or (:error "message"): may the object (and its contents) be changed.
host::List check_modifiable(const host::Value& obj, bool contents = true);
// (:ok) or (:error "message"): is the item a workplane whose 2D geometry makes
// a closed profile.
host::List wp_with_profile_p(const host::Value& wp);
// Marks contents modified; nil or an empty list has no effect.
void set_path_modified(const host::Value& objs);
}  // namespace pers
