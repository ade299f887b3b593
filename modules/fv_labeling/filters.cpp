// Which parts a command treats: the process-data filter of the recording
// commands, the component filter of the colour command, and the part lists of
// a tree.
#include <algorithm>
#include <array>
#include <string_view>

#include "fv/parts.hpp"
#include "fv/pipe_colors.hpp"
#include "fv/plant_parts.hpp"
#include "host/dialog/guard.hpp"
#include "host/dialog/hostops.hpp"
#include "host/registry.hpp"
#include "host/tree.hpp"
#include "labeling.hpp"

namespace fv_labeling {

using host::List;
using host::Point3;
using host::Value;

namespace {

// Decides which parts the labeling commands may act on, and colours parts while keeping a record
// of the colour they had. The two list filters work in opposite senses: filter_some_objects drops
// listed kinds and keeps the rest, filter_fv_objects keeps only listed kinds. Both answer their
// parts in reverse order. The filters, the colour list and the legend builder can also be
// registered as named host functions, which take their arguments as a List.
constexpr std::array<std::string_view, 11> kNoProcessData{
    "HHanger",        "VHanger",         "HRod",          "VRod",           "PUMP",           "W_VALVE_WHEEL",
    "W_VALVE_HANDLE", "W_VALVE_GEARBOX", "F_VALVE_WHEEL", "F_VALVE_HANDLE", "F_VALVE_GEARBOX"};
// The six valve kinds stand in both lists: a valve passes the component filter but is dropped by
// the process-data filter.
constexpr std::array<std::string_view, 13> kComponents{
    "STRAIGHT",       "ELBOW",           "Flange",        "REDUCER",        "TEE",
    "CAP",            "Gasket",          "W_VALVE_WHEEL", "W_VALVE_HANDLE", "W_VALVE_GEARBOX",
    "F_VALVE_WHEEL",  "F_VALVE_HANDLE",  "F_VALVE_GEARBOX"};

template <std::size_t N>
bool kind_in(const Value& part, const std::array<std::string_view, N>& kinds) {
  // A part without a kind is in no list, so filter_some_objects lets it through while
  // filter_fv_objects drops it.
  const std::string typ = fv::kind_of(part);
  return !typ.empty() && std::find(kinds.begin(), kinds.end(), typ) != kinds.end();
}

}  // namespace

// Anchors and guides are known by their attribute, not by their kind. Inserting at the front turns
// the order round: parts 1, 2, 3 come out as 3, 2, 1.
List filter_some_objects(const List& objs) {
  List out;
  for (const auto& o : objs) {
    const Value anchor = oli::sd_inq_item_attribute(o, "FV_ANCHOR", "Id");
    const Value guide = oli::sd_inq_item_attribute(o, "FV_GUIDE", "Id");
    if (!anchor.is_nil() || !guide.is_nil() || kind_in(o, kNoProcessData)) continue;
    if (!oli::sd_inq_obj_instance_read_only_p(o)) out.insert(out.begin(), o);
  }
  return out;
}

List filter_fv_objects(const List& objs) {
  List out;
  for (const auto& o : objs)
    if (kind_in(o, kComponents)) out.insert(out.begin(), o);
  return out;
}

// Two read-only tests apply in turn: parts with read-only contents are removed here, read-only
// instances in filter_some_objects.
List process_data_parts(const Value& start) {
  List parts = parts_below(start);
  std::erase_if(parts, [](const Value& p) { return oli::sd_inq_obj_contents_read_only_p(p); });
  return filter_some_objects(parts);
}

host::dialog::CheckResult modifiable_contents(host::dialog::Run&, const Value& obj) {
  using host::dialog::CheckResult;
  // The verdict is a list: the keyword ok first, or otherwise a reason as text in second place. An
  // empty or unknown verdict counts as a refusal, with an empty message if no text is given.
  const List verdict = pers::check_modifiable(obj, true);
  if (!verdict.empty() && verdict[0].is_keyword("ok")) return CheckResult::ok();
  return CheckResult::error(verdict.size() > 1 && verdict[1].is_text() ? verdict[1].as_text() : "", obj);
}

bool color_part(const Value& part, const Point3& rgb) {
  // The colour the part shows now is its own until a group first covers it; after that the record holds it.
  if (oli::sd_inq_item_attribute(part, "FV_COLOR", "C").is_nil()) {
    // Must be read before the new colour is set. A red part made blue and later green keeps red in
    // its record. -1 stands for a part with no colour of its own.
    const Value own = fv::own_color(part);
    fv::attach_fv_attribute(part, "FV_COLOR",
                            List{Value("C"), own.is_point3() ? oli::sd_rgb_to_color(own.as_point3()) : Value(-1)});
  }
  // A refusal by the host becomes false, so the caller can go on with the next part.
  return frame2::guard([&] {
           elan_ui::set_part_inst_color(part, Value(rgb));
           return Value(true);
         })
      .ok;
}

// Registers the one function that bears this name; an unknown name registers nothing.
void define_named_function(std::string_view name) {
  auto& f = host::functions();
  // A missing or non-list argument is treated as an empty list. The registered functions hold a
  // copy of this helper, because they outlive the call.
  auto list_arg = [](const List& a) { return !a.empty() && a[0].is_list() ? a[0].as_list() : List{}; };
  if (name == "func_filter_fv_objects")
    f.define("func_filter_fv_objects", [=](const List& a) { return Value(filter_fv_objects(list_arg(a))); }, kModule);
  if (name == "make_10_colors") f.define("make_10_colors", [](const List&) { return Value(make_10_colors()); }, kModule);
  if (name == "func_filter_some_objects")
    f.define("func_filter_some_objects", [=](const List& a) { return Value(filter_some_objects(list_arg(a))); },
             kModule);
  if (name == "create_color_table")
    f.define(
        "create_color_table",
        [=](const List& a) {
          // Entries that are not a pair with a colour point in second place are skipped without a
          // message.
          std::vector<LegendEntry> entries;
          for (const auto& e : list_arg(a)) {
            const List* pair = e.list_if();
            if (pair && pair->size() == 2 && (*pair)[1].is_point3())
              entries.push_back({(*pair)[0], (*pair)[1].as_point3()});
          }
          // The title is optional; without a text as second argument it is empty.
          return create_color_table(entries, a.size() > 1 && a[1].is_text() ? a[1].as_text() : "");
        },
        kModule);
}

}  // namespace fv_labeling
