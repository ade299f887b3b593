// The adapter groups of the operation registry and what they share.
#pragma once

#include <vector>

#include "host/inquiry.hpp"
#include "host/tokens.hpp"

namespace host::tokens {

// Workplanes, 2D geometry, wire geometry.
void define_workplane_ops(OperationRegistry& r);
// Solid modelling and placement.
void define_model_ops(OperationRegistry& r);
// oli::get_selection and the geometry inquiries.
void define_select_ops(OperationRegistry& r);
// Model-tree actions: parts, assemblies, names, owners, deletion, colours.
void define_tree_ops(OperationRegistry& r);
// 3D distance dimensions and their inquiries.
void define_doc3d_ops(OperationRegistry& r);

// Foci the adapters ask items for.
inline const std::vector<SelType> kPart{SelType::Part};
inline const std::vector<SelType> kPartOrAssembly{SelType::Part, SelType::Assembly};
inline const std::vector<SelType> kAssembly{SelType::Assembly};
inline const std::vector<SelType> kWorkplane{SelType::Workplane};
inline const std::vector<SelType> kFace{SelType::Face};
inline const std::vector<SelType> kPlane{SelType::Plane};
inline const std::vector<SelType> kCylinder{SelType::Cylinder};
inline const std::vector<SelType> kEdge{SelType::Edge3d};
inline const std::vector<SelType> kFaceOrEdge{SelType::Face, SelType::Edge3d};
inline const std::vector<SelType> kCoordSys{SelType::CoordSys};

// A space after :dest-space / :source-space: :global or a workplane.
inline Space space(TokenStream& ts) {
  if (ts.accept("global")) return Space::global();
  return Space::of(ts.item(kWorkplane));
}

}  // namespace host::tokens
