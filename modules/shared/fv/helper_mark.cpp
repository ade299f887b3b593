/*
 * Writes and reads the use mark on objects, and finds or makes the assembly a command keeps under
 * an owner. The search first filters children by the host's mark, then prefers the use mark over
 * the name. A newly made assembly gets the use mark at once, so the next search finds it even
 * under another name.
 */
#include "fv/helper_mark.hpp"

#include <string>

#include "fv/parts.hpp"
#include "fv/plant_parts.hpp"
#include "host/dialog/guard.hpp"
#include "host/tree.hpp"

namespace fv {

void mark_helper(const host::Value& obj, std::string_view use) {
  attach_fv_attribute(obj, "FV_HELPER", host::List{"Use", host::Value(std::string(use))});
}

bool is_helper(const host::Value& obj, std::string_view use) {
  const host::Value v = oli::sd_inq_item_attribute(obj, "FV_HELPER", "Use");
  return v.is_text() && v.as_text() == use;
}

namespace {

// Whether the host marks obj as an assembly a command made for that kind of use.
bool marked_for(const host::Value& obj, host::CommandUse kind) {
  if (!oli::sd_inq_assembly_p(obj) || !oli::sd_inq_made_by_command_p(obj)) return false;
  // Equality of two truths: an own assembly matches only Own, one that is not own matches only the
  // other kind.
  return oli::sd_inq_command_own_p(obj) == (kind == host::CommandUse::Own);
}

}  // namespace

host::Value command_assembly(const host::Value& owner, std::string_view name, std::string_view use,
                             host::CommandUse kind, bool make) {
  if (!oli::sd_inq_assembly_p(owner)) return {};
  host::Value named;
  for (const host::Value& c : children_of(owner, Reading::Everything)) {
    if (!marked_for(c, kind)) continue;
    if (is_helper(c, use)) return c;
    // Only remembers the first child of that name; the loop goes on because a later child may
    // carry the use mark, which wins.
    if (named.is_nil() && oli::sd_inq_obj_basename(c) == host::Value(std::string(name))) named = c;
  }
  if (!named.is_nil() || !make) return named;
  std::string free = std::string(name);
  for (const host::Value& c : children_of(owner, Reading::Everything))
    if (oli::sd_inq_obj_basename(c) == host::Value(free)) {
      // One taken name is enough to ask the host for a generated one, whoever owns that child.
      free = oli::sd_gen_obj_basename(owner, name);
      break;
    }
  const auto made = frame2::guard([&] { return elan_ui::create_command_assembly(owner, free, kind); });
  if (!made || made.value.is_nil()) return {};
  mark_helper(made.value, use);
  return made.value;
}

host::Value anchors_and_guides(bool make) {
  return command_assembly(oli::sd_pathname_to_obj("/"), "Anchors_and_guides", "Anchors and guides",
                          host::CommandUse::Components, make);
}

}  // namespace fv
