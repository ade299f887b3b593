// Deleting dimensions: a picked one with the application's helper parts it
// references (a designer's parts stay), or every helper assembly of an
// assembly, whole.
#include <algorithm>

#include "dimension.hpp"
#include "fv/helper_mark.hpp"
#include "fv/plant_parts.hpp"
#include "host/dialog/guard.hpp"
#include "host/doc3d.hpp"
#include "host/tree.hpp"

namespace fv_dimension {

using host::List;
using host::Value;

namespace {

// A "Dummy_" part of a helper assembly: made by the placement, not by the designer.
bool helper_part(const Value& part) {
  return oli::sd_inq_part_p(part) && fv::is_helper(part, kHelperUse) &&
         fv::is_helper(oli::sd_inq_parent_obj(part), kHelperUse);
}

}  // namespace

Value delete_dimension(const Value& anno) {
  const Value refs = oli::sd_inq_3d_annotation_reference(anno);
  frame2::guard([&] {
    doc3d::doc3d_delete_anno(anno);
    return Value(true);
  });
  List dellist;
  for (const Value& ref : refs.is_list() ? refs.as_list() : List{}) {
    const Value owner = oli::sd_inq_parent_obj(ref);
    if (!helper_part(owner)) continue;
    if (std::find(dellist.begin(), dellist.end(), owner) == dellist.end()) dellist.insert(dellist.begin(), owner);
  }
  if (dellist.empty()) return {};
  const auto done = frame2::guard([&] {
    elan::delete_3d(dellist);
    return Value(true);
  });
  return done ? done.value : Value();
}

void delete_dimensions_of(const Value& assy) {
  for (const Value& c : fv::children_of(assy, fv::Reading::Everything))
    if (oli::sd_inq_assembly_p(c) && fv::is_helper(c, kHelperUse))
      frame2::guard_silent([&] {
        elan::delete_3d(c);
        return Value(true);
      });
}

}  // namespace fv_dimension
