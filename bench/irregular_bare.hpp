// The floor of the irregular run (irregular_run.hpp): its straights and
// elbows by bare OpenCASCADE calls, each solid its own, kept as the model
// keeps its parts.
#pragma once

#include <BRepPrimAPI_MakePrism.hxx>
#include <BRepPrimAPI_MakeRevol.hxx>
#include <TopoDS_Shape.hxx>

#include <cmath>
#include <vector>

#include "bare_annulus.hpp"
#include "irregular_run.hpp"

namespace irregular {

// The DN50 DIN run's annulus and its elbows' bend radius.
constexpr double kOuter = 30.15, kInner = 27.25, kBend = 76.0;

// Each straight between the tangent points of the elbows at its ends, each
// elbow turning the annulus about an axis kBend beside them.
inline std::vector<TopoDS_Shape> bare_run(int legs) {
  std::vector<gp_Pnt> p{gp_Pnt(0, 0, 0)};
  for (const auto& c : corners(legs)) p.emplace_back(c.at[0], c.at[1], c.at[2]);
  auto dir = [&](std::size_t i) { return gp_Dir(gp_Vec(p[i], p[i + 1])); };
  auto tangent = [&](std::size_t i) {  // from the corner p[i] to the ends of its elbow
    return i == 0 || i + 1 == p.size() ? 0.0 : kBend * std::tan(dir(i - 1).Angle(dir(i)) / 2);
  };
  std::vector<TopoDS_Shape> kept;
  kept.reserve(2 * p.size());
  for (std::size_t i = 0; i + 1 < p.size(); ++i) {
    const gp_Dir d = dir(i);
    const double from = tangent(i), to = p[i].Distance(p[i + 1]) - tangent(i + 1);
    const TopoDS_Face face = bare_annulus(p[i].Translated(gp_Vec(d) * from), d, kOuter, kInner);
    kept.push_back(BRepPrimAPI_MakePrism(face, gp_Vec(d) * (to - from)).Shape());
    if (i + 2 == p.size()) break;
    const gp_Dir next = dir(i + 1);
    const gp_Pnt start = p[i].Translated(gp_Vec(d) * to);
    const gp_Dir side(gp_Vec(next) - gp_Vec(d) * gp_Vec(next).Dot(gp_Vec(d)));
    const gp_Ax1 axis(start.Translated(gp_Vec(side) * kBend), d.Crossed(next));
    kept.push_back(BRepPrimAPI_MakeRevol(bare_annulus(start, d, kOuter, kInner), axis, d.Angle(next)).Shape());
  }
  return kept;
}

}  // namespace irregular
