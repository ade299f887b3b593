// Turning the part a command built last (and what turns with it) about its
// own axis in angle steps: the "Rot +" / "Rot -" buttons of the elbow, tee,
// flange and valve commands.
#pragma once

#include "host/value.hpp"

namespace fv {

// The signed step: +step for sense 1, -step for any other sense.
double rotation_angle(int sense, double step);

// Turns each part of parts (nil entries skipped) by angle about the axis
// through origin along dir, each in its own action guard: a failed turn shows
// the host's text and the next part is still turned. Answers the result of the
// last turn that succeeded (nil when none did).
host::Value turn_about_axis(const host::List& parts, const host::Point3& origin, const host::Point3& dir,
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

}  // namespace fv
