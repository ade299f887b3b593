// The modify commands, driven by journals as a designer would: straights split
// at a picked point and at a distance from a reference workplane, the pieces'
// marks, refused picks, and nothing left behind in the model.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "host/dialog/engine.hpp"
#include "host/inquiry.hpp"
#include "host/kernel.hpp"
#include "host/model.hpp"
#include "host/module.hpp"
#include "host/tree.hpp"
#include "host/ui.hpp"
#include "host/vec.hpp"
#include "module_journal_test.hpp"
#include "turned_layout.hpp"

using namespace host;

namespace {

// The pick coordinates in these tests follow from the pipe's size: a DN50 straight is 60.3 across,
// so a point 30.15 off the axis lies on its outer surface. With a 2.9 wall its section is pi/4 *
// (60.3^2 - 54.5^2) = 522.95, which turns each expected volume into a length.
class ModifyTest : public ModuleJournalTest {
 protected:
  ModifyTest() : ModuleJournalTest("modify", {"fv_common", "fv_modify"}) {}

  // Looks at direct children only and skips whatever is not a part, so a nested assembly or a
  // workplane in the assembly does not disturb the counts the tests make.
  static std::vector<Value> parts_in(const std::string& assy) {
    std::vector<Value> out;
    for (const auto& c : oli::sd_inq_obj_children(oli::sd_pathname_to_obj(assy)))
      if (oli::sd_inq_part_p(c)) out.push_back(c);
    return out;
  }
  // Volumes of the parts of an assembly, smallest first.
  static std::vector<double> volumes_in(const std::string& assy) {
    // Sorting makes the expectations independent of the order in which the model lists the
    // children, which a split may change.
    std::vector<double> v;
    for (const auto& p : parts_in(assy)) v.push_back(oli::part_volume(p));
    std::sort(v.begin(), v.end());
    return v;
  }
};

// The count covers the dialog's whole set of GUI keys, so adding or dropping one in the command
// means changing the number here as well.
TEST_F(ModifyTest, RegistersTheSplitAtPointWithSeventeenGuiUpdates) {
  ASSERT_TRUE(dialog::is_command("fv_split_pipe_at_pos"));
  EXPECT_EQ(dialog::dialog_title("fv_split_pipe_at_pos"), "Split pipe at point");
  EXPECT_EQ(dialog::gui_keys("fv_split_pipe_at_pos").size(), 17u);
}

TEST_F(ModifyTest, SplitAtPointCutsSquareThroughThePicksFootAndRearms) {
  // The straight runs from x = 0 to x = 1000 on the x axis, so the x of a pick is directly the
  // length of the first piece.
  const Value s = straight("Piping1", "Straight1", {0, 0, 0}, {1, 0, 0}, 1000);
  // The mark is written out in full here because the test reads Typ, Dia1 and Len back from both
  // pieces.
  oli::sd_attach_item_attribute(s, "FV_INFO",
                                List{"Typ", "STRAIGHT", "Dia1", "DN50", "Dy", 60.3, "t", 2.9, "Len", 1000.0});
  // The journal ends without complete or cancel, so the dialog is still open afterwards and its
  // variables can be looked at below.
  ASSERT_EQ(run("fv_split_pipe_at_pos\n:aface\npick /Piping1/Straight1 @ 400,0,30.15"), 0);
  const auto v = volumes_in("/Piping1");
  ASSERT_EQ(v.size(), 2u);
  // The foot of the pick on the axis is at x = 400: 400 * 522.95 = 209180 for the short piece and
  // 600 * 522.95 = 313770 for the long one.
  EXPECT_NEAR(v[0], 209180, 5);
  EXPECT_NEAR(v[1], 313770, 5);
  for (const auto& p : parts_in("/Piping1")) {
    EXPECT_EQ(fv(p, "Typ"), Value("STRAIGHT"));
    EXPECT_EQ(fv(p, "Dia1"), Value("DN50"));
    // Either piece may be listed first, so both lengths are accepted here. That there is one of
    // each follows from the two volumes checked above.
    const double len = fv(p, "Len").as_number();
    EXPECT_TRUE(std::abs(len - 400) < 1e-6 || std::abs(len - 600) < 1e-6) << len;
  }
  // The plane used for cutting must be gone by now, although the dialog is still running.
  EXPECT_EQ(top_workplanes(), 0);
  EXPECT_TRUE(dialog::top()->get("aface").is_nil());
  EXPECT_EQ(dialog::waiting_variable(), "aface") << "the pick re-arms for the next pipe";

  // A piece is split again by the next pick; the part keeps the larger piece.
  ASSERT_EQ(run("pick /Piping1/Straight1 @ 700,30.15,0\ncomplete"), 0);
  // The second pick at x = 700 lies on the 600 long piece, which runs from 400 to 1000. It can be
  // reached as Straight1 only because that name stayed with the larger piece. The pieces are now
  // 400, 300 and 300 long.
  EXPECT_EQ(parts_in("/Piping1").size(), 3u);
  EXPECT_FALSE(dialog::running());
}

TEST_F(ModifyTest, SplitAtPointOnTheBoreOfAThickWalledPipeCutsItSquare) {
  // The bore is 21.3 - 2 * 7.47 = 6.36 across, so its radius is 3.18. The pick at y = 3.18 is
  // therefore on the inner face, not the outer one, and must still give a square cut at z = 200.
  straight("Piping1", "Thick", {0, 0, 0}, {0, 0, 1}, 500, "ANSI", "1/2", 21.3, 7.47);
  ASSERT_EQ(run("fv_split_pipe_at_pos\n:aface\npick /Piping1/Thick @ 0,3.18,200\ncomplete"), 0);
  const double area = M_PI / 4 * (21.3 * 21.3 - 6.36 * 6.36);
  const auto v = volumes_in("/Piping1");
  ASSERT_EQ(v.size(), 2u);
  EXPECT_NEAR(v[0], area * 200, 1);
  EXPECT_NEAR(v[1], area * 300, 1);
}

// Each case fails one condition: the wrong type, the right type in the wrong letter case, and a
// proper type on a part with one circle centre too many.
TEST_F(ModifyTest, SplitAtPointRefusesWhatIsNoStraightOfTwoEnds) {
  struct Case {
    const char* typ;
    bool third_circle;
    const char* message;
  };
  for (const Case c : {Case{"ELBOW", false, "Not a straight pipe element from Fluvane !"},
                       Case{"straight", false, "Not a straight pipe element from Fluvane !"},
                       Case{"STRAIGHT", true, "Part does not have 2 endpoints!"}}) {
    SCOPED_TRACE(c.typ);
    const Value s = straight("Piping1", "S", {0, 0, 0}, {1, 0, 0}, 1000);
    // Overwrites the type on a body that is a straight by shape, so in the first two cases the
    // refusal can come from the mark alone.
    oli::sd_attach_item_attribute(s, "FV_INFO", List{"Typ", c.typ});
    if (c.third_circle) {
      // A collar beyond the end adds a third circle centre on the axis.
      const Value wp = elan_ui::create_workplane_pt_dir({1000, 0, 0}, {1, 0, 0});
      // The inner radius 27.25 is that of the DN50 bore, 54.5 / 2, so the collar lengthens the
      // bore. It runs from x = 1000 to 1050 and leaves circle centres at 0, 1000 and 1050.
      ppg_ui::circle({0, 0}, 40);
      ppg_ui::circle({0, 0}, 27.25);
      elan::extrude({.part = s, .wp = wp, .distance = 50, .keep_wp = false});
    }
    // Measured after the collar is added, because the comparison below must be with the part as it
    // was when picked.
    const double before = oli::part_volume(s);
    // The log would otherwise still hold the messages of the previous case, and two cases expect
    // the same text.
    ui_log().clear();
    // The value 1 is the number of refused steps in the journal: the pick is refused, the cancel
    // is not.
    ASSERT_EQ(run("fv_split_pipe_at_pos\n:aface\npick /Piping1/S @ 300,0,30.15\ncancel"), 1);
    EXPECT_TRUE(messages_contain(c.message));
    EXPECT_EQ(parts_in("/Piping1").size(), 1u);
    EXPECT_NEAR(oli::part_volume(s), before, 1e-6);
    // The next case builds a part of the same name in the same assembly and again expects to find
    // exactly one.
    elan::delete_3d(s);
  }
}

// A cut typed at a straight's end, or within the tolerance for typed positions
// of it, would leave a sliver: it is no cut, as a pick at the end or beyond it
// is none, and each says so and counts as refused.
TEST_F(ModifyTest, ACutWithinTheTypedToleranceOfAnEndLeavesTheStraightWhole) {
  const char* const misses = "A workplane parallel at this distance does not cut the selected straight pipe !";
  const char* const at_end = "The split point lies at an end of the straight pipe or beyond it - nothing is split !";
  struct Case {
    const char* journal;
    const char* message;
    int errors;
  };
  // Both ends are tried from the inside: 999.9996 is 0.0004 short of the far end, and 0.0004 and
  // 0.0005 lie just past the near one. The exact ends and a pick 200 beyond the pipe give the same
  // message. The last two cases reach the same positions through a typed distance.
  for (const Case c : {Case{"fv_split_pipe_at_pos\n:aface\npick /Piping1/S @ 1000,0,30.15\ncancel", at_end, 1},
                       Case{"fv_split_pipe_at_pos\n:aface\npick /Piping1/S @ 999.9996,0,30.15\ncancel", at_end, 1},
                       Case{"fv_split_pipe_at_pos\n:aface\npick /Piping1/S @ 1200,0,30.15\ncancel", at_end, 1},
                       Case{"fv_split_pipe_at_pos\n:aface\npick /Piping1/S @ 0.0004,30.15,0\ncancel", at_end, 1},
                       Case{"fv_split_pipe_at_pos\n:aface\npick /Piping1/S @ 0.0005,0,30.15\ncancel", at_end, 1},
                       Case{"fv_split_pipe_at_pos\n:aface\npick /Piping1/S @ 0,0,30.15\ncancel", at_end, 1},
                       // A distance refused so leaves Next no plane to cut at: it is refused too.
                       Case{"fv_split_pipe_with_ref\n:use-refplane\npick /Ref\npick /Piping1/S @ 100,0,30.15\n"
                            "999.9996\n:next\ncancel",
                            misses, 2},
                       Case{"fv_split_pipe_with_ref\n:use-refplane\npick /Ref\npick /Piping1/S @ 100,0,30.15\n"
                            "0.0005\n:next\ncancel",
                            misses, 2}}) {
    SCOPED_TRACE(c.journal);
    const Value s = straight("Piping1", "S", {0, 0, 0}, {1, 0, 0}, 1000);
    // The reference stands at the straight's start and square to it, so a typed distance equals
    // the x of the cut. It is created for the point picks too, which keeps the set-up the same for
    // all cases.
    const Value ref = elan_ui::create_workplane_pt_dir({0, 0, 0}, {1, 0, 0}, {.name = "Ref", .owner = {}});
    const double before = oli::part_volume(s);
    ui_log().clear();
    ASSERT_EQ(run(c.journal), c.errors) << messages();
    EXPECT_EQ(parts_in("/Piping1").size(), 1u) << "no sliver cut off";
    // Compared exactly and without a tolerance: the straight must not be touched at all, while a
    // sliver of 0.0004 would change the volume by only about 0.2.
    EXPECT_EQ(oli::part_volume(s), before);
    EXPECT_TRUE(messages_contain(c.message)) << messages();
    // Deletes whatever parts are there, not just the straight, so that a case that fails by
    // cutting a piece off does not spoil the count of the next one.
    for (const Value& p : parts_in("/Piping1")) elan::delete_3d(p);
    elan::delete_3d(ref);
  }
}

// The delete is reached from within the split dialog, and the journal then cancels. B must stay
// deleted, so cancelling does not bring the part back.
TEST_F(ModifyTest, DeleteRemovesAPickedPartAtOnce) {
  straight("Piping1", "A", {0, 0, 0}, {1, 0, 0}, 500);
  straight("Piping1", "B", {0, 200, 0}, {1, 0, 0}, 500);
  ASSERT_EQ(run("fv_split_pipe_at_pos\n:delnow\npick /Piping1/B\ncancel"), 0);
  ASSERT_EQ(parts_in("/Piping1").size(), 1u);
  EXPECT_EQ(oli::sd_inq_obj_basename(parts_in("/Piping1")[0]), Value("A"));
}

// Follows the whole cycle of the dialog: reference, straight, distance, preview, Next, and then a
// second straight from the same reference. State carries over from one run call to the next
// because the dialog stays open between them.
TEST_F(ModifyTest, SplitWithReferenceCutsAtTheDistanceOnNextAndKeepsTheReference) {
  ASSERT_EQ(dialog::gui_keys("fv_split_pipe_with_ref").size(), 32u);
  straight("Piping1", "Straight1", {0, 0, 0}, {1, 0, 0}, 1000);
  straight("Piping1", "Straight2", {0, 500, 0}, {1, 0, 0}, 1000);
  const Value ref = elan_ui::create_workplane_pt_dir({0, 0, 0}, {1, 0, 0}, {.name = "Ref", .owner = {}});
  ASSERT_EQ(run("fv_split_pipe_with_ref\n:use-refplane\npick /Ref\npick /Piping1/Straight1 @ 100,0,30.15\n300"), 0);
  EXPECT_EQ(top_workplanes(), 2) << "the cutting workplane is shown as preview";
  EXPECT_EQ(parts_in("/Piping1").size(), 2u) << "the distance alone cuts nothing";
  ASSERT_EQ(run(":next"), 0);
  auto v = volumes_in("/Piping1");
  ASSERT_EQ(v.size(), 3u);
  // Three parts are left: 300 * 522.95 = 156885, 700 * 522.95 = 366065, and Straight2, which is
  // untouched and sorts last at 1000 long.
  EXPECT_NEAR(v[0], 156885, 5);
  EXPECT_NEAR(v[1], 366065, 5);
  // The preview plane goes with the cut and only Ref remains.
  EXPECT_EQ(top_workplanes(), 1);
  // After a cut the straight and the distance are cleared but the reference is kept, so the next
  // pipe needs just a pick and a distance.
  EXPECT_TRUE(dialog::top()->get("aface").is_nil());
  EXPECT_TRUE(dialog::top()->get("dist").is_nil());
  EXPECT_EQ(dialog::top()->get("use-refplane"), ref);

  // The next straight from the same reference; a distance beyond it cuts nothing.
  ui_log().clear();
  ASSERT_EQ(run(":aface\npick /Piping1/Straight2 @ 100,500,30.15\n2000"), 1);
  EXPECT_TRUE(messages_contain("A workplane parallel at this distance does not cut the selected straight pipe !"));
  // A refused distance is not kept, and its preview plane is not left behind either.
  EXPECT_TRUE(dialog::top()->get("dist").is_nil());
  EXPECT_EQ(top_workplanes(), 1);
  ASSERT_EQ(run(":dist 250\n:next\ncomplete"), 0);
  // Distance 250 cuts Straight2 into 250 and 750, which adds one part to the three there were.
  EXPECT_EQ(parts_in("/Piping1").size(), 4u);
  EXPECT_EQ(top_workplanes(), 1) << "OK deletes only the dialog's own workplanes";
}

// Next with a straight the cutting plane does not cross cuts nothing: the
// designer is told, and the straight, the distance and the plane stay.
TEST_F(ModifyTest, SplitWithReferenceRefusesAStraightThePlaneDoesNotCross) {
  straight("Piping1", "Straight1", {0, 0, 0}, {1, 0, 0}, 1000);
  // Straight2 covers x = 2000 to 3000, so no plane that cuts Straight1 can also cut it.
  straight("Piping1", "Straight2", {2000, 500, 0}, {1, 0, 0}, 1000);
  elan_ui::create_workplane_pt_dir({0, 0, 0}, {1, 0, 0}, {.name = "Ref", .owner = {}});
  // The distance 300 is accepted while Straight1 is selected. Picking Straight2 afterwards raises
  // no error although the plane at x = 300 misses it, so the check has to happen again on Next.
  ASSERT_EQ(run("fv_split_pipe_with_ref\n:use-refplane\npick /Ref\npick /Piping1/Straight1 @ 100,0,30.15\n300\n"
                ":aface\npick /Piping1/Straight2 @ 2500,500,30.15"),
            0);
  ui_log().clear();
  ASSERT_EQ(run(":next"), 1);
  EXPECT_TRUE(messages_contain("A workplane parallel at this distance does not cut the selected straight pipe !"));
  EXPECT_EQ(parts_in("/Piping1").size(), 2u) << "nothing cut";
  EXPECT_EQ(top_workplanes(), 2) << "the cutting plane stays";
  EXPECT_FALSE(dialog::top()->get("aface").is_nil());
  // Unlike a distance refused as it is typed, one that was accepted earlier survives the refusal
  // of Next.
  EXPECT_EQ(dialog::top()->get("dist"), Value(300.0));
  // A distance that crosses it cuts it.
  ASSERT_EQ(run(":dist 2400\n:next\ncomplete"), 0);
  // The plane at x = 2400 crosses Straight2 400 from its start, and Straight1 is still whole: 1 +
  // 2 = 3 parts.
  EXPECT_EQ(parts_in("/Piping1").size(), 3u);
}

TEST_F(ModifyTest, SplitWithReferenceRefusesTwoCuttingPositions) {
  straight("Piping1", "Straight1", {0, 0, 0}, {1, 0, 0}, 1000);
  // The reference stands in the middle of the straight, so a distance of 200 fits on both sides,
  // at x = 300 and x = 700, and the command cannot tell which one is meant.
  elan_ui::create_workplane_pt_dir({500, 0, 0}, {1, 0, 0}, {.name = "Mid", .owner = {}});
  ASSERT_EQ(run("fv_split_pipe_with_ref\n:use-refplane\npick /Mid\npick /Piping1/Straight1 @ 100,0,30.15\n200"), 1);
  EXPECT_TRUE(messages_contain("There are 2 cutting positions on the straight ! - Please select a new reference plane !"));
  // The reference is cleared here, whereas a distance that misses the straight leaves it set.
  EXPECT_TRUE(dialog::top()->get("use-refplane").is_nil());
  EXPECT_EQ(top_workplanes(), 1) << "no trial plane left";
  // Next has no plane to cut at and is refused.
  ASSERT_EQ(run(":next\ncancel"), 1);
  EXPECT_EQ(parts_in("/Piping1").size(), 1u);
}

// The planes the dialog makes for itself must not pile up, must not become the current workplane,
// and must be gone after cancel.
TEST_F(ModifyTest, SplitWithReferenceMakesPlanesThroughAStraightsAxisAndDeletesThemOnEveryExit) {
  straight("Piping1", "Ref", {0, 0, 0}, {0, 0, 1}, 800);
  straight("Piping1", "Straight1", {0, 100, 0}, {1, 0, 0}, 1000);
  const Value before = elan_ui::create_workplane_pt_dir({0, 0, -50}, {0, 0, 1}, {.name = "Base", .owner = {}});
  ASSERT_EQ(run("fv_split_pipe_with_ref\n:create_refplanes\npick /Piping1/Ref @ 30.15,0,400"), 0);
  // Base and the two new planes.
  EXPECT_EQ(top_workplanes(), 3);
  EXPECT_EQ(oli::sd_inq_curr_wp(), before);
  // Picking the second reference again replaces the pair.
  ASSERT_EQ(run(":create_refplanes\npick /Piping1/Ref @ 0,30.15,400"), 0);
  // Still three and not five: the first pair was deleted when the second was made.
  EXPECT_EQ(top_workplanes(), 3);
  ASSERT_EQ(run("cancel"), 0);
  EXPECT_EQ(top_workplanes(), 1);
  // Base was current before the dialog opened and is current again, although workplanes were made
  // and deleted in between.
  EXPECT_EQ(oli::sd_inq_curr_wp(), before);
}

// The pieces of a split, wherever the layout stands: each a straight whose
// circular edges have two centres (ends cut square) the given length apart.
void expect_straight_pieces(const std::vector<Value>& parts, std::vector<double> lengths) {
  std::vector<double> found;
  for (const auto& p : parts) {
    std::vector<Point3> centres;
    for (const auto& e : oli::get_selection_in_part(SelType::Circle3d, p, true)) {
      const Point3 c = k2::sd_circle_center(*oli::sd_inq_geo_props(e));
      // The outer and the bore circle of an end share one centre, so a centre already found is
      // skipped. A square piece is left with two, one for each end.
      if (std::none_of(centres.begin(), centres.end(), [&](const Point3& k) { return oli::sd_vec_equal_p(k, c, 1e-6); }))
        centres.push_back(c);
    }
    ASSERT_EQ(centres.size(), 2u) << "a piece's ends are circles";
    found.push_back(oli::sd_vec_length(oli::sd_vec_subtract(centres[0], centres[1])));
    // Ties the volume to the measured length through the DN50 section, so a piece with the right
    // end circles but material missing or added is noticed.
    EXPECT_NEAR(oli::part_volume(p), found.back() * 522.9495, 1);
  }
  std::sort(found.begin(), found.end());
  std::sort(lengths.begin(), lengths.end());
  ASSERT_EQ(found.size(), lengths.size());
  for (std::size_t i = 0; i < found.size(); ++i) EXPECT_NEAR(found[i], lengths[i], 1e-3);
}

// Split from a reference plane, the same journal along the axes and turned:
// planes made from a vertical straight beside the pipe (one runs across it
// however both stand), and an oblique plane, whose parallel cuts the straight
// square where it crosses the axis into two equal pieces.
TEST_F(ModifyTest, SplitWithReferenceCutsAlikeWhereverTheLayoutStands) {
  // Filled by the first turn and compared with in all later ones.
  std::optional<double> kept_at;
  // Copied into a vector so that one more turn can be added to the shared table for this test
  // alone.
  std::vector<Turn> turns(std::begin(kTurns), std::end(kTurns));
  // Here the world's order of the pieces' centroids keeps the other one.
  turns.push_back({"turned about an oblique axis", {-0.786583, 0.234809, 0.571097}, 213.9302,
                   {-17507.6053, 1919.2896, -17744.5439}});
  for (const Turn& t : turns) {
    SCOPED_TRACE(t.name);
    auto typed_straight = [&](const char* name, const Point3& a, const Point3& b) {
      // The direction and the length both come from the two turned end points, so the straight
      // ends where the turned second point is.
      const Point3 from = t.at(a), run = oli::sd_vec_subtract(t.at(b), from);
      return straight("Piping1", name, from, run, oli::sd_vec_length(run));
    };
    // Planes along a straight square to the pipe, 1200 along it and 300 beside.
    typed_straight("Straight1", {0, 0, 0}, {2000, 0, 0});
    // This straight is square to the pipe, passes 300 beside it and has its middle at the pipe's
    // height. The pick is 30.15 off its axis at that middle.
    const Value ref = typed_straight("Ref", {1200, 300, -500}, {1200, 300, 500});
    ASSERT_EQ(run("fv_split_pipe_with_ref\n:create_refplanes\npick /Piping1/Ref @ " + t.text({1230.15, 300, 0})), 0);
    std::string first;
    // The test does not know what the dialog calls its planes, so it takes the first workplane at
    // the top level. The journal needs that one to be the plane across the pipe, since a parallel
    // to the other would not give this cut.
    for (const auto& c : oli::sd_inq_obj_children(oli::sd_pathname_to_obj("/")))
      if (first.empty() && oli::sd_inq_workplane_p(c)) first = to_display(oli::sd_inq_obj_pathname(c));
    // From the plane at 1200 a distance of 900 leads to 300 or to 2100. The pipe is only 2000
    // long, so just one position lies on it and the pieces are 300 and 1700.
    ASSERT_EQ(run(":use-refplane\npick " + first + "\npick /Piping1/Straight1 @ " + t.text({100, 0, 30.15}) +
                  "\n900\n:next"),
              0);
    // The reference straight is in the same assembly and would be counted as a third piece below.
    elan::delete_3d(ref);
    expect_straight_pieces(parts_in("/Piping1"), {300, 1700});
    ASSERT_EQ(run("cancel"), 0);
    elan::delete_3d(oli::sd_pathname_to_obj("/Piping1"));

    // An oblique plane through the origin: the parallel at 707.1068 crosses the axis at 1000.
    // Both directions typed as a run of 1000 along them, to 4 decimals.
    auto typed_dir = [&](const Point3& d) {
      // Rounding a run of 1000 to 4 decimals puts each component off by at most 0.00005. Over the
      // 2000 of the pipe that moves its far end by less than 0.0002, well inside the 0.001 the
      // lengths are checked to.
      const Point3 q = t.dir(oli::sd_vec_scale(*oli::sd_vec_normalize(d), 1000));
      auto typed = [](double x) { return std::round(x * 1e4) / 1e4; };
      return Point3{typed(q.x), typed(q.y), typed(q.z)};
    };
    straight("Piping1", "Straight1", t.at({0, 0, 0}), typed_dir({1, 0, 0}), 2000, PipeMarks{.len = true});
    elan_ui::create_workplane_pt_dir(t.at({0, 0, 0}), typed_dir({1, 1, 0}), {.name = "Oblique", .owner = {}});
    ASSERT_EQ(run("fv_split_pipe_with_ref\n:use-refplane\npick /Oblique\npick /Piping1/Straight1 @ " +
                  t.text({100, 0, 30.15}) + "\n707.1068\n:next\ncomplete"),
              0);
    expect_straight_pieces(parts_in("/Piping1"), {1000, 1000});
    for (const auto& piece : parts_in("/Piping1")) {
      const double len = fv(piece, "Len").as_number();
      // Compared exactly: snapping the stored length a second time must not change it.
      EXPECT_EQ(len, snap_measured(len)) << "a measured length is snapped";
      EXPECT_NEAR(len, 1000, 1e-3);
    }
    // Of two equal pieces the straight keeps the same one wherever it stands.
    const auto kept = oli::sd_inq_exact_box(oli::sd_pathname_to_obj("/Piping1/Straight1"), Space::global());
    ASSERT_TRUE(kept);
    // A cylinder is symmetric about its middle, so the centre of its box is its own centre however
    // it is turned. Turned back, x is about 500 or 1500 and tells which half this is.
    const double at = t.back(oli::sd_vec_scale(oli::sd_vec_add(kept->first, kept->second), 0.5)).x;
    if (!kept_at) kept_at = at;
    EXPECT_NEAR(at, *kept_at, 1e-3);
    // Oblique was made by the test and not by the dialog, so complete leaves it in place. It has
    // to go before the next turn creates it again.
    elan::delete_3d(oli::sd_pathname_to_obj("/Oblique"));
    elan::delete_3d(oli::sd_pathname_to_obj("/Piping1"));
  }
}

TEST_F(ModifyTest, UniteAndBridgeUniteJoinTwoCoaxialStraightsIntoTheFirst) {
  EXPECT_EQ(dialog::gui_keys("fv_unite_pipe").size(), 16u);
  EXPECT_EQ(dialog::gui_keys("fv_bridge_unite_pipe").size(), 16u);
  struct Case {
    const char* command;
    double second_start;
  };
  // Both cases end at x = 800. For unite B starts where A ends, at 500. For the bridging command
  // it starts at 600, so a gap of 100 has to be filled.
  for (const Case c : {Case{"fv_unite_pipe", 500}, Case{"fv_bridge_unite_pipe", 600}}) {
    SCOPED_TRACE(c.command);
    const Value a = straight("Piping1", "A", {0, 0, 0}, {1, 0, 0}, 500);
    oli::sd_attach_item_attribute(a, "FV_INFO",
                                  List{"Typ", "STRAIGHT", "Dy", 60.3, "t", 2.9, "Len", 500.0});
    straight("Piping1", "B", {c.second_start, 0, 0}, {1, 0, 0}, 800 - c.second_start);
    ASSERT_EQ(run(std::string(c.command) + "\n:aface1\npick /Piping1/A @ 100,0,30.15\n:aface2\n"
                  "pick /Piping1/B @ 700,0,30.15\ncomplete"), 0);
    const auto parts = parts_in("/Piping1");
    ASSERT_EQ(parts.size(), 1u);
    // The result is the first picked part itself and not a new one, so whatever refers to A stays
    // valid.
    EXPECT_EQ(parts[0], a);
    // 800 * 522.95 = 418360. For the bridging command this includes the 100 between the pipes.
    EXPECT_NEAR(oli::part_volume(a), 418360, 5);
    // The mark said 500 before, so the command has to rewrite it.
    EXPECT_NEAR(fv(a, "Len").as_number(), 800, 1e-6);
    elan::delete_3d(a);
  }
}

// Straights along a slanted axis whose starts were typed to 4 decimals (up to
// 9e-5 mm off the exact axis) are one axis, and touch where typed at an end.
TEST_F(ModifyTest, UniteJoinsSlantedStraightsTypedTo4Decimals) {
  // Its length is sqrt(14), so 500 along it is 133.63062, 267.26124, 400.89186. The table holds
  // these values rounded to 4 decimals.
  const Point3 dir{1, 2, 3};
  const struct Case {
    const char* command;
    Point3 second_start;  // 500 (or 600) along the axis, typed to 4 decimals
    double joined;        // the first straight's length afterwards
  } cases[] = {
      {"fv_unite_pipe", {133.6306, 267.2612, 400.8919}, 800},
      {"fv_bridge_unite_pipe", {160.3567, 320.7135, 481.0702}, 900},
  };
  // A point above each straight's middle, 30.15 from its axis.
  const Point3 across = oli::sd_vec_scale(Point3{2, -1, 0}, 30.15 / std::sqrt(5.0));
  auto above = [&](const Point3& start, double along) {
    return oli::sd_vec_add(oli::sd_vec_add(start, oli::sd_vec_scale(dir, along / std::sqrt(14.0))), across);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    const Value a = straight("Piping1", "A", {0, 0, 0}, dir, 500);
    straight("Piping1", "B", c.second_start, dir, 300);
    ui_log().clear();
    ASSERT_EQ(run(std::string(c.command) + "\n:aface1\npick /Piping1/A @ " + to_display(Value(above({0, 0, 0}, 250))) +
                  "\n:aface2\npick /Piping1/B @ " + to_display(Value(above(c.second_start, 150))) + "\ncomplete"),
              0);
    // All the refusals of the two commands tested here begin with these words, so one check covers
    // them.
    EXPECT_FALSE(messages_contain("Both parts must")) << "refused";
    ASSERT_EQ(parts_in("/Piping1").size(), 1u);
    // A tolerance of 1 in volume is about 0.002 in length, so a gap or an overlap larger than that
    // would show.
    EXPECT_NEAR(oli::part_volume(a), c.joined * 522.9495, 1);
    elan::delete_3d(a);
  }
}

TEST_F(ModifyTest, UniteRefusalsLeaveBothPartsUnchanged) {
  struct Case {
    const char* command;
    Point3 origin, dir;
    double length;
    const char* dia;
    double dy;
    const char* message;
  };
  // Each row breaks one rule and meets the others: a gap of 100, a right angle at a shared end,
  // another diameter at a shared end, and a parallel axis 200 to the side. The row with length 0
  // has no second pipe and stands for picking A twice.
  const Case cases[] = {
      {"fv_unite_pipe", {600, 0, 0}, {1, 0, 0}, 200, "DN50", 60.3, "Both parts must have a common endpoint !"},
      {"fv_unite_pipe", {500, 0, 0}, {0, 1, 0}, 300, "DN50", 60.3, "Both parts must be co-axial !"},
      {"fv_unite_pipe", {500, 0, 0}, {1, 0, 0}, 300, "DN65", 76.1,
       "Both parts must have the same diameter and wall thickness !"},
      {"fv_bridge_unite_pipe", {600, 200, 0}, {1, 0, 0}, 200, "DN50", 60.3, "Both parts must be co-axial !"},
      {"fv_bridge_unite_pipe", {0, 0, 0}, {1, 0, 0}, 0, "DN50", 60.3, "Both parts must be different straight pipes !"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " " + c.message);
    const Value a = straight("Piping1", "A", {0, 0, 0}, {1, 0, 0}, 500);
    const bool same = c.length == 0;
    if (!same) straight("Piping1", "B", c.origin, c.dir, c.length, "DIN", c.dia, c.dy);
    // Half way along B and half its diameter up in z. That is on its surface because the
    // directions in the table all lie in the xy plane. The first row gives 700, 0, 30.15.
    const Point3 on_b = same ? Point3{300, 0, 30.15}
                             : oli::sd_vec_add(oli::sd_vec_add(c.origin, oli::sd_vec_scale(c.dir, c.length / 2)),
                                               Point3{0, 0, c.dy / 2});
    ui_log().clear();
    ASSERT_EQ(run(std::string(c.command) + "\n:aface1\npick /Piping1/A @ 100,0,30.15\n:aface2\npick /Piping1/" +
                  (same ? "A" : "B") + " @ " + std::to_string(on_b.x) + "," + std::to_string(on_b.y) + "," +
                  std::to_string(on_b.z) + "\ncancel"), 1);
    EXPECT_TRUE(messages_contain(c.message));
    EXPECT_EQ(parts_in("/Piping1").size(), same ? 1u : 2u);
    // Checks the first pipe's size as well as the number of parts, since a union undone badly
    // could leave the right count with a changed body.
    EXPECT_NEAR(oli::part_volume(a), 500 * 522.95, 5);
    for (const auto& p : parts_in("/Piping1")) elan::delete_3d(p);
  }
}

TEST_F(ModifyTest, UniteSecondPipeStaysDisabledUntilAFirstPipeIsAccepted) {
  const Value a = straight("Piping1", "A", {0, 0, 0}, {1, 0, 0}, 500);
  // The body is still a straight, so only the changed type can make the pick fail.
  oli::sd_attach_item_attribute(a, "FV_INFO", List{"Typ", "ELBOW"});
  ASSERT_EQ(run("fv_unite_pipe"), 0);
  EXPECT_FALSE(dialog::top()->enabled("aface2", false));
  ASSERT_EQ(run(":aface1\npick /Piping1/A @ 100,0,30.15"), 1);
  EXPECT_TRUE(messages_contain("Not a straight pipe element from Fluvane !"));
  EXPECT_TRUE(dialog::top()->get("aface1").is_nil());
  // A refused pick must not open the second field: it depends on an accepted first pipe, not on an
  // attempt.
  EXPECT_FALSE(dialog::top()->enabled("aface2", false));
  ASSERT_EQ(run("cancel"), 0);
}

// A part marked like a flange or tee: a ring whose bore circles carry the
// rotation mark, and a lug above the axis that shows how far it has turned.
Value marked_ring(const std::string& name, Point3 origin, Point3 dir, const char* kind = "Flange") {
  // The first call creates the assembly and later calls reuse it, so two rings end up side by side
  // in Piping1.
  Value assy = oli::sd_pathname_to_obj("/Piping1");
  if (assy.is_nil()) assy = elan_ui::create_assembly(oli::sd_pathname_to_obj("/"), "Piping1");
  const Value part = elan_ui::create_part(assy, name);
  const Value wp = elan_ui::create_workplane_pt_dir(origin, dir, {.name = "Ring_wp", .owner = {}});
  ppg_ui::circle({0, 0}, 50);
  ppg_ui::circle({0, 0}, 30);
  // The lug lies 60 to 70 from the axis, outside the ring's radius of 50, so it alone decides how
  // far the bounding box reaches on its side. A plain ring would look the same after any turn.
  ppg_ui::rectangle({-5, 60}, {5, 70});
  elan::extrude({.part = part, .wp = wp, .distance = 20, .keep_wp = false});
  oli::sd_attach_item_attribute(part, "FV_INFO", List{"Typ", kind});
  // Both ends of the bore have a circle of radius 30 and both get the mark. The outer circles of
  // radius 50 get none.
  for (const auto& e : oli::get_selection_in_part(SelType::Circle3d, part, true))
    if (auto g = oli::sd_inq_geo_props(e); g && std::abs(k2::sd_circle_radius(*g) - 30) < 1e-6)
      oli::sd_attach_item_attribute(e, "FV_ROTATE_INFO", List{"Rotaxis", "1"});
  return part;
}

TEST_F(ModifyTest, RotateTurnsFlangesOnOneAxisTogetherByTheAngle) {
  EXPECT_EQ(dialog::gui_keys("fv_object_rotate").size(), 18u);
  const Value a = marked_ring("F1", {0, 0, 0}, {1, 0, 0});
  const Value b = marked_ring("F2", {300, 0, 0}, {1, 0, 0});
  const auto before = *oli::sd_inq_exact_box(a);
  // Which way the lug points depends on how the workplane lays its own axes, so the larger of y
  // and z is taken.
  ASSERT_NEAR(std::max(before.second.y, before.second.z), 70, 1e-6) << "the lug stands out";
  // Moving on to the angle ends the selection of parts, which is when the selection is judged.
  ASSERT_EQ(run("fv_object_rotate\n:rotparts\npick /Piping1/F1\npick /Piping1/F2\n:rotang"), 0);
  // Each press of rotp turns by the angle once more, so two presses of 90 make half a turn.
  ASSERT_EQ(run("90\n:rotp\n:rotp\ncomplete"), 0);
  for (const Value& p : {a, b}) {
    const auto box = oli::sd_inq_exact_box(p);
    ASSERT_TRUE(box);
    // Turned 180 degrees about x: the lug now stands out on the other side.
    EXPECT_NEAR(box->first.y, -before.second.y, 1e-6);
    EXPECT_NEAR(box->first.z, -before.second.z, 1e-6);
    EXPECT_EQ(fv(p, "Typ"), Value("Flange"));
  }
}

TEST_F(ModifyTest, RotateRefusesMixedKindsAndSeparateAxes) {
  struct Case {
    Point3 second_origin;
    const char* second_kind;
    const char* message;
  };
  // The second ring breaks one rule at a time: another kind on the same axis, the same kind on an
  // axis 200 to the side, and a kind that cannot be rotated at all.
  for (const Case c : {Case{{300, 0, 0}, "TEE", "If you select multiple parts they must be of same type !"},
                       Case{{300, 200, 0}, "Flange", "All selected flanges must have same rotating axis !"},
                       Case{{300, 0, 0}, "STRAIGHT", "You can only select Flange, Tee or valves created by Fluvane !"}}) {
    SCOPED_TRACE(c.message);
    const Value a = marked_ring("F1", {0, 0, 0}, {1, 0, 0});
    const Value b = marked_ring("F2", c.second_origin, {1, 0, 0}, c.second_kind);
    ui_log().clear();
    // The selection is refused as it ends; Angle waits for an accepted one and refuses too.
    EXPECT_EQ(run("fv_object_rotate\n:rotparts\npick /Piping1/F1\npick /Piping1/F2\n:rotang"), 2);
    EXPECT_TRUE(messages_contain(c.message));
    EXPECT_TRUE(dialog::top()->get("rotparts").is_nil());
    EXPECT_GT(run("90\n:rotp"), 0) << "no turn without an accepted selection";
    ASSERT_EQ(run("cancel"), 0);
    const auto box = *oli::sd_inq_exact_box(a);
    // The lug still reaches 70, as it did when the ring was built.
    EXPECT_NEAR(std::max(box.second.y, box.second.z), 70, 1e-6) << "nothing turned";
    elan::delete_3d(List{a, b});
  }
}

// Welded valves as the valve command builds them: their axis is the line
// through their two named weld ends.
class ModifyValveTest : public ModuleJournalTest {
 protected:
  ModifyValveTest()
      : ModuleJournalTest("modify_valve", {"fv_common", "fv_polygon_pipe", "fv_straight", "fv_welding_valves",
                                           "fv_modify"}) {}
  // Finds the valves by their type mark among the direct children of the root, so the test needs
  // no knowledge of the names the command gives them.
  static std::vector<Value> valves() {
    std::vector<Value> out;
    for (const auto& c : oli::sd_inq_obj_children(oli::sd_pathname_to_obj("/")))
      if (fv(c, "Typ") == Value("W_VALVE_HANDLE")) out.push_back(c);
    return out;
  }
};

TEST_F(ModifyValveTest, RotateTurnsWeldedValvesAboutTheirCommonAxis) {
  ASSERT_EQ(run("fv_welding_valve_handle :pipe_dia1 \"DN50\" :origin 0,0,0 :zdir dir 1,0,0\n:next\n"
                ":origin 1000,0,0 :zdir dir 1,0,0\ncomplete"),
            0);
  const auto built = valves();
  ASSERT_EQ(built.size(), 2u);
  std::vector<std::pair<Point3, Point3>> before;
  // Taken before the rotation, as the same objects are turned in place and the old boxes could not
  // be read afterwards.
  for (const auto& v : built) before.push_back(*oli::sd_inq_exact_box(v));
  ASSERT_EQ(run("fv_object_rotate\n:rotparts\npick " + oli::sd_inq_obj_pathname(built[0]).as_text() + "\npick " +
                oli::sd_inq_obj_pathname(built[1]).as_text() + "\n:rotang\n90\n:rotp\n:rotp\ncomplete"),
            0);
  for (std::size_t i = 0; i < built.size(); ++i) {
    const auto box = *oli::sd_inq_exact_box(built[i]);
    // Half a turn about the x axis mirrors the lever to the other side.
    EXPECT_NEAR(box.first.x, before[i].first.x, 1e-6);
    EXPECT_NEAR(box.second.x, before[i].second.x, 1e-6);
    // Half a turn about x maps y to -y and z to -z, so the old maximum becomes the new minimum
    // with its sign changed, while the extent along x stays.
    EXPECT_NEAR(box.first.y, -before[i].second.y, 1e-6);
    EXPECT_NEAR(box.first.z, -before[i].second.z, 1e-6);
    EXPECT_EQ(fv(built[i], "Typ"), Value("W_VALVE_HANDLE"));
  }
}

// The references other commands keep to a pipe (a guide, an anchor, an
// insulation shell) when a unite removes it or a cut splits it.
class PipeReferencesTest : public ModuleJournalTest {
 protected:
  // Loads all the standard modules, because the journals here also use the straight, guide,
  // anchor, insulation and tee commands.
  PipeReferencesTest() : ModuleJournalTest("pipe_refs", host::standard_modules()) {}
};

TEST_F(PipeReferencesTest, SupportsAndShellsOnTheSecondPipeNameTheUnitedOneAndItsEmptiedAssemblyGoes) {
  // The first pipe covers x = 0 to 1000 in P, the second 1000 to 2000 in the assembly B below it.
  // The guide, the anchor and the shell all go on the second one. The picks are 57.15 off the
  // axis, on the surface of DN100.
  ASSERT_EQ(run("op elan_ui::create_assembly :owner / :name \"P\"\n"
                "fv_straight :normreihe \"DIN\" :dia1 \"DN100\" :pipe_owner pick /P :pipelen 1000 :origin 0,0,0 "
                ":zdir dir 1,0,0\ncomplete\n"
                "op elan_ui::create_assembly :owner /P :name \"B\"\n"
                "fv_straight :normreihe \"DIN\" :dia1 \"DN100\" :pipe_owner pick /P/B :pipelen 1000 :origin 1000,0,0 "
                ":zdir dir 1,0,0\ncomplete\n"
                "fv_put_guide :pipe pick /P/B/Straight1 @ 1500,0,57.15\ncomplete\n"
                "fv_put_anchor :anchoredge pick /P/B/Straight1 @ 2000,57.15,0 :all-fix :on :next\ncomplete\n"
                "fv_add_isolation :apipepart pick /P/B/Straight1\ncomplete\n"),
            0);
  const Value kept = oli::sd_pathname_to_obj("/P/Straight1");
  // The id has to be read before the unite, since the path leads nowhere once the pipe is gone.
  const Value gone = oli::sd_inq_obj_sysid(oli::sd_pathname_to_obj("/P/B/Straight1"));
  ASSERT_EQ(run("fv_unite_pipe :aface1 pick /P/Straight1 @ 500,0,57.15 :aface2 pick /P/B/Straight1 @ 1500,0,57.15\n"
                "complete\n"),
            0);
  EXPECT_TRUE(oli::sd_pathname_to_obj("/P/B").is_nil()) << "the assembly the union emptied";
  int marks = 0;
  // Walks the entire model and not a list of known supports, so a mark left anywhere with the old
  // id is found.
  for (const Handle& h : model().tree(model().root()))
    for (const char* mark : {"FV_GUIDE", "FV_ANCHOR", "FV_ISO"}) {
      const Value id = oli::sd_inq_item_attribute(Value(h), mark, "Id");
      if (id.is_nil()) continue;
      ++marks;
      EXPECT_NE(id, gone) << mark << " of " << model().pathname(h);
      EXPECT_EQ(id, oli::sd_inq_obj_sysid(kept)) << mark << " of " << model().pathname(h);
    }
  // Without this count the loop would also pass if the marks had been lost altogether.
  EXPECT_EQ(marks, 3) << "a guide, an anchor and the second pipe's shell";
  EXPECT_EQ(oli::sd_inq_item_attribute(oli::sd_pathname_to_obj("/Isolations/Isolation_1"), "FV_ISO", "Typ"), Value("STRAIGHT"))
      << "the record keeps its other keys";
}

// A straight cut in two, at a point or by a tee inserted, with guides at
// 300 and 1500, an anchor at its far end and a shell along it: what stands on
// the piece split off names that piece, the rest the straight.
TEST_F(PipeReferencesTest, SupportsAndShellsOnAPieceSplitOffNameThatPiece) {
  struct Case {
    const char* what;
    const char* cut;
  };
  // Both cuts are made at x = 1200 on a pipe 2000 long. The guide at 300 stays with the straight,
  // while the guide at 1500 and the anchor at 2000 are on the part split off.
  const Case cases[] = {
      {"split at a point", "fv_split_pipe_at_pos :aface pick /P/Straight1 @ 1200,0,57.15\ncomplete\n"},
      {"a tee inserted", "fv_tee :normreihe \"DIN\" :dia1 \"DN100\" :dia2 \"DN100\" "
                         ":insert_to_part pick /P/Straight1 @ 1200,0,57.15\ncomplete\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(run("op elan_ui::create_assembly :owner / :name \"P\"\n"
                  "fv_straight :normreihe \"DIN\" :dia1 \"DN100\" :pipe_owner pick /P :pipelen 2000 :origin 0,0,0 "
                  ":zdir dir 1,0,0\ncomplete\n"
                  "fv_put_guide :pipe pick /P/Straight1 @ 300,0,57.15 :pipe pick /P/Straight1 @ 1500,0,57.15\n"
                  "complete\n"
                  "fv_put_anchor :anchoredge pick /P/Straight1 @ 2000,57.15,0 :all-fix :on :next\ncomplete\n"
                  "fv_add_isolation :all-p\ncomplete\n"),
              0);
    const Value straight = oli::sd_pathname_to_obj("/P/Straight1");
    // Read before the cut; the expectations below rely on the straight keeping this id.
    const Value id = oli::sd_inq_obj_sysid(straight);
    ASSERT_EQ(run(c.cut), 0);
    // The tee is a child of P too, so the new piece is told apart by its type as well as by not
    // being the original straight.
    Value piece;
    for (const Value& p : oli::sd_inq_obj_children(oli::sd_pathname_to_obj("/P")))
      if (p != straight && fv(p, "Typ") == Value("STRAIGHT")) piece = p;
    ASSERT_FALSE(piece.is_nil());
    const auto [lo, hi] = *oli::sd_inq_exact_box(piece, Space::global());
    // The straight that is kept starts at 0, so any start beyond 1100 identifies the far piece,
    // whether the cut is plain or has a tee in it.
    EXPECT_GT(lo.x, 1100) << "the piece split off is the shorter one";
    const struct {
      const char* path;
      const char* mark;
      Value names;
    } expected[] = {
        {"/Anchors_and_guides/Guide_1", "FV_GUIDE", id},
        {"/Anchors_and_guides/Guide_2", "FV_GUIDE", oli::sd_inq_obj_sysid(piece)},
        {"/Anchors_and_guides/Anchor_1", "FV_ANCHOR", oli::sd_inq_obj_sysid(piece)},
        {"/Isolations/Isolation_1", "FV_ISO", id},
    };
    for (const auto& e : expected)
      EXPECT_EQ(to_display(oli::sd_inq_item_attribute(oli::sd_pathname_to_obj(e.path), e.mark, "Id")),
                to_display(e.names))
          << e.path;
    // Empties the model so that the next case gets the same names again, such as Guide_1 and
    // Isolation_1, which the table looks up by path.
    model().reset();
  }
}

}  // namespace
