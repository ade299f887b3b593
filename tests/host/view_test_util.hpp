// Reading back what the model page and the renderer write.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include <Image_AlienPixMap.hxx>
#include <meshoptimizer.h>
#include <TCollection_AsciiString.hxx>
#include <nlohmann/json.hpp>

namespace testing_view {

inline std::string read(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The text of the page's <script id="ID"> element.
inline std::string script(const std::string& html, const std::string& id) {
  const std::string open = "id=\"" + id + "\">";
  const auto a = html.find(open);
  if (a == std::string::npos) return {};
  const auto b = html.find("</script>", a);
  return html.substr(a + open.size(), b - a - open.size());
}

inline std::string unbase64(const std::string& in) {
  auto val = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    return c == '+' ? 62 : c == '/' ? 63 : -1;
  };
  std::string out;
  unsigned buf = 0;
  int bits = 0;
  for (char c : in) {
    const int v = val(c);
    if (v < 0) continue;
    buf = buf << 6 | static_cast<unsigned>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((buf >> bits) & 0xff);
    }
  }
  return out;
}

inline std::string embedded_glb(const std::string& html) { return unbase64(script(html, "fv-gltf")); }

// The JSON chunk of a binary glTF.
inline nlohmann::json glb_json(const std::string& glb) {
  std::uint32_t len = 0;
  std::memcpy(&len, glb.data() + 12, 4);
  return nlohmann::json::parse(glb.substr(20, len));
}

// A bufferView's bytes as the page reads them: decoded by meshoptimizer
// when compressed (empty when the data does not decode).
inline std::string view_bytes(const std::string& glb, const nlohmann::json& gltf, int index) {
  std::uint32_t json_len = 0;
  std::memcpy(&json_len, glb.data() + 12, 4);
  const std::size_t bin = 20 + json_len + 8;
  const nlohmann::json& view = gltf["bufferViews"][index];
  if (!view.contains("extensions")) return glb.substr(bin + view.value("byteOffset", 0u), view["byteLength"].get<std::size_t>());
  const nlohmann::json& ext = view["extensions"]["EXT_meshopt_compression"];
  const std::size_t count = ext["count"], stride = ext["byteStride"];
  const auto* source = reinterpret_cast<const unsigned char*>(glb.data() + bin + ext.value("byteOffset", 0u));
  const std::size_t size = ext["byteLength"];
  std::string out(count * stride, '\0');
  const int failed = ext["mode"] == "TRIANGLES"
                         ? meshopt_decodeIndexBuffer(out.data(), count, stride, source, size)
                         : meshopt_decodeVertexBuffer(out.data(), count, stride, source, size);
  if (failed) return {};
  if (ext.value("filter", "") == "OCTAHEDRAL") meshopt_decodeFilterOct(out.data(), count, stride);
  return out;
}

// A part's triangles as the page draws them, in model coordinates: nodes
// dequantised through the node matrices, normals through their inverse
// transpose, three indices a triangle.
struct DrawnPart {
  std::vector<std::array<double, 3>> nodes, normals;
  std::vector<std::size_t> indices;
  bool narrow = true;  // 16-bit indices
};
inline std::map<std::string, DrawnPart> drawn_parts(const std::string& glb) {
  const nlohmann::json gltf = glb_json(glb);
  std::vector<std::string> views;
  for (std::size_t i = 0; i < gltf["bufferViews"].size(); ++i) views.push_back(view_bytes(glb, gltf, static_cast<int>(i)));
  auto data = [&](const nlohmann::json& acc) {
    const std::string& v = views.at(acc["bufferView"].get<std::size_t>());
    return v.empty() ? nullptr : v.data() + acc.value("byteOffset", 0u);
  };
  std::map<std::string, DrawnPart> out;
  for (const auto& root : gltf["scenes"][0]["nodes"]) {
    const nlohmann::json& part = gltf["nodes"][root.get<int>()];
    DrawnPart& d = out[part["name"].get<std::string>()];
    if (!part.contains("children")) continue;
    const nlohmann::json& node = gltf["nodes"][part["children"][0].get<int>()];
    std::array<double, 16> m{};
    for (std::size_t k = 0; k < 16; ++k) m[k] = node["matrix"][k];
    // The inverse transpose of the linear part: cofactors over the determinant.
    auto at = [&](std::size_t r, std::size_t c) { return m[c * 4 + r]; };
    std::array<double, 9> it{};
    for (std::size_t r = 0; r < 3; ++r)
      for (std::size_t c = 0; c < 3; ++c)
        it[r * 3 + c] = at((r + 1) % 3, (c + 1) % 3) * at((r + 2) % 3, (c + 2) % 3) - at((r + 1) % 3, (c + 2) % 3) * at((r + 2) % 3, (c + 1) % 3);
    const nlohmann::json& prim = gltf["meshes"][node["mesh"].get<int>()]["primitives"][0];
    const nlohmann::json& pos = gltf["accessors"][prim["attributes"]["POSITION"].get<int>()];
    const nlohmann::json& nor = gltf["accessors"][prim["attributes"]["NORMAL"].get<int>()];
    const nlohmann::json& idx = gltf["accessors"][prim["indices"].get<int>()];
    const auto* q = reinterpret_cast<const std::uint16_t*>(data(pos));  // x, y, z, pad
    const auto* n = reinterpret_cast<const std::int16_t*>(data(nor));   // x, y, z, pad
    if (!q || !n || !data(idx) || pos["componentType"] != 5123 || nor["componentType"] != 5122) continue;
    for (std::size_t v = 0; v < pos["count"].get<std::size_t>(); ++v) {
      std::array<double, 3> p{}, nn{};
      for (std::size_t r = 0; r < 3; ++r) {
        p[r] = at(r, 0) * q[4 * v] + at(r, 1) * q[4 * v + 1] + at(r, 2) * q[4 * v + 2] + at(r, 3);
        nn[r] = it[r * 3] * n[4 * v] + it[r * 3 + 1] * n[4 * v + 1] + it[r * 3 + 2] * n[4 * v + 2];
      }
      const double len = std::sqrt(nn[0] * nn[0] + nn[1] * nn[1] + nn[2] * nn[2]);
      for (double& x : nn) x /= len > 0 ? len : 1;
      // An octahedral pair decodes to a unit vector; keep its length to check.
      const double raw = std::sqrt(double(n[4 * v]) * n[4 * v] + double(n[4 * v + 1]) * n[4 * v + 1] + double(n[4 * v + 2]) * n[4 * v + 2]) / 32767;
      if (std::abs(raw - 1) > 0.02) nn = {0, 0, 0};
      d.nodes.push_back(p);
      d.normals.push_back(nn);
    }
    d.narrow = idx["componentType"] == 5123;
    for (std::size_t t = 0; t < idx["count"].get<std::size_t>(); ++t)
      d.indices.push_back(d.narrow ? reinterpret_cast<const std::uint16_t*>(data(idx))[t] : reinterpret_cast<const std::uint32_t*>(data(idx))[t]);
  }
  return out;
}

// The volume the triangles enclose (divergence theorem): the solid's volume
// when they close it and face out, something else when they leave a hole.
inline double enclosed_volume(const DrawnPart& d) {
  double v = 0;
  for (std::size_t t = 0; t + 2 < d.indices.size(); t += 3) {
    const auto &a = d.nodes.at(d.indices[t]), &b = d.nodes.at(d.indices[t + 1]), &c = d.nodes.at(d.indices[t + 2]);
    v += a[0] * (b[1] * c[2] - b[2] * c[1]) - a[1] * (b[0] * c[2] - b[2] * c[0]) + a[2] * (b[0] * c[1] - b[1] * c[0]);
  }
  return v / 6;
}

// The data-fv-* attributes of the page's <body> in a dumped DOM, by name
// without the prefix ("state", "meshes", ...), entities decoded.
inline std::map<std::string, std::string> body_data(const std::string& dom) {
  std::map<std::string, std::string> out;
  const auto a = dom.find("<body");
  if (a == std::string::npos) return out;
  const auto b = dom.find('>', a);
  const std::string tag = dom.substr(a, b - a);
  std::size_t at = 0;
  while ((at = tag.find("data-fv-", at)) != std::string::npos) {
    const auto eq = tag.find("=\"", at);
    const auto end = tag.find('"', eq + 2);
    std::string v = tag.substr(eq + 2, end - eq - 2);
    for (auto [ent, ch] : {std::pair{"&quot;", "\""}, {"&lt;", "<"}, {"&gt;", ">"}, {"&amp;", "&"}}) {
      for (std::size_t k = 0; (k = v.find(ent, k)) != std::string::npos; k += 1) v.replace(k, std::strlen(ent), ch);
    }
    out[tag.substr(at + 8, eq - at - 8)] = v;
    at = end;
  }
  return out;
}

// A PNG picture as 8-bit RGB, rows from the top.
struct Picture {
  int width = 0, height = 0;
  std::vector<std::array<int, 3>> pixels;
  const std::array<int, 3>& at(int x, int y) const { return pixels[static_cast<std::size_t>(y * width + x)]; }
  // The share of pixels that differ from c by more than tol in any channel.
  double share_unlike(const std::array<int, 3>& c, int tol = 8) const {
    std::size_t n = 0;
    for (const auto& p : pixels)
      if (std::abs(p[0] - c[0]) > tol || std::abs(p[1] - c[1]) > tol || std::abs(p[2] - c[2]) > tol) ++n;
    return pixels.empty() ? 0 : static_cast<double>(n) / static_cast<double>(pixels.size());
  }
};

inline Picture load_png(const std::filesystem::path& path) {
  Picture pic;
  Image_AlienPixMap img;
  if (!img.Load(TCollection_AsciiString(path.c_str()))) return pic;
  pic.width = static_cast<int>(img.SizeX());
  pic.height = static_cast<int>(img.SizeY());
  pic.pixels.reserve(static_cast<std::size_t>(pic.width * pic.height));
  for (int y = 0; y < pic.height; ++y)
    for (int x = 0; x < pic.width; ++x) {
      const Quantity_ColorRGBA c = img.PixelColor(x, y);
      auto byte = [](double v) { return static_cast<int>(std::lround(v * 255)); };
      pic.pixels.push_back({byte(c.GetRGB().Red()), byte(c.GetRGB().Green()), byte(c.GetRGB().Blue())});
    }
  return pic;
}

}  // namespace testing_view
