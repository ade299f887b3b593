// The model page: scene record, embedded glTF and the bundled viewer script.
#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>
#include <string_view>

#include <TopExp_Explorer.hxx>
#include <fmt/format.h>

#include "host/doc3d.hpp"
#include "host/error.hpp"
#include "host/files.hpp"
#include "host/inquiry.hpp"
#include "host/model.hpp"
#include "host/modelfile.hpp"
#include "host/shells.hpp"
#include "host/text.hpp"
#include "host/tree.hpp"
#include "host/vec.hpp"
#include "host/view.hpp"
#include "host/geom/body.hpp"
#include "host/geom/inquiry.hpp"

#include "../kernel/internal.hpp"
#include "mesh.hpp"
#include "scene.hpp"

// The viewer script (three.js, its orbit controls and label renderer, and
// web/viewer.js), bundled at build time and linked in by bundle.S.
extern "C" const char fv_viewer_bundle_begin[];
// Both symbols are declared as arrays, so their names stand for addresses. page_of takes the
// script's length from the distance between them, and the bundle needs no terminating NUL.
extern "C" const char fv_viewer_bundle_end[];

namespace host {

using nlohmann::json;

namespace {

constexpr std::array<double, 3> kBackground{1.0, 1.0, 1.0};
// Matches the label text's #1a1a8c in kStyle: 0.1 * 255 is 25.5 (hex 1a is 26) and 0.55 * 255 is
// 140.25 (hex 8c is 140). Change one and the other has to follow, or a dimension's lines and its
// number differ in colour.
constexpr std::array<double, 3> kAnnotationColor{0.1, 0.1, 0.55};

json rgb(const Color& c) { return json::array({c.r, c.g, c.b}); }
json p3(const Point3& p) { return json::array({p.x, p.y, p.z}); }

// A non-empty text on the annotation wins over the measured value. Otherwise two decimals are
// written and trailing zeros dropped: 12.50 gives "12.5" and 100.00 gives "100".
std::string dimension_text(const Object& a, double value) {
  const Value& text = plist_get(a.annotation, Value::kw("text"));
  if (text.is_text() && !text.as_text().empty()) return text.as_text();
  // Two fixed decimals put a point into every finite number, and that point stops the zero
  // stripping: "100.00" shrinks to "100." and not to "1". The bare point then goes too.
  std::string s = fmt::format("{:.2f}", value);
  while (s.back() == '0') s.pop_back();
  if (s.back() == '.') s.pop_back();
  return s;
}

// A distance dimension as lines: extension lines from its two points to the
// dimension line through its location, along the faces' normal.
void add_dimension(const Object& a, json& lines, json& labels) {
  const Value& kind = plist_get(a.annotation, Value::kw("type"));
  const List* points = plist_get(a.annotation, Value::kw("points")).list_if();
  const Value& loc = plist_get(a.annotation, Value::kw("location"));
  if (!(kind == Value::kw("distance")) || !points || points->size() != 2 || !(*points)[0].is_point3() ||
      !(*points)[1].is_point3() || !loc.is_point3())
    return;
  const Point3 p1 = (*points)[0].as_point3(), p2 = (*points)[1].as_point3(), at = loc.as_point3();
  const Value anno = Model::obj_handle(a.id);
  // The direction to measure along, unless the first reference below turns out to be a plane:
  // straight from one point to the other.
  Point3 n = oli::sd_vec_subtract(p2, p1);
  const Value refs = oli::sd_inq_3d_annotation_reference(anno);
  if (const List* faces = refs.list_if(); faces && !faces->empty())
    if (auto g = oli::sd_inq_geo_props(faces->front(), Space::global()); g && g->kind == GeoRecord::Kind::Plane)
      n = g->direction;
  const auto unit = oli::sd_vec_normalize(n);
  // Nothing has been pushed yet, so a dimension without a usable direction leaves both arrays as
  // they were.
  if (!unit) return;
  n = *unit;
  // Projects a point onto the line through the location along n. With n = (1, 0, 0) and the
  // location (50, 30, 0), the points (0, 0, 0) and (100, 0, 0) land on (0, 30, 0) and (100, 30,
  // 0), the ends of the dimension line.
  auto foot = [&](const Point3& p) { return oli::sd_vec_add(at, oli::sd_vec_scale(n, dot(oli::sd_vec_subtract(p, at), n))); };
  const Point3 a1 = foot(p1), a2 = foot(p2);
  lines.push_back(json::array({p1.x, p1.y, p1.z, a1.x, a1.y, a1.z}));
  lines.push_back(json::array({p2.x, p2.y, p2.z, a2.x, a2.y, a2.z}));
  lines.push_back(json::array({a1.x, a1.y, a1.z, a2.x, a2.y, a2.z}));
  const Value v = oli::sd_inq_3d_annotation_value(anno);
  // The fallback is the distance along n, not from point to point: for (0, 0, 0) and (100, 40, 0)
  // with n = (1, 0, 0) it is 100, while the points lie about 107.7 apart.
  const double value = v.is_number() ? v.as_number() : oli::sd_vec_length(oli::sd_vec_subtract(a2, a1));
  labels.push_back(json{{"at", p3(oli::sd_vec_scale(oli::sd_vec_add(a1, a2), 0.5))}, {"text", dimension_text(a, value)}});
}

// A swatch's colour goes to the page's style as it is: "#RRGGBB" only.
bool css_colour(std::string_view c) {
  // The length is tested first, so c[0] exists when it is read, even for an empty colour.
  // "#1A2b3C" passes; "#fff" and "red" do not. The cast below keeps negative char values away from
  // isxdigit, which is undefined for them.
  return c.size() == 7 && c[0] == '#' &&
         std::all_of(c.begin() + 1, c.end(), [](char x) { return std::isxdigit(static_cast<unsigned char>(x)) != 0; });
}

}  // namespace

namespace view {

// Walks the model once and fills two results: the JSON record returned, and in `meshes` the shapes
// still to be tessellated. The sysid ties them together, as it is both in the part's record and
// the name of its glTF node. Entries are appended, so callers pass an empty vector.
json scene_of(const std::string& title, std::vector<MeshPart>& meshes) {
  const Model& m = model();
  json objects = json::array(), parts = json::array();
  json dim_lines = json::array(), dim_labels = json::array();
  for (const Handle& h : m.tree(m.root())) {
    const Object* o = m.get(h);
    if (o->kind == ObjKind::Annotation) add_dimension(*o, dim_lines, dim_labels);
    if (o->kind != ObjKind::Assembly && o->kind != ObjKind::Part) continue;
    const std::string path = m.pathname(h);
    int depth = 0;
    // Counts the slashes after the leading one: "/pump" has depth 0, "/pump/flange" depth 1. The
    // path must hold at least one character, as substr(1) throws on an empty one.
    for (char c : std::string_view(path).substr(1)) depth += c == '/';
    objects.push_back(json{{"path", path}, {"name", o->name}, {"kind", obj_kind_name(o->kind)}, {"depth", depth},
                           {"sysid", o->sysid}});
    if (o->kind != ObjKind::Part) continue;
    // The page measures nothing: a volume measured before, and the box on the drawn triangles.
    json facts = inspect_object(h, false);
    json part{{"sysid", o->sysid},
              {"path", path},
              {"name", o->name},
              {"color", rgb(shown_color(*o))},
              {"drawn", m.on_drawlist(h)},
              {"transparent", o->display.semi_trans},
              {"attributes", facts["attributes"]}};
    // Drops what the part's record already carries at its top level, and the kind and elements.
    // This has to come after `part` is built, which still reads the attributes from `facts`.
    for (const char* k : {"path", "kind", "sysid", "color", "attributes", "elements"}) facts.erase(k);
    part["facts"] = std::move(facts);
    const geom::Body* body = o->contents && o->contents->body ? o->contents->body.get() : nullptr;
    if (body && !body->empty()) {
      // The placement stays apart from the shape, so parts holding the same shape can share one
      // mesh in MeshCache.
      const TopLoc_Location loc(kernel::trsf_of(o->placement));
      // Parts without faces (centre lines) are drawn as their edges.
      if (o->wire || !TopExp_Explorer(body->shape(), TopAbs_FACE).More()) {
        // These points have the placement already applied, so moving such a part changes its
        // record's text, which is how LivePage::update notices it.
        part["lines"] = view::edge_polylines(body->shape(), loc);
      } else {
        meshes.push_back(view::MeshPart{o->sysid, body->shape(), loc});
      }
    }
    // A part with no body or an empty one is recorded too, with neither lines nor a mesh.
    parts.push_back(std::move(part));
  }
  json layers = json::array();
  layers.push_back(json{{"name", "dimensions"}, {"color", kAnnotationColor}, {"lines", dim_lines}, {"labels", dim_labels}});
  // Shown dialog shells (the colour legend): their title and rows of label and colour.
  json windows = json::array();
  for (const Control& c : shells().controls()) {
    if (c.kind != ControlKind::Shell || !shells().shown(c.id)) continue;
    json rows = json::array();
    std::string heading;
    // Rows are built in the order the controls come: a label opens a row and a colour button
    // paints the latest one. Label "DN 50" followed by a button "#ff0000" makes one red row. A
    // button ahead of the first label is ignored, and a colour that fails css_colour leaves the
    // row's colour as it was.
    for (const Control* k : shells().below(c.id)) {
      if (k->kind == ControlKind::GridArea) heading = k->title;
      if (k->kind == ControlKind::Label) rows.push_back(json{{"label", k->title}, {"color", ""}});
      if (k->kind == ControlKind::ColorButton && !rows.empty() && css_colour(k->color)) rows.back()["color"] = k->color;
    }
    windows.push_back(json{{"title", c.title}, {"heading", heading}, {"rows", rows}});
  }
  // LivePage::update reads "parts", "objects", "layers" and "windows" back by these names to find
  // what changed.
  return json{{"format", "fluvane-view"}, {"version", 1},       {"title", title},   {"units", "mm"},
              {"background", kBackground}, {"objects", objects}, {"parts", parts}, {"layers", layers},
              {"windows", windows}};
}

}  // namespace view

namespace {

// JSON inside a <script> element, whatever its texts hold: "</" would end
// the element and "<!--" would leave the script unrun, so no "<", ">" or "&"
// stays as it is (these only occur inside JSON strings, where a \u escape
// means the same); U+2028 and U+2029 end a line in older script readers.
std::string script_safe(std::string_view json) {
  std::string out;
  // A first guess to save reallocations; the string still grows when many characters turn into
  // six-character escapes.
  out.reserve(json.size() + json.size() / 16);
  for (std::size_t i = 0; i < json.size(); ++i) {
    const char c = json[i];
    if (c == '<') out += "\\u003c";
    else if (c == '>') out += "\\u003e";
    else if (c == '&') out += "\\u0026";
    else if (c == '\xe2' && i + 2 < json.size() && json[i + 1] == '\x80' && (json[i + 2] == '\xa8' || json[i + 2] == '\xa9')) {
      // In UTF-8 the two are E2 80 A8 and E2 80 A9, so the third byte picks the escape. The loop's
      // own step and the 2 added below pass all three bytes. Other characters starting with E2,
      // such as the euro sign, are copied byte by byte.
      out += json[i + 2] == '\xa8' ? "\\u2028" : "\\u2029";
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

// Works on the source one character at a time, so the "&" of a replacement is not escaped again:
// "A&B" becomes "A&amp;B". Single quotes stay, so the result suits element text and double-quoted
// attributes.
std::string html_escape(std::string_view s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

// The ids here must match the markup in page_of. The [hidden] rule needs its !important: #fv-pick
// sets display: flex, which would otherwise override the hidden attribute and show the box from
// the start.
constexpr std::string_view kStyle = R"(
html, body { margin: 0; height: 100%; font: 13px/1.4 sans-serif; color: #222; overflow: hidden; }
#fv-app { display: grid; grid-template-columns: auto minmax(0, 1fr) auto; grid-template-rows: auto minmax(0, 1fr); height: 100%; }
#fv-bar { grid-column: 1 / 4; display: flex; flex-wrap: wrap; gap: 4px 6px; align-items: center; padding: 4px 8px; border-bottom: 1px solid #ccc; background: #f4f4f4; }
#fv-bar h1 { font-size: 14px; margin: 0 8px 0 0; white-space: nowrap; overflow: hidden; text-overflow: ellipsis; max-width: 30vw; }
#fv-bar .fv-gap { flex: 1; }
#fv-bar button[aria-pressed="true"] { background: #dde6f5; }
#fv-tree, #fv-info { overflow: auto; padding: 6px; background: #fafafa; grid-row: 2; }
#fv-tree { width: 240px; border-right: 1px solid #ccc; grid-column: 1; }
#fv-info { width: 300px; border-left: 1px solid #ccc; grid-column: 3; }
.fv-tree-closed #fv-tree, .fv-info-closed #fv-info { display: none; }
#fv-viewport { position: relative; overflow: hidden; grid-row: 2; grid-column: 2; }
#fv-viewport canvas { display: block; }
.fv-labels { position: absolute; top: 0; left: 0; pointer-events: none; }
.fv-label { font: 12px sans-serif; color: #1a1a8c; background: rgba(255,255,255,0.8); padding: 0 2px; }
.fv-window { position: absolute; top: 8px; right: 8px; background: rgba(255,255,255,0.9); border: 1px solid #999; padding: 4px 8px; font-size: 12px; }
.fv-window h4 { margin: 0 0 4px; font-size: 12px; }
.fv-window .fv-swatch { display: inline-block; width: 28px; height: 12px; margin-left: 8px; border: 1px solid #666; vertical-align: middle; }
#fv-pick { position: absolute; right: 8px; bottom: 8px; max-width: calc(100% - 120px); display: flex; gap: 6px; align-items: center; background: rgba(255,255,255,0.92); border: 1px solid #999; padding: 3px 6px; }
#fv-pick code { overflow: hidden; text-overflow: ellipsis; white-space: nowrap; }
#fv-prompt { position: absolute; top: 8px; left: 50%; transform: translateX(-50%); background: #fff4c2; border: 1px solid #c9a400; padding: 3px 10px; }
[hidden] { display: none !important; }
.fv-row { white-space: nowrap; cursor: default; }
.fv-row .fv-part { cursor: pointer; }
.fv-row.fv-selected .fv-name { background: #ffe680; }
.fv-assembly { font-weight: bold; }
.fv-hint { color: #777; }
#fv-info h2 { font-size: 13px; word-break: break-all; }
#fv-info h3 { font-size: 12px; margin: 10px 0 2px; }
#fv-info table { border-collapse: collapse; width: 100%; }
#fv-info th { text-align: left; font-weight: normal; color: #555; padding-right: 8px; vertical-align: top; }
#fv-info td { word-break: break-all; }
@media (max-width: 700px) {
  #fv-viewport { grid-column: 1 / 4; }
  #fv-tree, #fv-info { grid-column: 1 / 4; z-index: 2; width: min(85vw, 300px); box-shadow: 0 0 8px rgba(0,0,0,0.3); }
  #fv-tree { justify-self: start; }
  #fv-info { justify-self: end; }
}
body.picture #fv-app { grid-template-columns: minmax(0, 1fr); grid-template-rows: minmax(0, 1fr); }
body.picture #fv-bar, body.picture #fv-tree, body.picture #fv-info { display: none; }
body.picture #fv-viewport { grid-row: 1; grid-column: 1; }
)";

}  // namespace

// The collected shapes are discarded and no faces are tessellated; parts drawn as edges still get
// their polylines.
json view_scene(const std::string& title) try {
  std::vector<view::MeshPart> meshes;
  return view::scene_of(title, meshes);
} catch (...) {
  rethrow_kernel_failure("The model page cannot be made");
}

// Works from its arguments and the linked bundle, never from the model, so LivePage can call it
// later with the texts and meshes it kept.
std::string view::page_of(const std::string& title, const std::string& scene, const std::string& glb) {
  const std::string_view bundle(fv_viewer_bundle_begin, static_cast<std::size_t>(fv_viewer_bundle_end - fv_viewer_bundle_begin));
  std::string html;
  // Base64 writes 4 characters for 3 bytes, so 3,000,000 bytes of glTF take 4,000,000. The scene
  // is not counted; the string grows for it.
  html.reserve(bundle.size() + glb.size() * 4 / 3 + 4096);
  html += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>";
  html += html_escape(title);
  html += "</title>\n<style>";
  html += kStyle;
  html += "</style>\n</head>\n<body data-fv-state=\"loading\">\n<div id=\"fv-app\">\n<div id=\"fv-bar\"><h1>";
  html += html_escape(title);
  html += "</h1><button id=\"fv-toggle-tree\" title=\"Show or hide the tree\">Tree</button>"
          "<button id=\"fv-fit\">Fit all</button><button data-view=\"iso\">Iso</button>"
          "<button data-view=\"top\">Top</button><button data-view=\"front\">Front</button>"
          "<button data-view=\"right\">Right</button><button id=\"fv-show-all\">Show all</button>"
          "<button id=\"fv-hide-all\">Hide all</button><span class=\"fv-gap\"></span>"
          "<button id=\"fv-toggle-info\" title=\"Show or hide the part's details\">Info</button></div>\n"
          "<div id=\"fv-tree\"></div>\n<div id=\"fv-viewport\"><div id=\"fv-prompt\" hidden></div>"
          "<div id=\"fv-pick\" hidden><code id=\"fv-pick-line\"></code><button id=\"fv-copy\" "
          "title=\"Copy the journal line that picks this point\">Copy</button></div></div>\n"
          "<div id=\"fv-info\"></div>\n</div>\n";
  html += "<script type=\"application/json\" id=\"fv-scene\">";
  html += script_safe(scene);
  html += "</script>\n<script type=\"application/octet-stream\" id=\"fv-gltf\">";
  // Base64 has no "<", so this text needs no escaping inside its element.
  html += base64(glb);
  // The viewer comes last in the body: a plain inline script runs as soon as it is parsed, and by
  // then the scene, the glTF and the panels above exist.
  html += "</script>\n<script>";
  // Inserted unescaped, so the bundle must not contain "</script" anywhere, even in a string.
  html += bundle;
  html += "</script>\n</body>\n</html>\n";
  return html;
}

std::string view_html(const std::string& title, const json& extra) try {
  std::vector<view::MeshPart> meshes;
  json scene = view::scene_of(title, meshes);
  // A key already in the scene is replaced. An extra "title" thus changes the record, while the
  // page's heading keeps the argument.
  for (const auto& [k, v] : extra.items()) scene[k] = v;
  return view::page_of(title, scene.dump(), view::write_glb(meshes));
} catch (...) {
  rethrow_kernel_failure("The model page cannot be made");
}

void write_view(const std::string& path) {
  const std::string name = std::filesystem::path(path).stem().string();
  // "out/plant.html" is titled "plant"; a path ending in a slash has no stem and takes the fixed
  // title. The page is complete before the write begins, so a failure while making it leaves an
  // existing file alone.
  write_file_atomic(path, view_html(name.empty() ? "Fluvane" : name));
}

}  // namespace host
