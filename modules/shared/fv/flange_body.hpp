// Flange construction shared by every command that builds flanges (the flange
// command, the flanged valves, the pump's nozzle flanges):
//   - flange_lookup: the sizes of one nominal diameter from the current flange
//     table (all_flanges), by record code;
//   - build_flange_body: the turned profile with its punched bolt holes in a
//     part the caller made, and the element marks other commands rely on
//     (sealing face, bolt-hole edges, axis circles, "edge1");
//   - flange_width, sealing_face_radii, build_gasket: what a face-to-face
//     flange and its gasket need.
//
// Frame of a flange: built at origin with the axis n (unit); every size along
// the axis is measured from the origin along n ("z"), radii from the axis.
// The weld end lies at z = 0, the sealing face at the far end. Bolt holes sit
// at (k + 1/2) * 360/nh degrees from the flange's clock (flange_clock), on the
// bolt circle dh.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "fv/kept_fittings.hpp"
#include "host/value.hpp"

namespace fv {

// Record codes of the nine flange types ("EN 1092-1" 1 ... "ANSI Blind" 9).
enum FlangeCode : int { kEn1092 = 1, kDinBlind = 2, kDinBlindStainless = 3, kAnsiWeldingNeck = 4, kAnsiBlind = 9 };

// The sizes of one table row, as numbers (mm). Only the fields of the row's
// record kind are set; the others stay 0.
struct FlangeDims {
  int code = 0;
  double dy = 0, t1 = 0, d = 0, dk = 0, dt = 0, h = 0, h1 = 0, f = 0, u = 0, r = 0;  // EN 1092-1, blind
  double o = 0, c = 0, x = 0, y3 = 0, b3 = 0, r2 = 0;                                // ANSI
  int nh = 0;                                                                        // bolt holes
  double ds = 0;                                                                     // hole diameter
  double dh = 0;                                                                     // bolt-circle diameter
  bool has_dy = false;  // the row carries a pipe/hub diameter ("Dy" is written only then)
  double outerdia = 0;  // the connecting outer diameter: dy, or d for the blind kinds
  bool operator==(const FlangeDims&) const = default;
};

// The row of key in the current flange table for code: rows are met newest
// first and a later match replaces an earlier one, a row whose status is "S"
// (any case) stops the scan. nullopt when no row has the key, the code is not
// 1..9, the rows are of another record kind, or a field the kind needs is no
// number (then the table's message names file, line and field), or its bolt
// holes are no whole number from 1: that refusal is shown, or with `fault`
// given, left there for the caller's one message.
std::optional<FlangeDims> flange_lookup(int code, std::string_view key, std::string* fault = nullptr);

// The key of a flange of dims kept as a fitting, under kind (with its code):
// every size its body is built from.
FittingKey flange_key(std::string_view kind, const FlangeDims& dims);

// The length of a flange of dims along its axis, weld end to sealing face:
// the width flange_width measures on its body.
double flange_length(const FlangeDims& dims);

// Codes whose body is built (1 to 4), and the message of the others.
bool flange_code_built(int code);
std::string flange_not_built_message(int code);

// The screw size marked on a bolt hole of that diameter ("M"), the bolt
// EN 1092-1 puts through it: 14 -> 12, 18 -> 16 ... 36 -> 33, 39 -> 36,
// 42 -> 39, 48 -> 45, 56 -> 52, 62 -> 56, 70 -> 64, 78 -> 72; any other
// diameter gives the text "ANSI".
host::Value screw_size_of_hole(double hole_diameter);

// The screw size for a hole marked "ANSI": the largest of 5, 6, 8 ... 140, 160
// strictly below the hole diameter; nullopt at 5 mm or less.
std::optional<int> get_a_good_dia(double hole_diameter);

// ---- where the bolt holes stand ----
//
// A flange's holes lie half a pitch off its clock, a direction square to its
// axis: at (k + 1/2) * 360/nh degrees from it. Mating flanges are bolted
// however they stand because every pattern is clocked from the part it
// belongs to or meets, never from the world's axes: a component's own
// flanges from the component's axes (a pump's nozzles from its X and Z, a
// valve's ends from its frame); a flange or valve built face to face with a
// flanged part (flange, pump nozzle, flanged valve) takes that part's clock
// there: of the clocks its holes allow, the one its seam tells (which moves
// with it, as its holes do); a flange welded onto a pipe end turns towards
// the designer's pick there, as every component placed at an open end does.
// Only a flange placed freely by point and direction takes the u of its
// workplane.

// What a flange is built against: the part (nil when placed freely), whether
// it meets that part face to face at a sealing face (and that face's outward
// normal), or at a pipe end the direction from the end's axis towards the
// designer's pick (none when the pick lies on the axis).
struct FlangeMate {
  host::Value part;
  bool face_to_face = false;
  std::optional<host::Point3> outward;
  std::optional<host::Point3> pick;
};

// The clock of a pattern of nh holes about the axis through centre (the
// sealing face or pipe end met): see above.
host::Point3 flange_clock(const FlangeMate& mate, const host::Point3& centre, const host::Point3& axis, int nh);

// What a built flange offers the caller.
struct FlangeBody {
  bool ok = false;
  int hole_faces = 0;        // cylindrical faces the punch made
  host::Value sealing_face;  // the face marked FV_FACE_INFO (nil if none)
};

// Builds the flange of dims into part (empty, made by the caller) at origin
// with axis n, and writes the element marks: FV_FACE_INFO ("MIRRORFACE" "1")
// on the sealing face, FV_SCREW_INFO ("M" size) on each bolt-hole edge on the
// back face of the plate (a full circle, or the arc that is left where the hole
// cuts into the rim fillet of an ANSI flange: read them as Arc3d edges), FV_ROTATE_INFO ("Rotaxis" "1") on every circle
// of the connecting outer diameter, the element name "edge1" on the outer circle of the weld end. Temporary workplanes
// are tracked and deleted; the workplane current before is current again. The first failing host action stops the build
// (its text shown); the body is then incomplete and nothing is marked: the caller deletes the part. Codes that are not
// built give ok = false without a message. `u`, square to the axis, fixes the
// angles of the bolt holes and of the turn's seam about the axis (a component
// holding the flange turns them with itself); without it the workplane's own.
FlangeBody build_flange_body(const FlangeDims& dims, const host::Value& part, const host::Point3& origin,
                             const host::Point3& n, std::optional<host::Point3> u = std::nullopt);

// The element marks of a flange built at origin along axis, written onto part:
// the flange itself, or a part the flange was united into (a union keeps only
// the blank's marks where faces merge, so a united flange is marked after the
// union). FV_FACE_INFO on the first planar face at the sealing-face height,
// FV_SCREW_INFO on those of hole_edges (arcs) that are bolt-hole edges on the
// back face (one per hole), FV_ROTATE_INFO on the circles of the connecting
// diameter on this flange's axis and length (where a body united onto the
// flange covers its neck and leaves none, on the circles on its axis and
// length nearest its weld end, where that body meets it), and "edge1" on the
// weld end's outer circle when name_weld_end.
struct FlangeMarks {
  host::Value sealing_face;  // nil if none
  int screw_edges = 0;
  int rotate_circles = 0;
};
FlangeMarks mark_flange(const FlangeDims& dims, const host::Value& part, const host::Point3& origin,
                        const host::Point3& axis, const host::List& hole_edges, bool name_weld_end);

// The distance between the two outermost planar faces of part along dir.
// A part without planar faces: the message "The flange has no planar faces -
// its width cannot be measured !" and nullopt.
std::optional<double> flange_width(const host::Value& part, const host::Point3& origin, const host::Point3& dir);

// The centre of the first circle bounding a face (the host's order), or nullopt.
std::optional<host::Point3> face_circle_center(const host::Value& face);

// The inner (smallest) and outer (largest) radius of the circles bounding a
// face (snapped as measured numbers are), and the centre of its first circle;
// nullopt unless it has at least two circles of different radius.
struct FaceRing {
  host::Point3 center;
  double inner = 0, outer = 0;
};
std::optional<FaceRing> sealing_face_ring(const host::Value& face);
inline constexpr const char* kNoGasketRing = "The sealing face has no inner circle - no gasket is made !";

// A gasket ring of thickness t on the plane through center with normal n (the
// ring runs from center along n), in a new part from prefix in owner, coloured
// with color (an RGB point, or nil) and marked FV_INFO ("Typ" "Gasket" "D"
// 2 * inner). Answers the part, or nil after a failure (the host's text shown,
// nothing left behind).
host::Value build_gasket(const host::Value& owner, std::string_view prefix, const host::Value& color,
                         const FaceRing& ring, const host::Point3& n, double t);

// The outward normal of a face at a point on it (global), or nullopt.
std::optional<host::Point3> outward_face_normal(const host::Value& face);

// The planar faces of part that carry FV_FACE_INFO "MIRRORFACE", in host order.
host::List marked_faces(const host::Value& part);

}  // namespace fv
