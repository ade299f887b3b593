// Token adapters: the model-tree actions (parts, assemblies, names, owners,
// deletion, element names, instance colours).
#include "host/tree.hpp"
#include "tokens_internal.hpp"

namespace host::tokens {

namespace {

// elan_ui::create_part :owner A [:name n] -> the new part
Value create_part(TokenStream& ts) {
  ts.expect("owner");
  Value owner = ts.item();
  std::string name;
  if (ts.accept("name")) name = ts.text();
  ts.finish();
  return elan_ui::create_part(owner, name);
}

// elan_ui::create_assembly :owner A :name n -> the new assembly
Value create_assembly(TokenStream& ts) {
  ts.expect("owner");
  Value owner = ts.item();
  ts.expect("name");
  std::string name = ts.text();
  ts.finish();
  return elan_ui::create_assembly(owner, name);
}

// elan::current_part P
Value current_part(TokenStream& ts) {
  Value p = ts.item(kPart);
  ts.finish();
  elan::current_part(p);
  return {};
}

// elan::change_name_pa :part_asmb P :name n
Value change_name(TokenStream& ts) {
  ts.expect("part_asmb");
  Value p = ts.item(kPartOrAssembly);
  ts.expect("name");
  std::string name = ts.text();
  ts.finish();
  elan::change_name_pa(p, name);
  return {};
}

// elan::change_pa_owner :new_owner A :parts_assemblies P...
Value change_owner(TokenStream& ts) {
  ts.expect("new_owner");
  Value owner = ts.item();
  ts.expect("parts_assemblies");
  Value what = ts.items(kPartOrAssembly);
  ts.finish();
  elan::change_pa_owner(owner, what);
  return {};
}

// elan::delete_3d X... (parts, assemblies, workplanes; nil or an empty list: nothing)
Value delete_3d(TokenStream& ts) {
  Value what = ts.at_end() ? Value(List{}) : ts.items({}, true);
  ts.finish();
  elan::delete_3d(what);
  return {};
}

// elan::define_element_name :selection :edge_3d :current_part E :name n
Value define_element_name(TokenStream& ts) {
  ts.expect("selection");
  ts.expect("edge_3d");
  ts.expect("current_part");
  Value e = ts.item(kEdge);
  ts.expect("name");
  std::string name = ts.text();
  ts.finish();
  elan::define_element_name(e, name);
  return {};
}

// elan_ui::set_part_inst_color :parts P... :color :rgb RGB | :color value
Value set_color(TokenStream& ts) {
  ts.expect("parts");
  Value parts = ts.items(kPart);
  ts.expect("color");
  Value c = ts.accept("rgb") ? Value(ts.point3()) : ts.any();
  ts.finish();
  elan_ui::set_part_inst_color(parts, c);
  return {};
}

// oli::sd_gen_obj_basename :part/:assembly :parent A :prefix text -> the name
Value gen_basename(TokenStream& ts) {
  ts.choice({"part", "assembly"});
  ts.expect("parent");
  Value parent = ts.item();
  ts.expect("prefix");
  std::string prefix = ts.text();
  ts.finish();
  return oli::sd_gen_obj_basename(parent, prefix);
}

}  // namespace

void define_tree_ops(OperationRegistry& r) {
  r.define("elan_ui::create_part", create_part);
  r.define("elan_ui::create_assembly", create_assembly);
  r.define("elan::current_part", current_part);
  r.define("elan::change_name_pa", change_name);
  r.define("elan::change_pa_owner", change_owner);
  r.define("elan::delete_3d", delete_3d);
  r.define("elan::define_element_name", define_element_name);
  r.define("elan_ui::set_part_inst_color", set_color);
  r.define("oli::sd_gen_obj_basename", gen_basename);
}

}  // namespace host::tokens
