// Bodies on disk: binary BRep plus the element id table.
#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <fstream>
#include <istream>
#include <ostream>
#include <sstream>

#include <BRep_CurveRepresentation.hxx>
#include <BRep_ListIteratorOfListOfCurveRepresentation.hxx>
#include <BRep_TEdge.hxx>
#include <BRep_Tool.hxx>
#include <BRepBuilderAPI_MakeVertex.hxx>
#include <TopoDS_Vertex.hxx>
#include <Poly_Polygon3D.hxx>
#include <Poly_Triangulation.hxx>
#include <BinTools.hxx>
#include <Geom_Curve.hxx>
#include <Geom_Surface.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Iterator.hxx>

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <stdexcept>
#include <type_traits>
#include <unordered_set>

#include "body_internal.hpp"
#include "checksum.hpp"
#include "trial.hpp"
#include "host/geom/io.hpp"
#include "host/geom/ops.hpp"
#include "host/enumeration.hpp"
#include "host/files.hpp"
#include "host/vec.hpp"

namespace host::geom {

using namespace detail;

namespace {

// Whether the bytes decoded last on this thread are as a seal may cover
// them: bytes the scan of sealed bodies takes. Bytes of another writer that
// the reader takes but the scan does not (a value it reads past, a count
// spelt otherwise) are not kept for a save: the body is written anew.
thread_local bool t_bytes_sealable = true;
// Whether this process read such bytes: only then can a body written anew
// keep what the scan refuses, and only then are the written bytes scanned.
std::atomic<bool> g_read_unsealable{false};

// Bodies are written with a checksum of everything after it and, when this
// installation has a key, a seal (version 3): the HMAC-SHA-256 of the same
// bytes under the key. Only a body whose seal matches was written here; every
// other body (version 1 without checksum, version 2 with a checksum anyone
// can recompute, version 3 sealed elsewhere) may hold anything.
constexpr char kMagic1[8] = {'F', 'V', 'B', 'O', 'D', 'Y', '1', '\n'};
constexpr char kMagic2[8] = {'F', 'V', 'B', 'O', 'D', 'Y', '2', '\n'};
constexpr char kMagic3[8] = {'F', 'V', 'B', 'O', 'D', 'Y', '3', '\n'};
constexpr std::size_t kHead2 = 8 + 8 + 4;
constexpr std::size_t kHead3 = kHead2 + kSealSize;
// Far more than any body has: a guard against reading garbage counts.
constexpr std::uint64_t kMaxElements = 100'000'000;

// HMAC-SHA-256 under one key: the hash states after the key's inner and outer
// blocks are made once and copied for every body. On processors with SHA
// instructions it costs less per byte than libcrypto's keyed BLAKE2b
// (bench_seal measures both).
class Sealer {
public:
  explicit Sealer(const SealKey& key) : inner_(EVP_MD_CTX_new()), outer_(EVP_MD_CTX_new()) {
    unsigned char ipad[64], opad[64];
    for (std::size_t i = 0; i < 64; ++i) {
      const unsigned char k = i < key.size() ? key[i] : 0;
      ipad[i] = k ^ 0x36;
      opad[i] = k ^ 0x5c;
    }
    if (!inner_ || !outer_ || EVP_DigestInit_ex(inner_, EVP_sha256(), nullptr) != 1 ||
        EVP_DigestUpdate(inner_, ipad, sizeof ipad) != 1 || EVP_DigestInit_ex(outer_, EVP_sha256(), nullptr) != 1 ||
        EVP_DigestUpdate(outer_, opad, sizeof opad) != 1)
      throw std::runtime_error("the seal's hash cannot be set up");
    OPENSSL_cleanse(ipad, sizeof ipad);
    OPENSSL_cleanse(opad, sizeof opad);
  }
  ~Sealer() {
    EVP_MD_CTX_free(inner_);
    EVP_MD_CTX_free(outer_);
  }
  Sealer(const Sealer&) = delete;
  Sealer& operator=(const Sealer&) = delete;

  std::array<unsigned char, kSealSize> seal(std::string_view bytes) const {
    std::array<unsigned char, kSealSize> out{};
    unsigned char inner[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    const bool ok = ctx && EVP_MD_CTX_copy_ex(ctx, inner_) == 1 && EVP_DigestUpdate(ctx, bytes.data(), bytes.size()) == 1 &&
                    EVP_DigestFinal_ex(ctx, inner, &n) == 1 && n == kSealSize && EVP_MD_CTX_copy_ex(ctx, outer_) == 1 &&
                    EVP_DigestUpdate(ctx, inner, n) == 1 && EVP_DigestFinal_ex(ctx, out.data(), &n) == 1;
    EVP_MD_CTX_free(ctx);
    // A seal that could not be made matches nothing.
    if (!ok) throw std::runtime_error("the seal cannot be computed");
    return out;
  }

  bool matches(std::string_view bytes, const char* seal) const {
    const auto mine = this->seal(bytes);
    return CRYPTO_memcmp(mine.data(), seal, kSealSize) == 0;
  }

private:
  EVP_MD_CTX* inner_;
  EVP_MD_CTX* outer_;
};

std::mutex sealer_mutex;
std::shared_ptr<const Sealer> current_sealer;

std::shared_ptr<const Sealer> sealer() {
  std::lock_guard<std::mutex> lock(sealer_mutex);
  return current_sealer;
}

// Into a stream, or straight into a buffer (a body's id table, where the
// stream's guard around each number cost more than the number).
template <class Out>
void put_u64(Out& out, std::uint64_t v) {
  char b[8];
  for (int i = 0; i < 8; ++i) b[i] = static_cast<char>((v >> (8 * i)) & 0xff);
  if constexpr (std::is_base_of_v<std::ostream, Out>) out.write(b, 8);
  else out.sputn(b, 8);
}
template <class Out>
void put_u32(Out& out, std::uint32_t v) {
  char b[4];
  for (int i = 0; i < 4; ++i) b[i] = static_cast<char>((v >> (8 * i)) & 0xff);
  if constexpr (std::is_base_of_v<std::ostream, Out>) out.write(b, 4);
  else out.sputn(b, 4);
}
std::uint64_t get_u64(std::istream& in) {
  unsigned char b[8];
  if (!in.read(reinterpret_cast<char*>(b), 8)) fail("Load", "the body data is cut short");
  std::uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | b[i];
  return v;
}
std::uint32_t get_u32(std::istream& in) {
  unsigned char b[4];
  if (!in.read(reinterpret_cast<char*>(b), 4)) fail("Load", "the body data is cut short");
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | b[i];
  return v;
}

// n bytes from `from` to `to`, the sizes of numbers copied as such.
void copy_small(char* to, const char* from, std::size_t n) {
  if (n == 8) std::memcpy(to, from, 8);
  else if (n == 4) std::memcpy(to, from, 4);
  else std::memcpy(to, from, n);
}

// An input stream over bytes held elsewhere, read without copying them.
class ViewBuf : public std::streambuf {
public:
  explicit ViewBuf(std::string_view s) { reset(s); }
  void reset(std::string_view s) {
    char* p = const_cast<char*>(s.data());
    setg(p, p, p + s.size());
  }

protected:
  // OpenCASCADE's reader takes most numbers one by one: four or eight bytes
  // copied at once, without the generic loop.
  std::streamsize xsgetn(char* s, std::streamsize n) override {
    const std::streamsize k = std::min<std::streamsize>(n, egptr() - gptr());
    copy_small(s, gptr(), static_cast<std::size_t>(k));
    gbump(static_cast<int>(k));
    return k;
  }
  pos_type seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode which) override {
    if (!(which & std::ios_base::in)) return pos_type(off_type(-1));
    const off_type base = dir == std::ios_base::beg ? 0 : dir == std::ios_base::cur ? gptr() - eback() : egptr() - eback();
    const off_type at = base + off;
    if (at < 0 || at > egptr() - eback()) return pos_type(off_type(-1));
    setg(eback(), eback() + at, egptr());
    return pos_type(at);
  }
  pos_type seekpos(pos_type pos, std::ios_base::openmode which) override {
    return seekoff(off_type(pos), std::ios_base::beg, which);
  }
};

// len bytes, read in chunks so that a damaged length cannot make us allocate.
std::string read_bytes(std::istream& in, std::uint64_t len) {
  std::string buf;
  constexpr std::uint64_t kChunk = 1 << 20;
  while (buf.size() < len) {
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, len - buf.size()));
    const std::size_t at = buf.size();
    buf.resize(at + n);
    if (!in.read(buf.data() + at, static_cast<std::streamsize>(n))) fail("Load", "the body data is cut short");
  }
  return buf;
}

// How a body's bytes are checked as they are decoded.
enum class Check {
  Sealed,      // written here: every check but the full shape check
  Whole,       // of unknown origin: the full shape check too
  AfterTrial,  // of unknown origin, passed whole in a child process already
};

Body read_body_data(std::istream& in, Check check, bool in_child);
Body read_body_data(std::string_view in, Check check);

// Bodies of unknown origin may hold anything, and OpenCASCADE's reader trusts
// its input (it can crash, loop or allocate without bound on damaged bytes):
// such bodies are first decoded and checked whole in child processes
// (trial.hpp), and only bodies that passed there, within the processor time
// and memory allowed, are decoded here. The decoding is deterministic, so it
// succeeds here too.

// Where TopoDS_Shape keeps its orientation, found once on shapes of known
// orientation: a value read from outside is checked as the integer it is
// before it is ever taken as the enumeration (which would be undefined).
std::size_t orientation_offset() {
  static const std::size_t offset = [] {
    const TopoDS_Shape v = BRepBuilderAPI_MakeVertex(gp_Pnt()).Vertex();
    for (std::size_t at = 0; at + sizeof(int) <= sizeof(TopoDS_Shape); at += alignof(int)) {
      bool follows = true;
      for (int o = TopAbs_FORWARD; o <= TopAbs_EXTERNAL && follows; ++o) {
        const TopoDS_Shape s = v.Oriented(static_cast<TopAbs_Orientation>(o));
        int raw = -1;
        std::memcpy(&raw, reinterpret_cast<const char*>(&s) + at, sizeof raw);
        follows = raw == o;
      }
      if (follows) return at;
    }
    return std::numeric_limits<std::size_t>::max();
  }();
  return offset;
}

// The enumerations OpenCASCADE's reader takes from a body's bytes as they
// come: each value is checked as the integer it stored before anything takes
// it as the enumeration.
constexpr Enumeration kOrientations{
    "orientation", std::array{Enumerated<TopAbs_Orientation>{TopAbs_FORWARD, "forward"},
                              Enumerated<TopAbs_Orientation>{TopAbs_REVERSED, "reversed"},
                              Enumerated<TopAbs_Orientation>{TopAbs_INTERNAL, "internal"},
                              Enumerated<TopAbs_Orientation>{TopAbs_EXTERNAL, "external"}}};
constexpr Enumeration kShapeTypes{
    "shape type", std::array{Enumerated<TopAbs_ShapeEnum>{TopAbs_COMPOUND, "compound"},
                             Enumerated<TopAbs_ShapeEnum>{TopAbs_COMPSOLID, "compsolid"},
                             Enumerated<TopAbs_ShapeEnum>{TopAbs_SOLID, "solid"},
                             Enumerated<TopAbs_ShapeEnum>{TopAbs_SHELL, "shell"},
                             Enumerated<TopAbs_ShapeEnum>{TopAbs_FACE, "face"},
                             Enumerated<TopAbs_ShapeEnum>{TopAbs_WIRE, "wire"},
                             Enumerated<TopAbs_ShapeEnum>{TopAbs_EDGE, "edge"},
                             Enumerated<TopAbs_ShapeEnum>{TopAbs_VERTEX, "vertex"}}};
constexpr Enumeration kContinuities{
    "edge continuity", std::array{Enumerated<GeomAbs_Shape>{GeomAbs_C0, "C0"}, Enumerated<GeomAbs_Shape>{GeomAbs_G1, "G1"},
                                  Enumerated<GeomAbs_Shape>{GeomAbs_C1, "C1"}, Enumerated<GeomAbs_Shape>{GeomAbs_G2, "G2"},
                                  Enumerated<GeomAbs_Shape>{GeomAbs_C2, "C2"}, Enumerated<GeomAbs_Shape>{GeomAbs_C3, "C3"},
                                  Enumerated<GeomAbs_Shape>{GeomAbs_CN, "CN"}}};

// The integer an enumeration's value is stored as, read without taking it as the enumeration.
template <class E>
int stored_number(const E& value) {
  static_assert(sizeof(E) == sizeof(int));
  int raw = -1;
  std::memcpy(&raw, &value, sizeof raw);
  return raw;
}

bool known_orientation(const TopoDS_Shape& s) {
  static_assert(sizeof(TopAbs_Orientation) == sizeof(int));
  const std::size_t at = orientation_offset();
  if (at == std::numeric_limits<std::size_t>::max()) return false;
  int raw = -1;
  std::memcpy(&raw, reinterpret_cast<const char*>(&s) + at, sizeof raw);
  return kOrientations.find_number(raw).has_value();
}

// Every sub-shape reference read from outside must hold a known orientation
// and a type that can lie inside its owner, checked where its owner stores
// it, before anything composes it with its owner's orientation (an unknown one
// indexes past OpenCASCADE's table, and some came out as valid ones).
bool known(const TopoDS_Shape& s) {
  return known_orientation(s) && kShapeTypes.find_number(static_cast<int>(s.ShapeType())).has_value();
}

// Every continuity an edge keeps between faces (its regularities, a seam's
// included) is one of OpenCASCADE's: the reader casts the byte it reads,
// and a continuity of 63 was copied into a STEP file.
void check_continuities(const ElementTable (&maps)[kKinds]) {
  for (int i = 1; i <= maps[kind_index(ElemKind::Edge)].Extent(); ++i) {
    const Handle(BRep_TEdge) edge = Handle(BRep_TEdge)::DownCast(maps[kind_index(ElemKind::Edge)](i).TShape());
    if (edge.IsNull()) fail("Load", "the shape data is damaged");
    for (BRep_ListIteratorOfListOfCurveRepresentation it(edge->Curves()); it.More(); it.Next()) {
      if (!it.Value()->IsRegularity()) continue;
      const int raw = stored_number(it.Value()->Continuity());
      if (!kContinuities.find_number(raw)) fail("Load", "the shape data is damaged (" + kContinuities.unknown(raw) + ")");
    }
  }
}

void check_reference(const TopoDS_Shape& owner, const TopoDS_Shape& c) {
  if (c.IsNull() || !known(c)) fail("Load", "the shape data is damaged");
  const bool fits = owner.ShapeType() == TopAbs_COMPOUND || c.ShapeType() > owner.ShapeType() ||
                    (owner.ShapeType() == TopAbs_COMPSOLID && c.ShapeType() == TopAbs_SOLID);
  if (!fits) fail("Load", "the shape data is damaged");
}

// This host writes no meshes with its bodies: one read from elsewhere would
// be taken by the mesher and the page as it is, and OpenCASCADE checks no
// index of a mesh's triangles or polygons.
void check_no_meshes(const ElementTable (&maps)[kKinds]) {
  TopLoc_Location loc;
  for (int i = 1; i <= maps[kind_index(ElemKind::Face)].Extent(); ++i)
    if (!BRep_Tool::Triangulation(TopoDS::Face(maps[kind_index(ElemKind::Face)](i)), loc).IsNull())
      fail("Load", "the shape data is damaged");
  for (int i = 1; i <= maps[kind_index(ElemKind::Edge)].Extent(); ++i) {
    const TopoDS_Edge& e = TopoDS::Edge(maps[kind_index(ElemKind::Edge)](i));
    if (!BRep_Tool::Polygon3D(e, loc).IsNull()) fail("Load", "the shape data is damaged");
    Handle(Poly_PolygonOnTriangulation) on;
    Handle(Poly_Triangulation) tri;
    BRep_Tool::PolygonOnTriangulation(e, on, tri, loc);
    if (!on.IsNull() || !tri.IsNull()) fail("Load", "the shape data is damaged");
  }
}

// What a later command needs of every body, besides the full shape check of
// bodies of unknown origin: every vertex a finite point, every tolerance and
// edge range finite, every face on a surface. A vertex beyond the reach of a
// part's geometry (host::space::reach) is refused as lying outside, not as
// damaged.
bool far(const gp_Pnt& p) { return !host::within_reach(Point3{p.X(), p.Y(), p.Z()}); }

void check_as_written(const ElementTable (&maps)[kKinds]) {
  auto finite_tolerance = [](double t) { return std::isfinite(t) && t >= 0 && t <= host::space::max_length; };
  bool far_out = false;
  for (int i = 1; i <= maps[kind_index(ElemKind::Vertex)].Extent(); ++i) {
    const TopoDS_Vertex& v = TopoDS::Vertex(maps[kind_index(ElemKind::Vertex)](i));
    const gp_Pnt p = BRep_Tool::Pnt(v);
    if (!std::isfinite(p.X()) || !std::isfinite(p.Y()) || !std::isfinite(p.Z()) ||
        !finite_tolerance(BRep_Tool::Tolerance(v)))
      fail("Load", "the shape data is damaged");
    far_out = far_out || far(p);
  }
  for (int i = 1; i <= maps[kind_index(ElemKind::Edge)].Extent(); ++i) {
    const TopoDS_Edge& e = TopoDS::Edge(maps[kind_index(ElemKind::Edge)](i));
    double first = 0, last = 0;
    BRep_Tool::Range(e, first, last);
    if (!std::isfinite(first) || !std::isfinite(last) || !finite_tolerance(BRep_Tool::Tolerance(e)))
      fail("Load", "the shape data is damaged");
  }
  for (int i = 1; i <= maps[kind_index(ElemKind::Face)].Extent(); ++i) {
    const TopoDS_Face& f = TopoDS::Face(maps[kind_index(ElemKind::Face)](i));
    if (BRep_Tool::Surface(f).IsNull() || !finite_tolerance(BRep_Tool::Tolerance(f)))
      fail("Load", "the shape data is damaged");
  }
  if (far_out) throw OutsideModelSpace("Load failed: " + host::outside_model_space("the body"));
}

// The body's bytes after its head, as written or read.
struct Framed {
  int version = 0;               // 1, 2 or 3
  std::string rest;              // everything after the head
  std::uint32_t crc = 0;         // 2 and 3
  char seal[kSealSize] = {};     // 3
};

void write_head(std::ostream& out, std::string_view rest, const Sealer* sealer) {
  out.write(sealer ? kMagic3 : kMagic2, 8);
  put_u64(out, rest.size());
  put_u32(out, crc32(rest));
  if (sealer) {
    const auto seal = sealer->seal(rest);
    out.write(reinterpret_cast<const char*>(seal.data()), kSealSize);
  }
}

void put_u64_at(std::string& s, std::size_t at, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) s[at + static_cast<std::size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xff);
}

// The bytes of the body being written, in a buffer the thread keeps and
// grows (never cleared, never shrunk below a body's size): OpenCASCADE's
// writer puts most numbers byte by byte, which a put area takes without a
// call each.
class BodyBuf : public std::streambuf {
public:
  // Starts a body whose first `head` bytes are filled in later.
  void start(std::size_t head) {
    if (cap_ > kKept) {
      buf_.reset();
      cap_ = 0;
    }
    setp(buf_.get(), buf_.get() + cap_);
    reserve(head + 4096);
    pbump(static_cast<int>(head));
  }
  char* data() { return buf_.get(); }
  std::size_t size() const { return static_cast<std::size_t>(pptr() - pbase()); }

protected:
  std::streamsize xsputn(const char* p, std::streamsize n) override {
    if (n > epptr() - pptr()) reserve(size() + static_cast<std::size_t>(n));
    copy_small(pptr(), p, static_cast<std::size_t>(n));
    pbump(static_cast<int>(n));
    return n;
  }
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    reserve(size() + 1);
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
    return c;
  }

private:
  // A body that needed more is not held on to after it.
  static constexpr std::size_t kKept = std::size_t{1} << 24;
  void reserve(std::size_t n) {
    if (n <= cap_) return;
    const std::size_t used = buf_ ? size() : 0, cap = std::max(n, 2 * cap_);
    auto grown = std::make_unique_for_overwrite<char[]>(cap);
    if (used) std::memcpy(grown.get(), buf_.get(), used);
    buf_ = std::move(grown);
    cap_ = cap;
    setp(buf_.get(), buf_.get() + cap_);
    pbump(static_cast<int>(used));
  }
  std::unique_ptr<char[]> buf_;
  std::size_t cap_ = 0;
};

// The body as stored: its head's room of `head` bytes, then its data;
// `shape_at` where the shape's own bytes start in it.
std::string body_bytes(const Body& body, std::size_t head, std::size_t* shape_at = nullptr) {
  const BodyData& d = data(body);
  thread_local BodyBuf buf;
  thread_local std::ostream os(&buf);
  buf.start(head);
  os.clear();
  put_u64(buf, d.next);
  for (int k = 0; k < kKinds; ++k) put_u32(buf, static_cast<std::uint32_t>(d.ids[k].size()));
  for (int k = 0; k < kKinds; ++k)
    for (ElemId id : d.ids[k]) put_u64(buf, id);
  const std::size_t length_at = buf.size();
  put_u64(buf, 0);
  if (shape_at) *shape_at = buf.size();
  if (!body.empty())
    guarded("Save", [&] { BinTools::Write(body.shape(), os, Standard_False, Standard_False, BinTools_FormatVersion_VERSION_4); });
  if (!os) fail("Save", "the body could not be written");
  std::string out(buf.data(), buf.size());
  put_u64_at(out, length_at, out.size() - length_at - 8);
  return out;
}

// Whether the scan of sealed bodies takes a shape's bytes.
bool scan_takes(std::string_view shape) {
  try {
    check_brep_bytes(shape);
    return true;
  } catch (const host::ActionError&) {
    return false;
  }
}

}  // namespace

std::string encode_body(const Body& body) {
  const std::shared_ptr<const Sealer> sealer = geom::sealer();
  if (const auto& stored = stored_bytes(body)) {
    // Bytes read in are written as they came, sealed with this installation's
    // key: a body read in has passed its checks here.
    const std::string_view bytes(*stored);
    const bool ours = bytes.size() >= kHead3 && std::memcmp(bytes.data(), kMagic3, 8) == 0 && sealer &&
                             sealer->matches(bytes.substr(kHead3), bytes.data() + kHead2);
    if (ours || (!sealer && std::memcmp(bytes.data(), kMagic2, 8) == 0)) return *stored;
    const std::size_t head = std::memcmp(bytes.data(), kMagic3, 8) == 0 ? kHead3 : kHead2;
    std::ostringstream out(std::ios::binary);
    write_head(out, bytes.substr(head), sealer.get());
    out.write(bytes.data() + head, static_cast<std::streamsize>(bytes.size() - head));
    return std::move(out).str();
  }
  // The head's room first, filled in once the rest is known.
  const Sealer* seal_with = sealer.get();
  std::size_t head = seal_with ? kHead3 : kHead2;
  std::size_t shape_at = 0;
  std::string out = body_bytes(body, head, &shape_at);
  // A body read from another writer's bytes that the scan of sealed bodies
  // did not take can keep what it refused through the rewrite (a location
  // raised to a power past the scan's bound): sealed, the next load would
  // refuse the whole model. It goes with its checksum only, and the next
  // load checks it whole, as this one did.
  if (seal_with && g_read_unsealable && !body.empty() &&
      !scan_takes(std::string_view(out).substr(shape_at))) {
    seal_with = nullptr;
    head = kHead2;
    out = body_bytes(body, head);
  }
  const std::string_view rest = std::string_view(out).substr(head);
  std::memcpy(out.data(), seal_with ? kMagic3 : kMagic2, 8);
  put_u64_at(out, 8, rest.size());
  const std::uint32_t crc = crc32(rest);
  for (int i = 0; i < 4; ++i) out[16 + static_cast<std::size_t>(i)] = static_cast<char>((crc >> (8 * i)) & 0xff);
  if (seal_with) {
    const auto seal = seal_with->seal(rest);
    std::memcpy(out.data() + kHead2, seal.data(), kSealSize);
  }
  return out;
}

void write_body(std::ostream& out, const Body& body) {
  const std::string bytes = encode_body(body);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) fail("Save", "the body could not be written");
}

namespace {
// Reads a body's head and the bytes it frames; version 1 frames nothing (its
// rest is read as the body is decoded).
Framed read_head(std::istream& in) {
  Framed f;
  char magic[8];
  if (!in.read(magic, 8)) fail("Load", "the data is no body");
  if (std::memcmp(magic, kMagic1, 8) == 0) {
    f.version = 1;
    return f;
  }
  const bool v3 = std::memcmp(magic, kMagic3, 8) == 0;
  if (!v3 && std::memcmp(magic, kMagic2, 8) != 0) fail("Load", "the data is no body");
  f.version = v3 ? 3 : 2;
  const std::uint64_t len = get_u64(in);
  f.crc = get_u32(in);
  if (v3 && !in.read(f.seal, kSealSize)) fail("Load", "the body data is cut short");
  f.rest = read_bytes(in, len);
  return f;
}

// Whether this installation sealed the body.
bool sealed_here(const Framed& f, const Sealer* sealer) {
  return f.version == 3 && sealer && sealer->matches(f.rest, f.seal);
}

// own: whether this installation sealed the body, when already known.
Body read_framed(Framed& f, std::istream& in, bool trial_done, std::optional<bool> known_own = std::nullopt) {
  if (f.version == 1) return read_body_data(in, trial_done ? Check::AfterTrial : Check::Whole, false);
  const std::shared_ptr<const Sealer> sealer = geom::sealer();
  const bool own = known_own ? *known_own : sealed_here(f, sealer.get());
  if (!own && crc32(f.rest) != f.crc) fail("Load", "the body data is damaged (checksum mismatch)");
  Body b = read_body_data(f.rest, own ? Check::Sealed : trial_done ? Check::AfterTrial : Check::Whole);
  if (!own && !t_bytes_sealable) {
    g_read_unsealable = true;
    return b;  // written anew at a save
  }
  // Kept as it will be written: sealed here, once it has passed.
  std::ostringstream head(std::ios::binary);
  if (own) {
    head.write(kMagic3, 8);
    put_u64(head, f.rest.size());
    put_u32(head, f.crc);
    head.write(f.seal, kSealSize);
  } else {
    write_head(head, f.rest, sealer.get());
  }
  // In one allocation: a stream grown to the body's size copies it several times.
  std::string whole = std::move(head).str();
  whole.reserve(whole.size() + f.rest.size());
  whole += f.rest;
  const_cast<BodyData&>(data(b)).stored = std::make_shared<const std::string>(std::move(whole));
  return b;
}

Body read_body(std::istream& in, bool trial_done) {
  Framed f = read_head(in);
  return read_framed(f, in, trial_done);
}

// In a child process: a body that passed every check but lies outside model
// space has passed; the parent refuses it as such.
void passes_in_child(const std::function<void()>& decode) {
  try {
    decode();
  } catch (const OutsideModelSpace&) {
  }
}

// Decoding in a child process: the whole check, and no child of its own.
void decode_in_child(const std::string& bytes) {
  passes_in_child([&] {
    std::istringstream is(bytes, std::ios::binary);
    Framed f = read_head(is);
    if (f.version == 1) {
      (void)read_body_data(is, Check::Whole, true);
      return;
    }
    if (crc32(f.rest) != f.crc) fail("Load", "the body data is damaged (checksum mismatch)");
    std::istringstream rest(f.rest, std::ios::binary);
    (void)read_body_data(rest, Check::Whole, true);
  });
}
}  // namespace

Body read_body(std::istream& in) { return read_body(in, false); }

namespace {
// The shape's bytes decoded and checked, with the ids read before them.
Body decode_shape(std::string_view buf, std::vector<ElemId> (&ids)[kKinds], ElemId next, Check check,
                  bool in_child) {
  auto decode = [&] {
    // One stream per thread, set to each body's bytes: a stream's set-up (its
    // locale) cost a twentieth of a body's decoding.
    thread_local ViewBuf view({});
    thread_local std::istream is(&view);
    view.reset(buf);
    is.clear();
    // Reading past the end stops at once instead of looping on a failed stream.
    is.exceptions(std::ios::failbit | std::ios::badbit);
    // Bodies of unknown origin meet the reader in a child process of bounded memory first.
    if (check == Check::Sealed) check_brep_bytes(buf);
    TopoDS_Shape shape;
    t_bytes_sealable = true;
    if (check != Check::Sealed) try {
        check_brep_bytes(buf);
      } catch (const host::ActionError&) {
        t_bytes_sealable = false;
      }
    BinTools::Read(shape, is);
    if (shape.IsNull()) fail("Load", "the shape data is damaged");
    if (!known(shape)) fail("Load", "the shape data is damaged");
    // Element order (TopExp::MapShapes's per kind) is the order the format
    // promises (the writer's is the same, which the round-trip tests hold to).
    // The ids' counts came with their ids, so the tables are sized to them.
    // The walk checks every reference it meets before it goes in.
    ElementTable maps[kKinds];
    for (int k = 0; k < kKinds; ++k) maps[k].Reserve(ids[k].size());
    map_elements(shape, maps, check_reference);
    for (int k = 0; k < kKinds; ++k)
      if (static_cast<std::size_t>(maps[k].Extent()) != ids[k].size())
        fail("Load", "the element table does not match the shape");
    check_continuities(maps);
    check_no_meshes(maps);
    if (check == Check::Whole && !valid_shape(shape)) fail("Load", "the shape data is damaged (shape check failed)");
    check_as_written(maps);
    check_readable(maps);
    // A model file's bodies are mostly never asked for an element.
    return assemble(shape, maps, ids, next, false);
  };
  try {
    if (check == Check::Whole && !in_child) {
      const FirstFailing tried =
          first_failing_in_child({buf.size()}, [&](std::size_t) { passes_in_child([&] { guarded("Load", decode); }); });
      if (tried.index != 1) fail("Load", tried.held_up ? kNotChecked : "the shape data is damaged");
      check = Check::AfterTrial;
    }
    return guarded("Load", decode);
  } catch (const host::ActionError&) {
    throw;
  } catch (const std::exception&) {
    fail("Load", "the shape data is damaged");
  }
}

// The body's counter, id table and the length of its shape's bytes, from
// `next_u64` and `next_u32`; an empty body when the length is 0.
template <class U64, class U32>
std::optional<Body> read_ids(U64 next_u64, U32 next_u32, std::vector<ElemId> (&ids)[kKinds], ElemId& next,
                             std::uint64_t& len) {
  next = next_u64();
  std::uint32_t counts[kKinds];
  std::uint64_t total = 0;
  for (int k = 0; k < kKinds; ++k) total += counts[k] = next_u32();
  if (total > kMaxElements) fail("Load", "the body data is damaged");
  // Damaged counts must not make us allocate: the vectors grow as data comes.
  for (int k = 0; k < kKinds; ++k)
    for (std::uint32_t i = 0; i < counts[k]; ++i) ids[k].push_back(next_u64());
  len = next_u64();
  if (len != 0) return std::nullopt;
  if (total != 0) fail("Load", "the body data is damaged");
  ElementTable maps[kKinds];
  return assemble(TopoDS_Shape(), maps, ids, next);
}

Body read_body_data(std::istream& in, Check check, bool in_child) {
  std::vector<ElemId> ids[kKinds];
  ElemId next = 0;
  std::uint64_t len = 0;
  if (auto empty = read_ids([&] { return get_u64(in); }, [&] { return get_u32(in); }, ids, next, len)) return *empty;
  const std::string buf = read_bytes(in, len);
  return decode_shape(buf, ids, next, check, in_child);
}

// The same from bytes in memory, the shape's read where they lie.
Body read_body_data(std::string_view in, Check check) {
  auto take = [&](std::size_t n) {
    if (in.size() < n) fail("Load", "the body data is cut short");
    std::uint64_t v = 0;
    for (std::size_t i = n; i-- > 0;) v = (v << 8) | static_cast<unsigned char>(in[i]);
    in.remove_prefix(n);
    return v;
  };
  std::vector<ElemId> ids[kKinds];
  ElemId next = 0;
  std::uint64_t len = 0;
  if (auto empty = read_ids([&] { return take(8); }, [&] { return static_cast<std::uint32_t>(take(4)); }, ids, next, len))
    return *empty;
  if (len > in.size()) fail("Load", "the body data is cut short");
  return decode_shape(in.substr(0, static_cast<std::size_t>(len)), ids, next, check, false);
}
}  // namespace

void set_seal_key(const std::optional<SealKey>& key) {
  std::shared_ptr<const Sealer> s = key ? std::make_shared<const Sealer>(*key) : nullptr;
  std::lock_guard<std::mutex> lock(sealer_mutex);
  current_sealer = std::move(s);
}

bool far_outside_space(const Body& body) {
  if (body.empty()) return false;
  if (const MadeAgain* again = BodyAccess::again(body)) return again->reading.vertex_far;
  const BodyData& d = data(body);
  // Told when the body was made without its tables; else the body's own table
  // of vertices: an explorer visits each vertex once per edge and face it
  // bounds (a twentieth of a pipe run's leg).
  if (!d.has_tables()) return d.vertex_far;
  const ElementTable& vertices = d.elems(kind_index(ElemKind::Vertex));
  for (int i = 1; i <= vertices.Extent(); ++i)
    if (far(BRep_Tool::Pnt(TopoDS::Vertex(vertices(i))))) return true;
  return false;
}

namespace {
std::string framed_body(std::string_view text, const Sealer* sealer) {
  std::ostringstream os(std::ios::binary);
  write_head(os, text, sealer);
  os.write(text.data(), static_cast<std::streamsize>(text.size()));
  return std::move(os).str();
}
}  // namespace

std::string checksummed_body(std::string_view text) { return framed_body(text, nullptr); }

std::string sealed_body(std::string_view text) { return framed_body(text, geom::sealer().get()); }


Body decode_body(const std::string& bytes) {
  std::istringstream is(bytes, std::ios::binary);
  return read_body(is, false);
}

namespace {
// What follows the head of a body this installation sealed, or nullopt.
std::optional<std::string_view> own_rest(std::string_view bytes, const Sealer* sealer) {
  if (!sealer || bytes.size() < kHead3 || std::memcmp(bytes.data(), kMagic3, 8) != 0) return std::nullopt;
  std::uint64_t len = 0;
  for (int i = 7; i >= 0; --i) len = (len << 8) | static_cast<unsigned char>(bytes[8 + static_cast<std::size_t>(i)]);
  if (len != bytes.size() - kHead3 || !sealer->matches(bytes.substr(kHead3), bytes.data() + kHead2)) return std::nullopt;
  return bytes.substr(kHead3);
}

// A body from the bytes after its head, sealed here: the quick checks only.
Body read_own(std::string_view rest, std::shared_ptr<const std::string> stored) {
  Body b = read_body_data(rest, Check::Sealed);
  const_cast<BodyData&>(data(b)).stored = std::move(stored);
  return b;
}
}  // namespace

std::optional<Body> decode_sealed_body(const std::string& bytes) { return decode_sealed_body(std::string(bytes)); }

std::optional<Body> decode_sealed_body(std::string&& bytes) {
  const auto rest = own_rest(bytes, geom::sealer().get());
  if (!rest) return std::nullopt;
  const std::size_t head = bytes.size() - rest->size();
  auto kept = std::make_shared<const std::string>(std::move(bytes));
  return read_own(std::string_view(*kept).substr(head), kept);
}

Undecodable first_undecodable(const std::vector<const std::string*>& bodies) {
  std::vector<std::uint64_t> sizes;
  sizes.reserve(bodies.size());
  for (const std::string* b : bodies) sizes.push_back(b->size());
  const FirstFailing tried = first_failing_in_child(sizes, [&](std::size_t i) { decode_in_child(*bodies[i]); });
  return {tried.index, tried.held_up};
}

Body decode_tried_body(const std::string& bytes) {
  std::istringstream is(bytes, std::ios::binary);
  return read_body(is, true);
}

bool is_read_back(const Body& body) { return stored_bytes(body) != nullptr; }

Body as_saved(const Body& made, std::string bytes) {
  auto saved = std::make_shared<SavedForm>();
  saved->bytes = std::make_shared<const std::string>(std::move(bytes));
  saved->as_made = BodyAccess::share(made);
  return BodyAccess::make_saved(std::move(saved));
}

namespace detail {

const std::shared_ptr<const BodyData>& SavedForm::get() const {
  std::call_once(once, [&] {
    if (again) {
      read = again->make();
      return;
    }
    try {
      // Written here a moment ago: neither checksum nor seal to check again.
      const std::size_t head = bytes->starts_with(std::string_view(kMagic3, 8)) ? kHead3 : kHead2;
      if (bytes->size() < head) fail("Load", "the body data is cut short");
      read = BodyAccess::share(read_own(std::string_view(*bytes).substr(head), bytes));
    } catch (const std::exception&) {
      read = as_made;
    }
    as_made.reset();
  });
  return read;
}

}  // namespace detail

void save_body(const Body& body, const std::filesystem::path& path) {
  const std::string bytes = encode_body(body);
  try {
    write_file_atomic(path.string(), bytes);
  } catch (const HostError&) {
    fail("Save", "cannot write " + path.string());
  }
}

Body load_body(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) fail("Load", "cannot read " + path.string());
  try {
    return read_body(in);
  } catch (const host::ActionError& e) {
    std::string why = e.what();
    if (why.starts_with("Load failed: ")) why.erase(0, 13);
    fail("Load", path.string() + ": " + why);
  }
}

}  // namespace host::geom
