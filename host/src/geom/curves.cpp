#include "host/geom/curves.hpp"

#include <Geom2d_TrimmedCurve.hxx>
#include <Geom_TrimmedCurve.hxx>

namespace host::geom {

// By the exact type, as OpenCASCADE's adaptors read trims: no cast per level (every edge's box and circles ask).
Handle(Geom_Curve) untrimmed(Handle(Geom_Curve) c) {
  while (!c.IsNull() && c->DynamicType() == STANDARD_TYPE(Geom_TrimmedCurve))
    c = static_cast<const Geom_TrimmedCurve*>(c.get())->BasisCurve();
  return c;
}

Handle(Geom2d_Curve) untrimmed(Handle(Geom2d_Curve) c) {
  while (const auto t = Handle(Geom2d_TrimmedCurve)::DownCast(c)) c = t->BasisCurve();
  return c;
}

}  // namespace host::geom
