// The page of a large plant, written and served live: the irregular run of
// 5,000 legs (irregular_run.hpp, 9,999 parts, no two alike), loaded afresh
// from its model file for every round. In shuffled rounds in one process,
// wall and CPU time (all threads):
//
//   ViewPage     write_view of the model: what `fluvane view` takes to write
//                the page once the model is loaded, the yardstick
//   LivePage     `fluvane shell --view` after the load: the live view's
//                update at the statement's end (every part meshed, the
//                change made) and the page a browser opening the address gets
//                (GET / with the Accept-Encoding Chromium sends), read to its
//                last byte over loopback
//   LiveChange   the same update and the change an open page fetches instead
//                (GET /changes), read to its last byte
//   PartChanged  one part's colour changed after that: the update and the
//                change fetched; change_bytes against the page's page_bytes
//
// Targets: LivePage and LiveChange at most 3 times ViewPage in wall time;
// the change of one part a ten-thousandth of the page or less. With headless
// Chromium, then, the page written by ViewPage opened from disk in a browser
// driven over its DevTools pipe, three times: its first frame drawn (the
// parts' boxes, data-fv-first-frame-ms, from the navigation; target: under
// 1 s), the whole model's (data-fv-full-frame-ms) and its draw calls (far
// fewer than parts).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <httplib.h>

#include <cstdio>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "browser_driver.hpp"
#include "host/files.hpp"
#include "host/journal.hpp"
#include "host/model.hpp"
#include "host/modelfile.hpp"
#include "host/session.hpp"
#include "host/ui.hpp"
#include "host/view.hpp"
#include "irregular_run.hpp"
#include "live_view.hpp"
#include "ratio_reporter.hpp"

namespace {

namespace fs = std::filesystem;

fs::path temp(const std::string& name) {
  return fs::temp_directory_path() / ("fluvane_bench_live_" + std::to_string(::getpid()) + "_" + name);
}
const fs::path kFvm = temp("run.fvm"), kPage = temp("run.html"), kState = temp("state.json");
double g_page_bytes = 0, g_change_bytes = 0;

void warm_up() {
  host::HostOptions o;
  o.state_file = kState.string();
  host::start_host(o);
  host::ui_log().keep_calls = false;  // as the command line runs
  host::JournalRunner r;
  if (r.run_text(irregular::journal(5000), "bench.jou")) std::fprintf(stderr, "the run was not built\n");
  host::ui_log().clear();
  host::save_model(kFvm.string());
  host::write_view(kPage.string());  // the libraries' pools warmed for both sides
}

// A live view's port and token, from the address it prints.
struct Address {
  int port = 0;
  std::string token;
};
Address address_of(const fluvane::LiveView& live) {
  static const std::regex re("^http://127\\.0\\.0\\.1:([0-9]+)/\\?token=([0-9a-f]+)$");
  std::smatch m;
  const std::string a = live.address();
  if (!std::regex_match(a, m, re)) return {};
  return {std::stoi(m[1]), m[2]};
}

// GET path as Chromium asks for it; the body's size, -1 when not answered 200.
long long fetch(const Address& a, const std::string& path) {
  httplib::Client client("127.0.0.1", a.port);
  client.set_read_timeout(120, 0);
  const httplib::Headers headers{{"Accept-Encoding", "gzip, deflate, br, zstd"}, {"X-Fluvane-Token", a.token}};
  const auto res = client.Get(path.c_str(), headers);
  return res && res->status == 200 ? static_cast<long long>(res->body.size()) : -1;
}

void ViewPage(benchmark::State& st) {
  for (auto _ : st) {
    st.PauseTiming();
    host::load_model(kFvm.string());
    st.ResumeTiming();
    host::write_view(kPage.string());
  }
  g_page_bytes = static_cast<double>(fs::file_size(kPage));
  st.counters["page_bytes"] = g_page_bytes;
}

// The shell's live view right after the model was loaded, and what it sends for `path`.
void served(benchmark::State& st, const std::string& path) {
  for (auto _ : st) {
    st.PauseTiming();
    host::load_model(kFvm.string());
    auto live = std::make_unique<fluvane::LiveView>("Fluvane");
    const Address a = address_of(*live);
    st.ResumeTiming();
    live->after_statement();
    const long long bytes = fetch(a, path);
    st.PauseTiming();
    live.reset();
    st.ResumeTiming();
    if (bytes < 0) {
      st.SkipWithError("the live view did not answer");
      return;
    }
    st.counters["bytes"] = static_cast<double>(bytes);
  }
}
void LivePage(benchmark::State& st) { served(st, "/"); }
void LiveChange(benchmark::State& st) { served(st, "/changes?from=0"); }

void PartChanged(benchmark::State& st) {
  int round = 0;
  for (auto _ : st) {
    st.PauseTiming();
    host::load_model(kFvm.string());
    auto live = std::make_unique<fluvane::LiveView>("Fluvane");
    const Address a = address_of(*live);
    live->after_statement();
    host::JournalRunner r;
    const int errors = r.run_text(std::string("op elan_ui::set_part_inst_color :parts /Piping1/Straight1 :color :rgb ") +
                                      (++round % 2 ? "1,0,0" : "0,1,0") + "\n",
                                  "colour.jou");
    host::ui_log().clear();
    st.ResumeTiming();
    live->after_statement();
    const long long bytes = fetch(a, "/changes?from=1");
    st.PauseTiming();
    live.reset();
    st.ResumeTiming();
    if (errors || bytes <= 0) {
      st.SkipWithError("the colour was not changed or not sent");
      return;
    }
    g_change_bytes = static_cast<double>(bytes);
    st.counters["change_bytes"] = g_change_bytes;
  }
}

BENCHMARK(ViewPage)->Iterations(1)->MeasureProcessCPUTime()->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(LivePage)->Iterations(1)->MeasureProcessCPUTime()->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(LiveChange)->Iterations(1)->MeasureProcessCPUTime()->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(PartChanged)->Iterations(1)->MeasureProcessCPUTime()->UseRealTime()->Unit(benchmark::kMillisecond);

const char* const kPairs[][3] = {
    {"LivePage", "ViewPage", "3"},
    {"LiveChange", "ViewPage", "3"},
    {"PartChanged", "ViewPage", "0.5"},
};

// The page of ViewPage in the browser, opened three times: first frame and draw calls.
void first_frames() {
  if (host::browser::find().empty()) {
    std::printf("\nno headless Chromium: the page's first frame not measured\n");
    return;
  }
  std::printf("\nthe page in headless Chromium (1200 x 800): first frame (target: under 1 s), whole model, draw calls\n");
  for (int i = 0; i < 3; ++i) {
    testing_browser::Browser b(1200, 800);
    b.open(host::browser::file_url(kPage.string()));
    if (!b.wait_for("document.body.dataset.fvFullFrameMs !== undefined || document.body.dataset.fvState === 'error'", 120)) {
      std::printf("  the page was not drawn\n");
      return;
    }
    std::printf("  %6.2f s  %6.2f s  %s draw calls for %s parts\n", std::atof(b.state("first-frame-ms").c_str()) / 1e3,
                std::atof(b.state("full-frame-ms").c_str()) / 1e3, b.state("draw-calls").c_str(), b.state("parts").c_str());
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Five rounds, not the reporter's nine: each loads the 9,999 parts afresh.
  static char rounds[] = "--benchmark_repetitions=5";
  std::vector<char*> args(argv, argv + argc);
  args.insert(args.begin() + (argc > 0 ? 1 : 0), rounds);
  const int rc = run_rounds_with_ratios(static_cast<int>(args.size()), args.data(), kPairs, warm_up);
  if (rc == 0 && g_page_bytes > 0 && g_change_bytes > 0)
    std::printf("  one part's colour changed: %.0f bytes sent against the page's %.0f (%.2g; target <= 1e-4)\n",
                g_change_bytes, g_page_bytes, g_change_bytes / g_page_bytes);
  if (rc == 0) first_frames();
  for (const auto& f : {kFvm, kPage, kState}) fs::remove(f);
  fs::remove(kState.string() + ".lock");
  return rc;
}
