// The check of kept bodies: with it on, a body the model would keep, copy,
// move, save or load is read back from a STEP file where its part stands,
// each solid valid without healing, or the action is refused with the model
// as it was; off, nothing is read back.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include <unistd.h>

#include <BRepPrimAPI_MakeBox.hxx>

#include "geom_test_util.hpp"
#include "host/error.hpp"
#include "host/geom/body.hpp"
#include "host/geom/ops.hpp"
#include "host/kernel.hpp"
#include "host/model.hpp"
#include "host/modelfile.hpp"

using namespace host;

namespace {

// The check as a test wants it, and as it was afterwards.
class CheckedBodies {
public:
  explicit CheckedBodies(bool on) : was_(geom::check_kept_bodies(on)) {}
  ~CheckedBodies() { geom::check_kept_bodies(was_); }
  CheckedBodies(const CheckedBodies&) = delete;
  CheckedBodies& operator=(const CheckedBodies&) = delete;

private:
  bool was_;
};

TEST(KeptBodies, AreReadBackFromStepWhereTheyStand) {
  struct Case {
    const char* what;
    TopoDS_Shape shape;
    gp_Trsf at;
    bool valid;
  };
  const Case cases[] = {
      {"a box at home", BRepPrimAPI_MakeBox(10, 20, 30).Shape(), gp_Trsf(), true},
      {"a box turned and 12 km out", BRepPrimAPI_MakeBox(10, 20, 30).Shape(), geomtest::far_motion(), true},
      {"a box without its lid", geomtest::lidless_box(), gp_Trsf(), false},
      {"a box without its lid, turned and 12 km out", geomtest::lidless_box(), geomtest::far_motion(), false},
  };
  for (const Case& c : cases) {
    const geom::Body body = geom::Body::from_shape(c.shape);
    {
      const CheckedBodies off(false);
      EXPECT_NO_THROW(geom::check_kept(body, c.at, "The body")) << c.what << ": nothing is read back when off";
    }
    const CheckedBodies on(true);
    const std::uint64_t refused = geom::kept_bodies_refused();
    if (c.valid) {
      EXPECT_NO_THROW(geom::check_kept(body, c.at, "The body")) << c.what;
      EXPECT_NO_THROW(geom::check_kept(body, c.at, "The body")) << c.what << ", asked again";
    } else {
      try {
        geom::check_kept(body, c.at, "The body");
        ADD_FAILURE() << c.what << " is kept";
      } catch (const ActionError& e) {
        EXPECT_EQ(std::string(e.what()), "The body would read back from a STEP file as an invalid solid") << c.what;
      }
    }
    EXPECT_EQ(geom::kept_bodies_refused(), refused + (c.valid ? 0 : 1)) << c.what;
  }
}

std::string temp_file(const std::string& name) {
  return (std::filesystem::temp_directory_path() / ("kept_bodies_" + std::to_string(::getpid()) + "_" + name)).string();
}

// A part holding a body no operation would have made (put in by hand, as a
// fault of some operation would leave it) is caught by every action that
// keeps it again: moving, copying, sharing, saving and loading it.
TEST(KeptBodies, AnActionKeepingABrokenBodyIsRefusedAndTheModelStays) {
  model().reset();
  const Value part = elan_ui::create_part("/", "Lidless");
  Object* o = model().get(handle_of(part));
  o->contents->body = std::make_shared<geom::Body>(geom::Body::from_shape(geomtest::lidless_box()));
  const std::string file = temp_file("lidless.fvm");
  {
    const CheckedBodies off(false);
    save_model(file);
  }
  elan_ui::Placing shifted;
  shifted.kind = elan_ui::Placing::Kind::TranslateDirLen;
  shifted.a = {0, 1, 0};
  shifted.value = 50;
  const std::string refused = "The body of part 'Lidless' would read back from a STEP file as an invalid solid";
  struct Case {
    const char* what;
    std::function<void()> action;
    std::string message;
  };
  const Case cases[] = {
      {"a move", [&] { elan::position_pa_translate(part, {1, 0, 0}, 100); }, refused},
      {"a copy", [&] { elan_ui::create_copy(part, shifted); }, refused},
      {"a share", [&] { elan_ui::create_share(part, "/", "Lidless2", shifted); }, refused},
      {"a load", [&] { load_model(file); },
       "Model file '" + file + "' cannot be loaded: The body of part '/Lidless' would read back from a STEP file as an invalid solid"},
      {"a save", [&] { save_model(temp_file("again.fvm")); },
       "The body of part '/Lidless' would read back from a STEP file as an invalid solid"},
  };
  const CheckedBodies on(true);
  for (const Case& c : cases) {
    const std::size_t objects = model().object_count();
    try {
      c.action();
      ADD_FAILURE() << c.what << " keeps the broken body";
    } catch (const HostError& e) {
      EXPECT_EQ(std::string(e.what()), c.message) << c.what;
    }
    EXPECT_EQ(model().object_count(), objects) << c.what;
    EXPECT_TRUE(model().get(handle_of(part))->placement.is_identity()) << c.what << " moved the part";
  }
  {
    const CheckedBodies off(false);
    EXPECT_NO_THROW(load_model(file)) << "off, the file loads as it did";
  }
  std::filesystem::remove(file);
  std::filesystem::remove(temp_file("again.fvm"));
  model().reset();
}

}  // namespace
