#include "host/seltype.hpp"

#include <array>
#include <utility>

namespace host {

namespace {
constexpr std::array<std::pair<SelType, std::string_view>, 20> kNames{{
    {SelType::Circle3d, "sd-circle-3d-seltype"},
    {SelType::Arc3d, "sd-arc-3d-seltype"},
    {SelType::Edge3d, "sd-edge-3d-seltype"},
    {SelType::Plane, "sd-plane-seltype"},
    {SelType::Cylinder, "sd-cylinder-seltype"},
    {SelType::Torus, "sd-torus-seltype"},
    {SelType::Cone, "sd-cone-seltype"},
    {SelType::Face, "sd-face-seltype"},
    {SelType::Part, "sd-part-seltype"},
    {SelType::Assembly, "sd-assembly-seltype"},
    {SelType::Workplane, "sd-workplane-seltype"},
    {SelType::CoordSys, "sd-coord-sys-object-seltype"},
    {SelType::Annotation3d, "sd-3d-annotation-seltype"},
    {SelType::Line2d, "sd-line-2d-seltype"},
    {SelType::Circle2d, "sd-circle-2d-seltype"},
    {SelType::CLine2d, "sd-c-line-2d-seltype"},
    {SelType::CEdge2d, "sd-c-edge-2d-seltype"},
    {SelType::Edge2d, "sd-edge-2d-seltype"},
    {SelType::Fillet2d, "sd-fillet-2d-seltype"},
    {SelType::MatchVertex2d, "sd-match-vertex-2d-seltype"},
}};
}  // namespace

std::string_view seltype_name(SelType t) {
  for (const auto& [k, n] : kNames)
    if (k == t) return n;
  return "";
}

std::optional<SelType> seltype_from_name(std::string_view name) {
  if (name == "s_face") return SelType::Face;
  if (name == "s_part") return SelType::Part;
  if (name == "s_assembly") return SelType::Assembly;
  if (name == "s_workplane") return SelType::Workplane;
  for (const auto& [k, n] : kNames)
    if (n == name) return k;
  return std::nullopt;
}

bool seltype_is_face(SelType t) {
  return t == SelType::Plane || t == SelType::Cylinder || t == SelType::Torus || t == SelType::Cone ||
         t == SelType::Face;
}
bool seltype_is_edge(SelType t) {
  return t == SelType::Circle3d || t == SelType::Arc3d || t == SelType::Edge3d;
}
bool seltype_is_2d(SelType t) {
  return t == SelType::Line2d || t == SelType::Circle2d || t == SelType::CLine2d || t == SelType::CEdge2d ||
         t == SelType::Edge2d || t == SelType::Fillet2d || t == SelType::MatchVertex2d;
}

}  // namespace host
