// The command fv_centerline_model ("Convert to Centerline Model"): for a
// picked assembly, one thin solid rod along the centre line of every straight
// pipe and elbow of its tree, in an assembly "<name>_centerline" beside it.
// Only a model this command made is replaced; a designer's assembly of that
// name stays and nothing is built.
#pragma once

#include "host/dialog/dialog.hpp"
#include "host/value.hpp"

namespace fv_centerline_model {

inline constexpr const char* kCommand = "fv_centerline_model";
inline constexpr const char* kHelperUse = "Centerline";
inline constexpr const char* kIgnored = "Object other than Elbow oir straight is ignored !";

using host::dialog::Run;

// Builds the model of assy with rods of diameter usedia; answers the
// centre-line assembly, or nil when none was built.
host::Value build_centerline_model(const host::Value& assy, double usedia);

void register_centerline_dialog();

}  // namespace fv_centerline_model
