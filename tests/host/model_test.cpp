#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/error.hpp"
#include "host/kernel.hpp"
#include "host/model.hpp"
#include "host/tree.hpp"

using namespace host;

namespace {
struct ModelTest : ::testing::Test {
  void SetUp() override { model().reset(); }
};
}  // namespace

TEST_F(ModelTest, PathsNamesAndParents) {
  Value a = elan_ui::create_assembly("/", "Piping1");
  Value p = elan_ui::create_part(a, "Straight1");
  Value top = elan_ui::create_part("/", "Loose");
  EXPECT_EQ(oli::sd_inq_obj_pathname(p), Value("/Piping1/Straight1"));
  EXPECT_EQ(oli::sd_inq_obj_pathname(model().root()), Value("/"));
  EXPECT_EQ(oli::sd_pathname_to_obj("/Piping1/Straight1"), p);
  // A part under the root is also found by the "~a/~a" join of "/" and its name.
  EXPECT_EQ(oli::sd_pathname_to_obj("//Loose"), top);
  EXPECT_TRUE(oli::sd_pathname_to_obj("/Piping1/Nothing").is_nil());
  EXPECT_TRUE(oli::sd_pathname_to_obj("relative").is_nil());
  EXPECT_EQ(oli::sd_inq_parent_obj(p), a);
  EXPECT_EQ(oli::sd_inq_parent_obj(top), Value(model().root()));
  EXPECT_TRUE(oli::sd_inq_parent_obj(model().root()).is_nil());
  EXPECT_TRUE(oli::sd_inq_assembly_p(a));
  EXPECT_TRUE(oli::sd_inq_assembly_p(model().root()));
  EXPECT_FALSE(oli::sd_inq_assembly_p(p));
  EXPECT_EQ(oli::sd_inq_curr_part(), top);  // the last created part is current
}

TEST_F(ModelTest, FreeNamesReuseTheSmallestNumber) {
  Value a = elan_ui::create_assembly("/", "A");
  EXPECT_EQ(oli::sd_gen_obj_basename(a, "Straight"), "Straight1");
  Value s1 = elan_ui::create_part(a, oli::sd_gen_obj_basename(a, "Straight"));
  elan_ui::create_part(a, oli::sd_gen_obj_basename(a, "Straight"));
  EXPECT_EQ(oli::sd_gen_obj_basename(a, "Straight"), "Straight3");
  elan::delete_3d(s1);
  EXPECT_EQ(oli::sd_gen_obj_basename(a, "Straight"), "Straight1");
  // Names of other prefixes or with a non-numeric tail do not count.
  elan_ui::create_part(a, "StraightX");
  EXPECT_EQ(oli::sd_gen_obj_basename(a, "Straight"), "Straight1");
  // A name taken by hand, and one freed by moving its part out or by
  // renaming: the smallest free number each time.
  elan_ui::create_part(a, "Straight1");
  EXPECT_EQ(oli::sd_gen_obj_basename(a, "Straight"), "Straight3");
  elan_ui::create_part(a, "Straight3");
  Value s2 = oli::sd_pathname_to_obj("/A/Straight2");
  elan::change_pa_owner("/", s2);
  EXPECT_EQ(oli::sd_gen_obj_basename(a, "Straight"), "Straight2");
  elan::change_name_pa("/A/Straight1", "Bend");
  EXPECT_EQ(oli::sd_gen_obj_basename(a, "Straight"), "Straight1");
  EXPECT_EQ(oli::sd_gen_obj_basename("/", "Straight"), "Straight1");
}

TEST_F(ModelTest, FreeingANameLowersOnlyItsOwnPrefix) {
  struct Case {
    std::vector<std::string> names;  // made in this order under one assembly
    std::string freed;               // deleted afterwards
    std::string prefix;
    std::string next;                // the free name then
  };
  const std::vector<Case> cases = {
      {{"Straight1", "Straight2", "Straight3"}, "Straight2", "Straight", "Straight2"},
      {{"Straight1", "Straight2", "Elbow1"}, "Elbow1", "Straight", "Straight3"},
      // "Straight12" continues the prefix "Straight1" with the number 2.
      {{"Straight11", "Straight12", "Straight1", "Straight2"}, "Straight12", "Straight1", "Straight12"},
      {{"Straight11", "Straight12", "Straight1", "Straight2"}, "Straight12", "Straight", "Straight3"},
      // A number with a leading zero is no generated name.
      {{"Straight1", "Straight2", "Straight01"}, "Straight01", "Straight", "Straight3"},
      {{"Straight1", "Straight2"}, "Straight2", "Straight", "Straight2"},
  };
  for (const auto& c : cases) {
    model().reset();
    Value a = elan_ui::create_assembly("/", "A");
    for (const auto& n : c.names) {
      // Every floor is set before the deletion, so that it has to go down.
      for (const char* p : {"Straight", "Straight1", "Elbow"}) (void)oli::sd_gen_obj_basename(a, p);
      elan_ui::create_part(a, n);
    }
    for (const char* p : {"Straight", "Straight1", "Elbow"}) (void)oli::sd_gen_obj_basename(a, p);
    elan::delete_3d("/A/" + c.freed);
    EXPECT_EQ(oli::sd_gen_obj_basename(a, c.prefix), c.next) << c.freed << " freed, prefix " << c.prefix;
  }
}

TEST_F(ModelTest, FreeNamesCostTheSameInALongRun) {
  // A pipe run names a new part and deletes a preview each step: the search
  // for a free name must not start again at 1 every time.
  Value a = elan_ui::create_assembly("/", "Piping1");
  std::uint64_t first = 0, last = 0;
  constexpr int kSteps = 2000, kGroup = 200;
  for (int i = 0; i < kSteps; ++i) {
    const std::uint64_t before = model().name_probes();
    Value keep = elan_ui::create_part(a, oli::sd_gen_obj_basename(a, "Straight"));
    Value preview = elan_ui::create_part(a, oli::sd_gen_obj_basename(a, "Straight"));
    elan::delete_3d(preview);
    (void)keep;
    const std::uint64_t used = model().name_probes() - before;
    if (i < kGroup) first += used;
    if (i >= kSteps - kGroup) last += used;
  }
  EXPECT_EQ(oli::sd_gen_obj_basename(a, "Straight"), "Straight" + std::to_string(kSteps + 1));
  EXPECT_LE(last, first + kGroup) << "name look-ups per step grow with the run";
}

TEST_F(ModelTest, TakingOutTheNewestChildCostsTheSameInALongRun) {
  // A pipe run deletes its newest straight at every step: taking it out of
  // the assembly's children must not walk the whole run; an older child
  // leaves from where it stands and the others keep their order.
  Value a = elan_ui::create_assembly("/", "Piping1");
  std::uint64_t first = 0, last = 0;
  constexpr int kSteps = 3000, kGroup = 100;
  for (int i = 0; i < kSteps; ++i) {
    (void)elan_ui::create_part(a, oli::sd_gen_obj_basename(a, "Straight"));
    Value preview = elan_ui::create_part(a, oli::sd_gen_obj_basename(a, "Straight"));
    const std::uint64_t before = model().child_probes();
    elan::delete_3d(preview);
    const std::uint64_t used = model().child_probes() - before;
    if (i < kGroup) first += used;
    if (i >= kSteps - kGroup) last += used;
  }
  EXPECT_LE(last, first) << "taking out the newest child grows with the run";
  for (const char* gone : {"Straight1", "Straight1500", "Straight3000"}) elan::delete_3d(std::string("/Piping1/") + gone);
  const List kids = oli::sd_inq_obj_children(a);
  ASSERT_EQ(kids.size(), static_cast<std::size_t>(kSteps - 3));
  EXPECT_EQ(oli::sd_inq_obj_basename(kids.front()), Value("Straight2"));
  EXPECT_EQ(oli::sd_inq_obj_basename(kids[1497]), Value("Straight1499"));
  EXPECT_EQ(oli::sd_inq_obj_basename(kids[1498]), Value("Straight1501"));
  EXPECT_EQ(oli::sd_inq_obj_basename(kids.back()), Value("Straight2999"));
}

TEST_F(ModelTest, CreationErrorsLeaveTheModelAsItWas) {
  Value a = elan_ui::create_assembly("/", "A");
  Value p = elan_ui::create_part(a, "P");
  const auto count = model().object_count();
  EXPECT_THROW(elan_ui::create_assembly("/", "A"), ActionError);    // name taken
  EXPECT_THROW(elan_ui::create_part(p, "Q"), ActionError);          // owner is a part
  EXPECT_THROW(elan_ui::create_part("/Missing", "Q"), ActionError); // owner missing
  EXPECT_THROW(elan_ui::create_part(a, "x/y"), ActionError);
  EXPECT_EQ(model().object_count(), count);
  // Refused for its id after its name was found free, an object leaves the name free.
  EXPECT_THROW(model().create_loaded(handle_of(a), ObjKind::Part, "R", model().sysid(handle_of(p))), ActionError);
  EXPECT_EQ(model().object_count(), count);
  EXPECT_NO_THROW(elan_ui::create_part(a, "R"));
}

TEST_F(ModelTest, DeletingIsSafeOnStaleHandles) {
  Value a = elan_ui::create_assembly("/", "A");
  Value p = elan_ui::create_part(a, "P");
  elan::delete_3d(a);  // with its contents
  EXPECT_TRUE(oli::sd_inq_obj_pathname(p).is_nil());
  EXPECT_TRUE(oli::sd_inq_curr_part().is_nil());  // the current part went with it
  EXPECT_THROW(elan::delete_3d(p), ActionError);
  EXPECT_THROW(elan::delete_3d(Value()), ActionError);
  EXPECT_THROW(elan::delete_3d("/Qel_temp_wp"), ActionError);
  EXPECT_NO_THROW(elan::delete_3d(List{}));
  // A handle from before a reset never names a new object, nor one still standing then.
  const Value standing = elan_ui::create_part("/", "Q");
  model().reset();
  Value fresh = elan_ui::create_part("/", "P");
  EXPECT_NE(fresh, p);
  EXPECT_TRUE(oli::sd_inq_item_attribute(p, "FV_INFO", "Typ").is_nil());
  EXPECT_TRUE(oli::sd_inq_obj_pathname(standing).is_nil());
  EXPECT_EQ(model().object_count(), 2u);
}

TEST_F(ModelTest, AttributesReplaceWholeRecordsAndFollowCopies) {
  Value p = elan_ui::create_part("/", "P");
  oli::sd_attach_item_attribute(p, "FV_INFO", List{"Typ", "STRAIGHT", "Dia1", "DN50", "Dy", 60.3, "t", 2.9});
  oli::sd_attach_item_attribute(p, "FV_COLOR", List{"C", -1});
  EXPECT_EQ(oli::sd_inq_item_attribute(p, "FV_INFO", "Dy"), Value(60.3));
  EXPECT_EQ(oli::sd_inq_item_attribute(p, "FV_COLOR", "C"), Value(-1));
  EXPECT_TRUE(oli::sd_inq_item_attribute(p, "FV_INFO", "Len").is_nil());
  EXPECT_TRUE(oli::sd_inq_item_attribute(p, "FV_NONE", "Typ").is_nil());
  // Attaching again replaces the record: old keys are gone.
  oli::sd_attach_item_attribute(p, "FV_INFO", List{"Typ", "ELBOW"});
  EXPECT_TRUE(oli::sd_inq_item_attribute(p, "FV_INFO", "Dia1").is_nil());
  // Key order is kept as written.
  const AttrRecord* rec = model().attribute(handle_of(p), "FV_INFO");
  ASSERT_NE(rec, nullptr);
  EXPECT_EQ(rec->values.front().first, Value("Typ"));

  oli::sd_attach_item_attribute(p, "LOCAL", List{"k", 1}, {.contents = true, .on_copy = false});
  Value copy = model().create_copy(handle_of(p), model().root(), "P_copy");
  Value share = model().create_share(handle_of(p), model().root(), "P_share");
  EXPECT_EQ(oli::sd_inq_item_attribute(copy, "FV_INFO", "Typ"), Value("ELBOW"));
  EXPECT_TRUE(oli::sd_inq_item_attribute(copy, "LOCAL", "k").is_nil());
  // Share copies see the contents' attributes, including later changes.
  oli::sd_attach_item_attribute(p, "FV_TEMP", List{"T", 10});
  EXPECT_EQ(oli::sd_inq_item_attribute(share, "FV_TEMP", "T"), Value(10));
  EXPECT_TRUE(oli::sd_inq_item_attribute(copy, "FV_TEMP", "T").is_nil());
  oli::sd_detach_item_attribute(p, "FV_TEMP");
  EXPECT_TRUE(oli::sd_inq_item_attribute(share, "FV_TEMP", "T").is_nil());
}

TEST_F(ModelTest, PartsWithTheSameAttributeValuesShareThemButChangeTheirOwn) {
  const List straight{"Typ", "STRAIGHT", "Dia1", "DN50", "Dy", 60.3, "t", 2.9};
  const List elbow{"Typ", "ELBOW", "Dia1", "DN50", "Dy", 60.3, "t", 2.9};
  std::vector<Value> parts;
  for (int i = 0; i < 4; ++i) {
    parts.push_back(elan_ui::create_part("/", "P" + std::to_string(i)));
    oli::sd_attach_item_attribute(parts.back(), "FV_INFO", i % 2 ? elbow : straight);
  }
  const auto values = [&](int i) { return &model().attribute(handle_of(parts[i]), "FV_INFO")->values.get(); };
  // A run alternates straights and elbows: each kind's pairs are kept once.
  EXPECT_EQ(values(0), values(2));
  EXPECT_EQ(values(1), values(3));
  EXPECT_NE(values(0), values(1));
  // A record changed for one part leaves the others as they were.
  AttrRecord rec = *model().attribute(handle_of(parts[2]), "FV_INFO");
  plist_put(rec.values.edit(), Value("Len"), Value(1234.5));
  model().attach_attribute(handle_of(parts[2]), "FV_INFO", rec);
  EXPECT_EQ(oli::sd_inq_item_attribute(parts[2], "FV_INFO", "Len"), Value(1234.5));
  EXPECT_TRUE(oli::sd_inq_item_attribute(parts[0], "FV_INFO", "Len").is_nil());
  EXPECT_EQ(oli::sd_inq_item_attribute(parts[0], "FV_INFO", "Typ"), Value("STRAIGHT"));
  model().get(handle_of(parts[3]))->contents->attrs.at("FV_INFO").values.push_back({Value("Len"), Value(7)});
  EXPECT_EQ(oli::sd_inq_item_attribute(parts[3], "FV_INFO", "Len"), Value(7));
  EXPECT_TRUE(oli::sd_inq_item_attribute(parts[1], "FV_INFO", "Len").is_nil());
}

TEST_F(ModelTest, KeysAndValuesInTurnShareOnlyWhatEqualsThemPairForPair) {
  const List kept{"Typ", "STRAIGHT", "Dy", 60.3};
  const Value first = elan_ui::create_part("/", "Kept");
  oli::sd_attach_item_attribute(first, "FV_INFO", kept);
  const auto values = [](const Value& part) { return &model().attribute(handle_of(part), "FV_INFO")->values.get(); };
  const struct {
    const char* what;
    List kv;
    bool shared;
  } cases[] = {
      {"the same", kept, true},
      {"fewer pairs", {"Typ", "STRAIGHT"}, false},
      {"more pairs", {"Typ", "STRAIGHT", "Dy", 60.3, "t", 2.9}, false},
      {"a value of another kind", {"Typ", "STRAIGHT", "Dy", "60.3"}, false},
      {"another key", {"Typ", "STRAIGHT", "Dx", 60.3}, false},
      {"the pairs in another order", {"Dy", 60.3, "Typ", "STRAIGHT"}, false},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Value part = elan_ui::create_part("/", "P" + std::to_string(n++));
    oli::sd_attach_item_attribute(part, "FV_INFO", c.kv);
    EXPECT_EQ(values(part) == values(first), c.shared);
    PList pairs;
    for (std::size_t i = 0; i < c.kv.size(); i += 2) pairs.emplace_back(c.kv[i], c.kv[i + 1]);
    EXPECT_EQ(*values(part), pairs);
  }
  // Pairs given as pairs find those given as keys and values.
  const Value paired = elan_ui::create_part("/", "Paired");
  oli::sd_attach_item_attribute(paired, "FV_INFO", PList{{"Typ", "STRAIGHT"}, {"Dy", 60.3}});
  EXPECT_EQ(values(paired), values(first));
  EXPECT_THROW(oli::sd_attach_item_attribute(paired, "FV_INFO", List{"Typ", "STRAIGHT", "Dy"}), HostError);
  EXPECT_EQ(values(paired), values(first));
}

TEST_F(ModelTest, SysidsAreUniqueAndFindTheirObject) {
  Value a = elan_ui::create_assembly("/", "A");
  Value p = elan_ui::create_part(a, "P");
  Value q = elan_ui::create_part(a, "Q");
  EXPECT_NE(oli::sd_inq_obj_sysid(p), oli::sd_inq_obj_sysid(q));
  EXPECT_EQ(Value(model().find_by_sysid(oli::sd_inq_obj_sysid(p).as_text())), p);
  // A renamed object keeps its sysid and its place among the children.
  std::string before = oli::sd_inq_obj_sysid(p).as_text();
  elan::change_name_pa(p, "P2");
  EXPECT_EQ(oli::sd_inq_obj_sysid(p), Value(before));
  EXPECT_EQ(oli::sd_inq_obj_children(a).front(), p);
  EXPECT_THROW(elan::change_name_pa(p, "Q"), ActionError);
  // An object given a taken sysid is refused and leaves the model as it was.
  const std::string taken = oli::sd_inq_obj_sysid(q).as_text();
  try {
    model().create_loaded(handle_of(a), ObjKind::Part, "R", taken);
    ADD_FAILURE() << "a taken sysid was accepted";
  } catch (const ActionError& e) {
    EXPECT_EQ(std::string(e.what()), "Duplicate object id " + taken);
  }
  EXPECT_EQ(Value(model().find_by_sysid(taken)), q);
  EXPECT_EQ(oli::sd_inq_obj_children(a).size(), 2u);
  EXPECT_TRUE(oli::sd_pathname_to_obj("/A/R").is_nil());
}

TEST_F(ModelTest, TreeIsDepthFirstInCreationOrder) {
  Value a = elan_ui::create_assembly("/", "A");
  Value b = elan_ui::create_assembly(a, "B");
  Value p1 = elan_ui::create_part(a, "P1");
  Value p2 = elan_ui::create_part(b, "P2");
  Value p3 = elan_ui::create_part("/", "P3");
  std::vector<Handle> expect{model().root(), handle_of(a), handle_of(b), handle_of(p2), handle_of(p1),
                             handle_of(p3)};
  EXPECT_EQ(model().tree(model().root()), expect);
  // An object moved in goes last.
  elan::change_pa_owner(a, p3);
  EXPECT_EQ(oli::sd_inq_obj_children(a).back(), p3);
  EXPECT_THROW(elan::change_pa_owner(b, a), ActionError);  // into itself
}

TEST_F(ModelTest, ANewPartsDefaultOwnerIsWhereTheDesignerPlacedLast) {
  const Value root = model().root();
  EXPECT_EQ(oli::sd_inq_default_owner(), root);  // nothing placed yet
  const Value a = elan_ui::create_assembly("/", "A");
  const Value s1 = elan_ui::create_part(a, "S1");
  EXPECT_EQ(oli::sd_inq_default_owner(), a);
  // What a command makes for itself, and the parts in it, never count.
  const Value dummy = elan_ui::create_command_assembly(a, "Dummy", CommandUse::Own);
  const Value helper = elan_ui::create_part(dummy, "Dummy_1");
  const Value below = elan_ui::create_assembly(dummy, "Deeper");
  elan_ui::create_part(below, "Deep_1");
  EXPECT_TRUE(oli::sd_inq_made_by_command_p(dummy));
  EXPECT_TRUE(oli::sd_inq_made_by_command_p(helper));
  EXPECT_TRUE(oli::sd_inq_made_by_command_p(below));
  EXPECT_FALSE(oli::sd_inq_made_by_command_p(a));
  EXPECT_EQ(oli::sd_inq_curr_part(), oli::sd_pathname_to_obj("/A/Dummy/Deeper/Deep_1"));
  EXPECT_EQ(oli::sd_inq_default_owner(), a);
  // A part placed and deleted again leaves the one before it.
  const Value b = elan_ui::create_assembly("/", "B");
  const Value s2 = elan_ui::create_part(b, "S2");
  EXPECT_EQ(oli::sd_inq_default_owner(), b);
  elan::delete_3d(s2);
  EXPECT_EQ(oli::sd_inq_default_owner(), a);
  // Copies are placed too; a part moved into a command's assembly no longer counts.
  const Value copy = elan_ui::create_share(s1, b, "S1_copy");
  EXPECT_EQ(oli::sd_inq_default_owner(), b);
  elan::change_pa_owner(dummy, copy);
  EXPECT_EQ(oli::sd_inq_default_owner(), a);
  // A share copy of a command's assembly is the command's too, and places nothing.
  const Value twin = elan_ui::create_share(dummy, root, "Dummy_twin");
  EXPECT_TRUE(oli::sd_inq_made_by_command_p(twin));
  EXPECT_TRUE(oli::sd_inq_made_by_command_p("/Dummy_twin/Deeper"));
  EXPECT_EQ(oli::sd_inq_default_owner(), a);
  EXPECT_THROW(elan::set_made_by_command(s1, CommandUse::Components), ActionError);
  elan::delete_3d(a);
  EXPECT_EQ(oli::sd_inq_default_owner(), root);
}

TEST_F(ModelTest, ACommandsOwnObjectsAreWhatItMadeForItsOwnUseNotTheComponentsItPlaced) {
  const Value a = elan_ui::create_assembly("/", "A");
  const Value pipe = elan_ui::create_part(a, "S1");
  const Value helpers = elan_ui::create_command_assembly(a, "Dummy", CommandUse::Own);
  const Value deep = elan_ui::create_part(elan_ui::create_assembly(helpers, "Deeper"), "Deep_1");
  const Value holder = elan_ui::create_command_assembly(a, "Hanger1", CommandUse::Components);
  const Value clamp = elan_ui::create_part(holder, "Clamp1");
  EXPECT_TRUE(oli::sd_inq_command_own_p(helpers));
  EXPECT_TRUE(oli::sd_inq_command_own_p(deep));
  EXPECT_FALSE(oli::sd_inq_command_own_p(clamp)) << "a support is the designer's plant";
  EXPECT_TRUE(oli::sd_inq_made_by_command_p(clamp)) << "but never a sign of the designer's place";
  EXPECT_FALSE(oli::sd_inq_command_own_p(pipe));
  EXPECT_FALSE(oli::sd_inq_command_own_p(a));
  // Share copies keep the use; marking again replaces it.
  EXPECT_TRUE(oli::sd_inq_command_own_p(elan_ui::create_share(helpers, "/", "Twin")));
  EXPECT_FALSE(oli::sd_inq_command_own_p(elan_ui::create_share(holder, "/", "Holder_twin")));
  elan::set_made_by_command(holder, CommandUse::Own);
  EXPECT_TRUE(oli::sd_inq_command_own_p(clamp));
}
