#include "journal_motion.hpp"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string_view>

#include <BRepBndLib.hxx>
#include <BRepBuilderAPI_Transform.hxx>
#include <BRepGProp.hxx>
#include <Bnd_Box.hxx>
#include <TopLoc_Location.hxx>
#include <gp_Trsf.hxx>
#include <GProp_GProps.hxx>
#include <GProp_PrincipalProps.hxx>

#include "common.hpp"
#include "host/step_read_back.hpp"
#include "fv/kept_parts.hpp"
#include "fv/valve.hpp"
#include "host/geom/body.hpp"
#include "host/geom/frame.hpp"
#include "host/geom/ops.hpp"
#include "host/journal.hpp"
#include "host/model.hpp"
#include "host/session.hpp"
#include "host/ui.hpp"
#include "host/vec.hpp"

namespace journal_motion {

namespace fs = std::filesystem;
using host::Token;
using host::Value;

// ------------------------------------------------------------------ motions

Point3 Motion::dir(const Point3& d) const {
  return {r[0] * d.x + r[1] * d.y + r[2] * d.z, r[3] * d.x + r[4] * d.y + r[5] * d.z,
          r[6] * d.x + r[7] * d.y + r[8] * d.z};
}

Point3 Motion::point(const Point3& p) const {
  const Point3 q = dir(p);
  return {q.x + t.x, q.y + t.y, q.z + t.z};
}

namespace {

std::string number_text(double x, int decimals) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, x);
  std::string s = buf;
  if (s.find('.') != std::string::npos) {
    while (s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
  }
  if (s == "-0") s = "0";
  return s;
}

std::string point_text(const Point3& p, int decimals) {
  return number_text(p.x, decimals) + "," + number_text(p.y, decimals) + "," + number_text(p.z, decimals);
}

// Doubles from the generator's raw bits, so that a seed is the same motion
// with every standard library.
double uniform(std::mt19937_64& rng, double lo, double hi) {
  return lo + (hi - lo) * static_cast<double>(rng() >> 11) * 0x1.0p-53;
}

// The turn by `angle` about the unit `axis`.
std::array<double, 9> turn(const Point3& axis, double angle) {
  const double c = std::cos(angle), s = std::sin(angle), k = 1 - c;
  const double x = axis.x, y = axis.y, z = axis.z;
  return {c + x * x * k,     x * y * k - z * s, x * z * k + y * s, y * x * k + z * s, c + y * y * k,
          y * z * k - x * s, z * x * k - y * s, z * y * k + x * s, c + z * z * k};
}

std::array<double, 9> product(const std::array<double, 9>& a, const std::array<double, 9>& b) {
  std::array<double, 9> m{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      for (int k = 0; k < 3; ++k) m[3 * i + j] += a[3 * i + k] * b[3 * k + j];
  return m;
}

std::string degrees(double radians) { return number_text(radians * 180 / M_PI, 4); }

}  // namespace

Motion Motion::of_seed(std::uint64_t seed, Motions kind, double reach) {
  std::mt19937_64 rng(seed);
  Point3 axis{0, 0, 1};
  if (kind == Motions::Tilted) {
    const double z = uniform(rng, -1, 1), phi = uniform(rng, 0, 2 * M_PI), s = std::sqrt(1 - z * z);
    axis = {s * std::cos(phi), s * std::sin(phi), z};
  }
  const double angle = uniform(rng, 0, 2 * M_PI);
  Motion m;
  m.r = turn(axis, angle);
  m.t = {uniform(rng, -reach, reach), uniform(rng, -reach, reach), uniform(rng, -reach, reach)};
  m.text = "seed " + std::to_string(seed) + ": turned " + degrees(angle) + " degrees about " + point_text(axis, 6) +
           ", moved by " + point_text(m.t, 4);
  return m;
}

Motion Motion::of_sweep(std::uint64_t seed, Motions kind, const Point3& low, const Point3& high) {
  if (seed % 5 == 0) return of_seed(seed, kind);
  std::mt19937_64 rng(seed);
  constexpr double kShift = 1e5;
  Motion m;
  const std::string name = "seed " + std::to_string(seed) + ": ";
  switch (seed % 5) {
    case 1: {
      static const double odd[] = {33.3, 71, 150, 200, 250};
      const double angle = odd[(seed / 5) % 5] * M_PI / 180;
      m.r = turn({0, 0, 1}, angle);
      m.text = name + "turned " + degrees(angle) + " degrees in plan";
      break;
    }
    case 2: {
      const double plan = uniform(rng, 0, 2 * M_PI), phi = uniform(rng, 0, 2 * M_PI);
      m.r = turn({0, 0, 1}, plan);
      m.text = name + "turned " + degrees(plan) + " degrees in plan";
      if (kind == Motions::Tilted) {
        const double tilt = uniform(rng, 5, 30) * M_PI / 180;
        const Point3 axis{std::cos(phi), std::sin(phi), 0};
        m.r = product(turn(axis, tilt), m.r);
        m.text += ", tilted " + degrees(tilt) + " degrees about " + point_text(axis, 6);
      }
      break;
    }
    case 3: m = of_seed(seed, kind, 0), m.text = name + m.text.substr(m.text.find(':') + 2); break;
    default: m.text = name + "not turned"; break;
  }
  if (seed % 5 <= 2) {
    m.t = {uniform(rng, -kShift, kShift), uniform(rng, -kShift, kShift), uniform(rng, -kShift, kShift)};
    m.text += ", moved by " + point_text(m.t, 4);
    return m;
  }
  // Within a tenth of the limit: the layout's far side between 0.9 of it and
  // 2 m inside it on the axes chosen, whatever stands beyond the typed points.
  Point3 lo{1e300, 1e300, 1e300}, hi{-1e300, -1e300, -1e300};
  for (int c = 0; c < 8; ++c) {
    const Point3 q = m.dir({c & 1 ? high.x : low.x, c & 2 ? high.y : low.y, c & 4 ? high.z : low.z});
    lo = {std::min(lo.x, q.x), std::min(lo.y, q.y), std::min(lo.z, q.z)};
    hi = {std::max(hi.x, q.x), std::max(hi.y, q.y), std::max(hi.z, q.z)};
  }
  const int axes = 1 + static_cast<int>(rng() % 7);  // a non-empty set of axes
  double* t[] = {&m.t.x, &m.t.y, &m.t.z};
  const double los[] = {lo.x, lo.y, lo.z}, his[] = {hi.x, hi.y, hi.z};
  constexpr double kLimit = 1e7, kInside = 2000;
  for (int i = 0; i < 3; ++i) {
    const double far = uniform(rng, 0.9 * kLimit, kLimit - kInside);
    const bool up = rng() % 2 == 0;
    if (axes & (1 << i)) *t[i] = up ? far - his[i] : -far - los[i];
    else *t[i] = uniform(rng, -kShift, kShift);
  }
  m.text += ", placed by " + point_text(m.t, 4) + " near the edge of model space";
  return m;
}

// ------------------------------------------------------------------ the moved journal

namespace {

enum class Role { Keep, Position, Direction, Vector };

// Directions are typed as a run of 1000 mm along them, so that 4 decimals
// hold them to 1e-7, or as unit vectors to the decimals the motion asks for.
std::string typed(const Point3& p, Role role, const Motion& m) {
  switch (role) {
    case Role::Keep: break;
    case Role::Position: return point_text(m.point(p), 4);
    case Role::Vector: return point_text(m.dir(p), 4);
    case Role::Direction: {
      const double n = std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z);
      if (n == 0) return point_text(p, 4);
      if (m.direction_decimals > 0) return point_text(m.dir({p.x / n, p.y / n, p.z / n}), m.direction_decimals);
      return point_text(m.dir({p.x * 1000 / n, p.y * 1000 / n, p.z * 1000 / n}), 4);
    }
  }
  return {};
}

bool is_word(const Token& t, std::string_view w) { return t.kind == Token::Kind::Word && t.text == w; }
bool is_keyword(const Token& t, std::string_view k) { return t.kind == Token::Kind::Keyword && t.value.is_keyword(k); }

// Keywords of `op` forms after which a point is a direction.
bool direction_keyword(const std::string& k) {
  return k == "normal" || k == "u_dir" || k == "w_axis" || k == "dir_len" || k == "z-axis";
}

}  // namespace

std::string moved_journal(std::string_view text, const Motion& m) {
  const std::vector<Token> toks = host::tokenize(text, "journal");
  std::vector<std::size_t> line_start{0, 0};
  for (std::size_t i = 0; i < text.size(); ++i)
    if (text[i] == '\n') line_start.push_back(i + 1);
  auto offset = [&](const Token& t) { return line_start.at(static_cast<std::size_t>(t.pos.line)) + t.pos.column - 1; };
  struct Edit {
    std::size_t at, length;
    std::string with;
  };
  std::vector<Edit> edits;

  // The `op` statement of the line at hand.
  int op_line = -1;
  std::string op_name, keyword;
  int points_after_keyword = 0;
  std::optional<Point3> wp_origin, wp_normal;
  bool wp_u = false, wp_pt_dir = false;
  std::size_t wp_normal_end = 0;
  auto end_op = [&] {
    // A workplane from a point and a normal keeps the u it had, moved.
    if (op_name == "elan_ui::create_workplane" && wp_pt_dir && wp_origin && wp_normal && !wp_u) {
      const Point3 u = host::geom::Frame::point_normal(*wp_origin, *wp_normal).u();
      edits.push_back({wp_normal_end, 0, " :u_dir " + typed(u, Role::Direction, m)});
    }
    op_line = -1;
    op_name.clear();
    wp_origin.reset(), wp_normal.reset();
    wp_u = wp_pt_dir = false;
  };

  for (std::size_t i = 0; i < toks.size(); ++i) {
    const Token& t = toks[i];
    if (op_line >= 0 && t.pos.line != op_line) end_op();
    if (t.kind == Token::Kind::End) break;
    if (is_word(t, "op")) {
      op_line = t.pos.line;
      op_name = i + 1 < toks.size() ? toks[i + 1].text : "";
      keyword.clear();
      points_after_keyword = 0;
      continue;
    }
    if (op_line >= 0 && t.kind == Token::Kind::Keyword) {
      keyword = t.value.as_keyword().name;
      points_after_keyword = 0;
      if (keyword == "u_dir") wp_u = true;
      if (keyword == "pt_dir") wp_pt_dir = true;
      if (keyword == "match_pt_dir_pt" || keyword == "on_axis" || keyword == "par_face" || keyword == "two_pt")
        throw std::runtime_error("op " + op_name + " :" + keyword + ": the motion cannot place this form's points");
      continue;
    }
    if (t.kind != Token::Kind::Point || !t.value.is_point3()) continue;
    const Point3 p = t.value.as_point3();
    const Token* prev = i > 0 ? &toks[i - 1] : nullptr;
    const Token* before = i > 1 ? &toks[i - 2] : nullptr;
    Role role = Role::Position;
    if (prev && prev->kind == Token::Kind::At) role = Role::Position;
    else if (op_line >= 0) {
      const bool second_of_pt_dir = keyword == "pt_dir" && points_after_keyword == 1;
      role = direction_keyword(keyword) || second_of_pt_dir ? Role::Direction : Role::Position;
      if (op_name == "elan_ui::create_workplane" && keyword == "origin") wp_origin = p;
      if (op_name == "elan_ui::create_workplane" && keyword == "normal") {
        wp_normal = p;
        wp_normal_end = offset(t) + t.text.size();
      }
      ++points_after_keyword;
    } else if (prev && is_word(*prev, "dir")) role = Role::Direction;
    else if (prev && is_keyword(*prev, "face_normal") && before && is_word(*before, "dir")) role = Role::Position;
    else if (prev && is_word(*prev, "drag")) role = Role::Vector;
    else if (prev && is_word(*prev, "color")) role = Role::Keep;
    else if (before && is_word(*before, "set")) role = Role::Keep;
    if (role != Role::Keep) edits.push_back({offset(t), t.text.size(), typed(p, role, m)});
  }
  if (op_line >= 0) end_op();

  std::sort(edits.begin(), edits.end(), [](const Edit& a, const Edit& b) { return a.at < b.at; });
  std::string out;
  std::size_t at = 0;
  for (const Edit& e : edits) {
    out.append(text.substr(at, e.at - at));
    out += e.with;
    at = e.at + e.length;
  }
  out.append(text.substr(at));
  return out;
}

// ------------------------------------------------------------------ a run

namespace {

// Handles shown in texts name their object's path, which both runs share,
// instead of its id, which they do not.
std::string with_paths(const std::string& s) {
  static const std::regex handle(R"(#<handle (\d+):(\d+):(\d+)>)");
  std::string out;
  auto from = s.cbegin();
  for (std::sregex_iterator it(s.begin(), s.end(), handle), end; it != end; ++it) {
    out.append(from, (*it)[0].first);
    const host::Model& md = host::model();
    const std::uint64_t id = std::stoull((*it)[2].str());
    const host::Object* o = md.get(id);
    out += "#<handle " + (*it)[1].str() + ":" + (o ? md.pathname(host::Model::obj_handle(id)) : "dead") + ":" +
           (*it)[3].str() + ">";
    from = (*it)[0].second;
  }
  out.append(from, s.cend());
  return out;
}

std::string display(const Value& v) { return with_paths(host::to_display(v)); }

void add_records(Record& rec, const std::string& scope, const host::AttrMap& attrs) {
  for (const auto& [name, record] : attrs)
    for (const auto& [k, v] : record.values) rec.values.emplace_back(scope + name + "/" + host::to_display(k), v);
}

std::array<double, 3> principal_moments(const GProp_GProps& g) {
  std::array<double, 3> m{};
  g.PrincipalProperties().Moments(m[0], m[1], m[2]);
  std::sort(m.begin(), m.end());
  return m;
}

Record record_of(const host::Handle& h) {
  const host::Model& md = host::model();
  const host::Object& o = *md.get(h);
  Record rec;
  rec.path = md.pathname(h);
  rec.kind = std::string(host::obj_kind_name(o.kind));
  add_records(rec, "", o.attrs);
  if (o.color) rec.values.emplace_back("color", Value(*o.color));
  if (o.kind == host::ObjKind::Part && o.contents) {
    const host::PartContents& c = *o.contents;
    add_records(rec, "contents ", c.attrs);
    for (const auto& [id, attrs] : c.elem_attrs.view())
      for (const auto& [name, record] : attrs) {
        std::string mark = name;
        for (const auto& [k, v] : record.values) mark += " " + display(k) + " " + display(v);
        rec.element_marks.push_back(mark);
      }
    for (const auto& [id, name] : c.elem_names.view()) rec.element_marks.push_back("name " + name);
    std::sort(rec.element_marks.begin(), rec.element_marks.end());
    if (c.body && !c.body->empty()) {
      const host::geom::Body& b = *c.body;
      rec.counts = {b.count(host::geom::ElemKind::Face), b.count(host::geom::ElemKind::Edge),
                    b.count(host::geom::ElemKind::Vertex)};
      // Integrated on a copy moved home: through a location, OpenCASCADE's sums still take the far offsets.
      Bnd_Box box;
      BRepBndLib::Add(b.shape(), box);
      const gp_XYZ mid = (box.CornerMin().XYZ() + box.CornerMax().XYZ()) / 2;
      gp_Trsf home;
      home.SetTranslation(gp_Vec(mid).Reversed());
      const TopoDS_Shape near =
          BRepBuilderAPI_Transform(b.shape().Located(TopLoc_Location()), home * b.shape().Location().Transformation(), true)
              .Shape();
      GProp_GProps g;
      // To 1e-9: fixed Gauss points miss faces bounded by fitted curves, such as a nozzle's hole.
      if (b.is_wire()) BRepGProp::LinearProperties(near, g);
      else BRepGProp::VolumeProperties(near, g, 1e-9);
      rec.size = g.Mass();
      const gp_XYZ cen = g.CentreOfMass().XYZ() + mid;
      rec.centroid = o.placement.apply({cen.X(), cen.Y(), cen.Z()});
      rec.moments = principal_moments(g);
    }
  }
  if (o.kind == host::ObjKind::Workplane && o.frame) {
    rec.origin = o.frame->origin();
    rec.normal = o.frame->w();
  }
  if (o.kind == host::ObjKind::Annotation)
    for (const auto& [k, v] : o.annotation) rec.values.emplace_back("annotation/" + host::to_display(k), v);
  return rec;
}

// A folder of its own for a run, the process's working folder while it lives.
struct RunFolder {
  fs::path path, was;
  RunFolder() {
    static int count = 0;
    path = fs::temp_directory_path() / ("fv_motion_" + std::to_string(::getpid()) + "_" + std::to_string(++count));
    fs::remove_all(path);
    fs::create_directories(path / "install" / "damper_parts");  // where damper_parts.jou writes its parts
    was = fs::current_path();
    fs::current_path(path);
  }
  ~RunFolder() {
    std::error_code ec;
    fs::current_path(was, ec);
    fs::remove_all(path, ec);
  }
  RunFolder(const RunFolder&) = delete;
  RunFolder& operator=(const RunFolder&) = delete;
};

std::string read_text(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace

// The model exported to STEP and read back as a reader without healing reads
// it: the parts whose solids are invalid, by path (the parts with a solid, in
// the tree's order, are the file's solids in its order).
std::vector<std::string> invalid_read_back() {
  std::vector<geomtest::ReadSolid> solids;
  try {
    solids = geomtest::model_read_back_from_step();
  } catch (const std::exception& e) {
    return {std::string("the STEP export failed: ") + e.what()};
  }
  std::vector<std::string> parts;
  const host::Model& md = host::model();
  for (const host::Handle& h : md.tree(md.root())) {
    const host::Object& o = *md.get(h);
    if (o.kind == host::ObjKind::Part && !o.wire && o.contents && o.contents->body && !o.contents->body->empty())
      parts.push_back(md.pathname(h));
  }
  if (solids.empty() && !parts.empty()) return {"the STEP file reads back without solids"};
  std::vector<std::string> out;
  for (std::size_t i = 0; i < solids.size(); ++i)
    if (!solids[i].valid)
      out.push_back((solids.size() == parts.size() ? parts[i] : "solid " + std::to_string(i + 1)) +
                    " reads back from STEP invalid");
  return out;
}

namespace {
// Whether a run checks every body it keeps: FLUVANE_CHECK_BODIES=0 or 1 when
// set; else on, but in the sanitizer build, whose motion runs look for faults
// of memory and leave the readers' verdict on bodies to the plain build (the
// check's own tests run there too): it would double their time.
bool kept_check_on() {
  if (const char* s = std::getenv("FLUVANE_CHECK_BODIES")) return std::string_view(s) != "0";
#ifdef FV_SANITIZED_BUILD
  return false;
#else
  return true;
#endif
}
}  // namespace

Outcome run(const std::string& text, const std::string& file_name, bool read_back) {
  RunFolder folder;
  host::HostOptions o;
  o.state_file = (folder.path / "state.json").string();
  host::start_host(o);
  // Every part is built afresh where it stands: a kept copy would hide where it was built.
  fv::forget_kept_parts();
  fv::forget_kept_valves();
  host::geom::forget_kept_junctions();
  host::ui_log().clear();
  Outcome out;
  // Every body kept on the way, not only the model the run ends with, unless
  // the run is told otherwise (kept_check_on: a long sweep that reads back
  // only each run's model).
  struct Checked {
    bool was = host::geom::check_kept_bodies(kept_check_on());
    std::uint64_t refused = host::geom::kept_bodies_refused();
    ~Checked() { host::geom::check_kept_bodies(was); }
  } checked;
  {
    host::UiRecorder rec;
    host::JournalRunner r;
    fluvane::define_file_verbs(r);
    r.set_stop_on_error(false);
    out.errors = r.run_text(text, file_name);
    for (const host::Shown& s : rec.shown()) {
      if (s.kind == host::Shown::Kind::Message || s.kind == host::Shown::Kind::OutputLine)
        out.shown.push_back(with_paths(s.text));
      if (s.kind == host::Shown::Kind::Message && s.error) out.refused.push_back(out.shown.back());
      else if (s.kind == host::Shown::Kind::OutputCleared)
        out.shown.push_back("(output cleared)");
    }
  }
  const host::Model& md = host::model();
  for (const host::Handle& h : md.tree(md.root()))
    if (h != md.root()) out.objects.push_back(record_of(h));
  if (read_back) out.invalid_read_back = invalid_read_back();
  out.kept_refused = host::geom::kept_bodies_refused() - checked.refused;
  for (const auto& e : fs::recursive_directory_iterator(folder.path)) {
    if (!e.is_regular_file()) continue;
    const std::string rel = fs::relative(e.path(), folder.path).generic_string();
    if (rel.rfind("state.json", 0) == 0 || rel == "model-key") continue;
    out.files[rel] = e.path().extension() == ".mbf" ? read_text(e.path()) : "";
  }
  host::ui_log().clear();
  return out;
}

// ------------------------------------------------------------------ comparison

namespace {

// A text in pieces: words and signs as written, numbers, and points "x,y,z".
struct Piece {
  enum class Kind { Text, Number, Point } kind = Kind::Text;
  std::string text;
  std::array<double, 3> v{};
  int decimals = 0;  // of a number as printed, the most of a point's (99 with an exponent)
};

bool word_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

std::vector<Piece> pieces(const std::string& raw) {
  // A journal position's column moves with the longer points typed before it.
  static const std::regex column(R"((\.jou:\d+):\d+:)");
  const std::string s = std::regex_replace(raw, column, "$1:*:");
  std::vector<Piece> out;
  auto text = [&](char c) {
    if (out.empty() || out.back().kind != Piece::Kind::Text) out.push_back({});
    out.back().text += c;
  };
  std::size_t i = 0;
  while (i < s.size()) {
    // A colour is no point: its text is compared as it stands.
    if (s.compare(i, 8, "#<color ") == 0) {
      const std::size_t close = s.find('>', i);
      const std::size_t end = close == std::string::npos ? s.size() : close + 1;
      for (; i < end; ++i) text(s[i]);
      continue;
    }
    const char c = s[i];
    const bool after_word = i > 0 && (word_char(s[i - 1]) || s[i - 1] == '.');
    const bool sign = (c == '-' || c == '+') && i + 1 < s.size() && (std::isdigit(static_cast<unsigned char>(s[i + 1])) || s[i + 1] == '.');
    if (after_word || !(std::isdigit(static_cast<unsigned char>(c)) || sign ||
                        (c == '.' && i + 1 < s.size() && std::isdigit(static_cast<unsigned char>(s[i + 1]))))) {
      text(c);
      ++i;
      continue;
    }
    std::size_t j = i + (sign ? 1 : 0);
    while (j < s.size() && std::isdigit(static_cast<unsigned char>(s[j]))) ++j;
    int decimals = 0;
    if (j < s.size() && s[j] == '.') {
      const std::size_t d = ++j;
      while (j < s.size() && std::isdigit(static_cast<unsigned char>(s[j]))) ++j;
      decimals = static_cast<int>(j - d);
    }
    if (j + 1 < s.size() && (s[j] == 'e' || s[j] == 'E') &&
        (std::isdigit(static_cast<unsigned char>(s[j + 1])) ||
         ((s[j + 1] == '-' || s[j + 1] == '+') && j + 2 < s.size() && std::isdigit(static_cast<unsigned char>(s[j + 2]))))) {
      j += 2;
      while (j < s.size() && std::isdigit(static_cast<unsigned char>(s[j]))) ++j;
      decimals = 99;
    }
    if (j < s.size() && word_char(s[j])) {  // digits that begin a word ("3D") are text
      for (; i < j; ++i) text(s[i]);
      continue;
    }
    Piece n;
    n.kind = Piece::Kind::Number;
    n.text = s.substr(i, j - i);
    n.v[0] = std::strtod(n.text.c_str(), nullptr);
    n.decimals = decimals;
    out.push_back(n);
    i = j;
  }
  // Three numbers joined by commas are a point.
  std::vector<Piece> joined;
  for (std::size_t k = 0; k < out.size(); ++k) {
    if (k + 4 < out.size() && out[k].kind == Piece::Kind::Number && out[k + 1].text == "," &&
        out[k + 2].kind == Piece::Kind::Number && out[k + 3].text == "," && out[k + 4].kind == Piece::Kind::Number) {
      Piece p;
      p.kind = Piece::Kind::Point;
      p.text = out[k].text + "," + out[k + 2].text + "," + out[k + 4].text;
      p.v = {out[k].v[0], out[k + 2].v[0], out[k + 4].v[0]};
      p.decimals = std::max({out[k].decimals, out[k + 2].decimals, out[k + 4].decimals});
      joined.push_back(p);
      k += 4;
      continue;
    }
    joined.push_back(out[k]);
  }
  return joined;
}

constexpr double kLength = 2e-3;  // mm: positions typed to 4 decimals and what follows from them

// A number on the host's 1e-6 grid, as measured numbers are snapped, or not.
bool on_grid(const Piece& p) { return p.decimals <= 6; }

// A computed length or point a message names is printed to hundredths: a text
// of one or two decimals (either run's) takes that rounding on both sides,
// turned with the point.
constexpr double kHundredths = 0.01, kHundredthsTurned = 0.015;
bool to_hundredths(const Piece& a, const Piece& b) {
  const int d = std::max(a.decimals, b.decimals);
  return d >= 1 && d <= 2;
}

bool same_number(double a, double b, double slack = 0) { return std::abs(a - b) <= kLength + slack + 1e-9 * std::abs(a); }

bool same_point(const Point3& want, const Point3& got, double slack = 0) {
  return same_number(want.x, got.x, slack) && same_number(want.y, got.y, slack) && same_number(want.z, got.z, slack);
}

// The texts of the two runs say the same: the same text, or the same words,
// numbers within the typed tolerance (and snapped alike), and points moved as
// positions or turned as directions.
bool same_text(const std::string& a, const std::string& b, const Motion& m) {
  // The same words: a text the journal echoes, a colour, a count.
  if (a == b) return true;
  const auto pa = pieces(a), pb = pieces(b);
  if (pa.size() != pb.size()) return false;
  for (std::size_t i = 0; i < pa.size(); ++i) {
    const Piece &x = pa[i], &y = pb[i];
    if (x.kind != y.kind) return false;
    switch (x.kind) {
      case Piece::Kind::Text:
        if (x.text != y.text) return false;
        break;
      case Piece::Kind::Number:
        if (!same_number(x.v[0], y.v[0], (to_hundredths(x, y) ? kHundredths : 0) + m.stray)) return false;
        if (on_grid(x) != on_grid(y) && x.v[0] != y.v[0]) return false;
        break;
      case Piece::Kind::Point: {
        const Point3 p{x.v[0], x.v[1], x.v[2]}, q{y.v[0], y.v[1], y.v[2]};
        const double slack = (to_hundredths(x, y) ? kHundredthsTurned : 0) + m.stray;
        if (!same_point(m.point(p), q, slack) && !same_point(m.dir(p), q, slack)) return false;
        break;
      }
    }
  }
  return true;
}

std::string shown(const Point3& p) { return point_text(p, 6); }

// Two recorded values alike: points moved as positions or turned as
// directions, numbers as in texts, colours, keywords and the rest equal.
bool same_value(const Value& a, const Value& b, const Motion& m) {
  if (a == b) return true;  // a colour held as a point, a name, a count
  if (a.is_number() && b.is_number())
    return same_text(host::to_display(a), host::to_display(b), m);
  if (a.is_point3() && b.is_point3())
    return same_point(m.point(a.as_point3()), b.as_point3(), m.stray) ||
           same_point(m.dir(a.as_point3()), b.as_point3(), m.stray);
  if (a.is_text() && b.is_text()) return same_text(a.as_text(), b.as_text(), m);
  if (a.is_handle() && b.is_handle()) return display(a) == display(b);
  if (a.is_list() && b.is_list()) {
    const host::List &la = a.as_list(), &lb = b.as_list();
    if (la.size() != lb.size()) return false;
    for (std::size_t i = 0; i < la.size(); ++i)
      if (!same_value(la[i], lb[i], m)) return false;
    return true;
  }
  if (a.is_plist() && b.is_plist()) {
    const host::PList &la = a.as_plist(), &lb = b.as_plist();
    if (la.size() != lb.size()) return false;
    for (std::size_t i = 0; i < la.size(); ++i)
      if (!(la[i].first == lb[i].first) || !same_value(la[i].second, lb[i].second, m)) return false;
    return true;
  }
  return a == b;
}

// The stress file: lines alike, each line's X/Y/Z fields a vector moved as a
// position or turned as a step, within the file's whole millimetres.
void compare_stress_file(const std::string& name, const std::string& a, const std::string& b, const Motion& m,
                         std::vector<std::string>& out) {
  auto lines = [](const std::string& s) {
    std::vector<std::string> v;
    std::istringstream in(s);
    for (std::string l; std::getline(in, l);) v.push_back(l);
    return v;
  };
  const auto la = lines(a), lb = lines(b);
  if (la.size() != lb.size()) {
    out.push_back(name + ": " + std::to_string(la.size()) + " lines, moved " + std::to_string(lb.size()));
  }
  static const std::regex coordinate(R"(^([XYZ])(-?\d+(\.\d+)?)$)");
  auto split = [](const std::string& l, Point3& v, bool& any) {
    std::string rest;
    std::istringstream in(l);
    for (std::string f; std::getline(in, f, ',');) {
      std::smatch mt;
      if (std::regex_match(f, mt, coordinate)) {
        const double x = std::stod(mt[2].str());
        (mt[1].str() == "X" ? v.x : mt[1].str() == "Y" ? v.y : v.z) = x;
        any = true;
      } else {
        rest += f + ",";
      }
    }
    return rest;
  };
  for (std::size_t i = 0; i < std::min(la.size(), lb.size()); ++i) {
    Point3 va{0, 0, 0}, vb{0, 0, 0};
    bool any_a = false, any_b = false;
    const std::string ra = split(la[i], va, any_a), rb = split(lb[i], vb, any_b);
    auto near = [](const Point3& p, const Point3& q) {
      return std::max({std::abs(p.x - q.x), std::abs(p.y - q.y), std::abs(p.z - q.z)}) <= 2.5;
    };
    const bool same_vector = (!any_a && !any_b) || near(m.dir(va), vb) || near(m.point(va), vb);
    if (!same_text(ra, rb, m) || !same_vector) {
      out.push_back(name + " line " + std::to_string(i + 1) + ": \"" + la[i] + "\", moved \"" + lb[i] + "\"");
      return;
    }
  }
}

// A part's centroid moved alike, or as far off as the pick that clocks it
// allows: turned about the pick's pipe by its turn at most, and otherwise
// within the typed tolerance.
bool same_centroid(const Record& a, const Point3& want, const Point3& got, const Motion& m,
                   const std::vector<Clocked>& clocked) {
  if (same_point(want, got, m.stray)) return true;
  auto minus = [](const Point3& p, const Point3& q) { return Point3{p.x - q.x, p.y - q.y, p.z - q.z}; };
  auto unit = [](const Point3& v) {
    const double n = std::sqrt(host::dot(v, v));
    return n > 0 ? Point3{v.x / n, v.y / n, v.z / n} : Point3{0, 0, 0};
  };
  for (const Clocked& c : clocked) {
    if (a.path != c.path && a.path.rfind(c.path + "/", 0) != 0) continue;
    const Point3 u = unit(m.dir(c.dir)), r = host::square_part(minus(want, m.point(c.at)), u);
    const Point3 aside = unit(host::cross(u, r));
    const double turned = host::dot(minus(got, want), aside);
    const Point3 rest{got.x - aside.x * turned, got.y - aside.y * turned, got.z - aside.z * turned};
    return std::abs(turned) <= kLength + m.stray + c.turn * std::sqrt(host::dot(r, r)) && same_point(want, rest, m.stray);
  }
  return false;
}

void compare_records(const Record& a, const Record& b, const Motion& m, const std::vector<Clocked>& clocked,
                     std::vector<std::string>& out) {
  const std::string at = a.path + ": ";
  if (a.kind != b.kind) out.push_back(at + a.kind + ", moved a " + b.kind);
  if (a.counts != b.counts)
    out.push_back(at + "faces, edges, vertices " + std::to_string(a.counts[0]) + " " + std::to_string(a.counts[1]) +
                  " " + std::to_string(a.counts[2]) + ", moved " + std::to_string(b.counts[0]) + " " +
                  std::to_string(b.counts[1]) + " " + std::to_string(b.counts[2]));
  // A part placed along a coarsely typed direction is as much longer or
  // shorter as its end strays, and at least 100 mm long.
  const double share = 1e-5 + m.stray / 100;
  auto relative = [&](double x, double y) { return std::abs(x - y) <= share * std::max(std::abs(x), 1.0); };
  if (!relative(a.size, b.size))
    out.push_back(at + "volume " + number_text(a.size, 6) + ", moved " + number_text(b.size, 6));
  if (a.centroid.has_value() != b.centroid.has_value() ||
      (a.centroid && !same_centroid(a, m.point(*a.centroid), *b.centroid, m, clocked)))
    out.push_back(at + "centroid " + (a.centroid ? shown(m.point(*a.centroid)) : "none") + " moved, stands at " +
                  (b.centroid ? shown(*b.centroid) : "none"));
  // The moments are integrated to a share of the largest: compared against it.
  const double largest = std::max({std::abs(a.moments[2]), std::abs(b.moments[2]), 1.0});
  for (int i = 0; i < 3; ++i)
    if (std::abs(a.moments[i] - b.moments[i]) > share * largest) {
      out.push_back(at + "principal moments " + number_text(a.moments[0], 1) + " " + number_text(a.moments[1], 1) + " " +
                    number_text(a.moments[2], 1) + ", moved " + number_text(b.moments[0], 1) + " " +
                    number_text(b.moments[1], 1) + " " + number_text(b.moments[2], 1) + ": another solid");
      break;
    }
  if (a.origin && b.origin && !same_point(m.point(*a.origin), *b.origin, m.stray))
    out.push_back(at + "origin " + shown(m.point(*a.origin)) + " moved, stands at " + shown(*b.origin));
  if (a.normal && b.normal && !same_point(m.dir(*a.normal), *b.normal))
    out.push_back(at + "normal " + shown(m.dir(*a.normal)) + " turned, is " + shown(*b.normal));
  if (a.values.size() != b.values.size()) {
    out.push_back(at + std::to_string(a.values.size()) + " attribute values, moved " + std::to_string(b.values.size()));
  } else {
    for (std::size_t i = 0; i < a.values.size(); ++i) {
      if (a.values[i].first != b.values[i].first || !same_value(a.values[i].second, b.values[i].second, m))
        out.push_back(at + a.values[i].first + " " + display(a.values[i].second) + ", moved " + b.values[i].first +
                      " " + display(b.values[i].second));
    }
  }
  if (a.element_marks.size() != b.element_marks.size()) {
    out.push_back(at + std::to_string(a.element_marks.size()) + " element marks and names, moved " +
                  std::to_string(b.element_marks.size()));
  } else {
    for (std::size_t i = 0; i < a.element_marks.size(); ++i)
      if (!same_text(a.element_marks[i], b.element_marks[i], m))
        out.push_back(at + "element mark \"" + a.element_marks[i] + "\", moved \"" + b.element_marks[i] + "\"");
  }
}

}  // namespace

std::vector<std::string> differences(const Outcome& a, const Outcome& b, const Motion& m,
                                     const std::vector<Clocked>& clocked) {
  std::vector<std::string> out;
  if (a.errors != b.errors)
    out.push_back(std::to_string(a.errors) + " journal errors, moved " + std::to_string(b.errors));
  for (const std::string& why : b.invalid_read_back) out.push_back(why + ", moved");
  for (const auto& [o, run] : {std::pair{&a, "as written"}, std::pair{&b, "moved"}})
    if (o->kept_refused)
      out.push_back(std::string(run) + ", " + std::to_string(o->kept_refused) +
                    " bodies refused: they would read back from a STEP file invalid");
  for (std::size_t i = 0; i < std::max(a.shown.size(), b.shown.size()); ++i) {
    const std::string sa = i < a.shown.size() ? a.shown[i] : "(nothing)";
    const std::string sb = i < b.shown.size() ? b.shown[i] : "(nothing)";
    if (!same_text(sa, sb, m)) {
      out.push_back("shown " + std::to_string(i + 1) + ": \"" + sa + "\", moved \"" + sb + "\"");
      if (a.shown.size() != b.shown.size()) break;  // the rest is out of step
    }
  }
  std::map<std::string, const Record*> moved;
  for (const Record& r : b.objects) moved[r.path] = &r;
  std::vector<std::string> paths_a, paths_b;
  for (const Record& r : a.objects) paths_a.push_back(r.path);
  for (const Record& r : b.objects) paths_b.push_back(r.path);
  if (paths_a != paths_b) {
    std::string missing, extra;
    for (const auto& p : paths_a)
      if (!moved.count(p)) missing += " " + p;
    for (const auto& p : paths_b)
      if (std::find(paths_a.begin(), paths_a.end(), p) == paths_a.end()) extra += " " + p;
    out.push_back("the model's objects differ:" + (missing.empty() ? "" : " not made moved:" + missing) +
                  (extra.empty() ? "" : " made only moved:" + extra) +
                  (missing.empty() && extra.empty() ? " in another order" : ""));
  }
  for (const Record& r : a.objects)
    if (const auto it = moved.find(r.path); it != moved.end()) compare_records(r, *it->second, m, clocked, out);
  for (const auto& [name, text] : a.files) {
    const auto it = b.files.find(name);
    if (it == b.files.end()) out.push_back("file " + name + " not written moved");
    else if (!text.empty() || !it->second.empty()) compare_stress_file(name, text, it->second, m, out);
  }
  for (const auto& [name, text] : b.files)
    if (!a.files.count(name)) out.push_back("file " + name + " written only moved");
  return out;
}

}  // namespace journal_motion
