// Turning the part a command placed last about its connection axis, in steps
// ("Rot +" / "Rot -"): the elbow, the tee and every rotating command share it.
#pragma once

#include "host/value.hpp"

namespace fv {

// Turns part about the axis from origin along dir (right-hand rule about dir)
// by +step when sense is 1 and by -step for any other sense, in the action
// guard (the host's error is shown). Nothing placed yet (part nil) or no axis:
// nothing happens. Answers the action's result, nil when nothing turned.
host::Value rotate_placed_part(const host::Value& part, const host::Value& origin, const host::Value& dir,
                               double step, int sense);

}  // namespace fv
