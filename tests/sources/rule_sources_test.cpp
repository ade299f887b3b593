// The host's rules for what designers placed alike are kept in one place each,
// and a new look-up or comparison of the host or a module that decides by a
// rule of its own fails here: candidates near a point are told apart by
// host::Nearest (host/nearest.hpp), directions of parts and what is found
// through typed directions by host::directions_parallel, typed_reach and
// their kin (host/vec.hpp), an elbow's bend by
// fv::bend_arc (modules/shared/fv/parts.hpp), what a part is at an end by
// fv::end_size (modules/shared/fv/end_size.hpp), a part's own colour by
// fv::own_color (modules/shared/fv/pipe_colors.hpp), faces of a boolean on one
// plane as the merge of faces sees them (host/src/geom/ops_internal.hpp), a
// point against a solid by detail::SolidPoints, what a support stands on
// clocked by its pipe (fv::support_clock, modules/shared/fv/pipe_clock.hpp), a body or placement
// a part takes by the check of kept bodies (host/src/kernel/internal.hpp), a
// step of no length by host::step_is_none (host/vec.hpp), a part's other
// end by fv::ConnectionIndex::find (modules/shared/fv/find_connected.hpp), a
// solid of revolution by geom::revolve's checks (host/src/geom/sweep.cpp), a
// limit on the kernel's work by processor time (host/src/geom/work_time.hpp), a
// part's body edited in place by edit_wire_in_place (host/src/kernel/modelling.cpp).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const fs::path kRoot = fs::path(FV_TEST_FIXTURES) / ".." / "..";

// A line a rule allows: in that file, holding that text.
struct Allowed {
  const char* file;
  const char* text;
};

// The lines of the sources below dirs that match form, as "file:line: text",
// but the allowed ones.
std::string lines_matching(const std::vector<const char*>& dirs, const std::regex& form,
                           const std::vector<Allowed>& allowed = {}) {
  std::string found;
  for (const char* dir : dirs)
    for (auto it = fs::recursive_directory_iterator(kRoot / dir); it != fs::recursive_directory_iterator(); ++it) {
      const fs::directory_entry& e = *it;
      if (e.is_directory() && e.path().filename() == "node_modules") it.disable_recursion_pending();
      const std::string ext = e.path().extension().string();
      if (!e.is_regular_file() || (ext != ".cpp" && ext != ".hpp")) continue;
      std::ifstream in(e.path());
      std::string line;
      for (int n = 1; std::getline(in, line); ++n) {
        if (!std::regex_search(line, form)) continue;
        const std::string file = fs::relative(e.path(), kRoot).generic_string();
        bool ok = false;
        for (const Allowed& a : allowed) ok = ok || (file == a.file && line.find(a.text) != std::string::npos);
        if (!ok) found += "\n  " + file + ":" + std::to_string(n) + ": " + line;
      }
    }
  return found;
}

// The forms a look-up by distance took beside host::Nearest: a running best
// beaten by less than it by a margin of its own, or plainly.
TEST(RuleSources, NoLookUpKeepsARunningBestOfItsOwn) {
  const std::regex own_best(R"((<|<=)\s*[\w>.-]*best[\w>.-]*\s*(\)|[-+]\s*\d))");
  EXPECT_EQ(lines_matching({"host/src", "host/include", "modules", "app"}, own_best), "")
      << "candidates near a point are told apart by host::Nearest (host/nearest.hpp):";
}

// Directions of parts compared by the sine of their angle against a number of
// the module's own: they are compared by host::directions_parallel (or
// runs_parallel, position_on_line), within what typed directions allow over
// the parts' length. Comparisons within one part's own geometry keep the
// point tolerance, and a direction compared with one it was built from keeps
// its own.
TEST(RuleSources, NoModuleComparesDirectionsOfPartsByASineOfItsOwn) {
  const std::regex own_sine(R"(sd_vec_length\((host::)?cross\(.*[<>]=?)");
  EXPECT_EQ(lines_matching({"modules"}, own_sine,
                           {// a clock taken as the workplane's own u when it is that one to the last bit
                            {"modules/shared/fv/flange_body.cpp", "cross(*clock, own)) <= host::tol::angle_sine"},
                            // circle centres on the axis of the same part
                            {"modules/fv_pipe_hangers/pipe_outside.cpp", "cross(off, *dir)) <= host::tol::point"},
                            // the nozzle's direction after a turn about an axis square to the pipe it was built on
                            {"modules/fv_nozzle/insert.cpp", "bool parallel(const Point3& a, const Point3& b)"}}),
            "")
      << "directions of parts are compared by host::directions_parallel and its kin (host/vec.hpp):";
}

// An end reached through other parts is judged over the lever the ends
// reader gives it (fv::chain_lever, modules/shared/fv/find_connected.hpp),
// the whole way from the typed point that placed its chain: no command
// weighs a derived end by a reach of its own.
TEST(RuleSources, NoCommandJudgesAnEndByAReachOfItsOwn) {
  std::vector<std::string> commands;
  for (const auto& e : fs::directory_iterator(kRoot / "modules"))
    if (e.is_directory() && e.path().filename() != "shared") commands.push_back("modules/" + e.path().filename().string());
  std::sort(commands.begin(), commands.end());
  std::vector<const char*> dirs;
  for (const std::string& c : commands) dirs.push_back(c.c_str());
  const std::regex own_reach(R"(^(?!\s*//).*typed_reach\()");
  EXPECT_EQ(lines_matching(dirs, own_reach), "")
      << "a command judges an end by the lever the ends reader gives it, through host::position_on_line and its kin:";
}

// Directions a designer typed, and the ends, axes and faces found through
// them, are judged by one rule, host::typed_reach of their lever
// (host/vec.hpp, and host::Nearest and piece_long_enough given a lever): no
// code but the rule's own reads tol::typed_direction or adds an allowance of
// its own to tol::typed, and no module judges directions of parts at the
// kernel's sine (sd_vec_colinear_p, tol::angle_sine) or by the angle between
// them against a number of its own. Comparisons within one part's own
// geometry keep the point tolerance, and resolutions a command is given of
// its own keep theirs.
TEST(RuleSources, EveryTypedDirectionIsJudgedByTheOneRule) {
  const std::regex own_reach(R"(^(?!\s*//).*(tol::typed_direction|tol::typed\s*\+))");
  EXPECT_EQ(lines_matching({"host/src", "host/include", "modules", "app"}, own_reach,
                           {// the rule itself
                            {"host/src/vec.cpp", "return tol::typed + (std::isfinite(lever) && lever > 0 ? lever * tol::typed_direction"},
                            {"host/src/vec.cpp", "return sc && sc->first <= tol::typed_direction;"},
                            {"host/include/host/vec.hpp", "inline constexpr double typed_direction"}}),
            "")
      << "ends and axes found through typed directions are compared within host::typed_reach (host/vec.hpp):";
  const std::regex own_sine(
      R"(^(?!\s*//).*(sd_vec_colinear_p\(|tol::angle_sine|sd_num_equal_p\(\*?\w+, *(0\.0|kPi|std::numbers::pi|-std::numbers::pi|90\.0)))");
  EXPECT_EQ(
      lines_matching(
          {"modules"}, own_sine,
          {// a bend of half a turn, read from the elbow's own arc
           {"modules/shared/fv/parts.cpp", "bool halved(double sweep)"},
           // circles of the part's own, along its own axis
           {"modules/shared/fv/flange_body.cpp", "if (!g || !oli::sd_vec_colinear_p(g->direction, axis)"},
           {"modules/fv_pipe_hangers/pipe_outside.cpp", "sd_vec_colinear_p(k2::sd_circle_normal(*g), *dir)"},
           // a clock taken as the workplane's own u when it is that one to the last bit
           {"modules/shared/fv/flange_body.cpp", "cross(*clock, own)) <= host::tol::angle_sine"},
           // a turn of the support's own planes: none when there is nothing to turn
           {"modules/shared/fv/support_planes.cpp", "if (std::abs(angle) <= host::tol::angle_sine) return false"},
           // the clamp carried onto the pipe's axis by the smallest turn, however small
           {"modules/fv_recognize/move_clamp.cpp", "if (oli::sd_vec_length(across) > host::tol::angle_sine)"},
           // the sense of the clamp's own turn, checked after it
           {"modules/fv_recognize/move_clamp.cpp", "if (!oli::sd_num_equal_p(b, 0.0, 0.1))"},
           // a helper axis of a frame off the pipe's axis
           {"modules/fv_pipe_hangers/anchors.cpp", "sd_vec_colinear_p(Point3{1, 0, 0}, a)"},
           {"modules/fv_pipe_hangers/clamp.cpp", "if (oli::sd_vec_colinear_p(axis, z))"},
           {"modules/fv_pipe_hangers/clamp.cpp", "sd_vec_colinear_p(axis, {1, 0, 0})"},
           {"modules/fv_polygon_pipe/polestar.cpp", "oli::sd_num_equal_p(*a, std::numbers::pi)"},
           {"modules/fv_pipe_hangers/thermo.cpp", "const bool square = u && !oli::sd_vec_colinear_p(*u, d)"},
           // a pump's Z and X that make no frame
           {"modules/fv_pump/build.cpp", "!oli::sd_vec_colinear_p(*z, *x)"},
           // a pump's own nozzles and a tee's own ports
           {"modules/stresslink/connection.cpp", "if (oli::sd_vec_colinear_p(n1, n2))"},
           {"modules/stresslink/connection.cpp", "if (!e || oli::sd_vec_colinear_p(*e, d))"},
           {"modules/stresslink/connection.cpp", "return oli::sd_vec_colinear_p(p.dir, c.normal)"},
           {"modules/stresslink/connection.cpp", "sd_vec_colinear_p(ports["},
           // a command's own resolutions: the stress file's 0.99 mm and 0.99 and 0.001 rad, the workplane target's 0.01 rad
           {"modules/stresslink/connection.cpp", "!oli::sd_num_equal_p(d1, 0.0, 0.99)"},
           {"modules/stresslink/probes.cpp", "bool along_line(double angle)"},
           {"modules/stresslink/probes.cpp", "if (!oli::sd_num_equal_p(*angle, 0.0, 0.001)"},
           {"modules/fv_polygon_pipe/targets.cpp", "!(oli::sd_num_equal_p(*alpha, 0.0, 0.01)"}}),
      "")
      << "directions of parts are judged by host::directions_parallel and its kin (host/vec.hpp):";
}

// An elbow's sweep, corners, plane and centre are read from its own arc
// (fv::bend_arc and fv::BendArc::corner): its end centres and axes alone do
// not tell a return bend, nor a bend beyond it from the arc it leaves open. The
// forms a module took to read a bend of its own: the torus selected or its
// centre and axis read, two axes met in a corner by a formula (a triple
// product over a squared norm, a Gram determinant), two drawn axes
// intersected, the stress walk's crossing of the axes at a bend.
TEST(RuleSources, EveryBendIsReadFromTheElbowsOwnArc) {
  const std::regex own_bend(
      R"(SelType::Torus,|sd_torus_(center|axis_dir|max_radius)\(|dot\(.*cross\(.*\)\s*/|dot\((\w+), \2\) \* .*dot\(|)"
      R"(sd_inq_edge_edge_int_pts\(|cross_axes\()");
  EXPECT_EQ(lines_matching({"modules"}, own_bend,
                           {// the arc itself
                            {"modules/shared/fv/parts.cpp", "get_selection_in_part(host::SelType::Torus, elbow)"},
                            // a cap's profile: a line and an arc of its own sketch
                            {"modules/fv_cap/build.cpp", "sd_inq_edge_edge_int_pts(a, b"},
                            // a clamp's profile: a line and its circle
                            {"modules/fv_pipe_hangers/clamp.cpp", "sd_inq_edge_edge_int_pts(line, circ"},
                            // a tee's centre, where its run and branch axes cross
                            {"modules/stresslink/stresslink.hpp", "Crossing cross_axes("},
                            {"modules/stresslink/connection.cpp", "cross_axes("}}),
            "")
      << "an elbow's bend is read from its own arc by fv::bend_arc (modules/shared/fv/parts.hpp):";
}

// What a part is at one of its ends, its sizes and key, its pipe type and its
// colour, is read by fv::end_size (modules/shared/fv/end_size.hpp): a module
// that reads a size or key from the record itself misreads an end typed under
// another key or a key of another standard. The form such a read took: a
// record read (FV_INFO, or a reader of it) asked for a size key.
TEST(RuleSources, EveryEndIsReadByTheOneReader) {
  const std::regex own_read(R"re(\(\s*[A-Za-z_][\w.>()-]*,\s*("FV_INFO",\s*)?"(Dia[12]|Dy[12]?|t[12]?)"\s*\))re");
  EXPECT_EQ(lines_matching({"modules"}, own_read,
                           {// the reader itself
                            {"modules/shared/fv/end_size.cpp", "fv_info_"},
                            {"modules/shared/fv/end_size.cpp", "\"FV_INFO\", \"t"},
                            // the stress export writes each part's record as it stands, naming a size that is no number
                            {"modules/stresslink/inventory.cpp", "number_mark("},
                            {"modules/stresslink/walker.cpp", "number_mark("},
                            {"modules/stresslink/connection.cpp", "num(part, \"D"},
                            {"modules/stresslink/connection.cpp", "num(part, \"t"}}),
            "")
      << "what a part is at an end is read by fv::end_size (modules/shared/fv/end_size.hpp):";
}

// A part's own colour is its FV_COLOR record, read by fv::own_color
// (modules/shared/fv/pipe_colors.hpp): the colour a part shows may be a
// group's, which a display left on a pipe without a colour of its own, and
// what a command builds against it or records for it then keeps that colour
// for good. Only a part without the record, which no display has covered, has
// the colour it shows as its own, read there alone. The forms such a read
// took: the host's part colour, the instance colour of the part's object.
TEST(RuleSources, NoModuleTakesTheColourAPartShowsForItsOwn) {
  const std::regex shown_read(R"re(sd_inq_part_color\(|shown_color\(|->color(->|\s*&&|\.)|display\.color_off)re");
  EXPECT_EQ(lines_matching({"modules"}, shown_read,
                           {// the part without the record
                            {"modules/shared/fv/pipe_colors.cpp", "o->color && !o->display.color_off)"},
                            {"modules/shared/fv/pipe_colors.cpp", "return Value(Point3{o->color->r"}}),
            "")
      << "a part's own colour is read by fv::own_color (modules/shared/fv/pipe_colors.hpp):";
}

// Whether faces of a boolean lie on one plane is decided as the merge of faces
// after it decides (kMergeDistance, kMergeAngle, which the merge judges by):
// the looser values that say a merge is worth running decide nothing else,
// and no merge is made with tolerances of its own.
TEST(RuleSources, FacesOnOnePlaneAreJudgedAsTheMergeOfFacesJudgesThem) {
  const std::regex own_plane(R"(kOneSurface(Distance|Angle)|UnifySameDomain\s+\w+\s*[({]|merge_faces\()");
  EXPECT_EQ(lines_matching({"host/src", "host/include"}, own_plane,
                           {// the values themselves
                            {"host/src/geom/ops_internal.hpp", "kOneSurface"},
                            // whether the merge is worth running
                            {"host/src/geom/boolean.cpp", "constexpr double lin = kOneSurfaceDistance, ang = kOneSurfaceAngle"},
                            // the one merge, which judges by kMergeDistance and kMergeAngle itself
                            {"host/src/geom/boolean.cpp", "const FaceMerge merged = merge_faces(raw);"},
                            {"host/src/geom/ops_internal.hpp", "FaceMerge merge_faces(const TopoDS_Shape& s);"},
                            {"host/src/geom/face_merge.cpp", "FaceMerge merge_faces(const TopoDS_Shape& s) {"},
                            // whether the faces of one tool agree on one turn
                            {"host/src/geom/typed_contact.cpp", "sine(m.q_n.Transformed(turn), m.p_n) > kOneSurfaceAngle"}}),
            "")
      << "faces on one plane are judged by kMergeDistance and kMergeAngle (host/src/geom/ops_internal.hpp):";
}

// Whether two faces lie on one surface is told by detail::one_surface
// alone, which knows every kind of surface the host makes (a test of its own
// that knew the closed forms only took coinciding faces of two turns about
// an axis off their plane for slivers, and ran their union in every frame).
// Congruence asks another question: whether a motion carries one surface
// onto another.
TEST(RuleSources, FacesOnOneSurfaceAreToldByTheOneTest) {
  EXPECT_EQ(lines_matching({"host/src", "host/include", "modules", "app"},
                           std::regex(R"(\bbool\s+\w*(same_surface|one_surface|same_domain|same_geometry)\w*\s*\()"),
                           {{"host/src/geom/ops_internal.hpp", "bool one_surface(const TopoDS_Face& a,"},
                            {"host/src/geom/face_merge.cpp", "bool one_surface(const TopoDS_Face& a,"},
                            {"host/src/geom/boolean.cpp", "bool same_domain(const TopoDS_Face& a, const TopoDS_Face& b) {"},
                            {"host/src/geom/boolean.cpp", "bool faces_on_one_surface(const TopoDS_Shape& s, Pred also) {"},
                            {"host/src/geom/congruence.cpp", "bool same_surface(const BRepAdaptor_Surface& a, const gp_Trsf& t,"}}),
            "")
      << "faces on one surface are told by detail::one_surface (host/src/geom/face_merge.cpp):";
}

// A curve's trims are taken off by geom::untrimmed (host/geom/curves.hpp)
// alone: the test of faces on one surface read a ring's meridian only as far
// as its trim and took two rings sharing a line of their profiles for a
// sliver, and ran their union in every frame. The load's checks walk a
// body's curves by their exact types, offsets and trims alike.
TEST(RuleSources, CurvesAreUntrimmedByTheOneHelper) {
  EXPECT_EQ(lines_matching({"host/src", "host/include", "modules", "app"},
                           std::regex(R"(TrimmedCurve\)::DownCast|TrimmedCurve\)\)|exactly<[^>]*Trimmed(Curve)?>|STANDARD_TYPE\(Trimmed\))"),
                           {{"host/src/geom/curves.cpp", "::DownCast(c)) c = t->BasisCurve();"},
                            {"host/src/geom/curves.cpp", "c->DynamicType() == STANDARD_TYPE(Geom_TrimmedCurve))"},
                            {"host/src/geom/body_check.cpp", "STANDARD_TYPE(Trimmed)"},
                            {"host/src/geom/body_check.cpp", "exactly<typename K::Trimmed>(c)"},
                            {"host/src/geom/body_check.cpp", "exactly<Geom_TrimmedCurve>(c)"}}),
            "")
      << "a curve's trims are taken off by geom::untrimmed (host/geom/curves.hpp):";
}

// OpenCASCADE's local operations (offset, fillet, chamfer, face removal,
// local features) are run only by host/src/geom/local.cpp, each after the
// checks of what it is handed (the curves of every edge on its faces, the
// faces a moved face takes along): they trust their input and crash on what
// they cannot take.
TEST(RuleSources, LocalOperationsOfTheKernelRunOnlyAfterTheirInputChecks) {
  const std::regex local_op(
      R"(\b(BRepOffset_MakeOffset|BRepOffsetAPI_Make(Offset|ThickSolid|Draft)\w*|BRepFilletAPI_Make\w+|BRepAlgoAPI_Defeaturing|BOPAlgo_RemoveFeatures|LocOpe_\w+|BRepFeat_\w+)\s+\w+\s*[;({])");
  EXPECT_EQ(lines_matching({"host/src", "modules", "app"}, local_op,
                           {{"host/src/geom/local.cpp", "BRepOffset_MakeOffset mo;"},
                            {"host/src/geom/local.cpp", "BRepFilletAPI_MakeFillet mf(input);"},
                            {"host/src/geom/local.cpp", "BRepAlgoAPI_Defeaturing df;"}}),
            "")
      << "local operations go through host/src/geom/local.cpp's checks (check_curves, follows):";
}

// A solid of revolution is swept only by host/src/geom/sweep.cpp's
// Revolution, after revolve's checks of the profile against the axis (not
// across it, nor, out of its planes, reaching its projection onto the
// profile's plane): OpenCASCADE sweeps what it is handed, and its booleans
// crashed on a profile swept along its own plane.
TEST(RuleSources, SolidsOfRevolutionAreSweptOnlyAfterTheChecksOfTheTurn) {
  EXPECT_EQ(lines_matching({"host/src", "modules", "app"}, std::regex(R"(std::make_unique<BRep(PrimAPI_MakeRevol|Sweep_Revol)>|\bBRep(PrimAPI_MakeRevol|Sweep_Revol)\s*(\w+\s*)?[;({])"),
                           {{"host/src/geom/sweep.cpp", "sweep_ = std::make_unique<BRepSweep_Revol>(base_, ax,"},
                            {"host/src/geom/sweep.cpp", "make_ = full ? std::make_unique<BRepPrimAPI_MakeRevol>(base_, ax,"},
                            {"host/src/geom/sweep.cpp", ": std::make_unique<BRepPrimAPI_MakeRevol>(base_, ax,"},
                            {"host/src/geom/sweep.cpp", "// Swept by BRepSweep_Revol itself;"}}),
            "")
      << "solids of revolution are swept by geom::revolve (host/src/geom/sweep.cpp):";
}

// A file made new beside another (O_EXCL: a temporary, a key's first copy)
// takes a name with a random part, so that names another user plants
// beforehand cannot stop it: the temporaries' namer (host/src/files.cpp) and
// the model key's.
TEST(RuleSources, EveryFileMadeNewTakesANameNobodyCanForetell) {
  EXPECT_EQ(lines_matching({"host/src", "modules", "app"}, std::regex(R"(O_EXCL)"),
                           {{"host/src/files.cpp", "fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);"},
                            {"host/src/modelfile_key.cpp", "O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600"}}),
            "")
      << "files made new are named by create_temp_beside (host/files.hpp):";
}

// A point is classified against a solid by detail::SolidPoints, which reads
// again where OpenCASCADE's classifier decided along a line that only touches
// a face: a classifier of its own would take a farther face's state there.
TEST(RuleSources, PointsAreClassifiedAgainstSolidsByTheHostsClassifier) {
  EXPECT_EQ(lines_matching({"host/src", "host/include", "modules", "app"}, std::regex(R"(BRepClass3d_)"),
                           {{"host/src/geom/point_in_solid.cpp", "BRepClass3d_"}}),
            "")
      << "points are classified against solids by detail::SolidPoints (host/src/geom/ops_internal.hpp):";
}

// Every STEP file is written by the export's one writer (write_tree), which
// settles the frames a reader's placement would move and writes every real
// whole; the check of kept bodies reads back what it writes. A writer of its
// own elsewhere would write parts that read back broken far out.
TEST(RuleSources, EveryStepFileIsWrittenByTheExportsWriter) {
  EXPECT_EQ(lines_matching({"host/src", "host/include", "modules", "app"}, std::regex(R"(STEP(CAF)?Control_Writer)"),
                           {{"host/src/geom/step_export.cpp", "Control_Writer"}}),
            "")
      << "STEP files are written by host::geom::write_step (host/src/geom/step_export.cpp):";
}

// Every workplane and frame of a support, rod, anchor, guide or thermo
// element is given its u: the clock of its pipe and the designer's pick
// (support_clock, pick_clock), or of the part it was built from at home. A
// workplane or coordinate system made from a point and a direction alone
// would take the host's rule from the world's axes, which turns a support on
// a vertical or sloped pipe with the world and not with the plant.
TEST(RuleSources, EverySupportIsClockedByItsPipe) {
  const std::string arg = R"((?:[^,(){}]|\([^()]*\)|\{[^{}]*\})*)";
  const std::regex point_and_direction("create_workplane_pt_dir\\(" + arg + "," + arg + "\\)|" +
                                       "pos_create_coordinate_system\\(" + arg + "," + arg + "," + arg + "\\)|" +
                                       "create_temp_wp\\(|point_normal\\(");
  EXPECT_EQ(lines_matching({"modules/fv_pipe_hangers"}, point_and_direction), "")
      << "a support's workplanes and frames take their u from support_clock or pick_clock:";
}

// Every place that gives a part a body or a placement asks the check of kept
// bodies first (kernel::check_placement, kernel::check_kept, or commit, which
// asks it): within the lines before it in the same function. The model's own
// copies and shares take what their source holds, already checked, and the
// loader checks every part once the file is read (Loader::check_kept_bodies).
TEST(RuleSources, EveryBodyAndPlacementAPartTakesIsCheckedAsItIsKept) {
  const std::regex takes(R"((\bcontents->body|(->|\.)placement)\s*=[^=])");
  const std::regex asks(R"(\bcheck_(placement|kept)\(|^\s*(\w+::)?commit\()");
  const std::regex function_start(R"(^[A-Za-z].*\)\s*(const\s*)?\{\s*$)");
  std::string found;
  for (const char* dir : {"host/src", "modules", "app"})
    for (const auto& e : fs::recursive_directory_iterator(kRoot / dir)) {
      const std::string ext = e.path().extension().string();
      if (!e.is_regular_file() || (ext != ".cpp" && ext != ".hpp")) continue;
      const std::string file = fs::relative(e.path(), kRoot).generic_string();
      if (file == "host/src/model.cpp" || file.rfind("host/src/modelfile", 0) == 0) continue;
      std::ifstream in(e.path());
      std::string line;
      bool asked = false;  // since the function began
      for (int n = 1; std::getline(in, line); ++n) {
        if (std::regex_search(line, function_start)) asked = false;
        if (std::regex_search(line, asks)) asked = true;
        if (line.find_first_not_of(' ') != std::string::npos && line.compare(line.find_first_not_of(' '), 2, "//") == 0)
          continue;
        if (std::regex_search(line, takes) && !asked)
          found += "\n  " + file + ":" + std::to_string(n) + ": " + line;
      }
    }
  EXPECT_EQ(found, "") << "a part takes a body or placement only after check_placement or check_kept:";
}

// A part's body changed in place (a wire grown or shortened at its end) is
// logged as the part's change by the one road to it, edit_wire_in_place in
// host/src/kernel/modelling.cpp: an edit in place elsewhere would leave what
// keeps the part's box or reading (the placed index) with the body as it was.
TEST(RuleSources, EveryBodyEditedInPlaceIsLoggedAsItsPartsChange) {
  EXPECT_EQ(lines_matching({"host/src", "modules", "app"}, std::regex(R"(\bgeom::\w+_in_place\()"),
                           {{"host/src/kernel/modelling.cpp", "edit_wire_in_place("}}),
            "")
      << "a part's body is edited in place only through edit_wire_in_place, which logs the change:";
}

// A move or step no longer than the typed tolerance is none, by one rule
// (host::step_is_none): the stretch, an edit's translation and the tee's and
// nozzle's steps to a distance or pipe keep the part where it stands. A step
// tested against the tolerance another way would refuse or make what the
// rule calls nothing (a tee once refused "Move not possible !" for 2.9e-5 mm).
TEST(RuleSources, EveryStepOfNoLengthIsJudgedByTheOneRule) {
  EXPECT_EQ(lines_matching({"host/src", "modules", "app"}, std::regex(R"(std::abs\([^()]*\)\s*<=?\s*(host::)?tol::typed\b)"),
                           {// a radius against the pipe's, not a step
                            {"modules/shared/fv/standing.cpp", "std::abs(g->radius - rho) <= host::tol::typed"},
                            // a typed half rounded to the even neighbour
                            {"host/src/vec.cpp", "std::abs(x - half) <= tol::typed"}}),
            "")
      << "a step of no length is judged by host::step_is_none (host/vec.hpp):";
}

// A part's other end, seen from the point where it meets another part, is
// told by fv::ConnectionIndex::find (Connected::far): the first end the point
// does not meet, or, of a part shorter than the reach (an elbow of a hair's
// turn, whose every end the point meets), the one farthest off. The form a
// module took to tell it of its own: the first end a point does not meet,
// searched for and taken, which of such a part is no end at all.
TEST(RuleSources, APartsOtherEndIsToldByTheOneLookUp) {
  EXPECT_EQ(lines_matching({"host/src", "host/include", "modules", "app"},
                           std::regex(R"(find_if\(.*!\s*(\w+::)*(positions_meet|meet|sd_vec_equal_p)\()"),
                           {{"modules/shared/fv/find_connected.cpp", "const auto far = std::find_if("}}),
            "")
      << "a part's other end is told by fv::ConnectionIndex::find (modules/shared/fv/find_connected.hpp):";
}

// A limit that decides whether the kernel's work succeeds counts the
// processor time of that work (host/src/geom/work_time.hpp): a clock of the
// wall decided a sound model file damaged on a loaded machine. The wall clock
// is kept for the housekeeping of temporaries, for what waits on another
// program or the network, and for a tried child that takes no processor time.
TEST(RuleSources, LimitsOnTheKernelsWorkCountProcessorTime) {
  EXPECT_EQ(lines_matching({"host/src", "host/include", "modules", "app"},
                           std::regex(R"(\b(steady|system|high_resolution)_clock\b|\bCLOCK_(REALTIME|MONOTONIC)|\bgettimeofday\b)"),
                           {{"host/src/files.cpp", "using Clock = std::chrono::steady_clock;"},
                            {"host/src/files.cpp", "::clock_gettime(CLOCK_REALTIME, &now);"},
                            {"host/src/view/browser.cpp", "std::chrono::steady_clock::now()"},
                            {"app/live_view_gate.cpp", "using Clock = std::chrono::steady_clock;"},
                            {"host/src/geom/trial.cpp", "using Clock = std::chrono::steady_clock;"}}),
            "")
      << "limits on the kernel's work count processor time (host/src/geom/work_time.hpp):";
}

// Every pipe the program makes is closed on exec (pipe2 with O_CLOEXEC): a
// program another thread starts meanwhile would keep its write end open, and
// whoever reads it would wait for an end that does not come.
TEST(RuleSources, EveryPipeIsClosedOnExec) {
  EXPECT_EQ(lines_matching({"host/src", "host/include", "modules", "app"},
                           std::regex(R"((::|[=(!]\s*|^\s*)pipe\s*\(\s*\w+\s*\)|\bpipe2\s*\((?![^)]*O_CLOEXEC))")), "")
      << "pipes are made with pipe2(fds, O_CLOEXEC):";
}

// A child forked from a process with threads starts with whatever locks they
// held then, which nobody there will release: only the trial of work in child
// processes runs code in one (and tries a child held up again,
// host/src/geom/trial.hpp); a helper's child (fork_helper) calls only what a
// signal handler may until it executes its program.
TEST(RuleSources, OnlyTheTrialRunsWorkInAForkedChild) {
  EXPECT_EQ(lines_matching({"host/src", "host/include", "modules", "app"}, std::regex(R"(\b(v?fork|fork_helper)\s*\()"),
                           {{"host/src/files.cpp", "pid_t fork_helper() {"},
                            {"host/src/files.cpp", "const pid_t pid = ::fork();"},
                            {"host/include/host/files.hpp", "fork() for a helper"},
                            {"host/include/host/files.hpp", "pid_t fork_helper();"},
                            {"host/src/view/browser.cpp", "const pid_t pid = fork_helper();"},
                            {"host/src/geom/trial.cpp", "const pid_t pid = ::fork();"}}),
            "")
      << "work in a child process goes through detail::first_failing_in_child; a helper's child executes its program:";
}

}  // namespace
