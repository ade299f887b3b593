// Placements of a model file's part: twelve numbers as the file holds them
// (written to 17 digits), read raw, or made a rotation from a quaternion and
// put off it by up to what the input says (at the bounds of what the loader
// takes as a rotation), with a translation. A file loads or is refused; what
// loads is inspected, drawn for the page, written as STEP and saved and read
// again, and no exception of the geometry kernel gets out of any of them.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include "fuzz_support.hpp"
#include "host/error.hpp"
#include "host/kernel.hpp"
#include "host/modelfile.hpp"
#include "host/tree.hpp"
#include "host/view.hpp"

namespace {

// A model of one tube, saved as the saver writes it.
const std::string& base_model() {
  static const std::string text = [] {
    host::model().reset();
    const host::Value part = elan_ui::create_part("/", "P");
    elan_ui::create_workplane_pt_dir({0, 0, 0}, {1, 0, 0}, {.name = "Temp_wp"});
    ppg_ui::circle({0, 0}, 30.15);
    ppg_ui::circle({0, 0}, 27.25);
    elan::extrude({.part = part, .distance = 200, .keep_wp = false});
    const std::string path = (fvfuzz::scratch() / "base.fvm").string();
    host::save_model(path);
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }();
  return text;
}

struct Bytes {
  const std::uint8_t* p;
  std::size_t left;
  template <class T>
  T take() {
    T v{};
    const std::size_t n = std::min(sizeof v, left);
    std::memcpy(&v, p, n);
    p += n;
    left -= n;
    return v;
  }
};

std::string numbers(const double (&v)[12]) {
  std::string out = "[";
  char buf[40];
  for (int i = 0; i < 12; ++i) {
    std::snprintf(buf, sizeof buf, "%.17g", v[i]);
    out += (i ? "," : "") + std::string(buf);
  }
  return out + "]";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fvfuzz::host_once(false);
  const std::string& base = base_model();
  Bytes in{data, size};
  double p[12];
  if (in.take<std::uint8_t>() % 2 == 0) {
    for (double& x : p) x = in.take<double>();
  } else {
    double q[4], n = 0;
    for (double& x : q) {
      x = in.take<std::int16_t>() / 32767.0;
      n += x * x;
    }
    n = std::sqrt(n);
    if (!(n > 1e-3)) q[0] = n = 1;
    const double w = q[0] / n, x = q[1] / n, y = q[2] / n, z = q[3] / n;
    const double r[9] = {1 - 2 * (y * y + z * z), 2 * (x * y - z * w),     2 * (x * z + y * w),
                         2 * (x * y + z * w),     1 - 2 * (x * x + z * z), 2 * (y * z - x * w),
                         2 * (x * z - y * w),     2 * (y * z + x * w),     1 - 2 * (x * x + y * y)};
    // Each number put off by a signed share of 10^-k.
    for (int i = 0; i < 9; ++i) {
      const auto off = in.take<std::int8_t>();
      const int k = in.take<std::uint8_t>() % 20;
      p[i] = r[i] + off / 127.0 * std::pow(10.0, -k);
    }
    for (int i = 9; i < 12; ++i) p[i] = in.take<std::int32_t>() / 64.0;
  }
  std::string text = base;
  const std::string name = "\"name\":\"P\",";
  const auto at = text.find(name);
  if (at == std::string::npos) std::abort();
  text.insert(at + name.size(), "\"placement\":" + numbers(p) + ",");
  const std::string path = (fvfuzz::scratch() / "placed.fvm").string();
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
  try {
    host::load_model(path);
  } catch (const host::HostError&) {
    return 0;
  }
  try {
    (void)host::inspect_model();
    (void)host::view_html("placed");
    host::export_step((fvfuzz::scratch() / "placed.step").string());
    host::save_model((fvfuzz::scratch() / "saved.fvm").string());
    host::load_model((fvfuzz::scratch() / "saved.fvm").string());
  } catch (const host::HostError&) {
  }
  return 0;
}
