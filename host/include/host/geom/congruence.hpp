// Rigid copies: shapes that are one solid moved (a pipe run's equal elbows and
// straights), so that what depends only on the solid is computed once.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include <TopoDS_Shape.hxx>
#include <gp_Trsf.hxx>

#include "host/geom/body.hpp"

namespace host::geom {

// The rotation and translation that carry `a` onto `b` when b is a moved copy
// of a: the same topology in the same order, with every vertex, edge and face
// on its image within the host's point tolerance (1e-6 mm). nullopt when it is
// not, and when the shapes hold a face other than a plane, cylinder, cone,
// sphere or torus or an edge other than a line or circle (no cheap proof).
std::optional<gp_Trsf> rigid_copy(const TopoDS_Shape& a, const TopoDS_Shape& b);

// Per shape: the first shape in the list that it is a rigid copy of (its own
// index when none) and the placement carrying that one onto it. Each shape is
// compared with at most 16 earlier originals of similar look.
struct RigidCopy {
  int original = 0;
  gp_Trsf placement;
};
std::vector<RigidCopy> rigid_copies(const std::vector<TopoDS_Shape>& shapes);

// The same over shapes given in turn, as a drawing of a changing model meets
// them: each shape added is a rigid copy of an original met before (compared
// with at most 16 of similar look) or becomes one, numbered in the order met.
class RigidCopies {
public:
  RigidCopies();
  ~RigidCopies();
  RigidCopies(RigidCopies&&) noexcept;
  RigidCopies& operator=(RigidCopies&&) noexcept;
  // Per shape: its original's number and the placement carrying the original
  // onto it; a shape that is an original gets its own new number.
  std::vector<RigidCopy> add(const std::vector<TopoDS_Shape>& shapes);
  std::size_t originals() const;

private:
  struct State;
  std::unique_ptr<State> s_;
};

// Gives `copy`, a rigid copy of `original`, the original's volume (integrated
// once) unless it has been integrated already.
void copy_volume(const Body& original, const Body& copy);

// Measures the volume of every body on all cores: each body that is no rigid
// copy of an earlier one in the list is integrated once, and the copies take
// their original's value. The values stay with the bodies (volume()).
void measure_volumes(const std::vector<const Body*>& bodies);

}  // namespace host::geom
