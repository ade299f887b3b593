// A component's first build through its command's dialog, in rounds against
// its floor: a host session of the benchmark's own, the dialog started with
// the sizes untimed, the build timed, the dialog completed untimed.
#pragma once

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "host/format.hpp"
#include "host/inquiry.hpp"
#include "host/journal.hpp"
#include "host/kernel.hpp"
#include "host/session.hpp"
#include "host/tree.hpp"

namespace fvbench {

// Starts the benchmark's host session afresh: an empty model, with a state
// file of its own.
inline void fresh_session() {
  host::HostOptions o;
  o.state_file =
      (std::filesystem::temp_directory_path() / ("fluvane_bench_first_" + std::to_string(::getpid()))).string();
  host::start_host(o);
}

// The journal runner of the benchmark's host session, started on first use.
inline host::JournalRunner& session_runner() {
  static host::JournalRunner* r = [] {
    fresh_session();
    return new host::JournalRunner;
  }();
  return *r;
}

// Runs `start` (the command with its sizes), then `build`, timed when st is
// given (its timing paused), then "complete"; answers the one part of the
// model whose FV_INFO "Typ" is typ (the round before deleted its part), nil
// when none was built or the journal showed other than `refusals` errors.
inline host::Value build_through_dialog(benchmark::State* st, const std::string& start, const std::string& build,
                                        const char* typ, int refusals = 0) {
  host::JournalRunner& r = session_runner();
  int errors = r.run_text(start, "bench.jou");
  if (st) st->ResumeTiming();
  errors += r.run_text(build, "bench.jou");
  if (st) st->PauseTiming();
  errors += r.run_text("complete\n", "bench.jou");
  if (errors != refusals) return {};
  for (const host::Value& c : oli::sd_inq_obj_children(oli::sd_pathname_to_obj("/")))
    if (oli::sd_inq_item_attribute(c, "FV_INFO", "Typ") == host::Value(typ)) return c;
  return {};
}

// Where a size stands in its table (a benchmark holds a copy of its size):
// each size's straight is laid at its own place.
template <class Size, std::size_t N>
std::size_t size_index(const Size (&sizes)[N], const Size& size) {
  for (std::size_t i = 0; i < N; ++i)
    if (std::string_view(sizes[i].key) == size.key) return i;
  return N;
}

// A first build by the connection pick of the far end of the straight at
// `straight_path` (its axis along x at y, to x = 1000; the pick on the pipe's
// top, dy its outside diameter; each size's straight apart from the others,
// whose ends would take the pick's end):
// `start` run, the pick timed when st is given (its timing paused), then
// "complete"; answers the part of FV_INFO "Typ" typ beside the straight, nil
// when none was built or the journal showed errors.
inline host::Value pick_at_pipe_end(benchmark::State* st, const std::string& start, const std::string& straight_path,
                                    double y, double dy, const char* typ) {
  host::JournalRunner& r = session_runner();
  int errors = r.run_text(start, "bench.jou");
  if (st) st->ResumeTiming();
  errors += r.run_text(
      host::format(":connection_part pick ~a @ 1000,~a,~a\n",
                   {host::Value(straight_path), host::Value(y), host::Value(dy / 2)}),
      "bench.jou");
  if (st) st->PauseTiming();
  errors += r.run_text("complete\n", "bench.jou");
  if (errors != 0) return {};
  for (const host::Value& c : oli::sd_inq_obj_children(oli::sd_inq_parent_obj(oli::sd_pathname_to_obj(straight_path))))
    if (oli::sd_inq_item_attribute(c, "FV_INFO", "Typ") == host::Value(typ)) return c;
  return {};
}

// The rounds of a first build: `forget` what was kept before each (the
// kernel's recent sweeps too), `once`
// (answering the part) timed inside, the part's volume counted and the part
// deleted untimed.
template <class Forget, class Once>
void first_builds(benchmark::State& st, Forget forget, Once once) {
  double volume = 0;
  for (auto _ : st) {
    st.PauseTiming();
    forget();
    host::forget_recent_sweeps();
    const host::Value part = once(&st);
    if (part.is_nil()) {
      st.SkipWithError("the part was not built");
      return;
    }
    volume = oli::part_volume(part);
    elan::delete_3d(part);
    st.ResumeTiming();
  }
  st.counters["volume"] = volume;
}

}  // namespace fvbench
