// Save and load of the model file for models of 250, 500 and 1,000 pipe parts
// (a tube each, with part, face and edge attributes and element names). The
// times should grow linearly with the number of parts; target under 1 s each
// for 1,000 parts.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <unistd.h>

#include "host/inquiry.hpp"
#include "host/kernel.hpp"
#include "host/model.hpp"
#include "host/modelfile.hpp"
#include "host/tree.hpp"

namespace {

using namespace host;

std::string file_path() {
  return (std::filesystem::temp_directory_path() / ("bench_modelfile_" + std::to_string(::getpid()) + ".fvm"))
      .string();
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

void Save(benchmark::State& st) {
  build_model(static_cast<int>(st.range(0)));
  const std::string path = file_path();
  for (auto _ : st) save_model(path);
  st.counters["bytes"] = static_cast<double>(std::filesystem::file_size(path));
  std::filesystem::remove(path);
}

void Load(benchmark::State& st) {
  build_model(static_cast<int>(st.range(0)));
  const std::string path = file_path();
  save_model(path);
  for (auto _ : st) load_model(path);
  std::filesystem::remove(path);
}

}  // namespace

BENCHMARK(Save)->Arg(250)->Arg(500)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(Load)->Arg(250)->Arg(500)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_MAIN();
