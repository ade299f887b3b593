// Part creation and edge centres shared by many commands, and the attribute
// conventions every writer of FV_INFO and its companions follows.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "host/dialog/guard.hpp"
#include "host/inquiry.hpp"
#include "host/value.hpp"

namespace elan_ui {
struct KeptPart;
}

namespace fv {

// A new empty part with the next free name from prefix inside owner (an
// assembly object or its path text), created inside the action guard (error
// text shown). Answers the part found again at "<owner path>/<name>", or nil;
// an owner that is no assembly shows "Assembly '~a' does not exist ! Cannot
// create a part inside !" and creates nothing.
host::Value create_next_empty_part_item_inside_assembly(const host::Value& owner, std::string_view prefix);
// The same with the kept solid as its contents (a repeat of a part built before).
host::Value create_next_part_from(const elan_ui::KeptPart& kept, const host::Value& owner, std::string_view prefix);

// Gives part the name, silently: nothing when part is nil, the name no text,
// already its name, or taken.
void give_name(const host::Value& part, const host::Value& name);

// The process data of `before` (FV_PRESSURE, FV_TEMP) goes on with `after`, which takes its place, where it records none.
void carry_process_data(const host::Value& before, const host::Value& after);

// The part a dialog rebuilt takes the place of the one it built before: that
// one is replaced by its handle (elan::replace_3d: what stood on it must
// stand on the new part) and, when both stand in one assembly, the new part
// takes its name, so the one part of a dialog keeps its first name through
// rebuilds, and its process data (FV_PRESSURE, FV_TEMP) where it records
// none. A nil or dead `before` leaves the new part as it is; without a new
// part `before` is deleted (its error shown with GuardMode::Show). A refused
// replacement is shown and deletes the new part, the one before standing as
// it stood: false then.
bool replace_rebuilt(const host::Value& before, const host::Value& rebuilt,
                     frame2::GuardMode mode = frame2::GuardMode::Silent);

// The distinct centres of the part's circular edges (wire parts too), the
// centre met later in the edge order first.
std::vector<host::Point3> circle_centres(const host::Value& part);
// The same of circles already read.
std::vector<host::Point3> circle_centres(const host::PartCircles& read);
// Those centres as a list; nil unless there are exactly two.
host::Value get_both_midpnts(const host::Value& part);
// The record of an elbow's bend: its first torus face (centre, axis, bend
// and tube radii) in global coordinates; nothing when it has none.
std::optional<host::GeoRecord> bend_torus(const host::Value& elbow);
// An elbow's own arc, global: the bend's centre and axis (of its first torus
// face), the centres of its two end faces (the largest circle of its first
// and second planar face), and the sweep from the first end to the second,
// right-handed about the axis, in (0, 2 pi). The side the torus lies on (a
// point of its face) tells the sweep, so that a return bend of 180 degrees
// and a bend beyond it are told from the arc they leave open; never the end
// centres alone.
// A bend of 180 degrees or more has no corner where its end axes meet in front
// of it: a reference plane takes it as two halves of half its sweep, each with
// the corner of its own end's axis; a dimension and the stress export, which
// measure to one corner, refuse it.
struct BendArc {
  host::Point3 centre, axis;  // axis of unit length
  host::Point3 start, end;
  double sweep = 0;
  double bend_radius = 0;     // of start from the axis
  double outside_radius = 0;  // the largest circle of the first end face

  // The point of the centre line at angle t from the start along the sweep.
  host::Point3 at(double t) const;
  // The end nearer p: true for `end`, false for `start`.
  bool is_end(const host::Point3& p) const;
  // The axis of the start or end, pointing out of the elbow.
  host::Point3 outward(bool at_end) const;
  // The direction in the bend's plane from that end towards the bend's centre.
  host::Point3 inward(bool at_end) const;
  // The corner on that end's axis: where both end axes meet under 180
  // degrees, else the corner of that end's half.
  host::Point3 corner(bool at_end) const;
  // Under 180 degrees: the end axes meet in one corner in front of the bend.
  bool has_corner() const;
};
std::optional<BendArc> bend_arc(const host::Value& elbow);
// "Len" of a straight piece, where its FV_INFO records one, follows its cut
// length: the distance between its two end centres, snapped as measured
// numbers are.
void renew_length(const host::Value& piece);

// Moves a part built at home (on the workplane from the origin normal to x,
// whose u is global y) onto the place of workplane wp, as built on wp: a
// part built at home is the same solid wherever it stands. Throws the host's
// error (inside the caller's guard).
void move_from_home(const host::Value& part, const host::Value& wp);

// The marks that name the part they stand on by its sysid ("Id" of FV_GUIDE,
// FV_ANCHOR and FV_ISO) name `kept` instead wherever they named the part
// with sysid `gone` (a part a command removed into `kept`).
void refer_to_kept(const host::Value& gone, const host::Value& kept);
// After a straight `part` was cut into itself and `pieces`, each such mark
// that names it names the piece it stands on: the one whose axis its centre
// lies nearest (the part when no other lies nearer by more than the
// tolerance for typed positions).
void refer_to_pieces(const host::Value& part, const host::List& pieces);

// Attaches a record with the options every writer uses: to the contents,
// copied with the part, saved with the model. kv alternates keys and values.
void attach_fv_attribute(const host::Value& item, std::string_view name, const host::List& kv);

}  // namespace fv
