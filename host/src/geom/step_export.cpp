// STEP AP214 export of a tree of named parts and assemblies with colours.
#include <functional>
#include <mutex>
#include <utility>
#include <vector>

#include <IFSelect_ReturnStatus.hxx>
#include <Message.hxx>
#include <Message_Messenger.hxx>
#include <Message_Printer.hxx>
#include <Interface_Static.hxx>
#include <Quantity_Color.hxx>
#include <STEPCAFControl_Controller.hxx>
#include <STEPCAFControl_Writer.hxx>
#include <STEPControl_StepModelType.hxx>
#include <TCollection_ExtendedString.hxx>
#include <TDataStd_Name.hxx>
#include <TDocStd_Document.hxx>
#include <XCAFApp_Application.hxx>
#include <XCAFDoc_ColorTool.hxx>
#include <XCAFDoc_DocumentTool.hxx>
#include <XCAFDoc_ShapeTool.hxx>

#include "body_internal.hpp"
#include "host/files.hpp"
#include "host/geom/io.hpp"
#include "xcaf_doc.hpp"

namespace host::geom {

using namespace detail;

namespace {

// The STEP translator keeps its settings in process-wide statics.
std::mutex& step_mutex() {
  static std::mutex m;
  return m;
}

// The translator reports its statistics through the default messenger;
// the host shows nothing it was not asked to, so they are held back while
// the export runs (warnings and failures still come through).
class QuietMessenger {
public:
  QuietMessenger() {
    for (const auto& p : Message::DefaultMessenger()->Printers()) {
      saved_.emplace_back(p, p->GetTraceLevel());
      if (p->GetTraceLevel() < Message_Warning) p->SetTraceLevel(Message_Warning);
    }
  }
  ~QuietMessenger() {
    for (const auto& [p, level] : saved_) p->SetTraceLevel(level);
  }
  QuietMessenger(const QuietMessenger&) = delete;
  QuietMessenger& operator=(const QuietMessenger&) = delete;

private:
  std::vector<std::pair<Handle(Message_Printer), Message_Gravity>> saved_;
};

}  // namespace

void write_step(const StepNode& root, const std::filesystem::path& path) {
  constexpr std::string_view op = "STEP export";
  std::lock_guard<std::mutex> lock(step_mutex());
  const QuietMessenger quiet;
  std::string tmp;
  try {
    tmp = create_temp_beside(path.string());
  } catch (const host::HostError&) {
    fail(op, "cannot write " + path.string());
  }
  try {
  guarded(op, [&] {
    const XcafDoc xcaf;
    const Handle(XCAFDoc_ShapeTool)& shapes = xcaf.shapes;
    const Handle(XCAFDoc_ColorTool)& colours = xcaf.colours;
    auto name = &XcafDoc::name;
    auto colour = [&](const TDF_Label& l, const StepNode& n, XCAFDoc_ColorType type) {
      if (n.color)
        colours->SetColor(l, Quantity_Color((*n.color)[0], (*n.color)[1], (*n.color)[2], Quantity_TOC_RGB), type);
    };
    auto part = [&](const StepNode& n) {
      if (n.shape->IsNull()) fail(op, "part \"" + n.name + "\" has no shape");
      const TDF_Label l = shapes->AddShape(*n.shape, Standard_False);
      colour(l, n, XCAFDoc_ColorSurf);
      name(l, n.name);
      return l;
    };
    std::function<TDF_Label(const StepNode&)> add = [&](const StepNode& n) -> TDF_Label {
      if (n.shape && n.children.empty()) return part(n);
      // An assembly; a node with a shape and children holds its own shape
      // as its first component.
      const TDF_Label l = shapes->NewShape();
      auto component = [&](const TDF_Label& child, const std::string& cname) {
        name(shapes->AddComponent(l, child, TopLoc_Location()), cname);
      };
      if (n.shape) component(part(n), n.name);
      for (const auto& c : n.children) component(add(c), c.name);
      colour(l, n, XCAFDoc_ColorGen);
      name(l, n.name);
      return l;
    };
    add(root);
    shapes->UpdateAssemblies();

    STEPCAFControl_Controller::Init();
    Interface_Static::SetCVal("write.step.schema", "AP214IS");
    Interface_Static::SetCVal("write.step.unit", "MM");
    STEPCAFControl_Writer w;
    w.SetColorMode(Standard_True);
    w.SetNameMode(Standard_True);
    if (!w.Transfer(xcaf.doc(), STEPControl_AsIs)) fail(op, "the model cannot be translated");
    if (w.Write(tmp.c_str()) != IFSelect_RetDone) fail(op, "cannot write " + path.string());
  });
  } catch (...) {
    std::error_code ec;
    std::filesystem::remove(tmp, ec);
    throw;
  }
  try {
    commit_temp(tmp, path.string());
  } catch (const host::HostError&) {
    fail(op, "cannot write " + path.string());
  }
}

}  // namespace host::geom
