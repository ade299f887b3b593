// The motion property of the journal language: a journal run as written and
// again with every point, direction and pick it types moved by one rigid
// motion (typed to 4 decimals, as a designer types) must decide alike: the
// same parts accepted and refused, the same messages and printed numbers
// (points in them moved), the same volumes, attributes and files.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/value.hpp"

namespace journal_motion {

using host::Point3;

// What moves a layout: every motion, or only those that keep the world's
// vertical (turns in plan and translations), for journals whose commands
// follow gravity.
enum class Motions { Tilted, Plan };

// A rigid motion: p -> R p + t.
struct Motion {
  std::array<double, 9> r{1, 0, 0, 0, 1, 0, 0, 0, 1};
  Point3 t{0, 0, 0};
  std::string text;  // how it was made, for messages
  // Directions typed as unit vectors to this many decimals, as a designer
  // copies them from a drawing (0: as a run of 1000 mm along them, which 4
  // decimals hold to 1e-7 rad).
  int direction_decimals = 0;
  // How far (mm) positions found through directions typed that coarsely may
  // stand from where the motion puts them: their rounding over the lever.
  double stray = 0;

  Point3 point(const Point3& p) const;
  Point3 dir(const Point3& d) const;
  // The motion of a seed: a turn by any angle about a random axis (about the
  // vertical for Plan) and a shift within `reach` mm on every axis.
  static Motion of_seed(std::uint64_t seed, Motions kind, double reach = 20000);
  // The motions of the sweep over a layout standing in the box low-high, by
  // seed in turn: the motion of the seed; a turn in plan by an odd angle
  // (33.3, 71, 150, 200, 250 degrees); a tilt of 5-30 degrees after a turn in
  // plan (for Plan a turn in plan by any angle); a turn placing the layout
  // within a tenth of the model-space limit on one, two or three axes; and
  // that placement without a turn. The middle three shift by up to 1e5 mm.
  static Motion of_sweep(std::uint64_t seed, Motions kind, const Point3& low, const Point3& high);
};

// The journal with the motion applied to what it types: points after `@`,
// `dir :face_normal` and typed as dialog values, directions after `dir`
// (typed as 1000 mm along them, or as unit vectors to the motion's
// direction_decimals), drag vectors, and the points and normals of
// `op` forms; a workplane the journal makes from a point and a normal gets
// the u direction it had, moved, so that the designer's profiles on it move
// rigidly. Colours, 2D points and numbers stay. Throws std::runtime_error on
// an `op` form whose points it cannot place.
std::string moved_journal(std::string_view text, const Motion& m);

// One object of the model after a run, in the tree's order.
struct Record {
  std::string path, kind;
  // Parts: element counts, volume (or a wire's length), centroid and
  // principal moments.
  std::array<std::size_t, 3> counts{};
  double size = 0;
  std::optional<Point3> centroid;
  std::array<double, 3> moments{};
  // Workplanes: origin and normal.
  std::optional<Point3> origin, normal;
  // Attribute records of the object and its contents, "name/key" -> value,
  // handles as "#<path>"; element records and names as sorted texts.
  std::vector<std::pair<std::string, host::Value>> values;
  std::vector<std::string> element_marks;
};

struct Outcome {
  int errors = 0;                   // journal errors and refused inputs
  std::vector<std::string> shown;   // messages and output-box lines in order, handles as paths
  std::vector<std::string> refused;  // of those, the messages shown as refusals and errors
  std::vector<Record> objects;
  std::map<std::string, std::string> files;  // written by the run, by relative path: the stress file's text, else ""
  // The parts whose solids the model's STEP file, read back without healing,
  // gives invalid, by path (or why the export failed).
  std::vector<std::string> invalid_read_back;
  // The bodies the host refused to keep, the run checking every kept body as
  // a STEP file reads it back (host::geom::check_kept_bodies): how many.
  std::uint64_t kept_refused = 0;
};

// Runs the journal text in a fresh host with every module, in a folder of its
// own (made and removed), as `fluvane run --keep-going` runs it, with every
// body the host keeps checked as a STEP file reads it back (in the plain
// build, or as FLUVANE_CHECK_BODIES says); read_back: then exports the model
// to STEP and reads its solids back.
Outcome run(const std::string& text, const std::string& file_name, bool read_back = false);

// How far a point the moved journal types (to 4 decimals) may miss (mm), and
// the turn of a direction it types as 1000 mm along it (rad).
constexpr double kTypedPoint = 8.7e-5, kTypedTurn = kTypedPoint / 1000;

// Objects a typed pick on a pipe clocks about the pipe's axis (Move Clamp
// turns a clamp's lug to the pick): moved, the pick's rounding and the
// axis's square to it, over the pipe's radius, turn them about the axis, so
// their parts stand off by that turn times their distance from it. The
// object's path with everything under it, and the axis as written.
struct Clocked {
  std::string path;
  Point3 at, dir;
  double turn = 0;  // rad
  // By a pick on a pipe of radius r whose axis strays by `stray` mm beyond
  // its typed ends' rounding (their directions' over their lever).
  static Clocked by_pick(std::string path, const Point3& at, const Point3& dir, double r, double stray) {
    return {std::move(path), at, dir, (2 * kTypedPoint + stray) / r};
  }
};

// What differs between the journal's outcome and its moved run's, one line
// each (empty when they decide alike); a body either run refused to keep, or
// the moved model read back invalid, is a difference too.
std::vector<std::string> differences(const Outcome& as_written, const Outcome& moved, const Motion& m,
                                     const std::vector<Clocked>& clocked = {});

}  // namespace journal_motion
