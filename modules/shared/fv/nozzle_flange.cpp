/*
 * Builds a nozzle's flange under a build tracker: a new part is created, the shared flange body
 * goes into it, the marks are attached, and only then is the part released and returned.
 */
#include "fv/nozzle_flange.hpp"

#include "fv/parts.hpp"
#include "fv/tracked_build.hpp"

namespace fv {

using host::List;
using host::Value;

Value create_nozzle_flange(const Value& owner, std::string_view prefix, const FlangeDims& dims, const std::string& key,
                           const host::Point3& point, const host::Point3& dir, std::optional<host::Point3> u) {
  TrackedBuild b;
  try {
    const Value part = b.track(create_next_empty_part_item_inside_assembly(owner, std::string(prefix)));
    const FlangeBody body = build_flange_body(dims, part, point, dir, u);
    // Returning before the release leaves the part with the tracker, so a failed body does not
    // stay behind.
    if (!body.ok) return {};
    // The flange command meets the nozzle at this face and reads its size here.
    if (!body.sealing_face.is_nil())
      attach_fv_attribute(body.sealing_face, "FV_FACE_INFO", List{Value("MIRRORFACE"), Value("1"), Value("Dia"), Value(key)});
    attach_fv_attribute(part, "FV_SCREWHOLE", List{Value("Typ"), Value("x")});
    b.release(part);
    return part;
  } catch (const BuildStop&) {
    return {};
  }
}

}  // namespace fv
