// A pipe's cross-section by bare OpenCASCADE calls: the face the pipe-run
// floors sweep into their straights and elbows.
#pragma once

#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <TopoDS_Face.hxx>
#include <gp_Ax2.hxx>
#include <gp_Circ.hxx>
#include <gp_Pln.hxx>

inline TopoDS_Face bare_annulus(const gp_Pnt& at, const gp_Dir& normal, double outer_radius, double inner_radius) {
  const gp_Ax2 ax(at, normal);
  const TopoDS_Wire outer = BRepBuilderAPI_MakeWire(BRepBuilderAPI_MakeEdge(gp_Circ(ax, outer_radius)));
  TopoDS_Wire inner = BRepBuilderAPI_MakeWire(BRepBuilderAPI_MakeEdge(gp_Circ(ax, inner_radius)));
  inner.Reverse();
  BRepBuilderAPI_MakeFace mf(gp_Pln(at, normal), outer, Standard_True);
  mf.Add(inner);
  return mf.Face();
}
