// Fittings (tees, reducers, caps, flanges) built at home and moved onto their
// place: the same solid wherever it stands (a tube's seam follows the
// workplane's u axis, so OpenCASCADE's intersections could otherwise depend
// on the place), and a fitting of the sizes and options built before in the
// session is a moved copy of that solid.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/value.hpp"

namespace fv {

// What makes one fitting's solid: its kind (with any option that is a name)
// and every number its construction reads.
struct FittingKey {
  std::string kind;
  std::vector<double> sizes;
  bool operator==(const FittingKey&) const = default;
};

// A new part named from prefix in owner (an assembly or its path text, as
// create_next_empty_part_item_inside_assembly) holding the fitting of key,
// moved from home onto the workplane through origin with normal dir (its u
// along `u` when given, else by the workplane rule). The first time in a session build fills the part
// at home (on the workplane from the origin normal to x, u along global y),
// shows its own text and answers false when it fails; it asks for the new,
// empty part (part(), nil when it could not be made) only once what can be
// checked without it holds, so a fitting that cannot be built creates none.
// The part is kept before anything else is written on it, so later the kept
// solid is copied with its element names and element marks, and the copy
// shows what the build showed (forget_kept_parts forgets it). Answers the
// part, or nil after a failure (nothing of it stays).
host::Value fitting_at_home(const FittingKey& key, const host::Value& owner, std::string_view prefix,
                            const host::Point3& origin, const host::Point3& dir,
                            const std::function<bool(const std::function<host::Value()>& part)>& build,
                            std::optional<host::Point3> u = std::nullopt);

}  // namespace fv
