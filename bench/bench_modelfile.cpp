// Save and load of the model file against OpenCASCADE's binary format, the
// floor: 1,000 and 10,000 DN 100 pipe parts (a tube each, with part, face and
// edge attributes and element names), in one run. Each round builds the model
// afresh and times, wall clock and CPU of all threads: save_model of the new
// bodies, load_model, save_model again (loaded bodies are written with the
// bytes they came from), BinTools::Write and BinTools::Read of one compound
// of the same shapes on one thread (the floor as a program would write and
// read its shapes), the same write made durable as a save makes it (a
// temporary beside the file, flushed to disk, renamed, the folder flushed),
// and BinTools::Read of the same shapes one by one from memory on up to four
// threads (the parallel floor: what threads would give, at the CPU that
// OpenCASCADE's process-wide lock per sub-shape makes them cost). Medians of 3
// rounds, printed as a table of ratios after each size: a save against the
// plain and the durable write, a load against the one-thread and the
// parallel read, in wall time and in CPU time. Target: at most 1.2 for
// 10,000 parts, in both. The counters give the same figures (save_x and
// save_cpu_x against the plain write, save_x_durable and save_cpu_x_durable
// against the durable one). The target applies to the designer's own files;
// ModelFileFromElsewhere times a file saved under another user's key.
#include <benchmark/benchmark.h>

#include <BRep_Builder.hxx>
#include <BinTools.hxx>
#include <TopoDS_Compound.hxx>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <atomic>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "host/geom/body.hpp"
#include "host/inquiry.hpp"
#include "host/kernel.hpp"
#include "host/model.hpp"
#include "host/modelfile.hpp"
#include "host/tree.hpp"
#include "bench_support.hpp"

namespace {

using namespace host;
using fvbench::median;
using fvbench::timed_us;

double cpu_us() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) / 1e3;
}

// The wall and CPU time of f, in microseconds.
template <class F>
void timed(std::vector<double>& wall, std::vector<double>& cpu, F&& f) {
  const double c0 = cpu_us();
  wall.push_back(timed_us(f));
  cpu.push_back(cpu_us() - c0);
}

std::string temp_path(const char* ext) {
  return (std::filesystem::temp_directory_path() / ("bench_modelfile_" + std::to_string(::getpid()) + ext)).string();
}

// The compound written as a durable save writes its file: into a temporary
// beside it, flushed to disk, renamed over it, and the folder flushed.
void write_durably(const TopoDS_Shape& all, const std::string& path) {
  const std::string tmp = path + ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    BinTools::Write(all, out);
  }
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CLOEXEC);
  ::fsync(fd);
  ::close(fd);
  std::filesystem::rename(tmp, path);
  const int dfd = ::open(std::filesystem::path(path).parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ::fsync(dfd);
  ::close(dfd);
}

double load_average() {
  double l[1] = {0};
  return ::getloadavg(l, 1) == 1 ? l[0] : -1;
}

// n DN 100 pipes of 1 m in an assembly, side by side.
void build_model(int n) {
  model().reset();
  ppg_ui::geometry_mode(Value::kw("real"));
  Value assy = elan_ui::create_assembly("/", "Piping1");
  for (int i = 0; i < n; ++i) {
    Value p = elan_ui::create_part(assy, "Pipe" + std::to_string(i + 1));
    elan_ui::create_workplane_pt_dir({0, 200.0 * i, 0}, {1, 0, 0}, {.name = "Temp_wp"});
    ppg_ui::circle({0, 0}, 57.15);
    ppg_ui::circle({0, 0}, 50.85);
    elan::extrude({.part = p, .distance = 1000, .keep_wp = false});
    oli::sd_attach_item_attribute(p, "FV_INFO",
                                  List{"Typ", "STRAIGHT", "Dy", 114.3, "T", 6.3, "L", 1000, "DN", 100, "Norm", "DIN 2448"});
    List circles = oli::get_selection_in_part(SelType::Circle3d, p);
    elan::define_element_name(circles[0], "edge1");
    elan::define_element_name(circles[2], "edge2");
    oli::sd_attach_item_attribute(circles[0], "FV_ROTATE_INFO", List{"End", 1});
    List planes = oli::get_selection_in_part(SelType::Plane, p);
    oli::sd_attach_item_attribute(planes[0], "FV_FACE_INFO", List{"Face", "START", "Dy", 114.3});
  }
}

std::vector<TopoDS_Shape> part_shapes() {
  std::vector<TopoDS_Shape> out;
  for (const auto& assy : model().children(model().root()))
    for (const auto& c : model().children(assy))
      if (const Object* o = model().get(c); o && o->contents && o->contents->body) out.push_back(o->contents->body->shape());
  return out;
}

// The thread count of the parallel floor.
std::size_t decode_threads(std::size_t n) {
  return std::min<std::size_t>({4, std::max(1u, std::thread::hardware_concurrency()), n / 16 + 1});
}

void read_in_parallel(const std::vector<std::string>& blobs) {
  std::atomic<std::size_t> next{0};
  auto run = [&] {
    for (std::size_t i; (i = next++) < blobs.size();) {
      std::istringstream is(blobs[i], std::ios::binary);
      TopoDS_Shape s;
      BinTools::Read(s, is);
    }
  };
  std::vector<std::thread> pool;
  for (std::size_t t = 1; t < decode_threads(blobs.size()); ++t) pool.emplace_back(run);
  run();
  for (auto& t : pool) t.join();
}

// Model keys of two users: this one's and another's.
struct Keys {
  std::filesystem::path mine = std::filesystem::path(temp_path(".mine")) / "persistent.json";
  std::filesystem::path other = std::filesystem::path(temp_path(".other")) / "persistent.json";
  void use(const std::filesystem::path& state) { ::setenv("FLUVANE_STATE", state.c_str(), 1); }
  ~Keys() {
    std::filesystem::remove_all(mine.parent_path());
    std::filesystem::remove_all(other.parent_path());
  }
};

void ModelFile(benchmark::State& st) {
  const int n = static_cast<int>(st.range(0));
  const std::string fvm = temp_path(".fvm"), brep = temp_path(".bin");
  Keys keys;
  keys.use(keys.mine);
  std::vector<double> save, load, resave, write, durable, read, read_par;
  std::vector<double> save_cpu, load_cpu, resave_cpu, write_cpu, durable_cpu, read_cpu, read_par_cpu;
  std::size_t parts = 0;
  const double load_before = load_average();
  for (auto _ : st) {
    for (int round = 0; round < 3; ++round) {
      st.PauseTiming();
      build_model(n);
      const std::vector<TopoDS_Shape> shapes = part_shapes();
      parts = shapes.size();
      BRep_Builder bb;
      TopoDS_Compound all;
      bb.MakeCompound(all);
      std::vector<std::string> blobs;
      for (const auto& s : shapes) {
        bb.Add(all, s);
        std::ostringstream os(std::ios::binary);
        BinTools::Write(s, os);
        blobs.push_back(std::move(os).str());
      }
      st.ResumeTiming();
      timed(save, save_cpu, [&] { save_model(fvm); });
      timed(load, load_cpu, [&] { load_model(fvm); });
      timed(resave, resave_cpu, [&] { save_model(fvm); });
      timed(write, write_cpu, [&] { BinTools::Write(all, brep.c_str()); });
      timed(durable, durable_cpu, [&] { write_durably(all, brep); });
      timed(read, read_cpu, [&] {
        TopoDS_Shape back;
        BinTools::Read(back, brep.c_str());
      });
      timed(read_par, read_par_cpu, [&] { read_in_parallel(blobs); });
    }
  }
  const double load_after = load_average();
  auto ms = [](const std::vector<double>& v) { return median(v) / 1000; };
  auto x = [](const std::vector<double>& a, const std::vector<double>& b) { return median(a) / median(b); };
  st.counters["parts"] = static_cast<double>(parts);
  st.counters["save_ms"] = ms(save);
  st.counters["resave_ms"] = ms(resave);
  st.counters["load_ms"] = ms(load);
  st.counters["write_ms"] = ms(write);
  st.counters["durable_write_ms"] = ms(durable);
  st.counters["read_ms"] = ms(read);
  st.counters["read_par_ms"] = ms(read_par);
  st.counters["save_x"] = x(save, write);
  st.counters["save_x_durable"] = x(save, durable);
  st.counters["resave_x"] = x(resave, write);
  st.counters["load_x"] = x(load, read);
  st.counters["load_xpar"] = x(load, read_par);
  st.counters["save_cpu_x"] = x(save_cpu, write_cpu);
  st.counters["save_cpu_x_durable"] = x(save_cpu, durable_cpu);
  st.counters["resave_cpu_x"] = x(resave_cpu, write_cpu);
  st.counters["load_cpu_x"] = x(load_cpu, read_cpu);
  st.counters["load_cpu_xpar"] = x(load_cpu, read_par_cpu);
  std::printf("\n%zu parts, load average %.1f before and %.1f after; medians of 3 rounds, ms and ratios wall / CPU\n",
              parts, load_before, load_after);
  std::printf("  %-26s %8s %8s\n", "floor", "wall", "CPU");
  std::printf("  %-26s %8.0f %8.0f\n", "BinTools write", ms(write), ms(write_cpu));
  std::printf("  %-26s %8.0f %8.0f\n", "BinTools write, durable", ms(durable), ms(durable_cpu));
  std::printf("  %-26s %8.0f %8.0f\n", "BinTools read", ms(read), ms(read_cpu));
  std::printf("  %-26s %8.0f %8.0f\n", "BinTools read, threads", ms(read_par), ms(read_par_cpu));
  std::printf("  %-26s %8s %8s  %-13s %-13s\n", "model file", "wall", "CPU", "/ write", "/ durable");
  std::printf("  %-26s %8.0f %8.0f  %5.2f / %5.2f  %5.2f / %5.2f\n", "save of new bodies", ms(save), ms(save_cpu),
              x(save, write), x(save_cpu, write_cpu), x(save, durable), x(save_cpu, durable_cpu));
  std::printf("  %-26s %8.0f %8.0f  %5.2f / %5.2f  %5.2f / %5.2f\n", "save of loaded bodies", ms(resave),
              ms(resave_cpu), x(resave, write), x(resave_cpu, write_cpu), x(resave, durable), x(resave_cpu, durable_cpu));
  std::printf("  %-26s %8s %8s  %-13s %-13s\n", "", "", "", "/ read", "/ threads");
  std::printf("  %-26s %8.0f %8.0f  %5.2f / %5.2f  %5.2f / %5.2f\n\n", "load", ms(load), ms(load_cpu), x(load, read),
              x(load_cpu, read_cpu), x(load, read_par), x(load_cpu, read_par_cpu));
  std::fflush(stdout);
  std::filesystem::remove(fvm);
  std::filesystem::remove(brep);
}

// The same model saved under another user's key and loaded: every body is
// checked whole in child processes first. Its own benchmark, so that its
// forks do not weigh on the figures above; elsewhere_x is the load's ratio
// to the one-thread floor.
void ModelFileFromElsewhere(benchmark::State& st) {
  const int n = static_cast<int>(st.range(0));
  const std::string fvm = temp_path(".elsewhere.fvm"), brep = temp_path(".bin");
  Keys keys;
  std::vector<double> load, read, load_cpu, read_cpu;
  for (auto _ : st) {
    for (int round = 0; round < 3; ++round) {
      st.PauseTiming();
      build_model(n);
      keys.use(keys.other);
      save_model(fvm);
      keys.use(keys.mine);
      BRep_Builder bb;
      TopoDS_Compound all;
      bb.MakeCompound(all);
      for (const auto& s : part_shapes()) bb.Add(all, s);
      BinTools::Write(all, brep.c_str());
      st.ResumeTiming();
      timed(load, load_cpu, [&] { load_model(fvm); });
      timed(read, read_cpu, [&] {
        TopoDS_Shape back;
        BinTools::Read(back, brep.c_str());
      });
    }
  }
  st.counters["elsewhere_ms"] = median(load) / 1000;
  st.counters["read_ms"] = median(read) / 1000;
  st.counters["elsewhere_x"] = median(load) / median(read);
  std::filesystem::remove(fvm);
  std::filesystem::remove(brep);
}

}  // namespace

BENCHMARK(ModelFileFromElsewhere)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(ModelFile)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_MAIN();
