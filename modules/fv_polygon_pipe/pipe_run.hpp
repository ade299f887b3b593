// The pipe run's own operations: pipe data selection, point entry, routing,
// the run pieces (straights, elbows, centre line), Back, the start at an
// existing part, the polestar, the nozzle start and the move-to targets.
//
// Every operation works on one run of the pipe-run dialog (host::dialog::Run)
// and reads and writes the run's cells by their names: the dialog variables
// ("pipe_dia1", "pntx", "mid-to-mid-p" ...) and the construction cells
// ("oldpnt1", "wfsegments", "starting-dir" ...). Values go to other variables
// through the run's framework operations (set_value / set_status runs the
// variable's after-input handler before it returns, value_to_gui shows it),
// so one handler sets off the next exactly as the dialog wires them.
//
// The dialog definition
//  - declares the variables and cells named below (add_route_locals() adds
//    every construction cell this file needs that the definition does not
//    declare itself), and
//  - installs the dd_after_input_* functions as the after-input handlers of
//    their variables (they have the AfterInput signature), calls
//    correct_last_point() from Back and end_run_helpers() on every exit.
//
// Run state layout (lists hold the newest entry last):
//   wfsegments  List of (edge point): one pair per centre-line edge of the run;
//               the point is the picked point the leg leads to (the corner for
//               a cut-back straight and for an elbow).
//   pqparts     List of parts, one per entry of wfsegments, same order.
//   interpoints List of the accepted next points.
//   lastsegment the edge of the last straight (nil while the run has none).
//   filletwas   t when the newest straight follows an elbow built at its start.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/dialog/dialog.hpp"
#include "host/value.hpp"

namespace fv_polygon_pipe {

using host::Value;
using host::dialog::Run;

// ---------------------------------------------------------------------------
// Cells

// Adds to locals every construction cell the operations below use that is not
// in it yet (with its start value), e.g. "curwp", "wp2d" (per run), "leg_start"
// (start of the last straight). Call it once on the definition's locals before
// register_dialog.
void add_route_locals(std::vector<std::pair<std::string, Value>>& locals);

// ---------------------------------------------------------------------------
// Part attributes

// FV_COLOR ("C" -1) on part, then for kind "straight" (any case) FV_INFO
// "Typ" "STRAIGHT" "Standard" normreihe "Dia1" pipe_dia1 "Dy" pipe_dy "t" pipe_t1,
// for "elbow" "Typ" "ELBOW" ... eb_dia1 eb_dy eb_t1; other kinds FV_COLOR only.
// Reads normreihe, pipe_dia1, pipe_dy, pipe_t1, eb_dia1, eb_dy, eb_t1.
void add_attributes(Run& r, const Value& part, std::string_view kind);

// ---------------------------------------------------------------------------
// Pipe type, diameter, wall thickness and elbow data

// normreihe handler (nothing while a leg stands and the type is its own):
// stores "TYPE", sets and shows datafilname, reads both
// tables of a known type (a missing file empties that kind's lists), sets the
// range of pipe_dia1, hides eb_dy and eb_t1, sets pipe_dia1 to the remembered
// diameter (or the table's first key when the table lacks it). Writes
// datafilname, pipe_dia1 (through its handler).
Value dd_after_input_normreihe(Run& r, bool without_feedback = false);
// The rule of normreihe and pipe_dia1 typed: while a leg stands, the run keeps
// the pipe type and diameter its legs are built with (a value other than
// theirs is refused with why); none is refused before. A wall may change: the
// legs built keep theirs.
std::string run_pipe_rule(Run& r, std::string_view var, const Value& typed);
// datafilname handler: display only; hands the initial value over.
Value dd_after_input_datafilname(Run& r, bool without_feedback = false);
// pipe_dia1 handler (nothing while a leg stands and the diameter is its
// own): remembers the diameter per type, clears eb_t1, eb_dia1,
// eb_dy, runs get_t, sets eb_dia1 or shows "There is no elbow with the selected
// Nominal Diameter of ~a !" (result nil then).
Value dd_after_input_pipe_dia1(Run& r, bool without_feedback = false);
// pers::update-pds-initialization (optional variable keyword).
Value update_pds_initialization(Run& r, const Value& key = {});

// Wall-thickness choices of pipe_dia1 from the run's straight rows into straight_t and
// the range of pipe_t1_nr; sets pipe_t1_nr to the standard position.
void get_t(Run& r);
// pipe_dy from the row of pipe_dia1 and pipe_t1 (kept when no row matches).
void get_other_params(Run& r);
// Elbow wall choices of pipe_dia1 into elbow_t and the range of eb_t1_nr,
// eb_dia1 := pipe_dia1, eb_t1_nr := the position matching pipe_t1.
void get_same_t_for_elbow(Run& r);
// eb_dy, eb_rad, filrad from the elbow row of eb_dia1 and eb_t1.
void get_other_params_elbow(Run& r);
Value dd_after_input_pipe_t1_nr(Run& r, bool without_feedback = false);  // pipe_t1 := straight_t[pipe_t1_nr]
Value dd_after_input_pipe_t1(Run& r, bool without_feedback = false);     // get_other_params, get_same_t_for_elbow
Value dd_after_input_eb_t1_nr(Run& r, bool without_feedback = false);    // eb_t1 := elbow_t[eb_t1_nr]
Value dd_after_input_eb_t1(Run& r, bool without_feedback = false);       // get_other_params_elbow
// eb_rad typed: refuses a radius <= pipe_dy / 2 with "Value must be bigger
// than ~a !" and puts oldval back (nil); else filrad := eb_rad (answers it).
Value dd_after_input_eb_rad(Run& r, bool without_feedback = false);

// ---------------------------------------------------------------------------
// Start point, next point, routing

// pnt1 handler: pipe and elbow checks (pnt1 emptied on failure), run assembly
// under the root from piping_assy_prefix, oldpnt1 = allstartp = pnt1, psay+1,
// hides tit0 and pnt1, shows pntx, anchor1 := pnt1.
// With the root as owner, a new top-level assembly from piping_assy_prefix
// becomes the owner: a run is one assembly of its own, whatever it starts on.
void ensure_run_assembly(Run& r);
Value dd_after_input_pnt1(Run& r, bool without_feedback = false);
// pntx handler: ends lfback, run assembly as above, anchor1 := pntx, then
// do_polygon. The point goes to interpoints only when the routing accepted it.
Value dd_after_input_pntx(Run& r, bool without_feedback = false);
// One new leg from oldpnt1 to pntx (joined to the last one). Answers nil when
// the point was refused; on success oldpnt1 = pntx, psay+1, pntx emptied.
Value do_polygon(Run& r);

// Run pieces (each new part in pipe_owner with a free name from straight_name
// or elbow_name, pushed on pqparts only when its body was built).
Value make_pipe_straight(Run& r, const host::Point3& o, const host::Point3& b, double len);
Value make_pipe_elbow(Run& r, const host::Point3& t, const host::Point3& a, const host::Point3& b,
                      const host::Point3& c1, const host::Point3& c2, double angle);
Value add_wire_straight(Run& r, const host::Point3& p, const host::Point3& q);
Value add_wire_arc(Run& r, const host::Point3& s, const host::Point3& e, const host::Point3& m);
// Takes the last leg off the run's records once its straight gave way to
// what takes its place (fv::replace_rebuilt): its centre-line edge is deleted.
void drop_last_leg(Run& r);

// Back: takes the last accepted point off the run (the optional number is
// ignored). With one point left the run goes back to its start point.
Value correct_last_point(Run& r, const Value& ignored = {});

// ---------------------------------------------------------------------------
// Start at an existing part

// (connection point, direction) of the open end of part nearest to pick, or
// nil after the finder's message. May set pipe_dia1 to the end's diameter.
Value get_closest_midpoint_and_dir(Run& r, const host::Point3& pick, const Value& part);
// connection_part handler: coordinate system, open end or straight take-over.
Value dd_after_input_connection_part(Run& r, bool without_feedback = false);

// ---------------------------------------------------------------------------
// Polestar

Value get_polestar_components(Run& r, int n);  // the 9 components (n == 1), else nil
Value make_polestar(Run& r, int n);            // rebuilds polestar1 at anchor1
Value apply_quickview1(Run& r, const Value& quickview);
Value dd_after_input_anchor1(Run& r, bool without_feedback = false);
Value dd_after_input_polestaryes(Run& r, bool without_feedback = false);
Value dd_after_input_polestar_pick1(Run& r, bool without_feedback = false);
Value dd_after_input_ref_dir_z(Run& r, bool without_feedback = false);

// ---------------------------------------------------------------------------
// Nozzle start

// roughorigin handler: the direction dial (circle, 24 lines with FV_DIRLINE,
// 24 labels) on a workplane square to the picked pipe; kept in wp2d.
Value dd_after_input_roughorigin(Run& r, bool without_feedback = false);
// nozzledir1 handler: ok88; a marked line deletes the dial, sets starting-dir
// and pnt1 ("Cen"), greys out roughorigin.
Value dd_after_input_nozzledir1(Run& r, bool without_feedback = false);

// ---------------------------------------------------------------------------
// Move to target

Value dd_after_input_to_pnt(Run& r, bool without_feedback = false);
Value dd_after_input_to_pipe(Run& r, bool without_feedback = false);
Value dd_after_input_to_wp(Run& r, bool without_feedback = false);
Value dd_after_input_real_offset(Run& r, bool without_feedback = false);
Value dd_after_input_mid_offset(Run& r, bool without_feedback = false);
Value dd_after_input_mid_to_mid_p(Run& r, bool without_feedback = false);
Value dd_after_input_a_wp(Run& r, bool without_feedback = false);

// ---------------------------------------------------------------------------
// Exits

// Deletes the run's helpers that must not outlive it (the direction dial).
// Call on OK, Cancel, Next and the exception state (guarded, silent).
void end_run_helpers(Run& r);

}  // namespace fv_polygon_pipe
