// Helpers shared by the pipe run's operations (not used outside this module).
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fv/end_size.hpp"
#include "fv/rotation.hpp"
#include "fv/run_tables.hpp"
#include "pipe_run.hpp"
#include "host/dialog/guard.hpp"
#include "host/value.hpp"

namespace elan_ui {
struct KeptPart;
}

namespace fv_polygon_pipe::detail {

// The pipe data a straight of the run is built with, its colour and its
// assembly: the run's now, or those of a built leg (a leg rebuilt keeps the
// size, colour and place it was built with).
struct LegSize {
  host::Value standard, dia, dy, t;
  host::Value color;  // an RGB point, nil for none
  host::Value owner;  // nil: the run's pipe_owner
  bool operator==(const LegSize&) const = default;
};
LegSize run_leg_size(host::dialog::Run& r);
LegSize recorded_leg_size(const host::Value& part);
// The size of the run's newest leg as it was built: the size the run built it
// with while the model has not changed it since, else read from its records
// (a straight the run took over, or one changed under the run).
std::shared_ptr<const LegSize> newest_leg_size(host::dialog::Run& r);
// True while the run has a leg standing (its pipe no longer changes then).
bool leg_stands(host::dialog::Run& r);

// The undo record of one accepted step; Back takes the newest off the run.
struct RouteStep {
  // The last straight the step replaced (none for a first leg), from the
  // leg's start to the run's end before the step, rebuilt at full length by
  // Back under the name and with the size it had.
  bool replaced = false;
  bool old_filletwas = false;  // oldpnt1, filletwas, last_direction and leg_start before the step
  bool takeover = false;       // the step took over a picked straight (its straight stays at Back)
  double lever = 0;            // a take-over: how far the straight's chain carried its end (fv::chain_lever)
  // A take-over: the owner and name the picked straight had, and what went
  // with it into the run's assembly; Back puts them back there.
  host::Value taken_from, taken_name;
  host::List taken_along;
  int added = 0;               // centre-line edges and parts the step put on wfsegments/pqparts
  host::Value removed_name;
  std::shared_ptr<const LegSize> removed_size;  // a run's legs of one size share it
  host::Value old_end;
  host::Value old_direction;
  host::Value old_leg_start;
  // The taken-over straight the step lengthened or cut back itself (its end
  // moved from old_end to reshaped_to); Back moves it back.
  host::Value reshaped_leg;
  host::Value reshaped_to;
  // The taken-over straight an elbow took whole, as it was (its owner the
  // run's assembly, its name removed_name); Back makes it again.
  std::shared_ptr<const elan_ui::KeptPart> taken_whole;
  host::Value taken_whole_owner;
};

// A straight the run built and the size its records hold, as of the model's
// revision once it was complete.
struct BuiltLeg {
  host::Value part;
  std::shared_ptr<const LegSize> size;
  std::uint64_t history = 0, revision = 0;
};

// The open end a run starts at: it leaves the end along the end's axis.
struct StartEnd {
  host::Point3 at, direction;  // its centre, pointing out of the part
  host::Value part;            // the part it belongs to
  double lever = 0;            // how far its chain carried it from a typed point (fv::chain_lever)
};

// The run's own values no panel shows.
struct RouteLocals {
  fv::RunTables tables;          // the straight and elbow rows of this run's pipe type
  host::List made_assemblies;    // run assemblies this run created (removed at Cancel when empty)
  bool offset_typed = false;     // "Center Offset" typed for the next pipe target
  // Undo records of the accepted steps, newest last: in blocks, a long run's
  // never moved nor given room twice its length.
  std::deque<RouteStep> steps;
  std::optional<StartEnd> start_end;  // the end the run starts at, while it starts there
  fv::PlacedAt start_at;              // where its part stood when it was taken
  host::Value color;             // the colour of the part the run goes on from, given to its parts; nil: none
  std::optional<BuiltLeg> built_leg;  // the newest straight the run built
};
inline RouteLocals& route_locals(host::dialog::Run& r) { return r.locals<RouteLocals>(); }
inline fv::RunTables& tables(host::dialog::Run& r) { return r.locals<RouteLocals>().tables; }

using host::List;
using host::Point2;
using host::Point3;

// The taken-over straight's end at `from` moved along its axis to `to`: the
// same straight with its hole, record and joints, its shells' ends moving
// with its own, an anchor at that end carried; what it would leave without
// pipe refuses it (shown). Answers whether it moved.
bool move_leg_end(const host::Value& straight, const host::Point3& from, const host::Point3& to);
// An elbow taking the whole straight the run took over leaves nothing under
// what stands on it: refused naming each (answers whether it refused).
bool refuse_taking_whole(const host::Value& straight);

// A point held by a value, or nothing.
std::optional<Point3> pt(const Value& v);
// A number held by a value, or nothing.
std::optional<double> num(const Value& v);

// Actions inside the host's action guard: Show displays the host's error text.
frame2::ActionResult act(const std::function<Value()>& fn);
frame2::ActionResult act_silent(const std::function<Value()>& fn);

// List cells, newest last: a stack that costs the same at any length.
void push_newest(Run& r, std::string_view cell, Value v);
Value pop_newest(Run& r, std::string_view cell);
Value newest_of(Run& r, std::string_view cell);
std::size_t count_of(Run& r, std::string_view cell);

// Settings read by the run.
std::string setting_text(std::string_view name, std::string_view fallback);
int host_major_version();

// Workplanes made by the run: created with a name that is free at the top
// level (name itself when free), made current; nil when creation failed.
Value make_wp_pt_dir(const Point3& origin, const Point3& normal, std::string_view name = {},
                     std::optional<Point3> u_dir = std::nullopt);
Value make_wp_two_pt(const Point3& origin, const Point3& a, const Point3& b, std::string_view name = {});
Value make_wp_three_pt(const Point3& a, const Point3& b, const Point3& c, std::string_view name = {});
// Deletes exactly that workplane (silent; nil or a deleted one does nothing).
void delete_wp(const Value& wp);
// Makes wp current again when it still exists (silent).
void restore_wp(const Value& wp);

// The edges of the run's wire part (silent; empty on failure).
List wire_edges(Run& r);
// Deletes one centre-line edge (error text shown; nil does nothing).
void delete_edge(const Value& edge);
// Deletes one part the run made (silent; nil does nothing).
void delete_part(const Value& part);

// A straight pipe part (annulus of the size extruded from o towards b over
// len) in pipe_owner, marked as a straight of that size; nil (after the host's
// error, nothing left behind) when any step failed. Not pushed on pqparts.
// `recorded`, when given, receives the size its records hold.
Value build_straight(Run& r, const Point3& o, const Point3& b, double len, const LegSize& size,
                     LegSize* recorded = nullptr);
// The straight the run built, complete now, is its newest leg of that size.
void keep_built_leg(Run& r, const Value& part, std::shared_ptr<const LegSize> size);
// An elbow part: profile at t across a->b, turned about c1->c2 by angle.
Value build_elbow(Run& r, const Point3& t, const Point3& a, const Point3& b, const Point3& c1, const Point3& c2,
                  double angle);

// How the run builds the size of the end it starts at (fv/end_size.hpp): a
// table wall choice, else the wall typed; another outside diameter it cannot.
fv::SizeTaking size_taking(host::dialog::Run& r);

// Forgets the undo records of the accepted steps.
void forget_steps(Run& r);

// The run's straight/elbow pair bookkeeping.
Value make_pair(const Value& edge, const Point3& p);

}  // namespace fv_polygon_pipe::detail
