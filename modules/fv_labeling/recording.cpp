// The skeleton the pressure and temperature commands share: the take-over
// button and its hidden pick, and the three ways of choosing target parts
// ("Take All", an assembly, picked parts), each of which hands its parts to
// the command's own assignment at once.
#include "host/dialog/hostops.hpp"
#include "host/tree.hpp"
#include "labeling.hpp"

namespace fv_labeling {

using host::List;
using host::SelType;
using host::Value;
using namespace host::dialog;

namespace {

void give(Run& r, const RecordingSpec& s, const List& parts) {
  if (!s.assign(r, parts)) return;
  List& changed = s.recorded(r).changed;
  changed.insert(changed.end(), parts.begin(), parts.end());
}

}  // namespace

void enable_targets(Run& r, bool on) {
  for (const char* v : {"atitle", "all-p", "a_assy", "a_part"}) r.set_enabled(v, on);
}

std::vector<Var> takeover_vars(const RecordingSpec& s) {
  return {
      button("takeover-p", "Take over", [](Run& r) { return r.queue("takeover"); }),
      select("takeover", s.takeover_title, {SelType::Part}, "part")
          .visibility()
          .shown_at_init(std::nullopt, false)
          .preselected()
          .satisfies(modifiable_contents)
          .ask(s.takeover_prompt)
          .on_input([s](Run& r, bool) {
            const Value part = r.get("takeover");
            if (part.is_nil()) return Value();
            if (s.take_over(r, part)) {
              enable_targets(r, true);
            } else {
              r.set("takeover", Value());
              r.value_to_gui("takeover");
            }
            return Value();
          }),
  };
}

std::vector<Var> target_vars(const RecordingSpec& s) {
  return {
      subtitle("Set Selection  Filter", "atitle"),
      button("all-p", "Take All",
             [s](Run& r) {
               give(r, s, process_data_parts(oli::sd_pathname_to_obj("/")));
               return Value();
             }),
      select("a_assy", "Assembly", {SelType::Assembly}, "assembly")
          .preselected()
          .ask(s.assy_prompt)
          .then_queue([](Run&) { return Value::kw("a_assy"); })
          .on_input([s](Run& r, bool) {
            const Value assy = r.get("a_assy");
            if (assy.is_nil()) return Value();
            give(r, s, process_data_parts(assy));
            r.set("a_assy", Value());
            return r.value_to_gui("a_assy");
          }),
      select("a_part", "Part", {SelType::Part}, "part")
          .types("part", "part-list")
          .multiple()
          .preselected()
          .satisfies(modifiable_contents)
          .ask(s.part_prompt)
          .then_queue([](Run&) { return Value::kw("a_part"); })
          .on_input([s](Run& r, bool) {
            const Value picked = r.get("a_part");
            if (picked.is_nil()) return Value();
            // Picked parts skip the filter: any part the pick accepted takes the value.
            give(r, s, picked.is_list() ? picked.as_list() : List{picked});
            r.set("a_part", Value());
            return r.value_to_gui("a_part");
          }),
  };
}

void mark_changed(Run& r, const RecordingSpec& s) { pers::set_path_modified(Value(s.recorded(r).changed)); }

}  // namespace fv_labeling
