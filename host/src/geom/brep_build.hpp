// Small pieces for bodies built face by face (equal tees' blends, handwheels):
// vertices, edges and wires at the tolerance of exact geometry (not installed).
#pragma once

#include <initializer_list>
#include <vector>

#include <BRepLib.hxx>
#include <BRep_Builder.hxx>
#include <Geom2d_Line.hxx>
#include <Geom_Curve.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Edge.hxx>
#include <TopoDS_Face.hxx>
#include <TopoDS_Shell.hxx>
#include <TopoDS_Solid.hxx>
#include <TopoDS_Vertex.hxx>
#include <TopoDS_Wire.hxx>
#include <gp_Pnt.hxx>

namespace host::geom::detail::brep {

inline constexpr double kPi = 3.14159265358979323846;
// The curves of a body built face by face are exact to far below this.
inline constexpr double kEdgeTol = 1e-7;

inline Handle(Geom2d_Curve) line2d(double u, double v, double du, double dv) {
  return new Geom2d_Line(gp_Pnt2d(u, v), gp_Dir2d(du, dv));
}

inline TopoDS_Vertex vertex(const gp_Pnt& p) {
  TopoDS_Vertex v;
  BRep_Builder().MakeVertex(v, p, kEdgeTol);
  return v;
}

// The edge on c from a (at ua) to b (at ub).
inline TopoDS_Edge edge(const Handle(Geom_Curve)& c, const TopoDS_Vertex& a, double ua, const TopoDS_Vertex& b,
                        double ub) {
  BRep_Builder bb;
  TopoDS_Edge e;
  bb.MakeEdge(e, c, kEdgeTol);
  bb.Add(e, a.Oriented(TopAbs_FORWARD));
  bb.Add(e, b.Oriented(TopAbs_REVERSED));
  bb.Range(e, ua, ub);
  return e;
}

inline TopoDS_Wire wire(const std::vector<TopoDS_Shape>& edges) {
  BRep_Builder bb;
  TopoDS_Wire w;
  bb.MakeWire(w);
  for (const auto& e : edges) bb.Add(w, e);
  w.Closed(Standard_True);
  return w;
}
inline TopoDS_Wire wire(std::initializer_list<TopoDS_Shape> edges) { return wire(std::vector<TopoDS_Shape>(edges)); }

// The solid bounded by faces that close on each other, its pcurves and
// tolerances brought in line with the exact curves.
inline TopoDS_Solid closed_solid(const std::vector<TopoDS_Face>& faces) {
  BRep_Builder bb;
  TopoDS_Shell shell;
  bb.MakeShell(shell);
  for (const auto& f : faces) bb.Add(shell, f);
  shell.Closed(Standard_True);
  TopoDS_Solid solid;
  bb.MakeSolid(solid);
  bb.Add(solid, shell);
  BRepLib::SameParameter(solid, kEdgeTol, Standard_True);
  BRepLib::UpdateTolerances(solid);
  return solid;
}

inline TopoDS_Shape reversed(const TopoDS_Shape& s) { return s.Reversed(); }

}  // namespace host::geom::detail::brep
