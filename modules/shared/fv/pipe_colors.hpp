// The predefined pipe colours that the straight and valve dialogs offer:
// pipe_color_list (site settings, "pipe_color = name,r,g,b" lines in order)
// and get_pipe_color, which turns one of its names into an RGB triple.
#pragma once

#include <string_view>

#include "host/value.hpp"

namespace fv {

// The names of pipe_color_list, in order (the first is a dialog's default).
host::List pipe_color_names();

// get_pipe_color: the RGB (0..1) of a name of pipe_color_list, through a
// get_pipe_color function registered by name when there is one; "none" and
// unknown names give the host's default part colour.
host::Point3 get_pipe_color(const host::Value& name);

// Registers get_pipe_color under its name for module, unless a function of that
// name exists already (a site may supply its own).
void register_get_pipe_color(std::string_view module);

}  // namespace fv
