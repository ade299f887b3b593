// The support commands of fv_pipe_hangers: the horizontal and vertical hanger
// and rod (one clamp builder and one dialog definition, parameterised by the
// SupportKind of each command), the reference planes and the move by distance,
// the anchors, the guides, the thermo element and the vertical-end
// placeholder.
#pragma once

#include <optional>
#include <string>

#include "fv/pipe_clock.hpp"
#include "fv/typed_sizes.hpp"
#include "host/dialog/dialog.hpp"
#include "host/value.hpp"

namespace fv_pipe_hangers {

using host::dialog::Run;

inline constexpr double kPi = 3.14159265358979323846;

// What tells the four hanger and rod commands apart; everything else is one
// builder and one dialog.
struct SupportKind {
  const char* command;
  const char* title;         // dialog title
  const char* typ;           // "Typ" of FV_INFO
  const char* color_setting; // *hanger_color* or *rod_color*
  bool springs;              // hangers record "Springs" and the vertical one has a spring body
  bool vertical;             // lugs a quarter turn about the pipe, three holes, bolt and rod
  int first_title;           // number of the first subtitle of its panel
};

const SupportKind& horizontal_hanger();
const SupportKind& horizontal_rod();
const SupportKind& vertical_hanger();
const SupportKind& vertical_rod();

// The run's own values of a hanger or rod dialog.
struct SupportLocals {
  const SupportKind* kind = nullptr;
  double bolt_dia = 10, stange_len = 500, spring_dia = 100, spring_len = 200;  // vertical parts
  double springs = 2;         // last accepted number of springs
  host::Value his_wp;         // workplane current when the last build started
  host::Value cen1, rotvec;   // axis point and direction of the pipe built on last
  host::Value pickpnt;        // picked point of the last build
  host::Value holder_assy;    // holder assembly of the support built last
  host::Value old_pipe;       // the pick the support built last was made from
  host::Value refwp1, refwp2; // candidate reference planes of the last reference pick
  host::List made_wps;        // every reference plane this run made (deleted at the end)
  // The way from the axis to the pick of the support built last (its clock
  // on a vertical pipe) and the designer's turn of it about rotvec: a
  // rebuild of that support (moved by Distance) keeps both.
  std::optional<host::Point3> toward;
  double turn = 0;
  bool rebuilding = false;
};

// The clamp sizes a build uses.
struct ClampSizes {
  double thickness = 10, a1 = 100, a2 = 100, gap = 10, width = 100;
  double bolt_dia = 10, stange_len = 500, spring_dia = 100, spring_len = 200;
};

// The profile points of one clamp half in its workplane's (u, v), as drawn.
struct ClampProfile {
  host::Point2 inner1, lugend1, lugtop1, outer1, p5, p6, p7, p8;
  double filrad = 5;
  std::vector<double> holes;  // u of the bolt holes, in drawing order
};

// The clamp sizes the cells hold (the run's now: SizeCells(r)).
ClampSizes sizes_of(const fv::SizeCells& c);
// What keeps sizes z from making a clamp whatever the pipe (the vertical
// supports' gap for the rod's eye and second lug for its two bolts), or nullopt.
std::optional<std::string> clamp_size_problem(const ClampSizes& z, bool vertical);
// The same for a gap and a second lug either of which may be unknown (a size
// typed alone): an unknown one leaves out its rule.
std::optional<std::string> clamp_size_problem(std::optional<double> gap, std::optional<double> a2, double bolt_dia,
                                              bool vertical);
// The same round a pipe of outside radius: the lugs between the clamp halves
// and long enough for the bends, or nullopt.
std::optional<std::string> clamp_fit_problem(double radius, const ClampSizes& z, bool vertical);

// Builds one support on the picked cylinder face through the foot of point on
// its axis, in a new holder assembly of owner; a rebuild (locals' rebuilding)
// keeps the clock and the turn of the support built last. Answers the holder
// assembly, or nil after the message (nothing left behind then).
host::Value build_support(Run& r, const host::Value& face, const host::Point3& point);

// The dialog of one hanger or rod command; the placeholder command.
void register_support_dialog(const SupportKind& k);
void register_vertical_end();
void register_anchor_dialog();
void register_guide_dialog();
void register_thermo_dialog();

// Reference planes and the move by distance (shared by the four dialogs).
// The picked pipe of a support pick (face, point): its axis and its length
// between end centres (0 when it has not two); nullopt without a cylinder pick.
struct SupportedPipe {
  host::Point3 axis;
  double length = 0;
};
std::optional<SupportedPipe> supported_pipe(const host::Value& pick);
// A reference plane whose normal runs along the pipe (the host's tolerance over
// the shorter of the pipe and the reference part, whose direction is known
// only as well as its ends were typed; 0: the pipe's length).
bool along_pipe(const host::Value& wp, const SupportedPipe& pipe, double reference_length);
// The distance between the end centres of the part a face lies on (0 without two).
double part_length(const host::Value& face);
host::Value on_refface(Run& r, bool without_feedback);
host::Value on_use_refplane(Run& r, bool without_feedback);
host::Value on_dist(Run& r, bool without_feedback);
// The point where the parallel of ref at d, on the one side where it crosses
// the straight of face between its end centres, meets the pipe; else the
// message (neither crosses: neither_message; both: the two-positions message,
// with both set). Trial planes never outlive the call.
struct Shift {
  std::optional<host::Point3> point;
  std::string message;
  bool both = false;
};
Shift shifted_point(const host::Value& ref, double d, const host::Value& face, const char* neither_message);
// Deletes every reference plane the run made that still exists.
void delete_reference_planes(Run& r);

// The outside radius of the pipe part where a support sits: the largest of its
// circles on the axis through centre (centred there when at_end) and picked,
// so that a pick on the bore sizes the support like one on the outside;
// snapped as measured numbers are.
double outside_radius(const host::Value& part, const host::Point3& centre, const host::Point3& axis, double picked,
                      bool at_end);

// What clocks a support about its pipe (fv/pipe_clock.hpp).
using fv::level_across;
using fv::pick_clock;
using fv::support_clock;
using fv::towards;
using fv::vertical_pipe;

// A live model object.
bool alive(const host::Value& v);
// A number cell's value, or nullopt.
std::optional<double> number_of(const host::Value& v);

}  // namespace fv_pipe_hangers
