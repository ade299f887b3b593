// The insulation shells: thickness table, measuring pipes and elbows, the
// shell builders and the run over a list of parts.
#pragma once

#include <optional>

#include "host/value.hpp"

namespace fv_labeling {

struct StraightData {
  host::Point3 a, b;  // end centres; the shell runs from a to b
  double r = 0;       // the largest end circle
};

struct ElbowData {
  host::Point3 c1, c2;       // centres of the first and second end
  host::Point3 normal;       // of the first end's plane, along the sweep
  double r = 0;              // the elbow's outside radius
  host::Point3 axis_point;   // the torus centre
  host::Point3 axis;         // the bend axis, the sweep right-handed about it from c1 to c2
  host::Point3 axis_foot;    // the point of the axis nearest c1
  double bend_radius = 0;
  double angle = 0;          // the sweep, from the elbow's arc (fv::bend_arc), up to a full turn
};

// The wall for a bore radius (message and 100 for a diameter outside the table).
int isolation_thickness(double radius);
std::optional<StraightData> straight_data(const host::Value& part);
std::optional<ElbowData> elbow_data(const host::Value& part);
// A shell in assy around the part, or nil (reported, nothing left behind).
host::Value build_isolation_pipe(const host::Value& pipe, const host::Value& assy, const host::Value& isocol);
host::Value build_isolation_elbow(const host::Value& elbow, const host::Value& assy, const host::Value& isocol);
// Makes sure "/Isolations" exists and insulates every straight and elbow of
// the list; answers the shells made.
host::Value add_isolation_now(const host::List& use_parts, const host::Value& isocol);

}  // namespace fv_labeling
