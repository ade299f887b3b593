// Curves as edges and swept surfaces keep them.
#pragma once

#include <Geom2d_Curve.hxx>
#include <Geom_Curve.hxx>

namespace host::geom {

// A curve without the trims around it. A trimmed curve keeps its basis's
// parameters, and the basis goes on past the trim: a line or circle an edge
// or a swept surface was cut from reaches what lies on it beyond the piece.
Handle(Geom_Curve) untrimmed(Handle(Geom_Curve) c);
Handle(Geom2d_Curve) untrimmed(Handle(Geom2d_Curve) c);

}  // namespace host::geom
