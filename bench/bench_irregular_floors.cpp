// The irregular pipe run of 5,000 legs (irregular_run.hpp: 9,999 parts, no
// two alike) against OpenCASCADE's own work on the same solids, in shuffled
// rounds in one process (run_rounds_with_ratios), CPU time of all threads:
//
//   RunBuild      the run routed through the "Polygon Pipe" dialog
//   BareRun       the floor: the same straights and elbows by bare calls (an
//                 annulus face and a prism or a revolve each), kept
//   SaveModel     save_model of the bodies as built (every body new)
//   BinToolsWrite the floor: BinTools::Write of one compound of the parts'
//                 shapes to a file, one thread
//   LoadModel     load_model of that save
//   BinToolsRead  the floor: BinTools::Read of that compound's file
//   LoadFresh     load_model of that save in a fresh process of this program,
//                 as a designer loads a model another process saved: the
//                 host started, then the load timed (CPU of all its threads,
//                 the page faults it took counted)
//   ReadFresh     the floor: BinTools::Read of the compound's file in a
//                 fresh process
//   FreshPairs    the two fresh processes in turn, 15 pairs, the ratio of
//                 their CPU times per pair: its median is the figure quoted
//                 for the fresh load (the rounds' medians above move apart
//                 on a machine whose load comes and goes)
//   StepExport    export_step of the loaded model (3 rounds: 20 s each)
//   XcafWrite     the floor: OpenCASCADE's STEP writer over an XCAF document
//                 of the same tree, names, colours and shapes, its reals in
//                 the same 17 digits (the only writer setting of the host's)
//
// The model built once before the rounds is kept aside and saved each round
// with its bodies as built; the loads replace the model a load made.
// Targets: build 0.4 in CPU and 0.25 in instructions, save, load in one process and STEP 1.1; the load in a
// fresh process 1.25 (every body is checked as it is loaded, which
// BinTools' read is not).
//
// With --instructions the run counts the instructions of one save, write,
// load and read instead (instruction_ratios.hpp), with --instructions=all
// of one STEP export and XCAF write, and one build and bare run, too, with
// --instructions=build of one build and bare run alone.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <BRep_Builder.hxx>
#include <BinTools.hxx>
#include <IFSelect_ReturnStatus.hxx>
#include <Interface_Static.hxx>
#include <Quantity_Color.hxx>
#include <STEPCAFControl_Controller.hxx>
#include <STEPCAFControl_Writer.hxx>
#include <StepSelect_FloatFormat.hxx>
#include <TCollection_ExtendedString.hxx>
#include <TDataStd_Name.hxx>
#include <TDocStd_Document.hxx>
#include <TopoDS_Compound.hxx>
#include <XCAFApp_Application.hxx>
#include <XCAFDoc_ColorTool.hxx>
#include <XCAFDoc_DocumentTool.hxx>
#include <XCAFDoc_ShapeTool.hxx>
#include <XSControl_WorkSession.hxx>
#include <IFSelect_ShareOut.hxx>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/geom/body.hpp"
#include "host/journal.hpp"
#include "host/model.hpp"
#include "host/modelfile.hpp"
#include "host/session.hpp"
#include "host/ui.hpp"
#include "bench_support.hpp"
#include "irregular_bare.hpp"
#include "instruction_ratios.hpp"
#include "irregular_run.hpp"
#include "ratio_reporter.hpp"

namespace {

namespace fs = std::filesystem;
using namespace host;

constexpr int kLegs = 5000;

fs::path temp(const std::string& name) {
  return fs::temp_directory_path() / ("fluvane_bench_floors_" + std::to_string(::getpid()) + "_" + name);
}
const fs::path kFvm = temp("run.fvm"), kBrep = temp("run.bin"), kStep = temp("run.step"),
               kFloorStep = temp("floor.step"), kState = temp("state.json");

// The model as the run built it, kept aside, with its bodies as built.
Model g_built;
std::vector<std::pair<PartContents*, std::shared_ptr<geom::Body>>> g_made;
TopoDS_Compound g_all;

// The floor's solids of a counted step, kept as the model keeps its parts and
// let go before the next, as the timed rounds do.
std::vector<TopoDS_Shape> g_bare;

// The run's journal, written once: its text is the benchmark's own work.
const std::string& run_journal() {
  static const std::string text = irregular::journal(kLegs);
  return text;
}

void route_run(benchmark::State* st) {
  model().reset();
  if (st) st->ResumeTiming();
  JournalRunner r;
  const int errors = r.run_text(run_journal(), "bench.jou");
  if (st) st->PauseTiming();
  ui_log().clear();
  if (errors && st) st->SkipWithError("the run was not built");
}

void warm_up() {
  HostOptions o;
  o.state_file = kState.string();
  start_host(o);
  ui_log().keep_calls = false;  // as the command line runs
  route_run(nullptr);
  BRep_Builder bb;
  bb.MakeCompound(g_all);
  for (const Handle& h : model().tree(model().root()))
    if (Object* p = model().get(h); p->kind == ObjKind::Part && p->contents && p->contents->body) {
      g_made.emplace_back(p->contents.get(), p->contents->body);
      if (!p->wire) bb.Add(g_all, p->contents->body->shape());
      if (!p->placement.is_identity()) std::fprintf(stderr, "a placed part: the floors miss its placement\n");
    }
  save_model(kFvm.string());
  for (auto& [c, b] : g_made) c->body = b;
  g_built = std::move(model());
  BinTools::Write(g_all, kBrep.c_str());
  load_model(kFvm.string());
}

void RunBuild(benchmark::State& st) {
  for (auto _ : st) {
    st.PauseTiming();
    route_run(&st);
    st.ResumeTiming();
  }
  load_model(kFvm.string());  // the next load replaces a loaded model
}

void BareRun(benchmark::State& st) {
  for (auto _ : st) {
    auto kept = std::make_unique<std::vector<TopoDS_Shape>>(irregular::bare_run(kLegs));
    st.PauseTiming();
    kept.reset();
    st.ResumeTiming();
  }
}

void save_built() {
  Model loaded = std::move(model());
  model() = std::move(g_built);
  save_model(kFvm.string());
  for (auto& [c, b] : g_made) c->body = b;
  g_built = std::move(model());
  model() = std::move(loaded);
}

void SaveModel(benchmark::State& st) {
  Model loaded = std::move(model());
  model() = std::move(g_built);
  for (auto _ : st) {
    save_model(kFvm.string());
    st.PauseTiming();
    for (auto& [c, b] : g_made) c->body = b;
    st.ResumeTiming();
  }
  g_built = std::move(model());
  model() = std::move(loaded);
}

void write_floor() { BinTools::Write(g_all, kBrep.c_str()); }
void BinToolsWrite(benchmark::State& st) {
  for (auto _ : st) write_floor();
}

void load_saved() { load_model(kFvm.string()); }
void LoadModel(benchmark::State& st) {
  for (auto _ : st) load_saved();
}

void read_floor() {
  TopoDS_Shape back;
  BinTools::Read(back, kBrep.c_str());
}
void BinToolsRead(benchmark::State& st) {
  for (auto _ : st) read_floor();
}

void export_run() { export_step(kStep.string()); }
void StepExport(benchmark::State& st) {
  for (auto _ : st) export_run();
}

// What one fresh process took for its step: CPU of all threads and wall time
// in ms, minor page faults.
struct Fresh {
  double cpu_ms = -1, wall_ms = -1, faults = -1;
};

constexpr char kFreshFlag[] = "--fresh=";

double cpu_ms_now() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

double wall_ms_now() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

double minor_faults() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_minflt);
}

// In the fresh process: "load" starts the host as the command line does and
// loads the model file, "read" reads the compound's file; the step's figures
// are printed. 1 when the step failed.
int run_fresh(const std::string& what, const std::string& path, const std::string& state) {
  if (what == "load") {
    HostOptions o;
    o.state_file = state;
    start_host(o);
    ui_log().keep_calls = false;
  } else if (what != "read") {
    return 2;
  }
  const double c0 = cpu_ms_now(), w0 = wall_ms_now(), f0 = minor_faults();
  bool ok = true;
  if (what == "load") {
    try {
      load_model(path);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "%s\n", e.what());
      ok = false;
    }
  } else {
    TopoDS_Shape back;
    BinTools::Read(back, path.c_str());
    ok = !back.IsNull();
  }
  const double c1 = cpu_ms_now(), w1 = wall_ms_now(), f1 = minor_faults();
  std::printf("%.6f %.6f %.0f\n", c1 - c0, w1 - w0, f1 - f0);
  fs::remove(state);
  fs::remove(state + ".lock");
  return ok ? 0 : 1;
}

// The same from a fresh process of this program.
Fresh fresh(const std::string& what, const fs::path& file) {
  const std::string command = fs::read_symlink("/proc/self/exe").string() + " " + kFreshFlag + what + ":" +
                              file.string() + ":" + temp("fresh_state.json").string();
  Fresh f;
  std::FILE* p = ::popen(command.c_str(), "r");
  if (!p) return f;
  if (std::fscanf(p, "%lf %lf %lf", &f.cpu_ms, &f.wall_ms, &f.faults) != 3) f.cpu_ms = -1;
  if (::pclose(p) != 0) f.cpu_ms = -1;
  return f;
}

// The child's figures as the round's: ratio_reporter.hpp takes "cpu_ms" and
// "wall_ms" for the times.
void fresh_rounds(benchmark::State& st, const std::string& what, const fs::path& file) {
  for (auto _ : st) {
    const Fresh f = fresh(what, file);
    if (f.cpu_ms < 0) {
      st.SkipWithError("the fresh process failed");
      return;
    }
    st.counters["cpu_ms"] = f.cpu_ms;
    st.counters["wall_ms"] = f.wall_ms;
    st.counters["faults"] = f.faults;
  }
}

void LoadFresh(benchmark::State& st) { fresh_rounds(st, "load", kFvm); }
void ReadFresh(benchmark::State& st) { fresh_rounds(st, "read", kBrep); }

// The fresh load against the fresh read pair by pair: the two in turn, the
// one that goes first taking turns, the ratio of their CPU times taken per
// pair and the median quoted, so that a machine whose load comes and goes
// weighs on both sides of each ratio alike.
constexpr int kFreshPairs = 15;
std::vector<double> g_fresh_ratios;
void FreshPairs(benchmark::State& st) {
  for (auto _ : st) {
    std::vector<double> loads, reads;
    g_fresh_ratios.clear();
    for (int i = 0; i < kFreshPairs; ++i) {
      Fresh load, read;
      if (i % 2) {
        read = fresh("read", kBrep);
        load = fresh("load", kFvm);
      } else {
        load = fresh("load", kFvm);
        read = fresh("read", kBrep);
      }
      if (load.cpu_ms < 0 || read.cpu_ms <= 0) {
        st.SkipWithError("a fresh process failed");
        return;
      }
      loads.push_back(load.cpu_ms);
      reads.push_back(read.cpu_ms);
      g_fresh_ratios.push_back(load.cpu_ms / read.cpu_ms);
    }
    st.counters["load_cpu_ms"] = fvbench::median(loads);
    st.counters["read_cpu_ms"] = fvbench::median(reads);
    st.counters["ratio"] = fvbench::median(g_fresh_ratios);
  }
}

bool write_floor_step();
void XcafWrite(benchmark::State& st) {
  for (auto _ : st)
    if (!write_floor_step()) st.SkipWithError("not written");
}

// OpenCASCADE's writer over the model's tree: assemblies with their
// components, parts with their shapes, names and colours.
bool write_floor_step() {
  Handle(XCAFApp_Application) app = XCAFApp_Application::GetApplication();
  Handle(TDocStd_Document) doc;
  app->NewDocument("MDTV-XCAF", doc);
  const Handle(XCAFDoc_ShapeTool) shapes = XCAFDoc_DocumentTool::ShapeTool(doc->Main());
  const Handle(XCAFDoc_ColorTool) colours = XCAFDoc_DocumentTool::ColorTool(doc->Main());
  auto name = [](const TDF_Label& l, const std::string& n) {
    TDataStd_Name::Set(l, TCollection_ExtendedString(n.c_str(), Standard_True));
  };
  const Model& m = model();
  std::function<TDF_Label(const Object&)> add = [&](const Object& o) {
    if (o.kind == ObjKind::Part) {
      const TDF_Label l = shapes->AddShape(o.contents->body->shape(), Standard_False);
      const Color c = shown_color(o);
      colours->SetColor(l, Quantity_Color(c.r, c.g, c.b, Quantity_TOC_RGB), XCAFDoc_ColorSurf);
      name(l, o.name);
      return l;
    }
    const TDF_Label l = shapes->NewShape();
    for (auto id : o.children)
      if (const Object* c = m.get(id); (c->kind == ObjKind::Part && !c->wire && c->contents->body) ||
                                       c->kind == ObjKind::Assembly)
        name(shapes->AddComponent(l, add(*c), TopLoc_Location()), c->name);
    name(l, o.kind == ObjKind::Root ? std::string("Fluvane") : o.name);
    return l;
  };
  add(*m.get(m.root()));
  shapes->UpdateAssemblies();
  STEPCAFControl_Controller::Init();
  Interface_Static::SetCVal("write.step.schema", "AP214IS");
  Interface_Static::SetCVal("write.step.unit", "MM");
  STEPCAFControl_Writer w;
  w.SetColorMode(Standard_True);
  w.SetNameMode(Standard_True);
  if (!w.Transfer(doc, STEPControl_AsIs)) return false;
  const Handle(StepSelect_FloatFormat) exact = new StepSelect_FloatFormat;
  exact->SetFormat("%.16E");
  exact->SetFormatForRange("%.16E", 0, 0);
  exact->SetZeroSuppress(Standard_False);
  const Handle(XSControl_WorkSession)& ws = w.ChangeWriter().WS();
  ws->AddItem(exact);
  ws->SetAppliedModifier(exact, ws->ShareOut());
  const bool written = w.Write(kFloorStep.c_str()) == IFSelect_RetDone;
  app->Close(doc);
  return written;
}

BENCHMARK(RunBuild)->Iterations(1)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BareRun)->Iterations(1)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
BENCHMARK(SaveModel)->Iterations(1)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BinToolsWrite)->Iterations(1)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
BENCHMARK(LoadModel)->Iterations(1)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BinToolsRead)->Iterations(1)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
BENCHMARK(LoadFresh)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(ReadFresh)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(FreshPairs)->Iterations(1)->Repetitions(1)->Unit(benchmark::kSecond);
BENCHMARK(StepExport)->Iterations(1)->Repetitions(3)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
BENCHMARK(XcafWrite)->Iterations(1)->Repetitions(3)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);

const char* const kPairs[][3] = {
    {"RunBuild", "BareRun", "0.4 in CPU, 0.25 in instructions"},
    {"SaveModel", "BinToolsWrite", "1.1"},
    {"LoadModel", "BinToolsRead", "1.1"},
    {"LoadFresh", "ReadFresh", "1.25"},
    {"StepExport", "XcafWrite", "1.1"},
};

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strncmp(argv[1], kFreshFlag, sizeof kFreshFlag - 1) == 0) {
    const std::string arg = argv[1] + sizeof kFreshFlag - 1;
    const std::size_t a = arg.find(':'), b = arg.rfind(':');
    if (a == std::string::npos || b == a) return 2;
    return run_fresh(arg.substr(0, a), arg.substr(a + 1, b - a - 1), arg.substr(b + 1));
  }
  const std::string counted = argc > 1 ? argv[1] : "";
  std::vector<CountedStep> steps = {
      {"SaveModel", save_built}, {"BinToolsWrite", write_floor}, {"LoadModel", load_saved}, {"BinToolsRead", read_floor}};
  const std::vector<CountedStep> builds = {{"RunBuild", [] { route_run(nullptr); }, [] { model().reset(); }},
                                           {"BareRun", [] { g_bare = irregular::bare_run(kLegs); }, [] { g_bare.clear(); }}};
  if (counted == "--instructions=build") steps = builds;
  if (counted == "--instructions=all") {
    steps.insert(steps.end(), {{"StepExport", export_run}, {"XcafWrite", [] { write_floor_step(); }}});
    steps.insert(steps.end(), builds.begin(), builds.end());
  }
  const int rc = counted.rfind("--instructions", 0) == 0 ? run_instruction_ratios(counted, steps, kPairs, warm_up)
                                                          : run_rounds_with_ratios(argc, argv, kPairs, warm_up);
  if (!g_fresh_ratios.empty()) {
    std::vector<double> r = g_fresh_ratios;
    std::sort(r.begin(), r.end());
    std::printf("  %-18s / %-20s %5.2f  CPU, the median of %zu pairs [%.2f-%.2f] (target <= 1.25)\n", "LoadFresh", "ReadFresh",
                fvbench::median(r), r.size(), r.front(), r.back());
  }
  for (const auto& f : {kFvm, kBrep, kStep, kFloorStep, kState}) fs::remove(f);
  fs::remove(kState.string() + ".lock");
  return rc;
}
