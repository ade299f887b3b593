// A command never deletes, renames or changes what the designer made, even
// when it carries a name a command gives its own helpers. Every example
// journal runs on a model that already holds the designer's workplanes, parts
// or assemblies under every such name: afterwards each of them is still
// there with its name, place, body bytes and attributes, and the journal has
// built what it builds on an empty model. Every registered command is started
// by some example journal, so a new command is covered as soon as it is.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app_test_util.hpp"
#include "host/dialog/engine.hpp"
#include "host/inquiry.hpp"
#include "host/kernel.hpp"
#include "host/model.hpp"
#include "host/modelfile.hpp"
#include "host/seltype.hpp"
#include "host/session.hpp"
#include "host/tree.hpp"

namespace {

namespace fs = std::filesystem;
using host::List;
using host::Value;
using nlohmann::json;
using testing_app::AppTest;
using testing_app::Result;

// The names the modules give their helper objects (workplanes of a
// construction, parts of a valve actuator, the dimension and thermo helpers),
// with the first free names made from them, and the host's own first names.
const char* const kHelperNames[] = {
    "Qel_temp_wp", "Qel_temp_wp1",  "Qel_temp_wp2", "Qel_temp_wp3", "qel_wt1_wp",   "qel_wt1_wp1",  "qel_make_current_wp",
    "Temp_wp",     "Temp_wp1",      "Temp_wire1",   "Dummy",        "Dummy1",       "Dummy_1",      "qel_wheel",
    "qel_wheel1",  "qel_stange",    "qel_stange1",  "qel_speiche",  "qel_speiche1", "qel_zpart",    "qel_zpart1",
    "qel_box",     "qel_box1",      "qel_temp",     "qel_temp1",    "Speiche_1",    "Thermo_frame1", "Workplane1",
    "Part1"};

enum class Kind { Workplanes, Parts, Assemblies };
const char* kind_name(Kind k) {
  return k == Kind::Workplanes ? "workplanes" : k == Kind::Parts ? "parts" : "assemblies";
}

// A box of the designer's, far from every example's plant, with an attribute
// record, a named face and a colour of its own.
Value designer_part(const Value& owner, const std::string& name, double y) {
  const Value part = elan_ui::create_part(owner, name);
  const Value wp = elan_ui::create_workplane_pt_dir({-50000, y, -50000}, {0, 0, 1});
  ppg_ui::rectangle({0, 0}, {40, 30});
  elan::extrude({.part = part, .wp = wp, .distance = 20, .keep_wp = false});
  oli::sd_attach_item_attribute(part, "DESIGNER", List{"Name", Value(name), "Weight", Value(2.5)});
  const List faces = oli::get_selection_in_part(host::SelType::Plane, part);
  oli::sd_attach_item_attribute(faces.front(), "DESIGNER_FACE", List{"Side", Value("bottom")});
  elan::define_element_name(faces.back(), "designer_top");
  return part;
}

// The model of the designer's objects of one kind, one under each helper name
// at the top level, saved to file.
void save_designer_model(Kind kind, const fs::path& file, const fs::path& state) {
  host::HostOptions o;
  o.state_file = state.string();
  o.load_modules = false;
  host::start_host(o);
  const Value root = oli::sd_pathname_to_obj("/");
  double y = 0;
  for (const char* name : kHelperNames) {
    y += 1000;
    if (kind == Kind::Workplanes) {
      elan_ui::create_workplane_pt_dir({-50000, y, -50000}, {0, 0, 1}, {.name = name, .owner = {}});
      const Value circle = ppg_ui::circle({0, 0}, 25);
      oli::sd_attach_item_attribute(circle, "DESIGNER", List{"Name", Value(name)});
    } else if (kind == Kind::Parts) {
      designer_part(root, name, y);
    } else {
      const Value assy = elan_ui::create_assembly(root, name);
      oli::sd_attach_item_attribute(assy, "DESIGNER", List{"Name", Value(name)});
      designer_part(assy, "Inside", y);
    }
  }
  // New parts go where they go on an empty model: the designer's last part
  // stands under the root, and no part of the designer's is current.
  if (kind == Kind::Assemblies) designer_part(root, "Designer_last", y + 1000);
  host::model().set_current_part({});
  host::save_model(file.string());
}

json read_json(const fs::path& file) { return json::parse(testing_view::read(file)); }

// Every object of a model file's tree by its path, with the contents record
// of a part in place of its index. Left out: a part's instance colour and
// whether it is shown (the colour-group displays recolour every part and give
// the colours back) and the
// process data that "Take All" records on every part of the model by design.
std::map<std::string, json> objects_by_path(const json& model) {
  std::map<std::string, json> out;
  std::vector<std::pair<std::string, const json*>> todo{{"", &model["tree"]}};
  while (!todo.empty()) {
    auto [path, o] = todo.back();
    todo.pop_back();
    for (const auto& c : (*o)["children"]) {
      const std::string p = path + "/" + c["name"].get<std::string>();
      json rec = c;
      rec.erase("children");
      rec.erase("color");
      rec.erase("color_off");
      if (c.contains("contents")) {
        rec["contents"] = model["contents"][c["contents"].get<std::size_t>()];
        for (const char* process_data : {"FV_PRESSURE", "FV_TEMP"}) rec["contents"]["attrs"].erase(process_data);
      }
      out[p] = rec;
      if (c.contains("children")) todo.emplace_back(p, &c);
    }
  }
  return out;
}

// The colour groups record the own colour of a part before they first cover
// it, so that they give it back: the designer's parts, which have no colour of
// their own, as none ("C" -1). Any other record of a part's colour is a change.
void drop_own_colour_record(const json& was, json& now) {
  if (!now.contains("contents") || !now["contents"]["attrs"].contains("FV_COLOR")) return;
  if (was["contents"]["attrs"].contains("FV_COLOR")) return;
  if (now["contents"]["attrs"]["FV_COLOR"]["values"] == json::parse(R"([["C",-1]])"))
    now["contents"]["attrs"].erase("FV_COLOR");
}

// Where two records differ, one line each ("contents/attrs/X: a -> b"), long values cut.
void differences(const json& was, const json& now, const std::string& at, std::vector<std::string>& out) {
  if (was == now) return;
  if (was.is_object() && now.is_object()) {
    std::set<std::string> keys;
    for (const auto& [k, v] : was.items()) keys.insert(k);
    for (const auto& [k, v] : now.items()) keys.insert(k);
    for (const auto& k : keys)
      differences(was.contains(k) ? was[k] : json(), now.contains(k) ? now[k] : json(), at + "/" + k, out);
    return;
  }
  auto cut = [](const json& v) {
    const std::string t = v.is_null() ? "(absent)" : v.dump();
    return t.size() > 80 ? t.substr(0, 77) + "..." : t;
  };
  out.push_back(at + ": " + cut(was) + " -> " + cut(now));
}

// What a journal built: each object that is not the designer's as its kind,
// type mark, counts, volume and box, rounded to 1e-3 (names may differ where
// the designer's objects hold the first free ones).
std::vector<std::string> built(const json& inspected, const std::map<std::string, json>& designers) {
  std::vector<std::string> out;
  auto r = [](const json& v) {
    std::ostringstream s;
    s << std::round(v.get<double>() * 1000) / 1000;
    return s.str();
  };
  for (const auto& o : inspected["objects"]) {
    if (designers.count(o["path"].get<std::string>())) continue;
    std::string row = o["kind"].get<std::string>();
    if (o["attributes"].contains("FV_INFO")) row += " " + o["attributes"]["FV_INFO"].value("Typ", "");
    if (o["kind"] == "part") {
      row += " faces " + std::to_string(o.value("faces", 0)) + " edges " + std::to_string(o.value("edges", 0));
      if (o["volume"].is_number()) row += " volume " + r(o["volume"]);
      if (o["box"].is_array())
        for (const auto& corner : o["box"])
          for (const auto& c : corner) row += " " + r(c);
    }
    out.push_back(row);
  }
  std::sort(out.begin(), out.end());
  return out;
}

struct Case {
  std::string example;
  Kind kind;
};
void PrintTo(const Case& c, std::ostream* os) { *os << c.example << " on designer " << kind_name(c.kind); }

std::vector<Case> cases() {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(testing_app::examples_dir()))
    if (e.path().extension() == ".jou") names.push_back(e.path().stem().string());
  std::sort(names.begin(), names.end());
  std::vector<Case> out;
  for (std::size_t i = 0; i < names.size(); ++i)
    for (Kind k : {Kind::Workplanes, Kind::Parts, Kind::Assemblies}) {
#ifdef FV_SANITIZED_BUILD
      // The sanitizer build runs each journal once, the kinds taken in turn.
      if (static_cast<std::size_t>(k) != i % 3) continue;
#endif
      out.push_back({names[i], k});
    }
  return out;
}

class DesignerObjects : public AppTest, public ::testing::WithParamInterface<Case> {};

TEST_P(DesignerObjects, StayAsTheyWereAndTheJournalBuildsAsOnAnEmptyModel) {
  const fs::path journal = testing_app::examples_dir() / (GetParam().example + ".jou");
  const json fresh = json::parse(fluvane("inspect " + q(journal_model(journal)) + " --json").out);

  const fs::path seed = dir_ / "designer.fvm";
  save_designer_model(GetParam().kind, seed, dir_ / "seed_state.json");
  // The designer's run writes its own files (an overwrite would ask first).
  fs::remove_all(dir_ / "out");
  fs::remove_all(dir_ / "install");
  fs::create_directories(dir_ / "out");
  fs::create_directories(dir_ / "install" / "damper_parts");
  const fs::path load = write("load_designer.jou", "load \"" + seed.string() + "\"\n");
  const fs::path after = dir_ / "after.fvm";
  const Result r = fluvane("run " + q(load) + " " + q(journal) + " --save " + q(after) + " --state " +
                           q(dir_ / "designer_state.json"));
  ASSERT_EQ(r.status, 0) << r.out << r.err;

  const auto designers = objects_by_path(read_json(seed));
  ASSERT_EQ(designers.size(), GetParam().kind == Kind::Assemblies ? 2 * std::size(kHelperNames) + 1 : std::size(kHelperNames));
  const auto now = objects_by_path(read_json(after));
  for (const auto& [path, rec] : designers) {
    const auto it = now.find(path);
    if (it == now.end()) {
      ADD_FAILURE() << path << " is gone";
      continue;
    }
    std::vector<std::string> changed;
    json after_run = it->second;
    drop_own_colour_record(rec, after_run);
    differences(rec, after_run, path, changed);
    for (const auto& line : changed) ADD_FAILURE() << "changed: " << line;
  }
  const json inspected = json::parse(fluvane("inspect " + q(after) + " --json").out);
  EXPECT_EQ(built(inspected, designers), built(fresh, {}));
}

INSTANTIATE_TEST_SUITE_P(Examples, DesignerObjects, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           std::string n = info.param.example + "_" + kind_name(info.param.kind);
                           std::replace_if(n.begin(), n.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
                           return n;
                         });

// A command no example journal starts would escape the test above.
TEST(DesignerObjectsCoverage, EveryRegisteredCommandIsStartedByAnExampleJournal) {
  const fs::path state = fs::temp_directory_path() / ("fv_commands_" + std::to_string(::getpid()) + ".state");
  host::HostOptions o;
  o.state_file = state.string();
  host::start_host(o);
  std::string all;
  for (const auto& e : fs::directory_iterator(testing_app::examples_dir()))
    if (e.path().extension() == ".jou") all += testing_view::read(e.path()) + "\n";
  const auto commands = host::dialog::commands();
  EXPECT_GE(commands.size(), 50u);
  for (const auto& c : commands)
    EXPECT_TRUE(std::regex_search(all, std::regex("(^|\\n)[ \\t]*" + c + "([ \\t\\r]|\\n|$)")))
        << c << " is started by no journal in examples/";
  fs::remove(state);
  fs::remove(state.string() + ".lock");
}

}  // namespace
