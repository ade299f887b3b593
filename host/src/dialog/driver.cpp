// The dialog engine as the journal runner's command driver.
#include "host/dialog/engine.hpp"
#include "host/journal.hpp"

namespace host::dialog {

namespace {

class DialogDriver : public CommandDriver {
public:
  bool is_command(std::string_view name) const override { return host::dialog::is_command(name); }
  void start(std::string_view name, const SourcePos& at) override { host::dialog::start(name, {}, at); }
  void feed(const Input& in) override { host::dialog::feed(in); }
  bool running() const override { return host::dialog::running(); }
  std::string status() const override { return status_line(); }
};

}  // namespace

void install_command_driver() {
  static DialogDriver driver;
  set_default_command_driver(&driver);
}

}  // namespace host::dialog
