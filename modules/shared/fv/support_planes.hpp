// Candidate reference planes at a straight pipe or an elbow, from which a
// support (or a split point) is measured along another pipe. These are the
// hanger family's planes along the pipe and through the elbow's corner; the
// tee family has end planes of its own under other names.
#pragma once

#include <optional>

#include "host/value.hpp"

namespace fv {

struct ReferencePlanes {
  host::Value wp1, wp2;
};

// Two planes that contain the axis of the straight pipe of the cylinder face,
// a quarter turn apart, each bordered 6 r across and the pipe's length along.
// Given the axis of the pipe measured along, the first runs across that pipe
// (clocked as by turn_across). nullopt (nothing made) when the face's part
// has not exactly two end centres or the host refuses a step (its error text
// shown). The current workplane afterwards is the one before.
std::optional<ReferencePlanes> wps_on_straight(const host::Value& cyl_face,
                                               const std::optional<host::Point3>& across = std::nullopt);

// Turns such a pair about the reference axis (both planes' v) until the
// first's normal is the part of `across` square to that axis, so that the
// first plane runs across a pipe along `across` however both pipes stand.
// False when nothing turned (`across` along the axis, or already so).
bool turn_across(const ReferencePlanes& planes, const host::Point3& across);

// Two planes through the corners of the elbow of the torus face
// (fv::BendArc::corner: where its end axes meet, or each half's corner from 180
// degrees on), wp1 at its arc's start, each normal to its end's axis pointing
// out of the elbow, its u towards the bend's centre; bordered as a square of
// 6 r (r the tube radius). nullopt (nothing made) when the elbow has no arc.
std::optional<ReferencePlanes> wps_on_elbow(const host::Value& torus_face);

}  // namespace fv
