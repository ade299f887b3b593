// The predefined pipe colours that the straight and valve dialogs offer:
// pipe_color_list (site settings, "pipe_color = name,r,g,b" lines in order)
// and get_pipe_color, which turns one of its names into an RGB triple; and a
// part's own colour: what a part met has (own_color) and what a part built is
// given (give_own_color), kept in its FV_COLOR record ("C" the colour, or -1
// for none) so that the normal-colour display shows it again after a group
// display.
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

// The colour part has of its own, as an RGB point: the colour its FV_COLOR
// record holds; nil where the record says none (-1), whatever colour a display
// left on the part. Only a part without the record (built before the record
// held its colour, or modelled by the designer), which no display has covered,
// has the colour it shows as its own (nil where its colour is off).
host::Value own_color(const host::Value& part);
// Gives part its own colour (an RGB point or a host colour; nil: none): its
// instance colour and its FV_COLOR record. The record says -1 where no colour
// is given or the host refused it (its error shown); answers whether the part
// has the colour.
bool give_own_color(const host::Value& part, const host::Value& color);

// Registers get_pipe_color under its name for module, unless a function of that
// name exists already (a site may supply its own).
void register_get_pipe_color(std::string_view module);

}  // namespace fv
