// The neighbour at a pipe end: the straight, elbow, reducer or tee of the
// part's owning assembly (its whole tree, in the plant's reading: never a
// command's own object, fv/plant_parts.hpp) one of whose end centres lies at
// a point (host::positions_meet within what the directions of both parts
// allow over their lengths), with its other end centre. A part's ends are the
// centres of the circles of its planar faces: a tee has three, a reducer two (the circles
// where its cone meets its cylinders are no ends). Commands that ask for many
// ends of one assembly build the index once, so a run of n pipes costs O(n).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <tuple>
#include <vector>

#include "host/value.hpp"

namespace fv {

struct Connected {
  host::Value part;     // nil: nothing connected there
  host::Point3 far{};   // the part's other end centre (a tee's: the first other one; of a part
                        // shorter than the reach, the end farthest from the point looked up,
                        // the first of equals)
};

// The end centres of the kept parts of one owner's tree, searched in the
// order the lookup prescribes: the last part in tree order first.
class ConnectionIndex {
public:
  explicit ConnectionIndex(const host::Value& owner);
  // The first kept part other than part (by sysid) with an end centre at p.
  Connected find(const host::Point3& p, const host::Value& part) const;
  std::size_t size() const { return entries_.size(); }

private:
  struct Entry {
    host::Value part;
    host::Value sysid;
    std::vector<host::Point3> ends;
    double span;  // the farthest two ends apart
  };
  using Cell = std::tuple<std::int64_t, std::int64_t, std::int64_t>;
  Cell cell_of(const host::Point3& p) const;
  std::vector<Entry> entries_;
  double widest_ = 0, cell_ = 1;  // the longest span; the grid's cell (mm)
  std::map<Cell, std::vector<std::size_t>> cells_;  // grid cell -> entries with an end there
  std::map<std::uint64_t, double> spans_;           // part handle -> its entry's span
};

// One lookup: the index of the part's parent, asked once.
Connected find_connected(const host::Point3& p, const host::Value& part);

// A bolt, screw or nut of the screw package: it stands in holes, never at an end.
bool is_screw(const host::Value& part);

// For each point, a part of the whole model other than those in except with a
// circular edge centred there (nil where none): whatever of the plant meets a
// pipe end, of any kind and in any assembly (bolts and nuts never do), also
// where the lookup above sees a free end; the points were carried `lever` mm
// from typed input (their part's length), each circle over its own part's
// extent.
std::vector<host::Value> parts_meeting_at(const std::vector<host::Point3>& points, const host::List& except,
                                          double lever = 0);
// Whether a part of those parts_meeting_at reads that `take` takes (asked
// before its geometry is read) has a circle within its reach of one of the
// points, each of which may lie `slack` mm off: where none has, none of them
// is met at those points.
bool may_meet_at(const std::vector<host::Point3>& points, const host::List& except, double lever, double slack,
                 const std::function<bool(const host::Value&)>& take);

// How far the end at `end` of part was carried from the typed point that
// placed its chain through typed directions: over the part and the parts
// joined end to end behind it (a circle of each centred where the last one
// ends), back to a free end or a pump (placed by its origin and directions,
// its typed point within its box), the longest such way. A pump's counter
// flange carries the pump's size, an elbow's far end the straight it stands
// on, a piece of a cut straight the pieces of its line. At least the part's
// own span; the ends reader hands it to the checks of what is found there
// (host::position_on_line and its kin given a lever).
double chain_lever(const host::Value& part, const host::Point3& end);

// The parts parts_meeting_at and standing_on have looked at so far: their
// work, which tests hold flat however many parts the plant holds.
std::uint64_t& parts_looked_at();

}  // namespace fv
