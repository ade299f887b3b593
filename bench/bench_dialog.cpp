// Cost of the dialog engine per input: start a command, feed 1,000 inputs
// (variable keywords and values, each a full pass through the state machine
// with its GUI updates and value display), end it. Reported as time per input.
#include <benchmark/benchmark.h>

#include <vector>

#include "host/dialog/engine.hpp"
#include "host/ui.hpp"

namespace {

using namespace host;
using namespace host::dialog;

void define_bench_dialog() {
  DialogDef d;
  d.name = "fv_bench_dialog";
  d.title = "Bench";
  d.runtime_ranges = true;
  d.locals = {{"builds", Value(0)}};
  auto build = [](Run& r, bool) -> Value {
    r.set("builds", Value(r.get("builds").as_int() + 1));
    return {};
  };
  d.vars = {choice("type", "Type").range({Value("DIN"), Value("ANSI")}).init(Value("DIN")).on_input(build),
            text("note", "Note").keep_for_session(),
            length("wall", "Wall").on_input(build),
            toggle("edit", "Edit"),
            point("origin", "Origin").on_input(build)};
  register_dialog(std::move(d));
}

std::vector<Input> make_inputs(int n) {
  const std::vector<Value> cycle = {Value::kw("type"),   Value("ANSI"), Value::kw("note"),   Value("pipe run"),
                                    Value::kw("wall"),   Value(2.9),    Value::kw("edit"),   Value::kw("on"),
                                    Value::kw("origin"), Value(Point3{100, 0, 0})};
  std::vector<Input> out;
  for (int i = 0; i < n; ++i) out.push_back(Input::value_of(cycle[static_cast<std::size_t>(i) % cycle.size()]));
  return out;
}

void BM_DialogInputs(benchmark::State& state) {
  reset();
  define_bench_dialog();
  constexpr int kInputs = 1000;
  const std::vector<Input> inputs = make_inputs(kInputs);
  Input cancel;
  cancel.kind = InputKind::Cancel;
  for (auto _ : state) {
    ui_log().clear();
    clear_trace();
    start("fv_bench_dialog");
    for (const auto& in : inputs) feed(in);
    feed(cancel);
    benchmark::DoNotOptimize(last_action_result());
  }
  state.counters["per_input"] = benchmark::Counter(static_cast<double>(state.iterations()) * kInputs,
                                                   benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  reset();
}
BENCHMARK(BM_DialogInputs)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
