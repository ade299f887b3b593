// Bodies on disk and STEP export.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <sstream>
#include <thread>

#include <BRepAdaptor_Surface.hxx>
#include <BRepBuilderAPI_Copy.hxx>
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeVertex.hxx>
#include <BRepExtrema_DistShapeShape.hxx>
#include <BRep_Builder.hxx>
#include <BRepCheck_Analyzer.hxx>
#include <BRep_Tool.hxx>
#include <Geom_BSplineCurve.hxx>
#include <Geom_Circle.hxx>
#include <TColStd_Array1OfInteger.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TColgp_Array1OfPnt.hxx>
#include <Geom_Conic.hxx>
#include <Geom_CylindricalSurface.hxx>
#include <Geom_ElementarySurface.hxx>
#include <Geom_Line.hxx>
#include <Geom_TrimmedCurve.hxx>
#include <Geom2d_TrimmedCurve.hxx>
#include <Geom_Plane.hxx>
#include <Geom_RectangularTrimmedSurface.hxx>
#include <STEPControl_Reader.hxx>
#include <TopLoc_Location.hxx>
#include <Geom2d_Circle.hxx>
#include <Geom2d_Curve.hxx>
#include <Geom2d_Line.hxx>
#include <Geom_Curve.hxx>
#include <BinTools.hxx>
#include <TopoDS_Compound.hxx>
#include <Quantity_Color.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS_Iterator.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS.hxx>
#include <STEPCAFControl_Reader.hxx>
#include <TDF_LabelSequence.hxx>
#include <TDataStd_Name.hxx>
#include <TDocStd_Document.hxx>
#include <XCAFApp_Application.hxx>
#include <XCAFDoc_ColorTool.hxx>
#include <XCAFDoc_DocumentTool.hxx>
#include <XCAFDoc_ShapeTool.hxx>
#include <unistd.h>

#include "geom_test_util.hpp"
#include "../../host/src/geom/trial.hpp"
#include "host/error.hpp"
#include "host/geom/io.hpp"

using namespace geomtest;
using host::SelType;

namespace {

namespace fs = std::filesystem;

struct TempDir {
  fs::path path;
  TempDir() {
    path = fs::temp_directory_path() / ("fv_geom_io_" + std::to_string(::getpid()) + "_" +
                                        testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(path);
    fs::create_directories(path);
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

// A body whose ids are far from dense: several operations deep.
Body worked_body() {
  Body b = tube(50, 40, 100);
  b = punch(b, {disk(at(45, 0, 0), 3)}, gp_Dir(0, 0, 1)).body;
  b = unite(b, {box(-5, -60, 40, 5, 60, 60)}).body;
  b = blend(b, {elements(b, SelType::Circle3d).front()}, 1).body;
  return rotate(b, gp_Ax1(gp_Pnt(), gp_Dir(1, 0, 0)), 0.3).body;
}

// Every element of a has the same id and place in b.
void expect_same_elements(const Body& a, const Body& b) {
  EXPECT_EQ(a.next_id(), b.next_id());
  for (auto k : {ElemKind::Face, ElemKind::Edge, ElemKind::Vertex}) {
    ASSERT_EQ(a.ids(k), b.ids(k));
    for (ElemId id : a.ids(k)) {
      if (k == ElemKind::Face) {
        EXPECT_TRUE(face_centroid(a, id)->IsEqual(*face_centroid(b, id), 1e-9)) << id;
      } else if (k == ElemKind::Edge) {
        EXPECT_EQ(a.is_hidden(id), b.is_hidden(id)) << id;
        if (a.is_hidden(id)) continue;
        const auto ga = *edge_geo(a, id), gb = *edge_geo(b, id);
        EXPECT_TRUE(ga.start.IsEqual(gb.start, 1e-9)) << id;
        EXPECT_TRUE(ga.end.IsEqual(gb.end, 1e-9)) << id;
      } else {
        EXPECT_TRUE(BRep_Tool::Pnt(TopoDS::Vertex(a.element(id))).IsEqual(BRep_Tool::Pnt(TopoDS::Vertex(b.element(id))), 1e-12))
            << id;
      }
    }
  }
}

std::string error_of(const std::function<void()>& f) {
  try {
    f();
  } catch (const host::ActionError& e) {
    return e.what();
  }
  return "";
}

}  // namespace

TEST(GeomIo, RoundTripKeepsIds) {
  const Body b = worked_body();
  ASSERT_GT(b.next_id(), b.count(ElemKind::Face) + b.count(ElemKind::Edge) + b.count(ElemKind::Vertex) + 1)
      << "the fixture should have gaps in its ids";
  const Body back = decode_body(encode_body(b));
  expect_same_elements(b, back);
  EXPECT_NEAR(volume(back), volume(b), 1e-9);
  // A body straight from a sweep (numbered start caps first) too.
  const Body swept = extrude(Body(), {annulus(at(0, 0, 0), 50, 40)}, gp_Dir(0, 0, 1), 30).body;
  expect_same_elements(swept, decode_body(encode_body(swept)));
  // Two bodies in one stream, and the empty body with a used counter.
  const Body emptied = remove_edges(add_edge(Body(), BRepBuilderAPI_MakeEdge(gp_Pnt(), gp_Pnt(1, 0, 0))).body, {1}).body;
  ASSERT_TRUE(emptied.empty());
  std::stringstream ss;
  write_body(ss, b);
  write_body(ss, emptied);
  write_body(ss, Body());
  expect_same_elements(b, read_body(ss));
  EXPECT_EQ(read_body(ss).next_id(), emptied.next_id());
  EXPECT_TRUE(read_body(ss).empty());
  // Through a file.
  TempDir dir;
  save_body(b, dir.path / "b.fvb");
  expect_same_elements(b, load_body(dir.path / "b.fvb"));
  EXPECT_FALSE(fs::exists(dir.path / "b.fvb.tmp"));
}

// A body just saved is what its bytes read back as (OpenCASCADE's reader
// does not give back every last bit of the body as made), read once on first
// use by whichever thread comes first, and written again with the same bytes.
TEST(GeomIo, ASavedBodyIsItsBytesReadBackOnFirstUse) {
  const Body made = worked_body();
  const std::string bytes = encode_body(made);
  const Body read = decode_body(bytes);
  ASSERT_NE(stored(read), stored(made)) << "the fixture should not read back bit for bit";
  const Body saved = as_saved(made, bytes);
  EXPECT_TRUE(is_read_back(saved));
  EXPECT_EQ(encode_body(saved), bytes);
  std::vector<Body> copies(8, saved);
  std::vector<TopoDS_Shape> seen(copies.size());
  {
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < copies.size(); ++i) threads.emplace_back([&, i] { seen[i] = copies[i].shape(); });
    for (auto& t : threads) t.join();
  }
  for (const TopoDS_Shape& s : seen) EXPECT_TRUE(s.IsEqual(saved.shape()));
  EXPECT_EQ(stored(saved), stored(read));
  expect_same_elements(read, saved);
  EXPECT_EQ(encode_body(saved), bytes);
  // Bytes that do not read back leave the body as it was made.
  std::string damaged = bytes;
  damaged.resize(damaged.size() / 2);
  const Body kept = as_saved(made, damaged);
  EXPECT_TRUE(kept.shape().IsEqual(made.shape()));
  expect_same_elements(made, kept);
}

// A body's bytes are its head (the checksum zlib's CRC-32 of the rest, as
// files written before and elsewhere hold it), its counter, its ids and its
// shape as OpenCASCADE's writer puts it, for bodies small and large and
// texts of every length about the checksum's steps.
TEST(GeomIo, BodyBytesAreTheHeadTheIdsAndTheShapeAsWritten) {
  auto crc = [](std::string_view s) {
    std::uint32_t c = ~0u;
    for (const unsigned char b : s) {
      c ^= b;
      for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
    }
    return ~c;
  };
  auto u32_at = [](const std::string& s, std::size_t at) {
    std::uint32_t v = 0;
    for (std::size_t i = 4; i-- > 0;) v = v << 8 | static_cast<unsigned char>(s[at + i]);
    return v;
  };
  auto u64 = [](std::uint64_t v) {
    std::string s;
    for (int i = 0; i < 8; ++i) s += static_cast<char>((v >> (8 * i)) & 0xff);
    return s;
  };
  host::geom::set_seal_key(std::nullopt);
  for (const int tubes : {1, 4, 16, 64}) {
    TopoDS_Compound c;
    BRep_Builder bb;
    bb.MakeCompound(c);
    for (int i = 0; i < tubes; ++i) bb.Add(c, tube(50, 40, 10 + i).shape());
    const Body b = Body::from_shape(c);
    std::string rest = u64(b.next_id());
    for (const ElemKind k : {ElemKind::Face, ElemKind::Edge, ElemKind::Vertex}) rest += u64(b.count(k)).substr(0, 4);
    for (const ElemKind k : {ElemKind::Face, ElemKind::Edge, ElemKind::Vertex})
      for (const ElemId id : b.ids(k)) rest += u64(id);
    std::ostringstream shape;
    BinTools::Write(b.shape(), shape, Standard_False, Standard_False, BinTools_FormatVersion_VERSION_4);
    rest += u64(shape.str().size()) + shape.str();
    const std::string bytes = encode_body(b);
    ASSERT_TRUE(bytes.starts_with("FVBODY2\n")) << tubes;
    EXPECT_EQ(bytes.substr(20), rest) << tubes;
    EXPECT_EQ(u32_at(bytes, 16), crc(rest)) << tubes;
  }
  std::string text;
  for (int i = 0; i < 300; ++i) text += static_cast<char>(i * 37 + 11);
  for (std::size_t n = 0; n <= text.size(); ++n)
    ASSERT_EQ(u32_at(checksummed_body(text.substr(0, n)), 16), crc(text.substr(0, n))) << n;
}

TEST(GeomIo, DamagedDataIsAnError) {
  const std::string good = encode_body(tube(50, 40, 10));
  EXPECT_EQ(error_of([&] { decode_body("nonsense"); }), "Load failed: the data is no body");
  EXPECT_EQ(error_of([&] { decode_body(good.substr(0, good.size() / 2)); }), "Load failed: the body data is cut short");
  // An id table that does not fit the shape: one more face than it has (the
  // count after the head and the counter).
  std::string bad = good;
  const std::size_t faces = (good.starts_with("FVBODY3") ? 52 : 20) + 8;
  bad[faces] = static_cast<char>(bad[faces] + 1);
  EXPECT_EQ(error_of([&] { decode_body(bad); }).rfind("Load failed:", 0), 0u);
  TempDir dir;
  EXPECT_EQ(error_of([&] { load_body(dir.path / "missing.fvb"); }).rfind("Load failed: cannot read", 0), 0u);
  std::ofstream(dir.path / "plain") << "a file where a folder would be";
  EXPECT_EQ(error_of([&] { save_body(tube(5, 4, 1), dir.path / "plain" / "dir.fvb"); }).rfind("Save failed:", 0), 0u);
}

// Colours of components are collected by OpenCASCADE in maps keyed by shape
// addresses: the same tree built again (new shapes, new addresses) must still
// give the same file.
TEST(GeomIo, StepExportOfTheSameTreeIsTheSameFile) {
  TempDir dir;
  auto text_of = [&](const fs::path& file) {
    StepNode root{"Plant", std::nullopt, std::nullopt, {}};
    for (int i = 0; i < 12; ++i) {
      StepNode line{"Line" + std::to_string(i), std::nullopt, std::nullopt, {}};
      line.children.push_back({"Pipe", tube(50, 40, 100 + i).shape(), std::array<double, 3>{0.1 * (i % 5), 0.4, 0.6}, {}});
      line.children.push_back({"Base", box(0, 0, i, 10, 10, i + 5).shape(), std::array<double, 3>{1, 0.05 * i, 0}, {}});
      // Faces with colours of their own: three of the box's, one on each side.
      TopTools_IndexedMapOfShape faces;
      TopExp::MapShapes(*line.children.back().shape, TopAbs_FACE, faces);
      for (int f : {1, 3, 6}) line.children.back().face_colors.push_back({faces(f), {0, 0.1 * f, 1}});
      root.children.push_back(line);
    }
    write_step(root, file);
    std::ifstream in(file);
    std::string text, line;
    while (std::getline(in, line))
      if (line.find("FILE_NAME") == std::string::npos) text += line + "\n";  // carries the time of writing
    return text;
  };
  const std::string first = text_of(dir.path / "a.stp");
  std::vector<Body> keep;  // later shapes land at other addresses
  for (int i = 0; i < 50; ++i) keep.push_back(tube(5, 4, 1 + i));
  EXPECT_EQ(first, text_of(dir.path / "b.stp"));
}

// A reader places each part of the file by a transformation that is the
// identity in value but not in form, which normalises every direction it
// carries again, and fits the tolerance of an edge whose curves stand apart
// by more than its floor of 1e-7 mm to exactly what it measures: every
// surface bounded by such an edge, and the edge's own line, reads back as
// one that placement leaves as it is, however the parts were turned and
// wherever they stand, so the solid checked where it was placed is the one
// whose tolerances the reader fitted. A circle's frame is put together
// again from its x and y there, and about some axes no frame within a few
// units in the last place stays so: nearly all do.
TEST(GeomIo, EveryFrameReadsBackAsTheReadersPlacementLeavesIt) {
  TempDir dir;
  StepNode root{"Plant", std::nullopt, std::nullopt, {}};
  std::uint64_t state = 12345;
  auto next = [&] {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<double>(state >> 11) / static_cast<double>(1ull << 53);
  };
  // A tube holed across by a tube of another radius: the hole's edges are
  // fitted curves.
  gp_Trsf across;
  across.SetRotation(gp_Ax1(gp_Pnt(0, 0, 150), gp_Dir(0, 1, 0)), M_PI / 2);
  const Body rod = extrude(Body(), {disk(at(0, 0, 50), 20)}, gp_Dir(0, 0, 1), 200).body;
  const Body holed = subtract(tube(50, 40, 300), {moved_copy(rod, across)}).body;
  constexpr int parts = 32;
  for (int i = 0; i < parts; ++i) {
    gp_Trsf turn, shift;
    turn.SetRotation(gp_Ax1(gp_Pnt(0, 0, 0), gp_Dir(next() - 0.5, next() - 0.5, next() - 0.5)), 6.2 * next());
    shift.SetTranslation(gp_Vec(3e4 * next(), -2e4 * next(), 1e4 * next()));
    const Body b = moved_copy(i % 4 ? holed : box(0, 0, 0, 80, 60, 40), shift * turn);
    root.children.push_back({"Part" + std::to_string(i), b.shape(), std::nullopt, {}});
  }
  const fs::path file = dir.path / "turned.stp";
  write_step(root, file);
  STEPControl_Reader reader;
  ASSERT_EQ(reader.ReadFile(file.string().c_str()), IFSelect_RetDone);
  reader.TransferRoots();
  auto same = [](const gp_XYZ& a, const gp_XYZ& b) { return a.X() == b.X() && a.Y() == b.Y() && a.Z() == b.Z(); };
  auto stays = [&](const auto& a, const gp_Trsf& t) {
    const auto b = a.Transformed(t);
    return same(a.Direction().XYZ(), b.Direction().XYZ()) && same(a.XDirection().XYZ(), b.XDirection().XYZ()) &&
           same(a.YDirection().XYZ(), b.YDirection().XYZ());
  };
  struct Count {
    int frames = 0, moved = 0;
    void add(bool stayed) { ++frames, moved += !stayed; }
  } surfaces, lines, circles;
  int solids = 0, fitted = 0;
  for (TopExp_Explorer ex(reader.OneShape(), TopAbs_SOLID); ex.More(); ex.Next(), ++solids) {
    EXPECT_TRUE(BRepCheck_Analyzer(ex.Current()).IsValid()) << "part " << solids;
    const gp_Trsf placed = ex.Current().Location().Transformation();
    const TopoDS_Shape s = ex.Current().Located(TopLoc_Location());
    TopTools_IndexedMapOfShape edges;  // the edges the reader fitted
    for (TopExp_Explorer fx(s, TopAbs_FACE); fx.More(); fx.Next()) {
      bool bounded = false;
      for (TopExp_Explorer ee(fx.Current(), TopAbs_EDGE); ee.More(); ee.Next())
        if (BRep_Tool::Tolerance(TopoDS::Edge(ee.Current())) > 1e-7) {
          bounded = true;
          edges.Add(ee.Current());
        }
      if (!bounded) continue;
      if (const auto e = Handle(Geom_ElementarySurface)::DownCast(BRep_Tool::Surface(TopoDS::Face(fx.Current()))))
        surfaces.add(stays(e->Position(), placed));
    }
    fitted += edges.Extent();
    for (int i = 1; i <= edges.Extent(); ++i) {
      double first, last;
      Handle(Geom_Curve) c = BRep_Tool::Curve(TopoDS::Edge(edges(i)), first, last);
      while (const auto t = Handle(Geom_TrimmedCurve)::DownCast(c)) c = t->BasisCurve();
      if (const auto conic = Handle(Geom_Conic)::DownCast(c)) circles.add(stays(conic->Position(), placed));
      if (const auto line = Handle(Geom_Line)::DownCast(c)) {
        const gp_Ax1 a = line->Position();
        lines.add(same(a.Direction().XYZ(), a.Transformed(placed).Direction().XYZ()));
      }
    }
  }
  EXPECT_EQ(solids, parts);
  EXPECT_GE(fitted, parts / 4 * 3 * 2);  // two of each part's holes' edges at least
  EXPECT_GE(surfaces.frames, parts / 4 * 3 * 2);
  EXPECT_EQ(surfaces.moved, 0) << "of " << surfaces.frames;
  EXPECT_EQ(lines.moved, 0) << "of " << lines.frames;
  EXPECT_LE(circles.moved * 10, circles.frames);
}

// Coordinates no later command can work with are refused whether the body
// was sealed here or not: far ones as lying outside model space (a reader
// leaves that body out alone), ones that are no number as damage.
TEST(GeomIo, BodiesFarOutsideModelSpaceAreRefused) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const std::string outside = "Load failed: the body lies outside model space (+-1e7 mm)";
  // The far end's vertex of the last is moved after the edge is made (OpenCASCADE makes no edge to NaN).
  const TopoDS_Edge not_a_number = BRepBuilderAPI_MakeEdge(gp_Pnt(0, 0, 0), gp_Pnt(1, 0, 0)).Edge();
  BRep_Builder().UpdateVertex(TopExp::LastVertex(not_a_number), gp_Pnt(nan, 0, 0), 1e-7);
  const std::pair<TopoDS_Edge, std::string> cases[] = {
      {BRepBuilderAPI_MakeEdge(gp_Pnt(0, 0, 0), gp_Pnt(1e15, 0, 0)).Edge(), outside},
      {BRepBuilderAPI_MakeEdge(gp_Pnt(0, 0, 0), gp_Pnt(0, -2e10, 0)).Edge(), outside},
      {not_a_number, "Load failed: the shape data is damaged"}};
  for (const bool sealed : {true, false}) {
    host::geom::set_seal_key(sealed ? std::optional<SealKey>(SealKey{7}) : std::nullopt);
    for (const auto& c : cases) {
      SCOPED_TRACE(c.second + (sealed ? ", sealed" : ", not sealed"));
      EXPECT_EQ(error_of([&] { decode_body(encode_body(Body::from_shape(c.first))); }), c.second);
    }
    // A straight from the edge of model space reaches beyond it by its length.
    const Body inside = Body::from_shape(BRepBuilderAPI_MakeEdge(gp_Pnt(0, 1e7, 0), gp_Pnt(0, 3e7, 0)).Edge());
    expect_same_elements(inside, decode_body(encode_body(inside)));
  }
  host::geom::set_seal_key(std::nullopt);
}

// A body is read with the quick checks only when this installation sealed
// it. The same bytes sealed with another key, or framed with a checksum
// only (anyone can recompute one), are of unknown origin: they take the full
// shape check in a child process first, so a crafted body is refused
// however it was framed, and a sound one loads and is sealed here when it is
// written again.
TEST(GeomIo, OnlyBodiesSealedHereSkipTheFullCheck) {
  const SealKey here{1}, elsewhere{2};
  auto encoded = [](const Body& b, const std::optional<SealKey>& key) {
    set_seal_key(key);
    return encode_body(b);
  };
  // An edge whose end vertex lies off its line: the quick checks pass it, the full check does not.
  const TopoDS_Edge off = BRepBuilderAPI_MakeEdge(gp_Pnt(0, 0, 0), gp_Pnt(1, 0, 0)).Edge();
  BRep_Builder().UpdateVertex(TopExp::LastVertex(off), gp_Pnt(5, 5, 0), 1e-7);
  const Body odd = Body::from_shape(off);
  const std::string odd_here = encoded(odd, here);
  const std::string odd_elsewhere = encoded(odd, elsewhere), odd_unsealed = encoded(odd, std::nullopt);
  const Body sound = tube(50, 40, 10);
  const std::string sound_elsewhere = encoded(sound, elsewhere), sound_unsealed = encoded(sound, std::nullopt);
  set_seal_key(here);
  EXPECT_TRUE(decode_sealed_body(odd_here));
  EXPECT_EQ(error_of([&] { decode_body(odd_here); }), "");
  for (const std::string* bytes : {&odd_elsewhere, &odd_unsealed}) {
    EXPECT_FALSE(decode_sealed_body(*bytes));
    EXPECT_EQ(error_of([&] { decode_body(*bytes); }), "Load failed: the shape data is damaged");
  }
  for (const std::string* bytes : {&sound_elsewhere, &sound_unsealed}) {
    const Body back = decode_body(*bytes);
    expect_same_elements(sound, back);
    EXPECT_TRUE(decode_sealed_body(encode_body(back)));
  }

  // The text after the head changed and its checksum recomputed: each of
  // these once crashed a reader, hung it or made it allocate without bound.
  const std::string text = sound_unsealed.substr(20);
  auto replaced = [&](std::string_view from, std::string_view to) {
    std::string t = text;
    const auto at = t.rfind(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? t : t.replace(at, from.size(), to);
  };
  std::string root_orientation = text;
  root_orientation[text.size() - 9] = 7;  // the root's reference: orientation, index, location
  const std::string crafted[] = {replaced("Triangulations 0\n", "Triangulations 99999999\n"),
                                 replaced("Curve2ds ", "Curve2ds 9"), replaced("TShapes ", "TShapes 1"),
                                 root_orientation};
  for (const std::string& t : crafted) {
    EXPECT_EQ(error_of([&] { decode_body(checksummed_body(t)); }).rfind("Load failed: ", 0), 0u);
  }
  // Decoded here after a trial, the structure is still checked: an unknown
  // orientation is refused as the integer it is stored as, never loaded as
  // the enumeration (undefined; the sanitizer build stops on it).
  EXPECT_EQ(error_of([&] { decode_tried_body(checksummed_body(root_orientation)); }),
            "Load failed: the shape data is damaged");
  set_seal_key(std::nullopt);
}

// A seal says who wrote a file, not that its counts fit its bytes:
// OpenCASCADE's reader allocates for every count before it reads what the
// count says follows, and looks up every index it reads unbounded. Sealed,
// a polygon section raised from none to three grew to 20 GB until the
// system ended the load; each of these is now refused before the reader
// sees it, in a child that may take 512 MB at the most, as it is unsealed.
// Sound bodies of every kind of geometry and placement still load sealed.
TEST(GeomIo, SealedBodiesWhoseCountsOutrunTheirBytesAreRefusedBeforeTheyAreRead) {
  set_seal_key(SealKey{5});
  TColgp_Array1OfPnt poles(1, 4);
  for (int i = 1; i <= 4; ++i) poles(i) = gp_Pnt(10 * i, i * i, 0);
  TColStd_Array1OfReal knots(1, 2);
  knots(1) = 0, knots(2) = 1;
  TColStd_Array1OfInteger mults(1, 2);
  mults(1) = mults(2) = 4;
  const TopoDS_Edge spline = BRepBuilderAPI_MakeEdge(new Geom_BSplineCurve(poles, knots, mults, 3)).Edge();
  gp_Trsf turn, shift;
  turn.SetRotation(gp_Ax1(gp_Pnt(), gp_Dir(1, 1, 0)), 0.4);
  shift.SetTranslation(gp_Vec(500, 0, 0));
  TopoDS_Compound twice;
  BRep_Builder().MakeCompound(twice);
  const TopoDS_Shape solid = tube(50, 40, 100).shape();
  BRep_Builder().Add(twice, solid.Moved(TopLoc_Location(turn)));
  BRep_Builder().Add(twice, solid.Moved(TopLoc_Location(shift) * TopLoc_Location(turn).Inverted()));
  for (const TopoDS_Shape& sound : {worked_body().shape(), TopoDS_Shape(spline), TopoDS_Shape(twice),
                                    revolve(Body(), {annulus(at(0, 0, 100), 50, 40)},
                                            gp_Ax1(gp_Pnt(150, 0, 100), gp_Dir(0, -1, 0)), M_PI / 2)
                                        .body.shape()})
    EXPECT_TRUE(decode_sealed_body(encode_body(Body::from_shape(sound))));

  // An edge on trimmed geometry, each bound a number of its own: its line in
  // space, its line on a trimmed plane.
  TopoDS_Edge trimmed;
  BRep_Builder().MakeEdge(trimmed, new Geom_TrimmedCurve(new Geom_Line(gp::Origin(), gp::DX()), 0.125, 0.875), 1e-7);
  BRep_Builder().UpdateEdge(trimmed, new Geom2d_TrimmedCurve(new Geom2d_Line(gp::Origin2d(), gp::DX2d()), 0.0625, 0.9375),
                            new Geom_RectangularTrimmedSurface(new Geom_Plane(gp_Ax3()), -0.5, 1.5, -0.5, 1.5),
                            TopLoc_Location(), 1e-7);
  BRep_Builder().Add(trimmed, BRepBuilderAPI_MakeVertex(gp_Pnt(0.125, 0, 0)).Vertex().Oriented(TopAbs_FORWARD));
  BRep_Builder().Add(trimmed, BRepBuilderAPI_MakeVertex(gp_Pnt(0.875, 0, 0)).Vertex().Oriented(TopAbs_REVERSED));
  BRep_Builder().Range(trimmed, 0.125, 0.875);
  EXPECT_TRUE(decode_sealed_body(encode_body(Body::from_shape(trimmed))));

  const std::string tube_text = encode_body(tube(50, 40, 100)).substr(52);
  const std::string spline_text = encode_body(Body::from_shape(spline)).substr(52);
  const std::string trimmed_text = encode_body(Body::from_shape(trimmed)).substr(52);
  // A trimmed bound (the first of its value after the kind's byte) made no number.
  auto bound_unset = [](std::string t, double bound) {
    std::string bits(8, '\0');
    std::memcpy(bits.data(), &bound, 8);
    const auto at = t.find(bits);
    EXPECT_NE(at, std::string::npos) << bound;
    if (at == std::string::npos) return t;
    const double nan = std::nan("");
    std::memcpy(t.data() + at, &nan, 8);
    return t;
  };
  // A section's count raised to as many digits of 9.
  auto raised = [](std::string t, const std::string& section) {
    const auto at = t.find(section + " ");
    EXPECT_NE(at, std::string::npos) << section;
    if (at == std::string::npos) return t;
    for (std::size_t i = at + section.size() + 1; t[i] != '\n'; ++i) t[i] = '9';
    return t;
  };
  auto replaced = [](std::string t, std::string_view from, std::string_view to) {
    const auto at = t.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? t : t.replace(at, from.size(), to);
  };
  auto int_at_end = [](std::string t, std::size_t back, std::int32_t v) {
    std::memcpy(t.data() + t.size() - back, &v, 4);
    return t;
  };
  // The spline's head: its kind, not rational, not periodic, degree 3, 4 poles, 2 knots.
  const std::string spline_head("\x07\x00\x00\x03\x00\x04\x00\x00\x00\x02\x00\x00\x00", 13);
  const std::string most("\xff\xff\xff\x7f", 4);
  const std::pair<const char*, std::string> crafted[] = {
      {"three polygons in space", replaced(tube_text, "Polygon3D 0\n", "Polygon3D 3\n")},
      {"one polygon in space", replaced(tube_text, "Polygon3D 0\n", "Polygon3D 1\n")},
      {"a polygon on a triangulation", replaced(tube_text, "PolygonOnTriangulations 0\n", "PolygonOnTriangulations 1\n")},
      {"a triangulation", replaced(tube_text, "Triangulations 0\n", "Triangulations 1\n")},
      {"more locations", raised(tube_text, "Locations")},
      {"more curves on faces", raised(tube_text, "Curve2ds")},
      {"more curves", raised(tube_text, "Curves")},
      {"more surfaces", raised(tube_text, "Surfaces")},
      {"more shapes", raised(tube_text, "TShapes")},
      {"a spline of 2^31 - 1 poles",
       replaced(spline_text, spline_head, spline_head.substr(0, 5) + most + spline_head.substr(9))},
      {"a spline of 2^31 - 1 knots",
       replaced(spline_text, spline_head, spline_head.substr(0, 9) + most)},
      {"the root a shape before the first", int_at_end(tube_text, 8, std::numeric_limits<std::int32_t>::max())},
      {"the root a shape after the last", int_at_end(tube_text, 8, -5)},
      {"the root at a location past the last", int_at_end(tube_text, 4, 1000)},
  };
  // Refused before the reader sees it, within the child's memory.
  auto refused_sealed = [](const std::string& text) {
    const std::string sealed = sealed_body(text);
    ASSERT_TRUE(sealed.starts_with("FVBODY3\n"));
    const auto failed = host::geom::detail::first_failing_in_child({sealed.size()}, [&](std::size_t) {
      try {
        (void)decode_body(sealed);
      } catch (const host::ActionError& e) {
        if (std::string(e.what()) == "Load failed: the shape data is damaged") return;
        throw;
      }
      throw std::runtime_error("loaded");
    });
    EXPECT_EQ(failed.index, 1u) << "not refused as damaged within the child's memory";
  };
  for (const auto& c : crafted) {
    SCOPED_TRACE(c.first);
    refused_sealed(c.second);
    EXPECT_EQ(error_of([&] { decode_body(checksummed_body(c.second)); }).rfind("Load failed: ", 0), 0u);
  }
  // The reader's trim swaps and reverses bounds it cannot order without end:
  // unsealed, such a body is read in the full check's child until its time is up.
  const std::pair<const char*, std::string> unending[] = {
      {"a trimmed curve on a face bounded by no number", bound_unset(trimmed_text, 0.9375)},
      {"a trimmed curve in space bounded by no number", bound_unset(trimmed_text, 0.875)},
      {"a trimmed plane bounded by no number", bound_unset(trimmed_text, 1.5)},
  };
  for (const auto& c : unending) {
    SCOPED_TRACE(c.first);
    refused_sealed(c.second);
  }
  set_seal_key(std::nullopt);
}

// A seal says who wrote a file, not that its bodies are sound: a body sealed
// here whose curves OpenCASCADE's mesher, integrators and writers cannot take
// is refused as it is read, as it is unsealed. Sealed, each of these once
// loaded on the quick checks alone, to be measured, meshed and written as it
// was: an edge without its curve on a face or in space, a seam reaching 1e15
// along its cylinder, a circle of a hundred million turns; and, found by
// fuzz_sealed_body, a curve on a face at no number (the mesher hung), a circle
// of no size on a face (the face classifier looped), a seam of no length (a
// wire explorer looped), one called degenerate and an edge's end stored as a
// second start (the mesher crashed).
TEST(GeomIo, SealedBodiesOpenCascadeCannotTakeAreRefused) {
  using Damage = std::function<void(const TopoDS_Face& cylinder, const TopoDS_Edge& seam, const TopoDS_Edge& circle)>;
  // The edge's vertex that ends it stored as one that starts it, or left out.
  auto end_made = [](const TopoDS_Edge& e, std::optional<TopAbs_Orientation> as) {
    TopoDS_Edge inner = TopoDS::Edge(e.Oriented(TopAbs_FORWARD).Located(TopLoc_Location()));
    TopoDS_Shape end;
    for (TopoDS_Iterator v(inner, false, false); v.More(); v.Next())
      if (v.Value().Orientation() == TopAbs_REVERSED) end = v.Value();
    ASSERT_FALSE(end.IsNull());
    inner.Free(true);
    BRep_Builder().Remove(inner, end);
    if (as) BRep_Builder().Add(inner, end.Oriented(*as));
    inner.Free(false);
  };
  const std::pair<const char*, Damage> cases[] = {
      {"no curve on the cylinder",
       [](const TopoDS_Face& f, const TopoDS_Edge&, const TopoDS_Edge& c) { BRep_Builder().UpdateEdge(c, Handle(Geom2d_Curve)(), f, 1e-7); }},
      {"no curve in space",
       [](const TopoDS_Face&, const TopoDS_Edge&, const TopoDS_Edge& c) { BRep_Builder().UpdateEdge(c, Handle(Geom_Curve)(), 1e-7); }},
      {"a seam 1e15 long", [](const TopoDS_Face&, const TopoDS_Edge& s, const TopoDS_Edge&) { BRep_Builder().Range(s, 0, 1e15); }},
      {"a circle of 1e8 turns",
       [](const TopoDS_Face&, const TopoDS_Edge&, const TopoDS_Edge& c) { BRep_Builder().Range(c, 0, 2 * M_PI * 1e8); }},
      {"a curve on the cylinder through no point",
       [](const TopoDS_Face& f, const TopoDS_Edge&, const TopoDS_Edge& c) {
         BRep_Builder().UpdateEdge(c, new Geom2d_Line(gp_Pnt2d(std::nan(""), 0), gp::DX2d()), f, 1e-7);
       }},
      {"a curve on the cylinder a circle of no size",
       [](const TopoDS_Face& f, const TopoDS_Edge&, const TopoDS_Edge& c) {
         BRep_Builder().UpdateEdge(c, new Geom2d_Circle(gp_Ax2d(gp::Origin2d(), gp::DX2d()), 0), f, 1e-7);
       }},
      {"a seam of no length", [](const TopoDS_Face&, const TopoDS_Edge& s, const TopoDS_Edge&) { BRep_Builder().Range(s, 1, 1); }},
      {"the seam called degenerate", [](const TopoDS_Face&, const TopoDS_Edge& s, const TopoDS_Edge&) { BRep_Builder().Degenerated(s, true); }},
      {"the seam's end a second start",
       [&](const TopoDS_Face&, const TopoDS_Edge& s, const TopoDS_Edge&) { end_made(s, TopAbs_FORWARD); }},
      {"the circle's end a second start",
       [&](const TopoDS_Face&, const TopoDS_Edge&, const TopoDS_Edge& c) { end_made(c, TopAbs_FORWARD); }},
      {"the seam without its end", [&](const TopoDS_Face&, const TopoDS_Edge& s, const TopoDS_Edge&) { end_made(s, std::nullopt); }},
      // Circles and cylinders are told within reach by their centres and radii, not by their points.
      {"the circle in space centred beyond reach",
       [](const TopoDS_Face&, const TopoDS_Edge&, const TopoDS_Edge& c) {
         BRep_Builder().UpdateEdge(c, new Geom_Circle(gp_Ax2(gp_Pnt(2e10, 0, 0), gp::DZ()), 50), 1e-7);
       }},
      {"the cylinder standing beyond reach",
       [](const TopoDS_Face& f, const TopoDS_Edge&, const TopoDS_Edge&) {
         Handle(Geom_CylindricalSurface)::DownCast(BRep_Tool::Surface(f))->SetLocation(gp_Pnt(0, -2e10, 0));
       }},
      // A frame read with a direction of NaNs, which gp_Dir takes.
      {"the cylinder's frame of no direction",
       [](const TopoDS_Face& f, const TopoDS_Edge&, const TopoDS_Edge&) {
         const auto cylinder = Handle(Geom_CylindricalSurface)::DownCast(BRep_Tool::Surface(f));
         gp_Ax3 frame = cylinder->Position();
         frame.SetXDirection(gp_Dir(std::nan(""), 0, 0));
         cylinder->SetPosition(frame);
       }},
      {"the circle's frame of no direction",
       [](const TopoDS_Face&, const TopoDS_Edge&, const TopoDS_Edge& c) {
         TopLoc_Location at;
         double first, last;
         const auto circle = Handle(Geom_Circle)::DownCast(BRep_Tool::Curve(c, at, first, last));
         gp_Ax2 frame = circle->Position();
         frame.SetXDirection(gp_Dir(0, std::nan(""), 0));
         circle->SetPosition(frame);
       }},
  };
  for (const bool sealed : {true, false}) {
    set_seal_key(sealed ? std::optional<SealKey>(SealKey{3}) : std::nullopt);
    for (const auto& [what, damage] : cases) {
      SCOPED_TRACE(std::string(what) + (sealed ? ", sealed" : ", not sealed"));
      const Body t = tube(50, 40, 100);
      const TopoDS_Shape shape = BRepBuilderAPI_Copy(t.shape()).Shape();
      TopExp_Explorer f(shape, TopAbs_FACE);
      while (BRepAdaptor_Surface(TopoDS::Face(f.Current())).GetType() != GeomAbs_Cylinder) f.Next();
      const TopoDS_Face cylinder = TopoDS::Face(f.Current());
      TopoDS_Edge seam, circle;
      for (TopExp_Explorer e(cylinder, TopAbs_EDGE); e.More(); e.Next())
        (BRep_Tool::IsClosed(TopoDS::Edge(e.Current()), cylinder) ? seam : circle) = TopoDS::Edge(e.Current());
      damage(cylinder, seam, circle);
      const std::string bytes = encode_body(Body::from_shape(shape));
      EXPECT_EQ(error_of([&] { decode_body(bytes); }).rfind("Load failed: the shape data is damaged", 0), 0u)
          << error_of([&] { decode_body(bytes); });
    }
  }
  set_seal_key(std::nullopt);
}

// A reference inside the shape (a compound's edge) whose orientation byte
// holds anything but the four orientations is refused, whatever the value:
// composed with its owner's before it was checked, an unknown one was read
// past OpenCASCADE's table of compositions, and some came out as a valid
// orientation that every check then passed.
TEST(GeomIo, AnInnerOrientationOutsideTheFourIsRefusedWhateverItsValue) {
  set_seal_key(std::nullopt);
  const TopoDS_Edge edge = BRepBuilderAPI_MakeEdge(gp_Pnt(0, 0, 0), gp_Pnt(1, 0, 0)).Edge();
  auto text_of = [](const TopoDS_Shape& child) {
    TopoDS_Compound c;
    BRep_Builder bb;
    bb.MakeCompound(c);
    bb.Add(c, child);
    return encode_body(Body::from_shape(c)).substr(20);
  };
  const std::string forward = text_of(edge), reversed = text_of(edge.Reversed());
  ASSERT_EQ(forward.size(), reversed.size());
  std::vector<std::size_t> differ;
  for (std::size_t i = 0; i < forward.size(); ++i)
    if (forward[i] != reversed[i]) differ.push_back(i);
  ASSERT_EQ(differ.size(), 1u) << "the edge's orientation should be the one byte apart";
  std::vector<int> taken;
  for (int v = TopAbs_EXTERNAL + 1; v < 256; ++v) {
    if (v == '*') continue;  // the end of a shape's references
    std::string t = forward;
    t[differ[0]] = static_cast<char>(v);
    // (OpenCASCADE's reader skips a space where it reads an orientation, and then fails on what follows.)
    if (!error_of([&] { decode_tried_body(checksummed_body(t)); }).starts_with("Load failed: ")) taken.push_back(v);
  }
  EXPECT_EQ(taken, std::vector<int>{});
  std::string t = forward;
  t[differ[0]] = static_cast<char>(255);
  EXPECT_EQ(error_of([&] { decode_body(checksummed_body(t)); }), "Load failed: the shape data is damaged");
}

TEST(GeomIo, StepExportOfNamedColouredTree) {
  TempDir dir;
  const fs::path file = dir.path / "plant.stp";
  StepNode root{"Plant", std::nullopt, std::nullopt, {}};
  StepNode line{"Line1", std::nullopt, std::nullopt, {}};
  line.children.push_back({"Pipe1", tube(50, 40, 100).shape(), std::array<double, 3>{0.2, 0.4, 0.6}, {}});
  line.children.push_back({"Elbow1", revolve(Body(), {annulus(at(0, 0, 100), 50, 40)},
                                             gp_Ax1(gp_Pnt(150, 0, 100), gp_Dir(0, -1, 0)), M_PI / 2)
                                         .body.shape(),
                           std::array<double, 3>{1, 0, 0}, {}});
  // Faces with colours of their own: the pipe's far end, and the top of a
  // part that is written moved from where its shape lies.
  auto face_at = [](const TopoDS_Shape& s, const gp_Pnt& p) {
    for (TopExp_Explorer ex(s, TopAbs_FACE); ex.More(); ex.Next())
      if (BRepExtrema_DistShapeShape(ex.Current(), BRepBuilderAPI_MakeVertex(p).Vertex()).Value() < 1e-6)
        return ex.Current();
    return TopoDS_Shape();
  };
  StepNode& pipe = line.children.front();
  pipe.face_colors.push_back({face_at(*pipe.shape, gp_Pnt(45, 0, 100)), {0, 0, 1}});
  root.children.push_back(line);
  gp_Trsf up;
  up.SetTranslation(gp_Vec(0, 0, 500));
  StepNode base{"Base", box(-200, -200, -20, 200, 200, 0).shape().Moved(TopLoc_Location(up)), std::nullopt, {}};
  base.face_colors.push_back({face_at(*base.shape, gp_Pnt(0, 0, 500)), {1, 1, 0}});
  root.children.push_back(base);
  write_step(root, file);
  ASSERT_TRUE(fs::exists(file));
  EXPECT_FALSE(fs::exists(dir.path / "plant.stp.tmp"));
  {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("AUTOMOTIVE_DESIGN"), std::string::npos) << "AP214";
  }

  Handle(XCAFApp_Application) app = XCAFApp_Application::GetApplication();
  Handle(TDocStd_Document) doc;
  app->NewDocument("MDTV-XCAF", doc);
  STEPCAFControl_Reader reader;
  reader.SetColorMode(Standard_True);
  reader.SetNameMode(Standard_True);
  ASSERT_EQ(reader.ReadFile(file.string().c_str()), IFSelect_RetDone);
  ASSERT_TRUE(reader.Transfer(doc));
  const auto shapes = XCAFDoc_DocumentTool::ShapeTool(doc->Main());
  const auto colours = XCAFDoc_DocumentTool::ColorTool(doc->Main());
  TDF_LabelSequence free;
  shapes->GetFreeShapes(free);
  ASSERT_EQ(free.Length(), 1);
  auto name_of = [](const TDF_Label& l) {
    Handle(TDataStd_Name) n;
    return l.FindAttribute(TDataStd_Name::GetID(), n) ? TCollection_AsciiString(n->Get()).ToCString() : std::string();
  };
  EXPECT_EQ(name_of(free.Value(1)), "Plant");
  TDF_LabelSequence parts;
  shapes->GetShapes(parts);
  std::map<std::string, TDF_Label> by_name;
  for (int i = 1; i <= parts.Length(); ++i) by_name[name_of(parts.Value(i))] = parts.Value(i);
  for (const char* n : {"Plant", "Line1", "Pipe1", "Elbow1", "Base"}) EXPECT_TRUE(by_name.count(n)) << n;
  EXPECT_TRUE(shapes->IsAssembly(by_name["Line1"]));
  EXPECT_TRUE(shapes->IsSimpleShape(by_name["Pipe1"]));
  Quantity_Color c;
  ASSERT_TRUE(colours->GetColor(by_name["Pipe1"], XCAFDoc_ColorSurf, c) ||
              colours->GetColor(shapes->GetShape(by_name["Pipe1"]), XCAFDoc_ColorSurf, c));
  double r, g, b;
  c.Values(r, g, b, Quantity_TOC_RGB);
  EXPECT_NEAR(r, 0.2, 1e-3);
  EXPECT_NEAR(g, 0.4, 1e-3);
  EXPECT_NEAR(b, 0.6, 1e-3);
  // Each coloured face reads back with its colour, the others without one.
  struct Painted {
    const char* part;
    gp_Pnt on;
    std::array<double, 3> rgb;
  };
  for (const Painted& p : {Painted{"Pipe1", gp_Pnt(45, 0, 100), {0, 0, 1}}, Painted{"Base", gp_Pnt(0, 0, 500), {1, 1, 0}}}) {
    SCOPED_TRACE(p.part);
    const TopoDS_Shape read = shapes->GetShape(by_name[p.part]);
    const TopoDS_Shape face = face_at(read, p.on);
    ASSERT_FALSE(face.IsNull());
    int own = 0;
    for (TopExp_Explorer ex(read, TopAbs_FACE); ex.More(); ex.Next()) own += colours->GetColor(ex.Current(), XCAFDoc_ColorSurf, c);
    EXPECT_EQ(own, 1);
    ASSERT_TRUE(colours->GetColor(face, XCAFDoc_ColorSurf, c));
    c.Values(r, g, b, Quantity_TOC_RGB);
    EXPECT_NEAR(r, p.rgb[0], 1e-3);
    EXPECT_NEAR(g, p.rgb[1], 1e-3);
    EXPECT_NEAR(b, p.rgb[2], 1e-3);
  }
  app->Close(doc);

  // A failed export leaves no file behind.
  std::ofstream(dir.path / "plain") << "a file where a folder would be";
  EXPECT_EQ(error_of([&] { write_step(root, dir.path / "plain" / "x.stp"); }).rfind("STEP export failed:", 0), 0u);
  EXPECT_TRUE(fs::is_regular_file(dir.path / "plain"));
}
