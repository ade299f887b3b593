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
