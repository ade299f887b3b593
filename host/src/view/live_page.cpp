// The live view's page from one statement to the next: what changed, alone.
#include <cstdint>
#include <unordered_map>

#include "host/view.hpp"
#include "mesh.hpp"
#include "scene.hpp"

namespace host {

using nlohmann::json;

struct LivePage::State {
  std::string title;
  view::MeshCache cache;
  bool sent = false;  // an update has answered
  // What the last update answered: per part its record's text and its
  // triangles as placed; the tree's objects, the layers and windows as text.
  std::unordered_map<std::string, std::string> records;
  std::unordered_map<std::string, view::PlacedMesh> drawn;
  std::vector<std::string> objects;
  std::string layers, windows;
};

namespace {

bool same(const view::PlacedMesh& a, const view::PlacedMesh& b) { return a.mesh == b.mesh && a.matrix == b.matrix; }

void put_u32(std::string& out, std::size_t n) {
  const auto v = static_cast<std::uint32_t>(n);
  for (int k = 0; k < 4; ++k) out += static_cast<char>((v >> (8 * k)) & 0xff);
}

}  // namespace

LivePage::LivePage(std::string title) : s_(std::make_unique<State>()) { s_->title = std::move(title); }
LivePage::~LivePage() = default;

std::optional<LivePage::Update> LivePage::update(const json& extra) {
  State& s = *s_;
  std::vector<view::MeshPart> parts;
  json scene = view::scene_of(s.title, parts);
  // A cache that failed starts afresh: the next update then sends every part again.
  bool fresh = false;
  std::vector<view::PlacedMesh> placed = s.cache.mesh(parts, fresh);
  const bool reset = fresh && s.sent;
  std::unordered_map<std::string, view::PlacedMesh> drawn;
  drawn.reserve(parts.size());
  for (std::size_t i = 0; i < parts.size(); ++i) drawn.emplace(parts[i].name, placed[i]);

  json change{{"revision", extra.value("revision", json())}};
  if (reset) change["reset"] = true;
  // Parts gone, and parts whose record or triangles are new.
  std::unordered_map<std::string, std::string> records;
  records.reserve(scene["parts"].size());
  json changed = json::array(), removed = json::array();
  std::vector<std::string> names;
  std::vector<view::PlacedMesh> meshes;
  for (const json& part : scene["parts"]) {
    const std::string sysid = part["sysid"].get<std::string>();
    std::string text = part.dump();
    const auto was = s.records.find(sysid);
    const auto now = drawn.find(sysid);
    const auto before = s.drawn.find(sysid);
    const bool had = before != s.drawn.end(), has = now != drawn.end();
    const bool triangles = reset || had != has || (has && !same(now->second, before->second));
    if (reset || was == s.records.end() || was->second != text || triangles) changed.push_back(part);
    if (triangles && (has || had)) {
      names.push_back(sysid);
      meshes.push_back(has ? now->second : view::PlacedMesh{});
    }
    records.emplace(sysid, std::move(text));
  }
  if (!reset)
    for (const auto& [sysid, text] : s.records)
      if (!records.count(sysid)) removed.push_back(sysid);
  // The tree: the objects between the longest run kept at its start and the
  // longest at its end are replaced.
  std::vector<std::string> objects;
  objects.reserve(scene["objects"].size());
  for (const json& o : scene["objects"]) objects.push_back(o.dump());
  std::size_t head = 0, tail = 0;
  if (!reset) {
    while (head < objects.size() && head < s.objects.size() && objects[head] == s.objects[head]) ++head;
    while (tail < objects.size() - head && tail < s.objects.size() - head &&
           objects[objects.size() - 1 - tail] == s.objects[s.objects.size() - 1 - tail])
      ++tail;
  }
  const bool tree = reset || head + tail != objects.size() || head + tail != s.objects.size();
  std::string layers = scene["layers"].dump(), windows = scene["windows"].dump();
  const bool other = reset || layers != s.layers || windows != s.windows;
  if (s.sent && changed.empty() && removed.empty() && !tree && !other) return std::nullopt;

  change["removed"] = std::move(removed);
  change["parts"] = std::move(changed);
  if (tree || !s.sent) {
    json insert = json::array();
    for (std::size_t i = head; i < objects.size() - tail; ++i) insert.push_back(scene["objects"][i]);
    change["objects"] = json{{"at", head}, {"remove", s.objects.size() - head - tail}, {"insert", std::move(insert)}};
  }
  if (reset || layers != s.layers) change["layers"] = scene["layers"];
  if (reset || windows != s.windows) change["windows"] = scene["windows"];

  Update out;
  const std::string record = change.dump();
  const std::string glb = view::glb_of_parts(names, meshes);
  out.change.reserve(8 + record.size() + glb.size());
  put_u32(out.change, record.size());
  out.change += record;
  put_u32(out.change, glb.size());
  out.change += glb;

  // The whole page from what this update holds, made when a browser asks.
  for (const auto& [k, v] : extra.items()) scene[k] = v;
  std::vector<std::string> all;
  all.reserve(parts.size());
  for (const auto& p : parts) all.push_back(p.name);
  out.page = std::make_shared<const LazyText>(
      [title = s.title, scene = scene.dump(), all = std::move(all), placed = std::move(placed)] {
        return view::page_of(title, scene, view::glb_of_parts(all, placed));
      });

  s.records = std::move(records);
  s.drawn = std::move(drawn);
  s.objects = std::move(objects);
  s.layers = std::move(layers);
  s.windows = std::move(windows);
  s.sent = true;
  return out;
}

}  // namespace host
