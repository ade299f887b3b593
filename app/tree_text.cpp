/*
 * Turns a model into rows of depth, name, kind and detail, and rows into text with aligned
 * columns. The rows have two sources: model_rows walks the live model, while inspection_rows reads
 * an inspection document in JSON. Both hand a part's attributes to key_attributes as JSON, so the
 * summary follows the same rules. tree_lines sees only rows and needs them all at once to size the
 * columns.
 */
#include "tree_text.hpp"

#include <algorithm>
#include <cstdio>

#include "host/error.hpp"
#include "host/model.hpp"

namespace fluvane {

namespace {

using nlohmann::json;

std::string text_of(const json& v) {
  if (v.is_string()) return v.get<std::string>();
  // Integers are taken before the general number case, where %g keeps six significant digits and
  // would turn 1234567 into 1.23457e+06.
  if (v.is_number_integer()) return std::to_string(v.get<long long>());
  if (v.is_number()) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", v.get<double>());
    return buf;
  }
  return v.dump();
}

// "TEE DIN 2615 DN50 x DN40  P=16 T=88" from the attribute records.
std::string key_attributes(const json& attrs) {
  std::string out;
  auto add = [&out](const std::string& s) {
    if (!s.empty()) out += (out.empty() ? "" : " ") + s;
  };
  if (const auto info = attrs.find("FV_INFO"); info != attrs.end() && info->is_object()) {
    for (const char* k : {"Typ", "Standard", "Dia1"})
      if (info->contains(k) && !(*info)[k].is_null()) add(text_of((*info)[k]));
    // The "x" is tied to the second size, so it disappears when Dia2 is absent or null.
    if (info->contains("Dia2") && !(*info)["Dia2"].is_null()) add("x " + text_of((*info)["Dia2"]));
  }
  // Collected apart from the rest so that two spaces can set it off, and none lead when nothing
  // stands before it.
  std::string process;
  for (const auto& [rec, key] : {std::pair{"FV_PRESSURE", "P"}, std::pair{"FV_TEMP", "T"}})
    if (const auto r = attrs.find(rec); r != attrs.end() && r->contains(key) && !(*r)[key].is_null())
      process += (process.empty() ? "" : " ") + std::string(key) + "=" + text_of((*r)[key]);
  if (!process.empty()) out += (out.empty() ? "" : "  ") + process;
  return out;
}

json attributes_json(const host::AttrMap* m) {
  json out = json::object();
  // No attributes gives an empty object, so callers can merge and search without a null test.
  if (!m) return out;
  for (const auto& [name, rec] : *m) {
    json& r = out[name] = json::object();
    for (const auto& [k, v] : rec.values) {
      const std::string key = k.is_text() ? k.as_text() : host::to_display(k);
      // Integers are tested before other numbers so that they stay integers in the JSON. A value
      // of any other type is left out, key included.
      if (v.is_text()) r[key] = v.as_text();
      else if (v.is_int()) r[key] = v.as_int();
      else if (v.is_number()) r[key] = v.as_number();
    }
  }
  return out;
}

}  // namespace

std::string tree_lines(const std::vector<TreeRow>& rows) {
  std::size_t name_width = 0, kind_width = 0;
  for (const auto& r : rows) {
    // The indent counts towards the name: "Piping1/" at depth 0 takes 8 and "Straight1" at depth 1
    // takes 2 + 9 = 11, so the kinds start at column 13.
    name_width = std::max(name_width, 2 * static_cast<std::size_t>(r.depth) + r.name.size());
    kind_width = std::max(kind_width, r.kind.size());
  }
  std::string out;
  for (const auto& r : rows) {
    std::string line(2 * static_cast<std::size_t>(r.depth), ' ');
    line += r.name;
    line.resize(name_width + 2, ' ');
    line += r.kind;
    if (!r.what.empty()) {
      line.resize(name_width + 2 + kind_width + 2, ' ');
      line += r.what;
    }
    out += line + "\n";
  }
  return out;
}

std::vector<TreeRow> model_rows(const std::string& path, int max_depth) {
  const host::Model& m = host::model();
  const host::Handle top = m.pathname_to_obj(path);
  if (!top) throw host::HostError(m.nothing_at(path));
  std::vector<TreeRow> rows;
  auto walk = [&](auto&& self, const host::Handle& h, int depth) -> void {
    // Children of the top have depth 0, so a max_depth of 1 lists them and nothing below. The top
    // itself gets no row.
    if (depth >= max_depth) return;
    for (const auto& c : m.children(h)) {
      const host::Object* o = m.get(c);
      if (!o) continue;
      TreeRow r;
      r.depth = depth;
      r.name = o->name;
      switch (o->kind) {
        case host::ObjKind::Assembly: {
          r.kind = "assembly";
          r.name += "/";
          // Counts direct children only, not the whole subtree.
          const auto n = m.children(c).size();
          r.what = std::to_string(n) + (n == 1 ? " object" : " objects");
          break;
        }
        case host::ObjKind::Part: {
          r.kind = o->wire ? "wire part" : "part";
          json attrs = attributes_json(m.attributes(c, false));
          const json contents = attributes_json(m.attributes(c, true));
          // A record in the second set replaces the one of the same name whole; their fields are
          // not merged.
          for (const auto& [k, v] : contents.items()) attrs[k] = v;
          r.what = key_attributes(attrs);
          break;
        }
        case host::ObjKind::Workplane: r.kind = "workplane"; break;
        case host::ObjKind::Annotation: r.kind = "annotation"; break;
        case host::ObjKind::Root: break;
      }
      // Added before its children, since the indented text relies on each parent coming first.
      rows.push_back(std::move(r));
      self(self, c, depth + 1);
    }
  };
  walk(walk, top, 0);
  return rows;
}

std::vector<TreeRow> inspection_rows(const json& inspection) {
  std::vector<TreeRow> rows;
  for (const auto& o : inspection.value("objects", json::array())) {
    const std::string path = o.value("path", "");
    TreeRow r;
    // "/Piping1/Straight1" has two slashes, hence depth 1, and its name is what follows the last
    // one. Rows keep the order of the document.
    r.depth = static_cast<int>(std::count(path.begin(), path.end(), '/')) - 1;
    r.name = path.substr(path.rfind('/') + 1);
    r.kind = o.value("kind", "");
    if (r.kind == "assembly") r.name += "/";
    if (r.kind == "part") {
      if (o.value("wire", false)) r.kind = "wire part";
      std::string volume;
      // A volume that is missing or not a number is left out, as get would throw on a null.
      if (o.contains("volume") && o["volume"].is_number()) {
        char buf[48];
        std::snprintf(buf, sizeof buf, "%.1f mm3", o["volume"].get<double>());
        volume = buf;
      }
      const std::string attrs = key_attributes(o.value("attributes", json::object()));
      r.what = volume + (volume.empty() || attrs.empty() ? "" : "  ") + attrs;
    }
    rows.push_back(std::move(r));
  }
  return rows;
}

}  // namespace fluvane
