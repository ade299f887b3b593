// A shape's STEP file read back with OpenCASCADE's reader, for the body tests.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <BRepBndLib.hxx>
#include <BRepCheck_Analyzer.hxx>
#include <BRepGProp.hxx>
#include <Bnd_Box.hxx>
#include <GProp_GProps.hxx>
#include <STEPControl_Reader.hxx>
#include <TopExp_Explorer.hxx>

#include "host/geom/io.hpp"
#include "host/modelfile.hpp"

namespace geomtest {

// The volume integrated about the middle of the shape's box: far from the
// origin, moments about the origin swamp the figure.
inline double volume_about_centre(const TopoDS_Shape& s) {
  Bnd_Box box;
  BRepBndLib::Add(s, box, Standard_False);
  double x0, y0, z0, x1, y1, z1;
  box.Get(x0, y0, z0, x1, y1, z1);
  GProp_GProps g(gp_Pnt((x0 + x1) / 2, (y0 + y1) / 2, (z0 + z1) / 2));
  BRepGProp::VolumeProperties(s, g, 1e-10, Standard_True);
  return g.Mass();
}

// Exports the shape as the one part of a STEP file and reads it back: one
// solid, valid without healing, of volume v0 (1e-6 relative).
inline void expect_step_reads_back(const TopoDS_Shape& shape, double v0) {
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("fv_read_back_" + std::to_string(::getpid()) + ".stp");
  host::geom::StepNode root{"Plant", std::nullopt, std::nullopt, {}};
  root.children.push_back({"Part", shape, std::nullopt, {}});
  host::geom::write_step(root, file);
  STEPControl_Reader reader;
  ASSERT_EQ(reader.ReadFile(file.string().c_str()), IFSelect_RetDone);
  reader.TransferRoots();
  int solids = 0;
  for (TopExp_Explorer ex(reader.OneShape(), TopAbs_SOLID); ex.More(); ex.Next(), ++solids) {
    EXPECT_TRUE(BRepCheck_Analyzer(ex.Current()).IsValid());
    EXPECT_NEAR(volume_about_centre(ex.Current()), v0, 1e-6 * v0);
  }
  EXPECT_EQ(solids, 1);
  std::filesystem::remove(file);
}

// The model exported to STEP and read back: each solid's validity without
// healing and its volume, in the file's order.
struct ReadSolid {
  bool valid;
  double volume;
};
inline std::vector<ReadSolid> model_read_back_from_step() {
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("fv_model_read_back_" + std::to_string(::getpid()) + ".stp");
  host::export_step(file.string(), true);
  STEPControl_Reader reader;
  std::vector<ReadSolid> out;
  if (reader.ReadFile(file.string().c_str()) == IFSelect_RetDone) {
    reader.TransferRoots();
    for (TopExp_Explorer ex(reader.OneShape(), TopAbs_SOLID); ex.More(); ex.Next())
      out.push_back({BRepCheck_Analyzer(ex.Current()).IsValid() == Standard_True, volume_about_centre(ex.Current())});
  }
  std::filesystem::remove(file);
  return out;
}

}  // namespace geomtest
