// Binary glTF written by hand: one buffer, quantised and meshopt-compressed.
#include "glb.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include <fmt/format.h>
#include <meshoptimizer.h>
#include <nlohmann/json.hpp>

#include "host/error.hpp"

namespace host::view {

namespace {

using nlohmann::json;

constexpr int kUnsignedShort = 5123, kUnsignedInt = 5125, kShort = 5122;
constexpr std::size_t kPositionStride = 8;  // x, y, z as uint16 and a pad: views stride by 4 bytes
// Octahedral x, y and z, w as int16: the page bends a round face's edges
// along the arcs their nodes' normals give, which 8 bits leave a few percent off.
constexpr std::size_t kNormalStride = 8;
constexpr int kNormalBits = 16;
constexpr double kQuantMax = 16383.0;

void pad4(std::string& s, char with) {
  while (s.size() % 4) s += with;
}

// One uncompressed view, compressed into `bin`: answers its bufferView.
struct Views {
  std::string bin;          // buffer 0: the compressed bytes
  std::size_t fallback = 0;  // buffer 1: the bytes once decoded
  json list = json::array();

  int add(const std::vector<unsigned char>& encoded, std::size_t raw_length, std::size_t stride, std::size_t count,
          const char* mode, const char* filter) {
    json ext{{"buffer", 0}, {"byteOffset", bin.size()}, {"byteLength", encoded.size()}, {"byteStride", stride},
             {"count", count}, {"mode", mode}};
    if (filter) ext["filter"] = filter;
    bin.append(reinterpret_cast<const char*>(encoded.data()), encoded.size());
    pad4(bin, '\0');
    json view{{"buffer", 1}, {"byteOffset", fallback}, {"byteLength", raw_length},
              {"extensions", {{"EXT_meshopt_compression", std::move(ext)}}}};
    if (std::string_view(mode) == "ATTRIBUTES") view["byteStride"] = stride;
    fallback += (raw_length + 3) / 4 * 4;
    list.push_back(std::move(view));
    return static_cast<int>(list.size()) - 1;
  }
};

std::vector<unsigned char> encode_vertices(const std::vector<unsigned char>& raw, std::size_t stride) {
  const std::size_t count = raw.size() / stride;
  std::vector<unsigned char> out(meshopt_encodeVertexBufferBound(count, stride));
  out.resize(meshopt_encodeVertexBuffer(out.data(), out.size(), raw.data(), count, stride));
  return out;
}

std::vector<unsigned char> encode_indices(const std::vector<std::uint32_t>& indices, std::size_t vertex_count) {
  // The first version the page's decoder reads and the better one.
  meshopt_encodeIndexVersion(1);
  std::vector<unsigned char> out(meshopt_encodeIndexBufferBound(indices.size(), vertex_count));
  out.resize(meshopt_encodeIndexBuffer(out.data(), out.size(), indices.data(), indices.size()));
  return out;
}

// A matrix entry to 8 significant digits (a micrometre at ten metres, far
// below a quantisation step): the shortest text that reads back as it
// (strtod: a subnormal entry reads back too, where stod would throw).
double eight_digits(double v) { return v == 0 ? 0.0 : std::strtod(fmt::format("{:.8g}", v).c_str(), nullptr); }

}  // namespace

double chord_height(const Triangles& t) {
  double most = 0;
  auto edge = [&](std::uint32_t a, std::uint32_t b) {
    double d[3], n[3], dn = 0, nn = 0, dd = 0, cos = 0;
    for (std::size_t k = 0; k < 3; ++k) {
      d[k] = t.positions[3 * b + k] - t.positions[3 * a + k];
      n[k] = double(t.normals[3 * b + k]) - t.normals[3 * a + k];
      dn += d[k] * n[k];
      nn += n[k] * n[k];
      dd += d[k] * d[k];
      cos += double(t.normals[3 * a + k]) * t.normals[3 * b + k];
    }
    const double angle = std::acos(std::clamp(cos, -1.0, 1.0));
    if (!(angle > 1e-3 && angle < 1.2) || nn <= 0) return;
    // The arc about the centre both normals point away from, when they agree
    // on one; else the parabola of the normal's turn along the edge.
    const double s = dn / nn, arc = std::abs(s) * (1 - std::cos(angle / 2));
    double ra = 0, rb = 0;
    for (std::size_t k = 0; k < 3; ++k) {
      const double r = d[k] - s * n[k];
      ra += r * t.normals[3 * a + k];
      rb += r * t.normals[3 * b + k];
    }
    const double chord = std::sqrt(dd);
    if (std::abs(ra) + std::abs(rb) <= 0.1 * arc && arc < 0.5 * chord) most = std::max(most, arc);
    else if (std::abs(dn) / 8 < 0.25 * chord) most = std::max(most, std::abs(dn) / 8);
  };
  for (std::size_t i = 0; i + 2 < t.indices.size(); i += 3)
    for (std::size_t k = 0; k < 3; ++k) edge(t.indices[i + k], t.indices[i + (k + 1) % 3]);
  return most;
}

void order_for_compression(Triangles& t) {
  const std::size_t count = t.positions.size() / 3;
  if (count == 0 || t.indices.empty()) return;
  meshopt_optimizeVertexCache(t.indices.data(), t.indices.data(), t.indices.size(), count);
  std::vector<unsigned int> remap(count);
  const std::size_t used = meshopt_optimizeVertexFetchRemap(remap.data(), t.indices.data(), t.indices.size(), count);
  meshopt_remapIndexBuffer(t.indices.data(), t.indices.data(), t.indices.size(), remap.data());
  std::vector<double> positions(used * 3);
  std::vector<float> normals(used * 3);
  for (std::size_t i = 0; i < count; ++i) {
    if (remap[i] == ~0u) continue;
    for (std::size_t k = 0; k < 3; ++k) {
      positions[remap[i] * 3 + k] = t.positions[i * 3 + k];
      normals[remap[i] * 3 + k] = t.normals[i * 3 + k];
    }
  }
  t.positions = std::move(positions);
  t.normals = std::move(normals);
}

std::string glb_of(const std::vector<const Triangles*>& meshes, const std::vector<GlbNode>& nodes) {
  // Each mesh's place in the scene's views, and its dequantisation: each
  // axis over the mesh's box, so that the box's faces are drawn where they are
  // (normals go through the inverse transpose, as glTF has it).
  struct Placed {
    std::size_t first = 0, count = 0;  // nodes in the position and normal views
    std::size_t index_at = 0;          // byte offset in its index view
    bool wide = false;                 // 32-bit indices
    std::array<double, 3> origin{};
    std::array<double, 3> step{1, 1, 1};
    std::array<int, 3> qmin{}, qmax{};
  };
  std::vector<Placed> placed(meshes.size());
  std::vector<unsigned char> positions, normals;
  std::vector<std::uint32_t> narrow_indices, wide_indices;
  std::size_t narrow_nodes = 0, wide_nodes = 0;
  std::vector<float> unit;
  std::vector<double> local;
  for (std::size_t m = 0; m < meshes.size(); ++m) {
    const Triangles& t = *meshes[m];
    Placed& p = placed[m];
    p.first = positions.size() / kPositionStride;
    p.count = t.positions.size() / 3;
    if (p.count == 0 || t.indices.empty()) continue;
    const auto& ax = t.axes;
    local.resize(p.count * 3);
    for (std::size_t i = 0; i < p.count; ++i)
      for (std::size_t k = 0; k < 3; ++k)
        local[3 * i + k] = ax[3 * k] * t.positions[3 * i] + ax[3 * k + 1] * t.positions[3 * i + 1] + ax[3 * k + 2] * t.positions[3 * i + 2];
    std::array<double, 3> lo{local[0], local[1], local[2]}, hi = lo;
    for (std::size_t i = 0; i < p.count; ++i)
      for (std::size_t k = 0; k < 3; ++k) {
        lo[k] = std::min(lo[k], local[3 * i + k]);
        hi[k] = std::max(hi[k], local[3 * i + k]);
      }
    p.origin = lo;
    for (std::size_t k = 0; k < 3; ++k) p.step[k] = hi[k] > lo[k] ? (hi[k] - lo[k]) / kQuantMax : 1;
    p.qmin = {1 << 16, 1 << 16, 1 << 16};
    p.qmax = {0, 0, 0};
    positions.resize(positions.size() + p.count * kPositionStride);
    unsigned char* out = positions.data() + p.first * kPositionStride;
    for (std::size_t i = 0; i < p.count; ++i) {
      std::uint16_t q[4] = {0, 0, 0, 0};
      for (std::size_t k = 0; k < 3; ++k) {
        const double v = std::round((local[3 * i + k] - lo[k]) / p.step[k]);
        // A node that is no number (a broken surface's) goes to the box's corner.
        const int qi = v >= 0 ? static_cast<int>(std::min(v, kQuantMax)) : 0;
        q[k] = static_cast<std::uint16_t>(qi);
        p.qmin[k] = std::min(p.qmin[k], qi);
        p.qmax[k] = std::max(p.qmax[k], qi);
      }
      std::memcpy(out + i * kPositionStride, q, sizeof q);
    }
    // In the mesh's axes and scaled by its steps: the inverse transpose of the
    // node's matrix, which the page applies, then gives the model's normal.
    unit.assign(p.count * 4, 0.0f);
    for (std::size_t i = 0; i < p.count; ++i) {
      double n[3], length = 0;
      for (std::size_t k = 0; k < 3; ++k) {
        n[k] = (ax[3 * k] * t.normals[3 * i] + ax[3 * k + 1] * t.normals[3 * i + 1] + ax[3 * k + 2] * t.normals[3 * i + 2]) *
               p.step[k];
        length += n[k] * n[k];
      }
      length = length > 0 ? std::sqrt(length) : 1;
      for (std::size_t k = 0; k < 3; ++k) unit[4 * i + k] = static_cast<float>(n[k] / length);
    }
    const std::size_t at = normals.size();
    normals.resize(at + p.count * kNormalStride);
    meshopt_encodeFilterOct(normals.data() + at, p.count, kNormalStride, kNormalBits, unit.data());
    p.wide = p.count > 65536;
    std::vector<std::uint32_t>& into = p.wide ? wide_indices : narrow_indices;
    p.index_at = into.size() * (p.wide ? 4 : 2);
    into.insert(into.end(), t.indices.begin(), t.indices.end());
    std::size_t& nodes_bound = p.wide ? wide_nodes : narrow_nodes;
    nodes_bound = std::max(nodes_bound, p.count);
  }

  Views views;
  int position_view = -1, normal_view = -1, narrow_view = -1, wide_view = -1;
  if (!positions.empty()) {
    position_view = views.add(encode_vertices(positions, kPositionStride), positions.size(), kPositionStride,
                              positions.size() / kPositionStride, "ATTRIBUTES", nullptr);
    normal_view = views.add(encode_vertices(normals, kNormalStride), normals.size(), kNormalStride,
                            normals.size() / kNormalStride, "ATTRIBUTES", "OCTAHEDRAL");
  }
  if (!narrow_indices.empty())
    narrow_view = views.add(encode_indices(narrow_indices, narrow_nodes), narrow_indices.size() * 2, 2,
                            narrow_indices.size(), "TRIANGLES", nullptr);
  if (!wide_indices.empty())
    wide_view = views.add(encode_indices(wide_indices, wide_nodes), wide_indices.size() * 4, 4, wide_indices.size(),
                          "TRIANGLES", nullptr);

  json accessors = json::array(), gltf_meshes = json::array();
  std::vector<int> mesh_of(meshes.size(), -1);
  for (std::size_t m = 0; m < meshes.size(); ++m) {
    const Placed& p = placed[m];
    if (p.count == 0 || meshes[m]->indices.empty()) continue;
    const auto n = static_cast<int>(accessors.size());
    accessors.push_back(json{{"bufferView", position_view}, {"byteOffset", p.first * kPositionStride},
                             {"componentType", kUnsignedShort}, {"count", p.count}, {"type", "VEC3"},
                             {"min", p.qmin}, {"max", p.qmax}});
    accessors.push_back(json{{"bufferView", normal_view}, {"byteOffset", p.first * kNormalStride},
                             {"componentType", kShort}, {"normalized", true}, {"count", p.count}, {"type", "VEC3"}});
    accessors.push_back(json{{"bufferView", p.wide ? wide_view : narrow_view}, {"byteOffset", p.index_at},
                             {"componentType", p.wide ? kUnsignedInt : kUnsignedShort},
                             {"count", meshes[m]->indices.size()}, {"type", "SCALAR"}});
    mesh_of[m] = static_cast<int>(gltf_meshes.size());
    gltf_meshes.push_back(json{{"primitives", json::array({json{{"attributes", {{"POSITION", n}, {"NORMAL", n + 1}}},
                                                                {"indices", n + 2}}})},
                               {"extras", {{"fv_bulge", eight_digits(meshes[m]->bulge)}}}});
  }

  // Per part a node named by it, and below it the mesh with the part's
  // placement after the mesh's dequantisation.
  json gltf_nodes = json::array(), roots = json::array();
  for (const GlbNode& node : nodes) {
    roots.push_back(gltf_nodes.size());
    json root{{"name", node.name}};
    const int mesh = node.mesh >= 0 ? mesh_of[static_cast<std::size_t>(node.mesh)] : -1;
    if (mesh < 0) {
      gltf_nodes.push_back(std::move(root));
      continue;
    }
    root["children"] = json::array({gltf_nodes.size() + 1});
    gltf_nodes.push_back(std::move(root));
    const Placed& p = placed[static_cast<std::size_t>(node.mesh)];
    // The part's matrix after the mesh's axes: a = matrix x [axes as columns].
    const auto& ax = meshes[static_cast<std::size_t>(node.mesh)]->axes;
    std::array<double, 16> a = node.matrix;
    for (std::size_t c = 0; c < 3; ++c)
      for (std::size_t r = 0; r < 4; ++r)
        a[c * 4 + r] = node.matrix[r] * ax[3 * c] + node.matrix[4 + r] * ax[3 * c + 1] + node.matrix[8 + r] * ax[3 * c + 2];
    std::array<double, 16> m{};
    for (std::size_t c = 0; c < 3; ++c)
      for (std::size_t r = 0; r < 4; ++r) m[c * 4 + r] = a[c * 4 + r] * p.step[c];
    for (std::size_t r = 0; r < 4; ++r)
      m[12 + r] = a[r] * p.origin[0] + a[4 + r] * p.origin[1] + a[8 + r] * p.origin[2] + a[12 + r];
    for (double& v : m) v = eight_digits(v);
    gltf_nodes.push_back(json{{"mesh", mesh}, {"matrix", m}});
  }

  json buffers = json::array();
  if (!views.bin.empty())
    buffers = json::array({json{{"byteLength", views.bin.size()}},
                           json{{"byteLength", views.fallback}, {"extensions", {{"EXT_meshopt_compression", {{"fallback", true}}}}}}});
  const json extensions = json::array({"EXT_meshopt_compression", "KHR_mesh_quantization"});
  const json gltf{{"asset", {{"version", "2.0"}, {"generator", "Fluvane"}}},
                  {"extensionsUsed", extensions},
                  {"extensionsRequired", extensions},
                  {"scene", 0},
                  {"scenes", json::array({json{{"nodes", roots}}})},
                  {"nodes", std::move(gltf_nodes)},
                  {"meshes", std::move(gltf_meshes)},
                  {"accessors", std::move(accessors)},
                  {"bufferViews", std::move(views.list)},
                  {"buffers", std::move(buffers)}};
  std::string text = gltf.dump();
  pad4(text, ' ');
  std::string& bin = views.bin;
  const auto u32 = [](std::string& s, std::size_t v) {
    if (v > 0xffffffffu) throw HostError("view: the model is too large for one glTF file");
    const auto x = static_cast<std::uint32_t>(v);
    s.append(reinterpret_cast<const char*>(&x), 4);
  };
  std::string glb;
  glb.reserve(28 + text.size() + bin.size());
  glb += "glTF";
  u32(glb, 2);
  u32(glb, 12 + 8 + text.size() + (bin.empty() ? 0 : 8 + bin.size()));
  u32(glb, text.size());
  glb += "JSON";
  glb += text;
  if (!bin.empty()) {
    u32(glb, bin.size());
    glb += std::string_view("BIN\0", 4);
    glb += bin;
  }
  return glb;
}

}  // namespace host::view
