// The common of a body and the rods a cut takes from it, integrated in
// closed form across the rods where the faces they meet allow it.
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include <BRepAdaptor_Curve.hxx>
#include <BRepAdaptor_Surface.hxx>
#include <BRepBndLib.hxx>
#include <BRepTools.hxx>
#include <BRep_Tool.hxx>
#include <Bnd_Box.hxx>
#include <ElCLib.hxx>
#include <Precision.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <gp_Lin.hxx>

#include "ops_internal.hpp"

namespace host::geom::detail {

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
// Directions whose sine lies within this are parallel: over 10 m they stray 1e-6 mm.
constexpr double kParallel = 1e-10;
// Axes, radii and planes this near (mm) are one: a hundredth of the fuzzy value.
constexpr double kSame = 1e-6;
// Traces nearer than this (mm) where a piece is classified are one curve or
// none is told from the other.
constexpr double kThin = 10 * kFuzzy;

bool parallel(const gp_Dir& a, const gp_Dir& b) { return gp_Vec(a).Crossed(gp_Vec(b)).Magnitude() <= kParallel; }
bool square(const gp_Dir& a, const gp_Dir& b) { return std::abs(a.Dot(b)) <= kParallel; }

// Gauss-Legendre nodes and weights on [-1, 1].
template <int N>
struct Gauss {
  std::array<double, N> x{}, w{};
  Gauss() {
    for (int i = 0; i < N; ++i) {
      double t = std::cos(M_PI * (i + 0.75) / (N + 0.5)), dp = 1;
      for (int it = 0; it < 100; ++it) {
        double p0 = 1, p1 = t;
        for (int k = 2; k <= N; ++k) {
          const double p2 = ((2 * k - 1) * t * p1 - (k - 1) * p0) / k;
          p0 = p1;
          p1 = p2;
        }
        dp = N * (t * p1 - p0) / (t * t - 1);
        const double step = p1 / dp;
        t -= step;
        if (std::abs(step) < 1e-16) break;
      }
      x[static_cast<std::size_t>(i)] = t;
      w[static_cast<std::size_t>(i)] = 2 / ((1 - t * t) * dp * dp);
    }
  }
};

// A face of the body with its box, and where points' feet lie on it.
struct BodyFace {
  explicit BodyFace(const TopoDS_Face& f) : face(f), foot(f) { BRepBndLib::Add(f, box, Standard_False); }
  TopoDS_Face face;
  Bnd_Box box;
  FaceFoot foot;
};

// A curve of the cross-sections: over s in [lo, hi], v = c0 + c1 s (a line)
// or v = v0 + sigma sqrt(rho^2 - (s - s0)^2) (half a circle); with the faces
// of the body lying on it.
struct Trace {
  bool circle = false;
  double c0 = 0, c1 = 0;
  double s0 = 0, v0 = 0, rho = 0, sigma = 0;
  double lo = -kInf, hi = kInf;
  int bound = 0;  // -1, 1: the rod's lower and upper bound; 0: the body's
  std::vector<const BodyFace*> faces;
  bool whole = false;  // its face covers it over its whole domain

  static Trace line(double c0, double c1, double lo = -kInf, double hi = kInf, int bound = 0) {
    Trace t;
    t.c0 = c0, t.c1 = c1, t.lo = lo, t.hi = hi, t.bound = bound;
    return t;
  }
  static Trace arc(double s0, double v0, double rho, double sigma, double lo, double hi, int bound = 0) {
    Trace t;
    t.circle = true;
    t.s0 = s0, t.v0 = v0, t.rho = rho, t.sigma = sigma, t.lo = lo, t.hi = hi, t.bound = bound;
    return t;
  }
  Trace& on(const BodyFace* f, bool covers = false) {
    faces.push_back(f);
    whole = covers;
    return *this;
  }
  double root(double s) const { return std::sqrt(std::max(0.0, rho * rho - (s - s0) * (s - s0))); }
  double at(double s) const { return circle ? v0 + sigma * root(s) : c0 + c1 * s; }
  // One plus the slope squared: the stretch of a length along s on the curve, squared.
  double stretch2(double s) const {
    if (!circle) return 1 + c1 * c1;
    const double r = root(s);
    return r > 0 ? rho * rho / (r * r) : kInf;
  }
  bool same_curve(const Trace& o) const {
    auto near = [](double a, double b) { return std::abs(a - b) <= kSame; };
    if (circle != o.circle) return false;
    if (!circle) return near(c0, o.c0) && std::abs(c1 - o.c1) <= kParallel;
    return sigma == o.sigma && near(s0, o.s0) && near(v0, o.v0) && near(rho, o.rho);
  }
};

// Where two traces' curves (lines whole, circles whole) cross, by s.
void crossings(const Trace& a, const Trace& b, std::vector<double>& out) {
  if (!a.circle && !b.circle) {
    if (std::abs(a.c1 - b.c1) > kParallel) out.push_back((b.c0 - a.c0) / (a.c1 - b.c1));
    return;
  }
  if (a.circle && b.circle) {
    const double ds = b.s0 - a.s0, dv = b.v0 - a.v0, d = std::hypot(ds, dv);
    if (d <= kSame || d > a.rho + b.rho || d < std::abs(a.rho - b.rho)) return;
    const double x = (a.rho * a.rho - b.rho * b.rho + d * d) / (2 * d);
    const double h = std::sqrt(std::max(0.0, a.rho * a.rho - x * x));
    const double sm = a.s0 + x * ds / d;
    out.push_back(sm - h * dv / d);
    out.push_back(sm + h * dv / d);
    return;
  }
  const Trace& l = a.circle ? b : a;
  const Trace& c = a.circle ? a : b;
  // (s - s0)^2 + (c0 + c1 s - v0)^2 = rho^2
  const double k = l.c0 - c.v0;
  const double qa = 1 + l.c1 * l.c1, qb = 2 * (l.c1 * k - c.s0), qc = c.s0 * c.s0 + k * k - c.rho * c.rho;
  const double disc = qb * qb - 4 * qa * qc;
  if (disc < 0) return;
  const double r = std::sqrt(disc);
  out.push_back((-qb - r) / (2 * qa));
  out.push_back((-qb + r) / (2 * qa));
}

// The traces of one direction met at s from the rod's lower bound to its
// upper, lowest first, as slots of traces on one curve; false when two
// curves lie too near to tell them apart.
using Slots = std::vector<std::vector<int>>;
bool ordered(const std::vector<Trace>& traces, double s, Slots& out) {
  std::vector<int> all;
  for (int i = 0; i < static_cast<int>(traces.size()); ++i)
    if (traces[static_cast<std::size_t>(i)].lo < s && s < traces[static_cast<std::size_t>(i)].hi) all.push_back(i);
  auto t = [&](int i) -> const Trace& { return traces[static_cast<std::size_t>(i)]; };
  std::sort(all.begin(), all.end(), [&](int x, int y) { return t(x).at(s) < t(y).at(s); });
  // Slots of one curve, each bound to its own slot even on a face of the body.
  Slots slots;
  for (int i : all) {
    if (!slots.empty() && t(i).at(s) - t(slots.back().front()).at(s) < kThin) {
      if (!t(i).same_curve(t(slots.back().front()))) return false;
      slots.back().push_back(i);
    } else {
      slots.push_back({i});
    }
  }
  auto has = [&](const std::vector<int>& slot, int bound) {
    return std::any_of(slot.begin(), slot.end(), [&](int i) { return t(i).bound == bound; });
  };
  out.clear();
  for (const auto& slot : slots) {
    if (out.empty() && !has(slot, -1)) continue;
    out.push_back(slot);
    if (has(slot, 1)) return out.size() >= 2;
  }
  return false;
}

// A rod: a solid cylinder between two planes square to its axis.
struct Rod {
  gp_Ax3 frame;  // origin on the axis, main direction along it
  double radius = 0, t0 = 0, t1 = 0;
  Bnd_Box box;
};

std::optional<Rod> rod_of(const TopoDS_Shape& solid) {
  std::vector<TopoDS_Face> planes;
  std::optional<gp_Cylinder> cyl;
  for (TopExp_Explorer ex(solid, TopAbs_FACE); ex.More(); ex.Next()) {
    const TopoDS_Face& f = TopoDS::Face(ex.Current());
    const BRepAdaptor_Surface s(f, false);
    if (s.GetType() == GeomAbs_Plane) {
      planes.push_back(f);
    } else if (s.GetType() == GeomAbs_Cylinder && !cyl) {
      double u0, u1, v0, v1;
      BRepTools::UVBounds(f, u0, u1, v0, v1);
      if (u1 - u0 < 2 * M_PI - 1e-9) return std::nullopt;
      cyl = s.Cylinder();
    } else {
      return std::nullopt;
    }
  }
  if (!cyl || planes.size() != 2) return std::nullopt;
  Rod r;
  r.frame = cyl->Position();
  r.radius = cyl->Radius();
  const gp_Dir w = r.frame.Direction();
  double t[2];
  for (std::size_t i = 0; i < 2; ++i) {
    const gp_Pln p = BRepAdaptor_Surface(planes[i], false).Plane();
    if (!parallel(p.Axis().Direction(), w)) return std::nullopt;
    t[i] = gp_Vec(r.frame.Location(), p.Location()).Dot(gp_Vec(w));
    // The cap is a disk of the rod's radius about the axis.
    for (TopExp_Explorer ex(planes[i], TopAbs_EDGE); ex.More(); ex.Next()) {
      const BRepAdaptor_Curve c(TopoDS::Edge(ex.Current()));
      if (c.GetType() != GeomAbs_Circle || std::abs(c.Circle().Radius() - r.radius) > kSame ||
          gp_Lin(r.frame.Axis()).Distance(c.Circle().Location()) > kSame)
        return std::nullopt;
    }
  }
  r.t0 = std::min(t[0], t[1]);
  r.t1 = std::max(t[0], t[1]);
  if (!(r.t1 - r.t0 > kThin)) return std::nullopt;
  BRepBndLib::Add(solid, r.box, Standard_False);
  r.box.Enlarge(kSame);
  return r;
}

// Two rods share no point: parallel ones whose axes lie farther apart than
// their radii, or whose boxes are apart.
bool apart(const Rod& a, const Rod& b) {
  if (a.box.IsOut(b.box)) return true;
  if (!parallel(a.frame.Direction(), b.frame.Direction())) return false;
  return gp_Lin(a.frame.Axis()).Distance(b.frame.Location()) > a.radius + b.radius + kSame;
}

// Classifies a point against the whole solid, for the cells no face tells.
class SolidPoint {
public:
  explicit SolidPoint(const TopoDS_Shape& solid) : solid_(solid) {}
  TopAbs_State operator()(const gp_Pnt& p) {
    if (!cls_) cls_ = std::make_unique<SolidPoints>(solid_);
    return cls_->state(p, Precision::Confusion());
  }

private:
  TopoDS_Shape solid_;
  std::unique_ptr<SolidPoints> cls_;
};

// The cross-sections of the common of one solid and one rod along s: in
// each section the body is bounded by the traces of two directions (w along
// the rod; a across it, or the arc of the rod's disk when the body turns
// about an axis along the rod), so that between breaks of s the section is
// a grid of cells, each inside or outside the body throughout.
class Sections {
public:
  enum class Kind { Cross, Turned };

  Sections(Kind kind, const gp_Pnt& origin, const gp_Dir& w, const gp_Dir& a, const gp_Dir& s, double lo, double hi)
      : kind_(kind), origin_(origin), w_(w), a_(a), s_(s), lo_(lo), hi_(hi) {}

  std::vector<Trace> wt, at;  // traces along w, and across (Cross only)
  std::vector<double> breaks, walls;
  // Turned: the distance of the rod's axis from the body's axis, its radius.
  double d = 0, rt = 0;

  // The volume and area of the common; none when a section cannot be told.
  std::optional<CutCommon> integrate(SolidPoint& solid) {
    std::vector<double> b{lo_, hi_};
    auto add = [&](double x) {
      if (x > lo_ && x < hi_) b.push_back(x);
    };
    for (const std::vector<Trace>* ts : {&wt, &at}) {
      for (std::size_t i = 0; i < ts->size(); ++i) {
        add((*ts)[i].lo);
        add((*ts)[i].hi);
        for (std::size_t j = i + 1; j < ts->size(); ++j) {
          std::vector<double> x;
          crossings((*ts)[i], (*ts)[j], x);
          for (double c : x) add(c);
        }
      }
    }
    for (double x : breaks) add(x);
    for (double x : walls) add(x);
    std::sort(b.begin(), b.end());
    const double scale = hi_ - lo_;
    std::vector<double> pts;
    for (double x : b)
      if (pts.empty() || x - pts.back() > 1e-12 * scale) pts.push_back(x);
    CutCommon total{0, 0};
    std::vector<Piece> pieces;
    for (std::size_t i = 0; i + 1 < pts.size(); ++i) {
      Piece p;
      p.s0 = pts[i];
      p.s1 = pts[i + 1];
      const Told told = classify(p, solid);
      if (told == Told::No) return std::nullopt;
      if (told == Told::Short) {
        // A piece too short to hold a cell to classify holds no volume worth it.
        if (p.s1 - p.s0 > 1e-9 * scale) return std::nullopt;
        continue;
      }
      const std::optional<CutCommon> c = piece_integral(p);
      if (!c) return std::nullopt;
      total.volume += c->volume;
      total.area += c->area;
      pieces.push_back(std::move(p));
    }
    total.area += walls_area(pieces);
    return total;
  }

private:
  struct Piece {
    double s0 = 0, s1 = 0;
    Slots w, a;            // the curves bounding the cells, lowest first
    std::vector<char> in;  // by cell: w strip * a strips + a strip
  };
  enum class Told { Yes, Short, No };

  std::size_t a_strips(const Piece& p) const { return kind_ == Kind::Cross ? p.a.size() - 1 : 1; }
  double w_at(const Piece& p, std::size_t k, double s) const {
    return wt[static_cast<std::size_t>(p.w[k].front())].at(s);
  }
  double a_at(const Piece& p, std::size_t k, double s) const {
    return at[static_cast<std::size_t>(p.a[k].front())].at(s);
  }

  gp_Pnt point(double s, double w, double a) const {
    return origin_.Translated(gp_Vec(s_) * s + gp_Vec(w_) * w + gp_Vec(a_) * a);
  }

  // Which side of the curve a face of the body on it has the body at p:
  // +1 below (its outward normal along `up`), -1 above, 0 no face there,
  // nullopt when p lies on a face's boundary or the face runs along `up`.
  std::optional<int> side(const std::vector<Trace>& traces, const std::vector<int>& slot, const gp_Pnt& p,
                          const gp_Dir& up) const {
    int found = 0;
    for (int i : slot) {
      const Trace& t = traces[static_cast<std::size_t>(i)];
      for (const BodyFace* f : t.faces) {
        if (!t.whole) {
          const std::optional<TopAbs_State> st = f->foot.state(p, std::max(BRep_Tool::Tolerance(f->face), kSame));
          if (!st || *st == TopAbs_ON) return std::nullopt;
          if (*st == TopAbs_OUT) continue;
        }
        const std::optional<gp_Dir> n = f->foot.outward(p);
        if (!n) return std::nullopt;
        const double c = n->Dot(up);
        if (std::abs(c) < 1e-9) return std::nullopt;
        const int here = c > 0 ? 1 : -1;
        if (found != 0 && found != here) return std::nullopt;
        found = here;
      }
    }
    return found;
  }

  // The cells of a piece, in or out: each side of a face of the body on a
  // curve between two cells is told by the face's outward normal, a curve
  // without a face there leaves both cells alike, a cell no face tells is
  // classified against the solid. Tried at three points along s: a point
  // may fall on a face's seam or boundary.
  Told classify(Piece& p, SolidPoint& solid) const {
    Told told = Told::Short;
    for (double f : {0.381966, 0.618034, 0.5}) {
      const double s = p.s0 + f * (p.s1 - p.s0);
      if (!ordered(wt, s, p.w) || (kind_ == Kind::Cross && !ordered(at, s, p.a))) continue;
      told = classify_at(p, s, solid);
      if (told != Told::Short) return told;
    }
    return told;
  }

  Told classify_at(Piece& p, double s, SolidPoint& solid) const {
    const std::size_t nw = p.w.size() - 1, na = a_strips(p);
    std::vector<double> wm(nw), am(na, 0);
    for (std::size_t i = 0; i < nw; ++i) wm[i] = (w_at(p, i, s) + w_at(p, i + 1, s)) / 2;
    if (kind_ == Kind::Cross)
      for (std::size_t j = 0; j < na; ++j) am[j] = (a_at(p, j, s) + a_at(p, j + 1, s)) / 2;
    std::vector<int> state(nw * na, -1);  // -1 untold
    std::vector<std::pair<std::size_t, std::size_t>> alike;
    bool conflict = false;
    auto set = [&](std::size_t i, std::size_t j, int v) {
      int& c = state[i * na + j];
      if (c >= 0 && c != v) conflict = true;
      c = v;
    };
    // Across the curves along w (between w strips), then along a.
    for (std::size_t k = 0; k <= nw; ++k) {
      for (std::size_t j = 0; j < na; ++j) {
        const std::optional<int> sd = side(wt, p.w[k], point(s, w_at(p, k, s), am[j]), w_);
        if (!sd) return Told::Short;
        if (*sd == 0 && k > 0 && k < nw) alike.emplace_back((k - 1) * na + j, k * na + j);
        if (*sd != 0 && k > 0) set(k - 1, j, *sd > 0);
        if (*sd != 0 && k < nw) set(k, j, *sd < 0);
      }
    }
    if (kind_ == Kind::Cross) {
      for (std::size_t k = 0; k <= na; ++k) {
        for (std::size_t i = 0; i < nw; ++i) {
          const std::optional<int> sd = side(at, p.a[k], point(s, wm[i], a_at(p, k, s)), a_);
          if (!sd) return Told::Short;
          if (*sd == 0 && k > 0 && k < na) alike.emplace_back(i * na + k - 1, i * na + k);
          if (*sd != 0 && k > 0) set(i, k - 1, *sd > 0);
          if (*sd != 0 && k < na) set(i, k, *sd < 0);
        }
      }
    }
    if (conflict) return Told::No;
    for (;;) {
      bool changed = false;
      for (const auto& [x, y] : alike) {
        if (state[x] >= 0 && state[y] >= 0 && state[x] != state[y]) return Told::No;
        if ((state[x] < 0) != (state[y] < 0)) {
          state[state[x] < 0 ? x : y] = state[state[x] < 0 ? y : x];
          changed = true;
        }
      }
      if (changed) continue;
      // A cell no face tells, and none beside it: the solid decides.
      const auto untold = std::find(state.begin(), state.end(), -1);
      if (untold == state.end()) break;
      const std::size_t c = static_cast<std::size_t>(untold - state.begin());
      const TopAbs_State st = solid(point(s, wm[c / na], am[c % na]));
      if (st != TopAbs_IN && st != TopAbs_OUT) return Told::Short;
      *untold = st == TopAbs_IN;
    }
    p.in.assign(state.begin(), state.end());
    return Told::Yes;
  }

  // Turned: the length of the arc of radius s inside the rod's disk, and
  // the length of the rod's side per unit of s.
  double arc(double s) const {
    if (s <= rt - d) return 2 * M_PI * s;
    const double c = std::clamp((s * s + d * d - rt * rt) / (2 * s * d), -1.0, 1.0);
    return 2 * s * std::acos(c);
  }
  double side_length(double s) const {
    if (s <= rt - d) return 0;
    const double c = std::clamp((s * s - d * d - rt * rt) / (2 * d * rt), -1.0, 1.0);
    const double sn = std::sqrt(1 - c * c);
    return sn > 0 ? 2 * s / (d * sn) : 0;
  }

  // The integrand at s: volume and area per unit of s; false when the
  // cells' order does not hold there.
  bool at_s(const Piece& p, double s, double& vol, double& area) const {
    const std::size_t nw = p.w.size() - 1, na = a_strips(p);
    std::vector<double> wv(nw + 1), av;
    for (std::size_t i = 0; i <= nw; ++i) wv[i] = w_at(p, i, s);
    if (kind_ == Kind::Cross) {
      av.resize(na + 1);
      for (std::size_t j = 0; j <= na; ++j) av[j] = a_at(p, j, s);
    }
    const double width = wv.back() - wv.front();
    for (std::size_t i = 0; i + 1 < wv.size(); ++i)
      if (wv[i + 1] - wv[i] < -1e-9 * (1 + width)) return false;
    for (std::size_t j = 0; j + 1 < av.size(); ++j)
      if (av[j + 1] - av[j] < -1e-9 * (1 + width)) return false;
    const double full_arc = kind_ == Kind::Turned ? arc(s) : 0;
    auto da = [&](std::size_t j) { return kind_ == Kind::Cross ? av[j + 1] - av[j] : full_arc; };
    auto in = [&](std::size_t i, std::size_t j) { return i < nw && j < na && p.in[i * na + j]; };
    vol = 0;
    area = 0;
    for (std::size_t i = 0; i < nw; ++i)
      for (std::size_t j = 0; j < na; ++j)
        if (in(i, j)) vol += (wv[i + 1] - wv[i]) * da(j);
    // Where the cells on either side of a curve differ, it bounds the common.
    for (std::size_t k = 0; k <= nw; ++k) {
      const double stretch = std::sqrt(wt[static_cast<std::size_t>(p.w[k].front())].stretch2(s));
      for (std::size_t j = 0; j < na; ++j)
        if (in(k - 1, j) != in(k, j)) area += da(j) * stretch;
    }
    if (kind_ == Kind::Cross) {
      for (std::size_t k = 0; k <= na; ++k) {
        const double stretch = std::sqrt(at[static_cast<std::size_t>(p.a[k].front())].stretch2(s));
        for (std::size_t i = 0; i < nw; ++i)
          if (in(i, k - 1) != in(i, k)) area += (wv[i + 1] - wv[i]) * stretch;
      }
    } else {
      const double sl = side_length(s);
      for (std::size_t i = 0; i < nw; ++i)
        if (in(i, 0)) area += (wv[i + 1] - wv[i]) * sl;
    }
    return std::isfinite(vol) && std::isfinite(area);
  }

  std::optional<CutCommon> piece_integral(const Piece& p) const {
    double extent = 0, ignored;
    Piece whole = p;
    std::fill(whole.in.begin(), whole.in.end(), 1);
    if (!at_s(whole, (p.s0 + p.s1) / 2, extent, ignored)) return std::nullopt;
    CutCommon out{0, 0};
    if (!span_integral(p, p.s0, p.s1, 1e-10 * extent, 16, out)) return std::nullopt;
    return out;
  }

  // Over a span of the piece, s = m - h cos(theta): the square roots at its
  // ends become smooth in theta. The volume with 24 nodes must agree with
  // 12 to 1e-10 of the cells' whole extent, else each half is taken: a
  // square root just past the span's end (the rod's disk beyond the next
  // break) slows the nodes' convergence.
  bool span_integral(const Piece& p, double s0, double s1, double density, int depth, CutCommon& out) const {
    static const Gauss<12> g12;
    static const Gauss<24> g24;
    const double m = (s0 + s1) / 2, h = (s1 - s0) / 2;
    auto sum = [&](const auto& g, double& vol, double& area) {
      vol = area = 0;
      for (std::size_t k = 0; k < g.x.size(); ++k) {
        const double th = M_PI / 2 * (g.x[k] + 1);
        const double s = m - h * std::cos(th), ds = h * std::sin(th) * M_PI / 2 * g.w[k];
        double v, a;
        if (!at_s(p, s, v, a)) return false;
        vol += v * ds;
        area += a * ds;
      }
      return true;
    };
    double v12, a12, v24, a24;
    if (!sum(g12, v12, a12) || !sum(g24, v24, a24)) return false;
    if (std::abs(v24 - v12) <= density * (s1 - s0)) {
      out.volume += v24;
      out.area += a24;
      return true;
    }
    if (depth == 0) return false;
    return span_integral(p, s0, m, density, depth - 1, out) && span_integral(p, m, s1, density, depth - 1, out);
  }

  // Turned: where a wall (a cylinder about the body's axis) stands between
  // two pieces, the length along w over which their cells differ bounds the
  // common there, along the whole arc.
  double walls_area(const std::vector<Piece>& pieces) const {
    double area = 0;
    for (double x : walls) {
      for (std::size_t i = 0; i + 1 < pieces.size(); ++i) {
        if (std::abs(pieces[i].s1 - x) > 1e-12 * (hi_ - lo_) || pieces[i + 1].s0 != pieces[i].s1) continue;
        std::vector<double> z;
        for (const Piece* p : {&pieces[i], &pieces[i + 1]})
          for (std::size_t k = 0; k < p->w.size(); ++k) z.push_back(w_at(*p, k, x));
        std::sort(z.begin(), z.end());
        auto state = [&](const Piece& p, double v) {
          for (std::size_t k = 0; k + 1 < p.w.size(); ++k)
            if (w_at(p, k, x) <= v && v < w_at(p, k + 1, x)) return p.in[k] != 0;
          return false;
        };
        double len = 0;
        for (std::size_t k = 0; k + 1 < z.size(); ++k) {
          const double mid = (z[k] + z[k + 1]) / 2;
          if (state(pieces[i], mid) != state(pieces[i + 1], mid)) len += z[k + 1] - z[k];
        }
        area += len * arc(x);
      }
    }
    return area;
  }

  Kind kind_;
  gp_Pnt origin_;
  gp_Dir w_, a_, s_;
  double lo_, hi_;
};

// Whether every edge of a face is a circle about the axis, a seam or a
// pole: the face is a whole band of a surface turned about the axis. Gives
// a point of each circle.
bool whole_band(const TopoDS_Face& f, const gp_Ax1& axis, std::vector<gp_Pnt>& circle_points) {
  const gp_Lin line(axis);
  for (TopExp_Explorer ex(f, TopAbs_EDGE); ex.More(); ex.Next()) {
    const TopoDS_Edge& e = TopoDS::Edge(ex.Current());
    if (BRep_Tool::Degenerated(e) || BRep_Tool::IsClosed(e, f)) continue;
    const BRepAdaptor_Curve c(e);
    if (c.GetType() != GeomAbs_Circle) return false;
    const gp_Circ ci = c.Circle();
    if (!parallel(ci.Axis().Direction(), axis.Direction()) || line.Distance(ci.Location()) > kSame) return false;
    circle_points.push_back(c.Value(c.FirstParameter()));
  }
  return true;
}

// The body turns about an axis along the rod where the rod meets it: its
// faces there are whole bands of planes square to the axis, cylinders,
// cones, tori and spheres about it, seen as traces in the half plane of the
// axis through the rod's axis (s the distance from the axis, w along it).
std::optional<Sections> turned_sections(const std::vector<const BodyFace*>& faces, const Rod& rod) {
  const gp_Dir w = rod.frame.Direction();
  std::optional<gp_Ax1> axis;
  for (const BodyFace* bf : faces) {
    const BRepAdaptor_Surface& s = bf->foot.surface();
    switch (s.GetType()) {
      case GeomAbs_Cylinder: axis = s.Cylinder().Axis(); break;
      case GeomAbs_Cone: axis = s.Cone().Axis(); break;
      case GeomAbs_Torus: axis = s.Torus().Axis(); break;
      case GeomAbs_Sphere: axis = gp_Ax1(s.Sphere().Location(), w); break;
      default: continue;
    }
    break;
  }
  if (!axis || !parallel(axis->Direction(), w)) return std::nullopt;
  const gp_Lin line(gp_Ax1(axis->Location(), w));
  const gp_Pnt c = rod.frame.Location();
  const gp_Pnt foot = ElCLib::Value(ElCLib::Parameter(line, c), line);
  const double d = foot.Distance(c);
  // A rod about the axis meets the body's faces in circles.
  if (d <= rod.radius * 1e-6) return std::nullopt;
  const gp_Dir out(gp_Vec(foot, c));
  Sections sec(Sections::Kind::Turned, foot, w, w.Crossed(out), out, std::max(0.0, d - rod.radius), d + rod.radius);
  sec.d = d;
  sec.rt = rod.radius;
  if (rod.radius > d) sec.breaks.push_back(rod.radius - d);
  sec.wt.push_back(Trace::line(rod.t0, 0, -kInf, kInf, -1));
  sec.wt.push_back(Trace::line(rod.t1, 0, -kInf, kInf, 1));
  auto rz = [&](const gp_Pnt& p, double& r, double& z) {
    const gp_Vec v(foot, p);
    z = v.Dot(gp_Vec(w));
    r = (v - gp_Vec(w) * z).Magnitude();
  };
  auto on_axis = [&](const gp_Pnt& p) { return line.Distance(p) <= kSame; };
  for (const BodyFace* bf : faces) {
    const BRepAdaptor_Surface& s = bf->foot.surface();
    std::vector<gp_Pnt> circles;
    if (!whole_band(bf->face, gp_Ax1(foot, w), circles)) return std::nullopt;
    // One (s, w) per circle: arcs of one circle give the same.
    std::vector<std::pair<double, double>> rzs;
    for (const gp_Pnt& p : circles) {
      double r, z;
      rz(p, r, z);
      if (std::none_of(rzs.begin(), rzs.end(), [&](const auto& q) {
            return std::abs(q.first - r) <= kSame && std::abs(q.second - z) <= kSame;
          }))
        rzs.emplace_back(r, z);
    }
    switch (s.GetType()) {
      case GeomAbs_Plane: {
        if (!parallel(s.Plane().Axis().Direction(), w) || rzs.empty() || rzs.size() > 2) return std::nullopt;
        double r, z;
        rz(s.Plane().Location(), r, z);
        const double r0 = rzs.size() == 1 ? 0 : std::min(rzs[0].first, rzs[1].first);
        const double r1 = rzs.size() == 1 ? rzs[0].first : std::max(rzs[0].first, rzs[1].first);
        sec.wt.push_back(Trace::line(z, 0, r0, r1).on(bf, true));
        break;
      }
      case GeomAbs_Cylinder: {
        const gp_Cylinder cy = s.Cylinder();
        if (!parallel(cy.Axis().Direction(), w) || !on_axis(cy.Location())) return std::nullopt;
        sec.walls.push_back(cy.Radius());
        break;
      }
      case GeomAbs_Cone: {
        const gp_Cone co = s.Cone();
        if (!parallel(co.Axis().Direction(), w) || !on_axis(co.Location())) return std::nullopt;
        if (rzs.size() == 1) {
          double r, z;
          rz(co.Apex(), r, z);
          rzs.emplace_back(0, z);
        }
        if (rzs.size() != 2 || std::abs(rzs[0].first - rzs[1].first) <= kThin) return std::nullopt;
        const auto [ra, za] = rzs[0];
        const auto [rb, zb] = rzs[1];
        const double k = (zb - za) / (rb - ra);
        sec.wt.push_back(Trace::line(za - k * ra, k, std::min(ra, rb), std::max(ra, rb)).on(bf, true));
        break;
      }
      case GeomAbs_Torus:
      case GeomAbs_Sphere: {
        const bool torus = s.GetType() == GeomAbs_Torus;
        const gp_Pnt centre = torus ? s.Torus().Location() : s.Sphere().Location();
        if (!on_axis(centre) || (torus && !parallel(s.Torus().Axis().Direction(), w))) return std::nullopt;
        const double major = torus ? s.Torus().MajorRadius() : 0;
        const double minor = torus ? s.Torus().MinorRadius() : s.Sphere().Radius();
        if (torus && !(major > minor)) return std::nullopt;
        double rc, zc;
        rz(centre, rc, zc);
        double u0, u1, v0, v1;
        BRepTools::UVBounds(bf->face, u0, u1, v0, v1);
        // Split where the meridian turns back in s: v at whole multiples of
        // pi on a torus, at 0 on a sphere.
        std::vector<double> vs{v0};
        if (torus) {
          for (double k = std::ceil(v0 / M_PI); k * M_PI < v1; ++k)
            if (k * M_PI > v0) vs.push_back(k * M_PI);
        } else if (v0 < 0 && v1 > 0) {
          vs.push_back(0);
        }
        vs.push_back(v1);
        const double um = (u0 + u1) / 2;
        for (std::size_t i = 0; i + 1 < vs.size(); ++i) {
          if (vs[i + 1] - vs[i] <= 1e-12) continue;
          double ra, za, rb, zb, rm, zm;
          rz(s.Value(um, vs[i]), ra, za);
          rz(s.Value(um, vs[i + 1]), rb, zb);
          rz(s.Value(um, (vs[i] + vs[i + 1]) / 2), rm, zm);
          if (std::abs(ra - rb) <= 1e-12) continue;
          sec.wt.push_back(
              Trace::arc(major, zc, minor, zm >= zc ? 1 : -1, std::min(ra, rb), std::max(ra, rb)).on(bf, true));
        }
        break;
      }
      default: return std::nullopt;
    }
  }
  return sec;
}

// The rod's axis crosses the body's cylinders square (their axes all along
// one direction a) or runs along them, and the body's planes stand square
// to the rod or to a: in each section across the third direction s the
// traces are lines along w or a (s, w, a from the rod's axis), each a face's
// surface whole (its faces meet the rod where they do).
std::optional<Sections> cross_sections(const std::vector<const BodyFace*>& faces, const Rod& rod) {
  const gp_Dir w = rod.frame.Direction();
  std::optional<gp_Dir> a;
  for (const BodyFace* bf : faces) {
    const BRepAdaptor_Surface& s = bf->foot.surface();
    if (s.GetType() == GeomAbs_Cylinder && square(s.Cylinder().Axis().Direction(), w)) {
      a = s.Cylinder().Axis().Direction();
      break;
    }
  }
  for (const BodyFace* bf : faces) {
    if (a) break;
    const BRepAdaptor_Surface& s = bf->foot.surface();
    if (s.GetType() == GeomAbs_Plane && square(s.Plane().Axis().Direction(), w)) a = s.Plane().Axis().Direction();
  }
  if (!a) a = rod.frame.XDirection();
  // a square to w exactly, s across both.
  const gp_Dir ax = gp_Dir(gp_Vec(*a) - gp_Vec(w) * a->Dot(w));
  const gp_Dir sd = w.Crossed(ax);
  const gp_Pnt o = rod.frame.Location();
  Sections sec(Sections::Kind::Cross, o, w, ax, sd, -rod.radius, rod.radius);
  sec.wt.push_back(Trace::line(rod.t0, 0, -kInf, kInf, -1));
  sec.wt.push_back(Trace::line(rod.t1, 0, -kInf, kInf, 1));
  sec.at.push_back(Trace::arc(0, 0, rod.radius, -1, -rod.radius, rod.radius, -1));
  sec.at.push_back(Trace::arc(0, 0, rod.radius, 1, -rod.radius, rod.radius, 1));
  auto coords = [&](const gp_Pnt& p, double& s, double& ww, double& aa) {
    const gp_Vec v(o, p);
    s = v.Dot(gp_Vec(sd));
    ww = v.Dot(gp_Vec(w));
    aa = v.Dot(gp_Vec(ax));
  };
  // The same surface met by several faces (split or merged) is one trace.
  auto add = [](std::vector<Trace>& ts, Trace t, const BodyFace* f) {
    const auto same = std::find_if(ts.begin(), ts.end(), [&](const Trace& k) { return k.bound == 0 && k.same_curve(t); });
    if (same == ts.end())
      ts.push_back(std::move(t.on(f)));
    else
      same->on(f);
  };
  for (const BodyFace* bf : faces) {
    const BRepAdaptor_Surface& s = bf->foot.surface();
    double ps, pw, pa;
    switch (s.GetType()) {
      case GeomAbs_Plane: {
        const gp_Dir n = s.Plane().Axis().Direction();
        coords(s.Plane().Location(), ps, pw, pa);
        if (parallel(n, w))
          add(sec.wt, Trace::line(pw, 0), bf);
        else if (parallel(n, ax))
          add(sec.at, Trace::line(pa, 0), bf);
        else
          return std::nullopt;
        break;
      }
      case GeomAbs_Cylinder: {
        const gp_Cylinder cy = s.Cylinder();
        const double r = cy.Radius();
        coords(cy.Location(), ps, pw, pa);
        const bool across = parallel(cy.Axis().Direction(), ax);
        if (!across && !parallel(cy.Axis().Direction(), w)) return std::nullopt;
        for (double sigma : {-1.0, 1.0})
          add(across ? sec.wt : sec.at, Trace::arc(ps, across ? pw : pa, r, sigma, ps - r, ps + r), bf);
        break;
      }
      default: return std::nullopt;
    }
  }
  return sec;
}

}  // namespace

std::optional<CutCommon> rod_common(const TopTools_ListOfShape& objects, const TopTools_ListOfShape& tools) {
  std::vector<Rod> rods;
  for (const auto& t : tools) {
    for (TopExp_Explorer ex(t, TopAbs_SOLID); ex.More(); ex.Next()) {
      std::optional<Rod> r = rod_of(ex.Current());
      if (!r) return std::nullopt;
      rods.push_back(std::move(*r));
    }
  }
  if (rods.empty()) return std::nullopt;
  for (std::size_t i = 0; i < rods.size(); ++i)
    for (std::size_t j = i + 1; j < rods.size(); ++j)
      if (!apart(rods[i], rods[j])) return std::nullopt;
  CutCommon total{0, 0};
  for (const auto& o : objects) {
    for (TopExp_Explorer sx(o, TopAbs_SOLID); sx.More(); sx.Next()) {
      std::vector<std::unique_ptr<BodyFace>> faces;
      for (TopExp_Explorer fx(sx.Current(), TopAbs_FACE); fx.More(); fx.Next())
        faces.push_back(std::make_unique<BodyFace>(TopoDS::Face(fx.Current())));
      SolidPoint solid(sx.Current());
      for (const Rod& rod : rods) {
        std::vector<const BodyFace*> met;
        for (const auto& f : faces)
          if (!f->box.IsOut(rod.box)) met.push_back(f.get());
        if (met.empty()) {
          // Apart from the body's faces, the rod lies wholly outside it (or inside: not told here).
          const gp_Pnt mid = rod.frame.Location().Translated(gp_Vec(rod.frame.Direction()) * ((rod.t0 + rod.t1) / 2));
          if (solid(mid) != TopAbs_OUT) return std::nullopt;
          continue;
        }
        std::optional<Sections> sec = turned_sections(met, rod);
        if (!sec) sec = cross_sections(met, rod);
        if (!sec) return std::nullopt;
        const std::optional<CutCommon> c = sec->integrate(solid);
        if (!c) return std::nullopt;
        total.volume += c->volume;
        total.area += c->area;
      }
    }
  }
  return total;
}

}  // namespace host::geom::detail
