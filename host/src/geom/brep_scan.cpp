// The bytes of a body sealed here, walked as OpenCASCADE's binary reader
// (BinTools, format version 4) will read them, before it reads them. The
// reader allocates for every count it meets before it reads what the count
// says follows (a polygon section raised from 0 to 3 took its first node
// count from the text after it and grew to 20 GB), looks up every index it
// reads without a bound, and nests trimmed and offset geometry and shapes as
// deep as it is told: a seal says who wrote the bytes, not that they fit.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <set>
#include <string_view>
#include <utility>
#include <vector>

#include "body_internal.hpp"

namespace host::geom::detail {

namespace {

// Levels of geometry a curve or surface is made on (a trimmed offset of a
// spline is three), and levels of shapes below the root (a compound's
// solid's vertex is six).
constexpr int kMaxGeometryDepth = 16;
constexpr int kMaxShapeDepth = 64;
// OpenCASCADE's highest degree of a Bezier or B-spline curve or surface.
constexpr unsigned kMaxDegree = 25;
// A location's power: sums of them as shapes are composed stay far from overflowing.
constexpr std::int32_t kMaxPower = 1 << 16;
// Shapes an explorer meets walking the whole body, at most so many a byte: a
// solid reached many times through references of a few bytes each is
// walked whole each time, shared shapes nested in shared shapes twice as
// often at each level.
constexpr std::uint64_t kWalkPerByte = 1024;

constexpr char kVersion4[] = "\nOpen CASCADE Topology V4, (c) Open Cascade\n";

class Scan {
public:
  explicit Scan(std::string_view bytes)
      : at_(reinterpret_cast<const unsigned char*>(bytes.data())), end_(at_ + bytes.size()) {}

  [[noreturn]] static void damaged() { fail("Load", "the shape data is damaged"); }

  std::size_t left() const { return static_cast<std::size_t>(end_ - at_); }
  const unsigned char* at() const { return at_; }
  void back_to(const unsigned char* at) { at_ = at; }

  void skip(std::size_t n) {
    if (left() < n) damaged();
    at_ += n;
  }
  void reals(std::size_t n) { skip(8 * n); }
  // A trimmed curve's or surface's bounds: the reader's trim swaps and
  // reverses bounds it cannot order, for good when one is not a number.
  void bounds(std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
      if (left() < 8) damaged();
      double v;
      std::memcpy(&v, at_, 8);
      if (!std::isfinite(v)) damaged();
      at_ += 8;
    }
  }
  // n items of `each` bytes, which the reader allocates for before it reads them.
  void items(std::uint64_t n, std::uint64_t each) {
    if (n > left() / each) damaged();
    at_ += n * each;
  }
  unsigned byte() {
    if (!left()) damaged();
    return *at_++;
  }
  std::int32_t integer() {
    if (left() < 4) damaged();
    std::int32_t v;
    std::memcpy(&v, at_, 4);
    at_ += 4;
    return v;
  }
  unsigned ext_char() {
    if (left() < 2) damaged();
    const unsigned v = at_[0] | (static_cast<unsigned>(at_[1]) << 8);
    at_ += 2;
    return v;
  }
  // An index the reader looks up in a table of `count`: 0 names nothing.
  int index(std::size_t count) {
    const std::int32_t i = integer();
    if (i < 0 || static_cast<std::size_t>(i) > count) damaged();
    return i;
  }
  // What the reader's `>>` skips before a word, a number or a character.
  void blank() {
    while (at_ < end_ && (*at_ == ' ' || (*at_ >= '\t' && *at_ <= '\r'))) ++at_;
  }
  void text(std::string_view t) {
    if (left() < t.size() || std::memcmp(at_, t.data(), t.size()) != 0) damaged();
    at_ += t.size();
  }
  // A section's head: its word and count as the writer puts them, "Curves 12\n".
  std::size_t section(std::string_view word) {
    blank();
    text(word);
    text(" ");
    std::uint64_t n = 0;
    const unsigned char* first = at_;
    while (at_ < end_ && *at_ >= '0' && *at_ <= '9') {
      n = 10 * n + (*at_++ - '0');
      if (n > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) damaged();
    }
    if (at_ == first) damaged();
    text("\n");
    return static_cast<std::size_t>(n);
  }

private:
  const unsigned char* at_;
  const unsigned char* end_;
};

void degree(unsigned d) {
  if (d < 1 || d > kMaxDegree) Scan::damaged();
}

// A B-spline's poles and knots: the reader sizes its arrays by both counts.
void spline(Scan& s, std::uint64_t pole_bytes) {
  const std::int32_t poles = s.integer(), knots = s.integer();
  if (poles < 2 || knots < 2) Scan::damaged();
  s.items(static_cast<std::uint64_t>(poles), pole_bytes);
  s.items(static_cast<std::uint64_t>(knots), 8 + 4);
}

void curve_2d(Scan& s, int depth) {
  if (depth > kMaxGeometryDepth) Scan::damaged();
  switch (s.byte()) {
    case 1: s.reals(2 + 2); return;                   // line: point, direction
    case 2: case 4: s.reals(2 + 2 + 2 + 1); return;   // circle, parabola: frame, radius
    case 3: case 5: s.reals(2 + 2 + 2 + 2); return;   // ellipse, hyperbola: frame, radii
    case 6: {                                          // Bezier
      const bool rational = s.byte() != 0;
      const unsigned d = s.ext_char();
      degree(d);
      s.items(d + 1, rational ? 24 : 16);
      return;
    }
    case 7: {  // B-spline
      const bool rational = s.byte() != 0;
      s.byte();  // periodic
      degree(s.ext_char());
      spline(s, rational ? 24 : 16);
      return;
    }
    case 8: s.bounds(2); curve_2d(s, depth + 1); return;  // trimmed
    case 9: s.reals(1); curve_2d(s, depth + 1); return;  // offset
    default: Scan::damaged();
  }
}

void curve_3d(Scan& s, int depth) {
  if (depth > kMaxGeometryDepth) Scan::damaged();
  switch (s.byte()) {
    case 1: s.reals(3 + 3); return;
    case 2: case 4: s.reals(3 + 3 + 3 + 3 + 1); return;
    case 3: case 5: s.reals(3 + 3 + 3 + 3 + 2); return;
    case 6: {
      const bool rational = s.byte() != 0;
      const unsigned d = s.ext_char();
      degree(d);
      s.items(d + 1, rational ? 32 : 24);
      return;
    }
    case 7: {
      const bool rational = s.byte() != 0;
      s.byte();
      degree(s.ext_char());
      spline(s, rational ? 32 : 24);
      return;
    }
    case 8: s.bounds(2); curve_3d(s, depth + 1); return;
    case 9: s.reals(1 + 3); curve_3d(s, depth + 1); return;  // offset: distance, direction
    default: Scan::damaged();
  }
}

void surface(Scan& s, int depth) {
  if (depth > kMaxGeometryDepth) Scan::damaged();
  constexpr std::size_t kFrame = 3 + 3 + 3 + 3;
  switch (s.byte()) {
    case 1: s.reals(kFrame); return;                   // plane
    case 2: case 4: s.reals(kFrame + 1); return;       // cylinder, sphere
    case 3: case 5: s.reals(kFrame + 2); return;       // cone, torus
    case 6: s.reals(3); curve_3d(s, depth + 1); return;      // extrusion
    case 7: s.reals(3 + 3); curve_3d(s, depth + 1); return;  // revolution
    case 8: {                                                 // Bezier
      const bool rational = (s.byte() != 0) | (s.byte() != 0);
      const unsigned u = s.ext_char(), v = s.ext_char();
      degree(u);
      degree(v);
      s.items(std::uint64_t{u + 1} * (v + 1), rational ? 32 : 24);
      return;
    }
    case 9: {  // B-spline
      const bool rational = (s.byte() != 0) | (s.byte() != 0);
      s.skip(2);  // periodic in u and v
      degree(s.ext_char());
      degree(s.ext_char());
      const std::int32_t nu = s.integer(), nv = s.integer(), ku = s.integer(), kv = s.integer();
      if (nu < 2 || nv < 2 || ku < 2 || kv < 2) Scan::damaged();
      s.items(static_cast<std::uint64_t>(nu) * static_cast<std::uint64_t>(nv), rational ? 32 : 24);
      s.items(static_cast<std::uint64_t>(ku), 8 + 4);
      s.items(static_cast<std::uint64_t>(kv), 8 + 4);
      return;
    }
    case 10: s.bounds(4); surface(s, depth + 1); return;  // rectangular trim
    case 11: s.reals(1); surface(s, depth + 1); return;  // offset
    default: Scan::damaged();
  }
}

// The locations, as the writer puts them: a transformation of its own, or
// powers of such ones read before, none twice in a row (the reader would
// merge them), no power of 1 alone and no product given twice (both equal
// another location, which the reader's table keeps once, so that every later
// index would be off by one). Answers how many the table holds.
std::size_t locations(Scan& s) {
  const std::size_t n = s.section("Locations");
  std::vector<bool> own;  // by index: a transformation of its own
  std::set<std::vector<std::pair<std::int32_t, std::int32_t>>> products;
  for (std::size_t i = 0; i < n; ++i) {
    const unsigned kind = s.byte();
    if (kind == 1) {
      s.reals(12);
      own.push_back(true);
      continue;
    }
    if (kind != 2) Scan::damaged();
    std::vector<std::pair<std::int32_t, std::int32_t>> terms;
    for (std::int32_t l = s.integer(); l != 0; l = s.integer()) {
      if (l < 0 || static_cast<std::size_t>(l) > own.size() || !own[static_cast<std::size_t>(l) - 1]) Scan::damaged();
      const std::int32_t p = s.integer();
      if (p == 0 || p > kMaxPower || p < -kMaxPower || (!terms.empty() && terms.back().first == l)) Scan::damaged();
      terms.emplace_back(l, p);
    }
    if (terms.empty() || (terms.size() == 1 && terms.front().second == 1)) Scan::damaged();
    if (!products.insert(std::move(terms)).second) Scan::damaged();
    own.push_back(false);
  }
  return own.size();
}

// How many curves (or surfaces) a section holds.
template <class Read>
std::size_t geometry(Scan& s, std::string_view word, Read read) {
  const std::size_t n = s.section(word);
  for (std::size_t i = 0; i < n; ++i) read(s, 0);
  return n;
}

struct Tables {
  std::size_t locations = 0, curves_2d = 0, curves = 0, surfaces = 0;
};

void vertex(Scan& s, const Tables& t) {
  s.reals(4);  // tolerance, point
  // Its points on curves and surfaces, as the reader of this version takes
  // them: a parameter and then the kind, else the kind and then the parameter.
  for (;;) {
    const unsigned char* start = s.at();
    s.reals(1);
    unsigned kind = s.byte();
    if (kind < 1 || kind > 3) {
      s.back_to(start);
      kind = s.byte();
      if (kind >= 1 && kind <= 3) s.reals(1);
    }
    if (kind == 0) return;
    if (kind == 1) {
      s.index(t.curves);
    } else if (kind == 2) {
      s.index(t.curves_2d);
      s.index(t.surfaces);
    } else if (kind == 3) {
      s.reals(1);
      s.index(t.surfaces);
    } else {
      Scan::damaged();
    }
    s.index(t.locations);
  }
}

void continuity(Scan& s) {
  if (s.byte() > 6) Scan::damaged();  // C0 .. CN
}

void edge(Scan& s, const Tables& t) {
  s.reals(1);
  s.skip(3);  // same parameter, same range, degenerate
  for (;;) {
    switch (s.byte()) {
      case 0: return;
      case 1:  // curve in space
        s.index(t.curves);
        s.index(t.locations);
        s.reals(2);
        break;
      case 2:  // curve on a surface
        s.index(t.curves_2d);
        s.index(t.surfaces);
        s.index(t.locations);
        s.reals(2);
        break;
      case 3:  // curves on a closed surface
        s.index(t.curves_2d);
        s.index(t.curves_2d);
        continuity(s);
        s.index(t.surfaces);
        s.index(t.locations);
        s.reals(2);
        break;
      case 4:  // continuity between two faces
        continuity(s);
        s.index(t.surfaces);
        s.index(t.locations);
        s.index(t.surfaces);
        s.index(t.locations);
        break;
      default: Scan::damaged();  // a polygon (no body here has one), or nothing the reader knows
    }
  }
}

void face(Scan& s, const Tables& t) {
  s.skip(1);  // natural restriction
  s.reals(1);
  s.index(t.surfaces);
  s.index(t.locations);
  // A triangulation follows a 2 alone: the reader takes every other value for none, as the full check did.
  if (s.byte() == 2) Scan::damaged();
}

// A reference to a shape read before (the reader counts them back from the
// last of the table): its number in the table, from 1.
std::size_t reference(Scan& s, std::size_t shapes, std::size_t read, const Tables& t) {
  const unsigned orientation = s.byte();
  if (orientation > 3) Scan::damaged();
  const std::int64_t at = static_cast<std::int64_t>(shapes) - s.integer() + 1;
  if (at < 1 || static_cast<std::uint64_t>(at) > read) Scan::damaged();
  s.index(t.locations);
  return static_cast<std::size_t>(at);
}

}  // namespace

void check_brep_bytes(std::string_view bytes) {
  Scan s(bytes);
  s.text(kVersion4);
  Tables t;
  t.locations = locations(s);
  t.curves_2d = geometry(s, "Curve2ds", curve_2d);
  t.curves = geometry(s, "Curves", curve_3d);
  // No body this host writes has a mesh.
  if (s.section("Polygon3D") != 0 || s.section("PolygonOnTriangulations") != 0) Scan::damaged();
  t.surfaces = geometry(s, "Surfaces", surface);
  if (s.section("Triangulations") != 0) Scan::damaged();

  const std::size_t n = s.section("TShapes");
  const std::uint64_t most = kWalkPerByte * bytes.size();
  std::vector<std::uint64_t> walk;  // by number: the shapes met walking it whole
  std::vector<int> depth;
  for (std::size_t i = 0; i < n; ++i) {
    switch (s.byte()) {
      case 7: vertex(s, t); break;
      case 6: edge(s, t); break;
      case 4: face(s, t); break;
      case 0: case 1: case 2: case 3: case 5: break;  // compound, compsolid, solid, shell, wire
      default: Scan::damaged();
    }
    s.skip(7);  // flags
    std::uint64_t met = 1;
    int below = 0;
    for (;;) {
      s.blank();
      if (s.left() && *s.at() == '*') {
        s.skip(1);
        break;
      }
      const std::size_t c = reference(s, n, walk.size(), t);
      met = std::min(most + 1, met + walk[c - 1]);
      below = std::max(below, depth[c - 1] + 1);
    }
    if (below > kMaxShapeDepth) Scan::damaged();
    walk.push_back(met);
    depth.push_back(below);
  }
  s.blank();
  const std::size_t root = reference(s, n, walk.size(), t);
  if (walk[root - 1] > most || s.left()) Scan::damaged();
}

}  // namespace host::geom::detail
