#include "host/geom/curves.hpp"

#include <Geom2d_TrimmedCurve.hxx>
#include <Geom_TrimmedCurve.hxx>

namespace host::geom {

Handle(Geom_Curve) untrimmed(Handle(Geom_Curve) c) {
  while (const auto t = Handle(Geom_TrimmedCurve)::DownCast(c)) c = t->BasisCurve();
  return c;
}

Handle(Geom2d_Curve) untrimmed(Handle(Geom2d_Curve) c) {
  while (const auto t = Handle(Geom2d_TrimmedCurve)::DownCast(c)) c = t->BasisCurve();
  return c;
}

}  // namespace host::geom
