// The straight-pipe command fv_straight: one straight pipe at a time, placed
// freely or at the open end of another component, sized from the straight-pipe
// table of the chosen pipe type (or typed freely, or taken over from another
// straight), with a typed or dragged length. See docs/chapters/straight.md.
#pragma once

namespace fv_straight {

inline constexpr const char* kModule = "fv_straight";
inline constexpr const char* kCommand = "fv_straight";

// Registers the table functions, the drag value callback, get_pipe_color (when
// no other module supplies it) and the dialog.
void register_straight_command();

}  // namespace fv_straight
