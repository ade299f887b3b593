// Helpers of the dialog engine tests: a fixture that resets the engine and the
// UI log, and short ways to feed inputs and read the recorded calls.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "host/dialog/engine.hpp"
#include "host/dialog/guard.hpp"
#include "host/dialog/hostops.hpp"
#include "host/dialog/preview.hpp"
#include "host/error.hpp"
#include "host/registry.hpp"
#include "host/ui.hpp"

namespace dialog_test {

using namespace host;
using namespace host::dialog;

inline Input kwi(std::string_view k, int line = 0) {
  Input in = Input::value_of(Value::kw(k));
  in.where = {"test.jou", line, 1};
  return in;
}
inline Input val(Value v, int line = 0) {
  Input in = Input::value_of(std::move(v));
  in.where = {"test.jou", line, 1};
  return in;
}
inline Input of_kind(InputKind k, Value v = {}) {
  Input in;
  in.kind = k;
  in.value = std::move(v);
  return in;
}
inline Input pick(std::string path, std::optional<Point3> at = {}) {
  Input in;
  in.kind = InputKind::Pick;
  in.path = std::move(path);
  in.pos = at;
  return in;
}
inline void ok() { feed(of_kind(InputKind::Complete)); }
inline void cancel() { feed(of_kind(InputKind::Cancel)); }

// The recorded UI calls, each as its printed form.
inline std::vector<std::string> calls(std::string_view op_prefix = {}) {
  std::vector<std::string> out;
  for (const auto& c : ui_log().calls)
    if (op_prefix.empty() || c.op.rfind(op_prefix, 0) == 0) out.push_back(c.str());
  return out;
}
inline bool called(std::string_view printed) {
  const auto all = calls();
  return std::find(all.begin(), all.end(), printed) != all.end();
}
// Transition keys taken since the trace was cleared.
inline std::vector<std::string> transitions() {
  std::vector<std::string> out;
  for (const auto& t : trace())
    if (t.rfind("transition ", 0) == 0) out.push_back(t.substr(11));
  return out;
}
inline bool took(std::string_view key) {
  const auto t = transitions();
  return std::find(t.begin(), t.end(), key) != t.end();
}
inline std::string last_message() { return ui_log().messages.empty() ? std::string() : ui_log().messages.back(); }

class DialogTest : public ::testing::Test {
protected:
  void SetUp() override {
    host::dialog::reset();
    ui_log().clear();
  }
  void TearDown() override {
    host::dialog::reset();
    ui_log().clear();
  }
};

}  // namespace dialog_test
