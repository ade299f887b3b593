// 3D annotations: distance dimensions between parallel planar faces.
//
// A dimension is a tree object of kind Annotation, placed in the assembly
// that owns the first referenced part (the root for a top-level part) and
// named "Dimension<n>" by the host's naming rule. Its data lives in the
// object's annotation property list and is saved with the model:
//   :type :distance, :refs ((part-sysid element-id) (part-sysid element-id)),
//   :points (point1 point2), :location p, :value d (mm, measured when made),
//   :dim_size s, :arrow_size s (mm; 3.5 each at first),
//   :text nil or the text shown instead of the value, :underline bool.
// References by sysid and element id survive save and load.
#pragma once

#include <optional>
#include <string_view>

#include "host/value.hpp"

namespace doc3d {

// :a3d_dim :free_dim :tol_type :tol_none face1 point1 face2 point2 location.
// Both faces planar and parallel (sine of the angle <= tol::angle_sine); the
// value is the distance between their planes. Answers the annotation.
host::Value doc3d_create_distance(const host::Value& face1, const host::Point3& point1, const host::Value& face2,
                                  const host::Point3& point2, const host::Point3& location);
// :selected_anno a :dim_size s :arrow_size s (either may be left out; sizes > 0).
void doc3d_change_anno_settings(const host::Value& anno, std::optional<double> dim_size,
                                std::optional<double> arrow_size);
// :anno a :dim_value text :dim_underline :off|:on: the shown text replaces
// the value; the measured value stays.
void doc3d_edit_anno_text(const host::Value& anno, std::string_view text, bool underline = false);
void doc3d_delete_anno(const host::Value& anno);

}  // namespace doc3d

namespace oli {

// The measured distance of a dimension: from its faces as they are now when
// both still exist and stay parallel, otherwise as measured when it was made.
// Nil for anything that is no annotation.
host::Value sd_inq_3d_annotation_value(const host::Value& anno);
// :refs: the referenced faces that still exist, in reference order; nil for
// anything that is no annotation.
host::Value sd_inq_3d_annotation_reference(const host::Value& anno);

}  // namespace oli
