// Loading part packages into the running model.
#include "host/error.hpp"
#include "host/model.hpp"
#include "host/modelfile.hpp"

namespace frame2_ui {

host::Value load_package(const std::string& path) {
  host::Handle h;
  try {
    h = host::read_package(path);
  } catch (const host::ActionError&) {
    throw;
  } catch (const host::HostError& e) {
    throw host::ActionError(e.what());
  }
  host::model().set_current_part(h);
  host::model().note_placed(h);
  return h;
}

}  // namespace frame2_ui
