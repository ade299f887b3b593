// The valve body and its three actuators (handwheel, lever handle, gearbox),
// shared by the welded and the flanged valve commands.
//
// A valve is one solid part: a pipe piece of the pipe's outside diameter from
// the origin along the direction for the valve length, a ball (short valves)
// or a capsule (long valves) in its middle, the actuator standing out along
// the construction workplane's u axis, and the bore of the pipe's inside
// diameter through all of it. The two end circles of the pipe piece are named
// "edge1" and "edge2" before anything else is added, so that no circle of the
// centre body or actuator can take the names.
//
// The construction works on what it creates only: its workplane and helper
// parts are tracked by handle (free names, never a fixed path), and the first
// failed step stops it, shows the host's error, deletes the unfinished valve
// and every helper, and answers nil. Marks (FV_INFO) and the colour are the
// caller's, after a valve came back.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "host/value.hpp"

namespace fv {

enum class ValveActuator { Handwheel, Handle, Gearbox };

// Actuator sizes, mm. h: height above the pipe axis (handwheel top, lever
// height, gearbox height); d: handwheel rim outside diameter, lever length W
// (handle), gearbox wheel tube-centre diameter; x: gearbox wheel distance from
// the valve's middle plane; bar: radius of rim, spokes and lever grip bar.
struct ActuatorSizes {
  double h = 0;
  double d = 0;
  double x = 0;
  double bar = 5;
};

struct ValveSpec {
  host::Value owner;        // assembly of the new part
  std::string name_prefix;  // w_valve_name / f_valve_name
  host::Point3 origin;      // centre of the first end face
  host::Point3 direction;   // valve axis (need not be unit)
  std::optional<host::Point3> clock;  // where the actuator stands (a connection's clock), else the workplane rule
  double dy = 0;            // pipe outside diameter
  double t = 0;             // pipe wall
  double length = 0;        // end face to end face
  ValveActuator actuator = ValveActuator::Handwheel;
  ActuatorSizes sizes;
};

// Radius of the centre body: L/6, or 1.3 x Dy/2 when L/6 < Dy/2 + Dy/8.
double valve_body_radius(double dy, double length);

// The valve length from which on the ball of a short valve (1.3 Dy/2 about
// its middle) meets the end planes within radius of the axis; 0 when it never
// reaches so far out. A shorter valve's ball meets them wider.
double ball_reach_length(double dy, double radius);

// A length below shortest (within the numeric tolerance), whose ball would
// do what `does` says: "The valve length 80.0 lets its ball <does>: it must
// be at least 94.95 - no valve is built !" (the limit rounded up to 0.01, a
// length that holds the ball), else nullopt.
std::optional<std::string> ball_length_problem(double length, double shortest, std::string_view does);

// Why a valve of outside diameter dy cannot be length long, or nullopt: its
// ball would cover the pipe piece's end circles, whose names "edge1" and
// "edge2" connect the valve (the ball must meet the end planes more than the
// typed tolerance inside them).
std::optional<std::string> body_length_problem(double dy, double length);

// Why these sizes cannot make a valve (message text), or nullopt. Judged:
// positive sizes, a wall below half the diameter, a length that keeps the
// end circles (body_length_problem), the actuator (a wheel diameter over 10,
// a stem that ends outside the centre body, a gearbox wheel distance over 5,
// a lever outline that does not cross itself).
std::optional<std::string> valve_size_problem(const ValveSpec& v);

// Actuator sizes as a dialog holds them: each unknown until given.
struct KnownActuatorSizes {
  std::optional<double> h, d, x;
  double bar = 5;
};

// What keeps these sizes from making the actuator on a centre body of radius
// body_rad, or nullopt. A size or radius not known leaves out the rules it
// takes part in, so a size typed alone is judged by its own limits: H above
// 0, a handwheel's D over 20, a gearbox's D over 10, X and H over 5, a lever's
// W above 0; with the body: a handwheel's wheel and a gearbox's block and
// wheel stand clear of the centre body (a ball or capsule of body_rad about
// the axis), a lever's outline does not cross itself.
std::optional<std::string> actuator_size_problem(ValveActuator a, const KnownActuatorSizes& s,
                                                 std::optional<double> body_rad);
// The same for sizes and body all known (a build's).
std::optional<std::string> actuator_size_problem(ValveActuator a, const ActuatorSizes& s, double body_rad);

// Builds the valve (see the header comment). Answers the new part, or nil
// after a failure (nothing of the build stays).
host::Value build_valve(const ValveSpec& v);

// Forgets the valves and actuators this session built, so that the next of
// each sizes is built again (their solids are otherwise made once and copied).
void forget_kept_valves();

// Turns a valve about the line through origin along axis by angle (radians).
// False after a refused turn (the host's error was shown).
bool rotate_valve(const host::Value& part, const host::Point3& origin, const host::Point3& axis, double angle);

}  // namespace fv
