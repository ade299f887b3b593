// What a command takes from the part it meets and keeps while it stands
// there: a reducer rebuilt on an end keeps that end's size.
#include <set>
#include <string>
#include <vector>

#include "host/dialog/engine.hpp"
#include "host/format.hpp"
#include "host/inquiry.hpp"
#include "host/model.hpp"
#include "host/module.hpp"
#include "host/tree.hpp"
#include "host/vec.hpp"
#include "module_journal_test.hpp"

namespace {

using host::List;
using host::Point3;
using host::Value;

class PartsMet : public ModuleJournalTest {
 protected:
  PartsMet() : ModuleJournalTest("met", host::standard_modules()) {}

  static std::string messages() {
    std::string s;
    for (const auto& m : host::ui_log().messages) s += m + "\n";
    return s;
  }
  static std::optional<double> number(const Value& part, const char* key) {
    const Value v = fv(part, key);
    return v.is_number() ? std::optional<double>(v.as_number()) : std::nullopt;
  }
  static std::vector<Value> parts_of(const char* assy, const char* kind) {
    std::vector<Value> out;
    const Value owner = oli::sd_pathname_to_obj(assy);
    if (owner.is_nil()) return out;
    for (const Value& p : oli::sd_inq_obj_children(owner))
      if (fv(p, "Typ") == Value(kind)) out.push_back(p);
    return out;
  }
};

// ---------------------------------------------------------------------------
// A reducer on an end

// A DN100 straight ending at x = 500, the reducer DN100 -> DN80 on its end.
const char* const kReducerOnAnEnd =
    "fv_straight :normreihe \"DIN\" :dia1 \"DN100\" :pipelen 500 :origin 0,0,0 :zdir dir 1,0,0\ncomplete\n"
    "fv_reducer :normreihe \"DIN\" :dia1 \"DN100\" :dia2 \"DN80\" :connection_part pick /Straight1 @ 500,0,57.15\n";

TEST_F(PartsMet, AReducerOnAnEndRefusesWhatNoLongerFitsItUntilItIsPlacedElsewhere) {
  struct Case {
    const char* input;
    bool refused;
    const char* dia1;  // what the reducer on the end is then
  };
  const Case cases[] = {
      {":dia1 \"DN80\"", true, "DN100"},
      {":normreihe \"ANSI\" :dia1 \"10\"", true, "4"},  // ANSI has the end's 114.3: 4"; 10" it has not
      {":editp :on :dy 88.9", true, "DN100"},
      {":editp :on :t1 5", false, "DN100"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    host::model().reset();
    ASSERT_EQ(run(kReducerOnAnEnd), 0) << messages();
    host::ui_log().clear();
    EXPECT_EQ(run(c.input), c.refused ? 1 : 0) << messages();
    if (c.refused) {
      EXPECT_TRUE(messages_contain("The reducer stands on the end of Straight1, 114.3 x 3.6 (DN100): its first end "
                                   "keeps that outside diameter until another origin places it elsewhere !"))
          << messages();
    }
    ASSERT_EQ(run("complete"), 0) << messages();
    const std::vector<Value> reducers = parts_of("/", "REDUCER");
    ASSERT_EQ(reducers.size(), 1u);
    EXPECT_EQ(fv(reducers[0], "Dia1"), Value(c.dia1));
    EXPECT_EQ(number(reducers[0], "Dy1"), 114.3);
  }
  // Placed elsewhere, it takes any size.
  host::model().reset();
  ASSERT_EQ(run(kReducerOnAnEnd), 0) << messages();
  ASSERT_EQ(run(":origin 0,2000,0 :dia1 \"DN80\" :dia2 \"DN50\"\ncomplete"), 0) << messages();
  const std::vector<Value> reducers = parts_of("/", "REDUCER");
  ASSERT_EQ(reducers.size(), 1u);
  EXPECT_EQ(number(reducers[0], "Dy1"), 88.9);
}

}  // namespace
