// Bodies on disk: binary BRep plus the element id table.
#include <algorithm>
#include <array>
#include <cstring>
#include <fstream>
#include <istream>
#include <ostream>
#include <sstream>

#include <BRep_Tool.hxx>
#include <BinTools.hxx>
#include <Geom_Curve.hxx>
#include <Geom_Surface.hxx>
#include <TopExp.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Iterator.hxx>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <unordered_set>

#include "body_internal.hpp"
#include "host/geom/io.hpp"
#include "host/files.hpp"
#include "host/vec.hpp"

// Present only in sanitizer builds.
extern "C" void __sanitizer_set_death_callback(void (*)()) __attribute__((weak));

namespace host::geom {

using namespace detail;

namespace {

// Bodies are written with a checksum of everything after it (version 2);
// bodies of version 1 carry none and still load.
constexpr char kMagic1[8] = {'F', 'V', 'B', 'O', 'D', 'Y', '1', '\n'};
constexpr char kMagic[8] = {'F', 'V', 'B', 'O', 'D', 'Y', '2', '\n'};
// Far more than any body has: a guard against reading garbage counts.
constexpr std::uint64_t kMaxElements = 100'000'000;

void put_u64(std::ostream& out, std::uint64_t v) {
  char b[8];
  for (int i = 0; i < 8; ++i) b[i] = static_cast<char>((v >> (8 * i)) & 0xff);
  out.write(b, 8);
}
void put_u32(std::ostream& out, std::uint32_t v) {
  char b[4];
  for (int i = 0; i < 4; ++i) b[i] = static_cast<char>((v >> (8 * i)) & 0xff);
  out.write(b, 4);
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

void write_body_data(std::ostream& out, const Body& body);
Body read_body_data(std::istream& in, bool checked);

// Bodies without a checksum may hold anything, and OpenCASCADE's reader trusts
// its input (it can crash or loop on damaged bytes): such a body is first
// decoded in a child process, and only a body that decoded there, within the
// time allowed, is decoded here. The decoding is deterministic, so it
// succeeds here too.
constexpr int kTrialMillis = 8000;

template <class F>
bool decodes_in_child(F&& decode) {
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid < 0) return false;
  if (pid == 0) {
    // The child's own errors are not the designer's business: quiet, and
    // ended by the default action of a fatal signal, with no crash handler
    // of the parent's (a sanitizer's or fuzzer's) reporting for it.
    const int null = ::open("/dev/null", O_WRONLY);
    if (null >= 0) ::dup2(null, 2);
    if (&__sanitizer_set_death_callback) __sanitizer_set_death_callback(nullptr);
    for (int sig : {SIGSEGV, SIGBUS, SIGABRT, SIGFPE, SIGILL}) ::signal(sig, SIG_DFL);
    try {
      decode();
    } catch (...) {
      ::_exit(1);
    }
    ::_exit(0);
  }
  int status = 0;
  for (int waited = 0;; waited += 2) {
    const pid_t r = ::waitpid(pid, &status, WNOHANG);
    if (r == pid) break;
    if (r < 0 && errno != EINTR) return false;
    if (waited >= kTrialMillis) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      return false;
    }
    ::usleep(2000);
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::uint32_t crc32(std::string_view bytes) {
  static const auto table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t n = 0; n < 256; ++n) {
      std::uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = c & 1 ? 0xedb88320u ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  std::uint32_t c = 0xffffffffu;
  for (char ch : bytes) c = table[(c ^ static_cast<unsigned char>(ch)) & 0xff] ^ (c >> 8);
  return c ^ 0xffffffffu;
}

// Every sub-shape reference read from outside must hold a known orientation
// and a type that can lie inside its owner, before anything walks the shape
// with orientations composed (an unknown one indexes past OpenCASCADE's tables).
void check_structure(const TopoDS_Shape& shape) {
  std::unordered_set<const void*> seen;
  std::vector<TopoDS_Shape> todo{shape};
  auto known = [](const TopoDS_Shape& s) {
    return s.Orientation() >= TopAbs_FORWARD && s.Orientation() <= TopAbs_EXTERNAL &&
           s.ShapeType() >= TopAbs_COMPOUND && s.ShapeType() <= TopAbs_VERTEX;
  };
  if (!known(shape)) fail("Load", "the shape data is damaged");
  while (!todo.empty()) {
    const TopoDS_Shape s = todo.back();
    todo.pop_back();
    if (!seen.insert(s.TShape().get()).second) continue;
    for (TopoDS_Iterator it(s, Standard_False, Standard_False); it.More(); it.Next()) {
      const TopoDS_Shape& c = it.Value();
      if (c.IsNull() || !known(c)) fail("Load", "the shape data is damaged");
      const bool fits = s.ShapeType() == TopAbs_COMPOUND || c.ShapeType() > s.ShapeType() ||
                        (s.ShapeType() == TopAbs_COMPSOLID && c.ShapeType() == TopAbs_SOLID);
      if (!fits) fail("Load", "the shape data is damaged");
      todo.push_back(c);
    }
  }
}

// What a later command needs of a body whose bytes are exactly those this
// host wrote (the checksum matched): every vertex a finite point near model
// space, every tolerance and edge range finite, every face on a surface. The
// full shape check of bodies of unknown origin is not needed for these.
// Solids reach beyond model space by their own size (a straight from a point
// at its edge), never by a thousand times its extent.
constexpr double kFarOut = 1000 * host::space::extent;

void check_as_written(const TopTools_IndexedMapOfShape (&maps)[kKinds]) {
  auto finite_tolerance = [](double t) { return std::isfinite(t) && t >= 0 && t <= host::space::max_length; };
  auto near = [](double c) { return std::isfinite(c) && std::abs(c) <= kFarOut; };
  for (int i = 1; i <= maps[kind_index(ElemKind::Vertex)].Extent(); ++i) {
    const TopoDS_Vertex& v = TopoDS::Vertex(maps[kind_index(ElemKind::Vertex)](i));
    const gp_Pnt p = BRep_Tool::Pnt(v);
    if (!near(p.X()) || !near(p.Y()) || !near(p.Z()) || !finite_tolerance(BRep_Tool::Tolerance(v)))
      fail("Load", "the shape data is damaged");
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
}

}  // namespace

void write_body(std::ostream& out, const Body& body) {
  if (const auto& stored = data(body).stored) {
    out.write(stored->data(), static_cast<std::streamsize>(stored->size()));
    if (!out) fail("Save", "the body could not be written");
    return;
  }
  std::ostringstream rest(std::ios::binary);
  write_body_data(rest, body);
  const std::string bytes = std::move(rest).str();
  out.write(kMagic, sizeof kMagic);
  put_u64(out, bytes.size());
  put_u32(out, crc32(bytes));
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) fail("Save", "the body could not be written");
}

namespace {
void write_body_data(std::ostream& out, const Body& body) {
  const BodyData& d = data(body);
  put_u64(out, d.next);
  for (int k = 0; k < kKinds; ++k) put_u32(out, static_cast<std::uint32_t>(d.ids[k].size()));
  for (int k = 0; k < kKinds; ++k)
    for (ElemId id : d.ids[k]) put_u64(out, id);
  std::string shape;
  if (!body.empty()) {
    std::ostringstream os(std::ios::binary);
    guarded("Save", [&] { BinTools::Write(body.shape(), os, Standard_False, Standard_False, BinTools_FormatVersion_VERSION_4); });
    shape = std::move(os).str();
  }
  put_u64(out, shape.size());
  out.write(shape.data(), static_cast<std::streamsize>(shape.size()));
  if (!out) fail("Save", "the body could not be written");
}

}  // namespace

Body read_body(std::istream& in) {
  char magic[8];
  if (!in.read(magic, 8)) fail("Load", "the data is no body");
  if (std::memcmp(magic, kMagic1, 8) == 0) return read_body_data(in, false);
  if (std::memcmp(magic, kMagic, 8) != 0) fail("Load", "the data is no body");
  const std::uint64_t len = get_u64(in);
  const std::uint32_t sum = get_u32(in);
  const std::string rest = read_bytes(in, len);
  if (crc32(rest) != sum) fail("Load", "the body data is damaged (checksum mismatch)");
  std::istringstream is(rest, std::ios::binary);
  Body b = read_body_data(is, true);
  std::ostringstream whole(std::ios::binary);
  whole.write(kMagic, sizeof kMagic);
  put_u64(whole, len);
  put_u32(whole, sum);
  whole.write(rest.data(), static_cast<std::streamsize>(rest.size()));
  const_cast<BodyData&>(data(b)).stored = std::make_shared<const std::string>(std::move(whole).str());
  return b;
}

namespace {
Body read_body_data(std::istream& in, bool checked) {
  const ElemId next = get_u64(in);
  std::uint32_t counts[kKinds];
  std::uint64_t total = 0;
  for (int k = 0; k < kKinds; ++k) total += counts[k] = get_u32(in);
  if (total > kMaxElements) fail("Load", "the body data is damaged");
  // Damaged counts must not make us allocate: the vectors grow as data comes.
  std::vector<ElemId> ids[kKinds];
  for (int k = 0; k < kKinds; ++k)
    for (std::uint32_t i = 0; i < counts[k]; ++i) ids[k].push_back(get_u64(in));
  const std::uint64_t len = get_u64(in);
  if (len == 0) {
    if (total != 0) fail("Load", "the body data is damaged");
    TopTools_IndexedMapOfShape maps[kKinds];
    return assemble(TopoDS_Shape(), maps, ids, next);
  }
  const std::string buf = read_bytes(in, len);
  auto decode = [&] {
    std::istringstream is(buf, std::ios::binary);
    // Reading past the end stops at once instead of looping on a failed stream.
    is.exceptions(std::ios::failbit | std::ios::badbit);
    TopoDS_Shape shape;
    BinTools::Read(shape, is);
    if (shape.IsNull()) fail("Load", "the shape data is damaged");
    check_structure(shape);
    if (!checked && !valid_shape(shape)) fail("Load", "the shape data is damaged (shape check failed)");
    // TopExp::MapShapes is the order the format promises (the writer's
    // element order is the same, which the round-trip tests hold to).
    TopTools_IndexedMapOfShape maps[kKinds];
    for (int k = 0; k < kKinds; ++k) {
      TopExp::MapShapes(shape, kShapeType[k], maps[k]);
      if (static_cast<std::size_t>(maps[k].Extent()) != ids[k].size())
        fail("Load", "the element table does not match the shape");
    }
    if (checked) check_as_written(maps);
    return assemble(shape, maps, ids, next);
  };
  try {
    if (!checked && !decodes_in_child([&] { guarded("Load", decode); }))
      fail("Load", "the shape data is damaged");
    return guarded("Load", decode);
  } catch (const host::ActionError&) {
    throw;
  } catch (const std::exception&) {
    fail("Load", "the shape data is damaged");
  }
}
}  // namespace

std::string encode_body(const Body& body) {
  std::ostringstream os(std::ios::binary);
  write_body(os, body);
  return std::move(os).str();
}

Body decode_body(const std::string& bytes) {
  std::istringstream is(bytes, std::ios::binary);
  return read_body(is);
}

bool is_read_back(const Body& body) { return data(body).stored != nullptr; }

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
