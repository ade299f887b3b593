// The dimension commands: fv_put_dimension_on_straight puts one 3D distance
// dimension along each picked straight pipe (or every straight of a picked
// assembly), measured between elbow corner points or free pipe ends;
// fv_del_3d_dim deletes such dimensions with their helper parts.
//
// A dimension runs between two 2 x 2 x 1 helper blocks whose faces lie in the
// planes through its end points, normal to the pipe axis. Blocks and
// dimensions live in the helper assembly "Dummy" of the pipe's owner, marked
// as the application's own (fv/helper_mark.hpp).
#pragma once

#include <map>
#include <optional>
#include <string>

#include "fv/find_connected.hpp"
#include "host/dialog/dialog.hpp"
#include "host/value.hpp"

namespace fv_dimension {

inline constexpr const char* kPutCommand = "fv_put_dimension_on_straight";
inline constexpr const char* kDeleteCommand = "fv_del_3d_dim";
inline constexpr const char* kHelperUse = "Dimension";
inline constexpr const char* kHelperName = "Dummy";
inline constexpr const char* kHelperPrefix = "Dummy_";

using host::dialog::Run;

// The run's own values no panel shows and no keyword sets.
struct DimensionLocals {
  host::List our_annos;  // the dimensions of the latest pipes input, newest first
  // Per pipes input: the neighbour index of each owning assembly (by object id).
  std::map<std::uint64_t, fv::ConnectionIndex> indexes;
  int faceless = 0;  // straights of the assembly input without a cylinder face
};

// ---- reference geometry (reference.cpp) ----
// The helper assembly of owner: made and marked on first use, or the marked
// one found again; a designer's "Dummy" is never used. Nil when it cannot be made.
host::Value helper_assembly(const host::Value& owner, bool* created = nullptr);
// The helper assembly of owner when it has one; nil otherwise.
host::Value find_helper_assembly(const host::Value& owner);
// The reference face through the corner of the elbow (fv::BendArc::corner)
// on its end at `at`, normal to axisdir, in a new helper part of dummy. Nil
// (message shown) when the elbow has no arc or that end does not run along axisdir.
host::Value find_ref_face_at_elbow(const host::Value& elbow, const host::Point3& at, const host::Point3& axisdir,
                                   const host::Value& dummy);
// The reference face through a free pipe end, normal to axisdir.
host::Value find_ref_face_at_endpnt(const host::Point3& endpnt, const host::Point3& axisdir, const host::Value& dummy);

// ---- placement (placement.cpp) ----
// The pipes input: one dimension per qualifying pipe face of "pipes".
host::Value dimension_pipes(Run& r);
// The faces the assembly input hands to "pipes": the largest cylinder face of
// every straight of the tree, in tree order. A straight without one is
// reported and counted in the summary of the pipes input.
host::List straight_faces(Run& r, const host::Value& assy);

// ---- deletion (delete.cpp) ----
host::Value delete_dimension(const host::Value& anno);
void delete_dimensions_of(const host::Value& assy);

void register_put_dimension();
void register_delete_dimension();

}  // namespace fv_dimension
