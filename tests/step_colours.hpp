// A STEP file read back with OpenCASCADE's XCAF reader: the colour of each
// named part and the colours its faces carry of their own.
#pragma once

#include <array>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <BRepGProp.hxx>
#include <GProp_GProps.hxx>
#include <Quantity_Color.hxx>
#include <STEPCAFControl_Reader.hxx>
#include <TDF_LabelSequence.hxx>
#include <TDataStd_Name.hxx>
#include <TDocStd_Document.hxx>
#include <TopExp_Explorer.hxx>
#include <XCAFApp_Application.hxx>
#include <XCAFDoc_ColorTool.hxx>
#include <XCAFDoc_DocumentTool.hxx>
#include <XCAFDoc_ShapeTool.hxx>
#include <gp_Pnt.hxx>

namespace steptest {

using Rgb = std::array<double, 3>;

struct FaceColour {
  gp_Pnt centroid;
  Rgb rgb;
};

struct PartColours {
  std::optional<Rgb> part;
  std::vector<FaceColour> faces;  // in the read shape's face order
};

// Every simple shape of the file by name; empty when the file cannot be read.
inline std::map<std::string, PartColours> read_colours(const std::string& file) {
  std::map<std::string, PartColours> out;
  Handle(XCAFApp_Application) app = XCAFApp_Application::GetApplication();
  Handle(TDocStd_Document) doc;
  app->NewDocument("MDTV-XCAF", doc);
  STEPCAFControl_Reader reader;
  reader.SetColorMode(Standard_True);
  reader.SetNameMode(Standard_True);
  if (reader.ReadFile(file.c_str()) != IFSelect_RetDone || !reader.Transfer(doc)) {
    app->Close(doc);
    return out;
  }
  const auto shapes = XCAFDoc_DocumentTool::ShapeTool(doc->Main());
  const auto colours = XCAFDoc_DocumentTool::ColorTool(doc->Main());
  auto rgb_of = [](const Quantity_Color& c) {
    Rgb v;
    c.Values(v[0], v[1], v[2], Quantity_TOC_RGB);
    return v;
  };
  TDF_LabelSequence all;
  shapes->GetShapes(all);
  for (int i = 1; i <= all.Length(); ++i) {
    const TDF_Label& l = all.Value(i);
    if (!shapes->IsSimpleShape(l)) continue;
    Handle(TDataStd_Name) n;
    if (!l.FindAttribute(TDataStd_Name::GetID(), n)) continue;
    PartColours& p = out[TCollection_AsciiString(n->Get()).ToCString()];
    Quantity_Color c;
    const TopoDS_Shape s = shapes->GetShape(l);
    if (colours->GetColor(l, XCAFDoc_ColorSurf, c) || colours->GetColor(s, XCAFDoc_ColorSurf, c)) p.part = rgb_of(c);
    for (TopExp_Explorer ex(s, TopAbs_FACE); ex.More(); ex.Next()) {
      if (!colours->GetColor(ex.Current(), XCAFDoc_ColorSurf, c)) continue;
      GProp_GProps g;
      BRepGProp::SurfaceProperties(ex.Current(), g);
      p.faces.push_back({g.CentreOfMass(), rgb_of(c)});
    }
  }
  app->Close(doc);
  return out;
}

}  // namespace steptest
