// Turning the part a command built last (and what turns with it) about its
// own axis in angle steps: the "Rot +" / "Rot -" buttons of the elbow, tee,
// flange and valve commands.
#pragma once

#include <optional>

#include "fv/standing.hpp"
#include "host/model.hpp"
#include "host/value.hpp"

namespace fv {

// The signed step: +step for sense 1, -step for any other sense.
double rotation_angle(int sense, double step);

// Turns the parts (nil entries skipped) by angle about the axis through
// origin along dir, with what stands on them (the edit's rule, fv/standing.hpp),
// in one action: a failed turn shows the host's text and turns nothing, and
// so does a turn that something standing on them cannot follow (refused
// naming it). Answers true, or nil when nothing turned.
host::Value turn_about_axis(Edit edit, const host::List& parts, const host::Point3& origin, const host::Point3& dir,
                            double angle);

// Whether a part stands to be turned: alive, with its axis point and direction
// (a point, or a direction value) known. What "Rot +" and "Rot -" act on.
bool turnable(const host::Value& part, const host::Value& origin, const host::Value& dir);

// One placed part turned about the axis from origin along dir (direction
// values as dialogs hold them) by the signed step of sense. Nothing placed yet
// (part nil) or no axis: nothing happens. Answers the action's result, nil
// when nothing turned.
host::Value rotate_placed_part(const host::Value& part, const host::Value& origin, const host::Value& dir,
                               double step, int sense);

// Where a part stood when a dialog took points and directions of it (its
// origin and axis): a reread carries them as far as the part was moved since
// by a command on top of the dialog, and takes the part where it stands now.
struct PlacedAt {
  host::Value part;
  host::Placement at;
  // The part where it stands now; nil takes nothing.
  void take(const host::Value& part);
  // The motion since it was taken (identity when it did not move); nullopt
  // when nothing was taken or the part is gone.
  std::optional<host::Placement> moved() const;
  // Carries the points and directions held as values (nil ones stay nil),
  // then takes the part again; false, carrying nothing, when it is gone.
  bool carry(std::initializer_list<host::Value*> points, std::initializer_list<host::Value*> directions = {});
  // Whether this part and another, both standing, moved as one since each was taken.
  bool moved_with(const PlacedAt& other) const;
};

}  // namespace fv
