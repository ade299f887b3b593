// A run resumed after the model changed under it (a command on top of it, a
// load, a delete) forgets the picks of objects that are gone and reads what
// it holds again before the input acts; its own steps are no change to it.
#include <set>

#include "dialog_test_util.hpp"

using namespace dialog_test;

namespace {

class ResumeTest : public DialogTest {
protected:
  void SetUp() override {
    DialogTest::SetUp();
    set_pick_resolver([](const Input& in, const std::vector<SelType>&, bool with_position) -> Resolved {
      const Value it(Handle{HandleKind::Object, std::stoull(in.path.substr(2)), 0});
      if (with_position) return {List{it, Value(in.pos.value_or(Point3{}))}, {}};
      return {it, {}};
    });
    set_model_hooks({[this] { return revision; },
                     [this](const Value& v) { return v.is_handle() && !gone.count(v.as_handle().obj); },
                     [this](const Value& v, const Point3& at, const std::vector<SelType>&) {
                       return !moved.count(v.as_handle().obj) || at.z != 0;
                     }});
    DialogDef d;
    d.name = "fv_test_resume";
    d.title = "Resume";
    d.vars = {select("part", "Part", {SelType::Part}, "part"),
              select_position("at", "At", {SelType::Face}),
              button("act", "Act",
                     [this](host::dialog::Run&) {
                       ++acted;
                       ++revision;  // the run's own change of the model
                       return Value(true);
                     })
                  .acts_on([](host::dialog::Run& r) { return !r.get("part").is_nil(); })};
    d.reread = [this](host::dialog::Run&) {
      ++rereads;
      return Value();
    };
    register_dialog(std::move(d));
    start("fv_test_resume");
    feed(kwi("part"));
    feed(pick("/p5"));
    feed(kwi("at"));
    feed(pick("/p7", Point3{1, 2, 0}));
  }
  std::uint64_t revision = 1;
  std::set<std::uint64_t> gone, moved;
  int rereads = 0, acted = 0;
};

TEST_F(ResumeTest, ARunReadsItsPartsAgainOnlyAfterTheModelChangedUnderIt) {
  ASSERT_EQ(top()->get("part"), Value(Handle{HandleKind::Object, 5, 0}));
  feed(kwi("act"));
  feed(kwi("act"));
  EXPECT_EQ(acted, 2);
  EXPECT_EQ(rereads, 0) << "its own steps changed the model, nothing under it";
  ++revision;  // a statement on top of it
  feed(kwi("act"));
  EXPECT_EQ(rereads, 1);
  EXPECT_EQ(acted, 3);
  feed(kwi("act"));
  EXPECT_EQ(rereads, 1) << "read once per change";
}

TEST_F(ResumeTest, APickOfAnObjectThatIsGoneIsForgottenAndItsButtonsAreDisabled) {
  gone.insert(5);
  ++revision;
  ui_log().clear();
  feed(kwi("act"));
  EXPECT_EQ(rereads, 1);
  EXPECT_TRUE(top()->get("part").is_nil());
  EXPECT_EQ(acted, 0);
  EXPECT_NE(last_message().find("Act is disabled"), std::string::npos) << last_message();
}

TEST_F(ResumeTest, APickWhoseFaceNoLongerLiesAtItsPointIsForgotten) {
  ASSERT_TRUE(top()->get("at").is_list());
  moved.insert(7);
  feed(kwi("act"));
  EXPECT_TRUE(top()->get("at").is_list()) << "nothing changed under the run";
  ++revision;
  feed(kwi("act"));
  EXPECT_TRUE(top()->get("at").is_nil());
  EXPECT_FALSE(top()->get("part").is_nil()) << "a pick still where it was is kept";
}

}  // namespace
