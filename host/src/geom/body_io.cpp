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
#include <sys/resource.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <functional>
#include <cstdio>
#include <unordered_set>

#include "body_internal.hpp"
#include "host/geom/io.hpp"
#include "host/files.hpp"
#include "host/vec.hpp"

// Present only in sanitizer builds.
extern "C" void __sanitizer_set_death_callback(void (*)()) __attribute__((weak));
extern "C" std::size_t __sanitizer_get_current_allocated_bytes() __attribute__((weak));
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*)(const volatile void*, std::size_t),
                                                         void (*)(const volatile void*)) __attribute__((weak));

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
Body read_body_data(std::istream& in, bool checked, bool tried);

// Bodies without a checksum may hold anything, and OpenCASCADE's reader trusts
// its input (it can crash, loop or allocate without bound on damaged bytes):
// such bodies are first decoded in a child process, all of one load in one
// child, and only bodies that decoded there, within the time and memory
// allowed, are decoded here. The decoding is deterministic, so it succeeds
// here too.
constexpr auto kTrialTime = std::chrono::seconds(5);
// Memory the child may take beyond what the process already maps, plus a
// share per byte of input: a damaged count must fail fast, not fill the
// machine's memory.
constexpr std::uint64_t kTrialMemory = 512ull << 20;
constexpr std::uint64_t kTrialMemoryPerByte = 256;

// The allocation limit of the child; under the address sanitizer, whose
// shadow memory needs far more address space than any limit, a hook on its
// allocator ends the child when it holds more than that.
std::size_t child_allocation_limit = 0;

void end_child_over_limit(const volatile void*, std::size_t) {
  if (__sanitizer_get_current_allocated_bytes() > child_allocation_limit) ::_exit(1);
}
void ignore_free(const volatile void*) {}

void limit_child_memory(std::uint64_t input_bytes) {
  const std::uint64_t budget = kTrialMemory + kTrialMemoryPerByte * input_bytes;
  if (kAddressSanitizer) {
    if (!&__sanitizer_get_current_allocated_bytes || !&__sanitizer_install_malloc_and_free_hooks) return;
    child_allocation_limit = __sanitizer_get_current_allocated_bytes() + budget;
    __sanitizer_install_malloc_and_free_hooks(end_child_over_limit, ignore_free);
    return;
  }
  long pages = 0;
  if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld", &pages) != 1) pages = 0;
    std::fclose(f);
  }
  if (pages <= 0) return;
  const std::uint64_t now = static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
  const rlimit rl{now + budget, now + budget};
  ::setrlimit(RLIMIT_AS, &rl);
}

// Runs decode(i) for every index in a child process. Returns the first index
// that failed there (by an exception, a signal, the memory limit or the time
// limit), or n when all decoded.
std::size_t first_failing_in_child(std::size_t n, std::uint64_t input_bytes,
                                   const std::function<void(std::size_t)>& decode) {
  if (n == 0) return 0;
  int fds[2];
  if (::pipe(fds) != 0) return 0;
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid < 0) {
    ::close(fds[0]);
    ::close(fds[1]);
    return 0;
  }
  if (pid == 0) {
    // The child's own errors are not the designer's business: quiet, and
    // ended by the default action of a fatal signal, with no crash handler
    // of the parent's (a sanitizer's or fuzzer's) reporting for it.
    ::close(fds[0]);
    const int null = ::open("/dev/null", O_WRONLY);
    if (null >= 0) ::dup2(null, 2);
    if (&__sanitizer_set_death_callback) __sanitizer_set_death_callback(nullptr);
    for (int sig : {SIGSEGV, SIGBUS, SIGABRT, SIGFPE, SIGILL}) ::signal(sig, SIG_DFL);
    limit_child_memory(input_bytes);
    // Each index is reported before it is tried: the last one reported is
    // the one that failed, whatever ended the child.
    for (std::size_t i = 0; i < n; ++i) {
      const std::uint64_t at = i;
      if (::write(fds[1], &at, sizeof at) != sizeof at) ::_exit(1);
      try {
        decode(i);
      } catch (...) {
        ::_exit(1);
      }
    }
    ::_exit(0);
  }
  ::close(fds[1]);
  const auto deadline = std::chrono::steady_clock::now() + kTrialTime;
  int status = 0;
  bool ended = false;
  while (!ended) {
    const pid_t r = ::waitpid(pid, &status, WNOHANG);
    if (r == pid) {
      ended = true;
    } else if (r < 0 && errno != EINTR) {
      break;
    } else if (std::chrono::steady_clock::now() >= deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      status = -1;
      ended = true;
    } else {
      ::usleep(2000);
    }
  }
  std::uint64_t last = 0, at = 0;
  while (::read(fds[0], &at, sizeof at) == static_cast<ssize_t>(sizeof at)) last = at;
  ::close(fds[0]);
  if (ended && status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0) return n;
  return static_cast<std::size_t>(std::min<std::uint64_t>(last, n - 1));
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

namespace {
Body read_body(std::istream& in, bool tried) {
  char magic[8];
  if (!in.read(magic, 8)) fail("Load", "the data is no body");
  if (std::memcmp(magic, kMagic1, 8) == 0) return read_body_data(in, false, tried);
  if (std::memcmp(magic, kMagic, 8) != 0) fail("Load", "the data is no body");
  const std::uint64_t len = get_u64(in);
  const std::uint32_t sum = get_u32(in);
  const std::string rest = read_bytes(in, len);
  if (crc32(rest) != sum) fail("Load", "the body data is damaged (checksum mismatch)");
  std::istringstream is(rest, std::ios::binary);
  Body b = read_body_data(is, true, false);
  std::ostringstream whole(std::ios::binary);
  whole.write(kMagic, sizeof kMagic);
  put_u64(whole, len);
  put_u32(whole, sum);
  whole.write(rest.data(), static_cast<std::streamsize>(rest.size()));
  const_cast<BodyData&>(data(b)).stored = std::make_shared<const std::string>(std::move(whole).str());
  return b;
}
}  // namespace

Body read_body(std::istream& in) { return read_body(in, false); }

namespace {
Body read_body_data(std::istream& in, bool checked, bool tried) {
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
    if (!checked && !tried && first_failing_in_child(1, buf.size(), [&](std::size_t) { guarded("Load", decode); }) != 1)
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
  return read_body(is, false);
}

std::size_t first_undecodable(const std::vector<const std::string*>& bodies) {
  std::uint64_t total = 0;
  for (const std::string* b : bodies) total += b->size();
  return first_failing_in_child(bodies.size(), total, [&](std::size_t i) {
    std::istringstream is(*bodies[i], std::ios::binary);
    (void)read_body(is, true);
  });
}

Body decode_tried_body(const std::string& bytes) {
  std::istringstream is(bytes, std::ios::binary);
  return read_body(is, true);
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
