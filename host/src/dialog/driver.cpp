// The dialog engine as the journal runner's command driver.
#include "host/dialog/engine.hpp"
#include "host/journal.hpp"
#include "host/model.hpp"
#include "internal.hpp"

namespace host::dialog {

namespace {

// Forwards the journal runner's calls to the dialog engine's free functions, and keeps one value
// of its own: the next object id at the moment a command starts with no dialog open.
class DialogDriver : public CommandDriver {
public:
  bool is_command(std::string_view name) const override { return host::dialog::is_command(name); }
  void start(std::string_view name, const SourcePos& at) override {
    // Read before the start, since starting a command may already create objects. A command
    // started over a running one keeps the outer run's number.
    if (!running()) first_ = Model::next_object_id();
    host::dialog::start(name, {}, at);
  }
  void feed(const Input& in) override { host::dialog::feed(in); }
  void settle() override { host::dialog::settle(); }
  bool running() const override { return host::dialog::running(); }
  std::string status() const override { return status_line(); }
  std::uint64_t first_object_of_run() const override { return first_; }
  bool confirming() const override {
    const Run* r = top();
    return r && r->fw.confirmation_dialog_flag;
  }
  std::uint64_t silent_refusals() const override { return silent_refusals_so_far(); }

private:
  std::uint64_t first_ = 0;
};

}  // namespace

void install_command_driver() {
  static DialogDriver driver;
  set_default_command_driver(&driver);
}

}  // namespace host::dialog
