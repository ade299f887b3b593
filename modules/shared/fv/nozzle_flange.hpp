// The flange on an equipment nozzle (the pump's suction and pressure
// nozzles): the shared flange body and marks, plus what the flange command
// reads when it meets the nozzle face to face.
#pragma once

#include <string>
#include <string_view>

#include "fv/flange_body.hpp"
#include "host/value.hpp"

namespace fv {

// A new part from prefix in owner holding the flange of dims, weld end at
// point, axis dir (weld end to sealing face), with the marks of
// build_flange_body, FV_FACE_INFO ("MIRRORFACE" "1" "Dia" key) on the sealing
// face and the part mark FV_SCREWHOLE ("Typ" "x"). Nil after a failure (the
// host's text shown), nothing left behind. `u` as for build_flange_body.
host::Value create_nozzle_flange(const host::Value& owner, std::string_view prefix, const FlangeDims& dims,
                                 const std::string& key, const host::Point3& point, const host::Point3& dir,
                                 std::optional<host::Point3> u = std::nullopt);

}  // namespace fv
