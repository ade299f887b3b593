// A fresh XCAF document (assembly structure, names, colours) for the
// exporters, closed when it goes out of scope.
#pragma once

#include <string>

#include <TCollection_ExtendedString.hxx>
#include <TDataStd_Name.hxx>
#include <TDocStd_Document.hxx>
#include <XCAFApp_Application.hxx>
#include <XCAFDoc_ColorTool.hxx>
#include <XCAFDoc_DocumentTool.hxx>
#include <XCAFDoc_ShapeTool.hxx>

namespace host::geom::detail {

// Opens a document in the process's shared XCAF application and fetches the shape and colour tools
// through which a caller fills it before taking it from doc().
class XcafDoc {
public:
  XcafDoc() : app_(XCAFApp_Application::GetApplication()) {
    app_->NewDocument("MDTV-XCAF", doc_);
    // Both tools are attributes under the main label, so the document must exist first.
    shapes = XCAFDoc_DocumentTool::ShapeTool(doc_->Main());
    colours = XCAFDoc_DocumentTool::ColorTool(doc_->Main());
  }
  ~XcafDoc() {
    if (!doc_.IsNull() && doc_->IsOpened()) app_->Close(doc_);
  }
  // A copy would share the handle and close the document under the other.
  XcafDoc(const XcafDoc&) = delete;
  XcafDoc& operator=(const XcafDoc&) = delete;

  const Handle(TDocStd_Document)& doc() const { return doc_; }
  static void name(const TDF_Label& l, const std::string& n) {
    // Standard_True reads the bytes as UTF-8; otherwise a two-byte "é" would become two
    // characters.
    TDataStd_Name::Set(l, TCollection_ExtendedString(n.c_str(), Standard_True));
  }

  Handle(XCAFDoc_ShapeTool) shapes;
  Handle(XCAFDoc_ColorTool) colours;

private:
  Handle(XCAFApp_Application) app_;
  Handle(TDocStd_Document) doc_;
};

}  // namespace host::geom::detail
