// The table of what stands on a part as the host's one rule: every host
// action that moves, reshapes or deletes placed parts asks it, whichever
// command (or the journal's own verbs) does it.
#include <algorithm>
#include <optional>
#include <set>

#include "fv/plant_parts.hpp"
#include "fv/standing.hpp"
#include "host/format.hpp"
#include "host/inquiry.hpp"
#include "host/part_change.hpp"
#include "host/tree.hpp"
#include "host/vec.hpp"

namespace fv {

using host::List;

namespace {

int g_edits = 0;  // edits of the table in progress

host::ChangeAnswer moved(const host::ChangeRequest& r) {
  const host::Placement m = r.motion;
  const Motion motion{[m](const host::Point3& p) { return host::positions_meet(m.apply(p), p); },
                      [](const host::Value&) {}};
  const Carried c = carried_with(Edit::Move, r.parts, motion);
  host::ChangeAnswer a;
  // A motion that turns the parts is refused as a turn.
  const host::Placement none;
  const bool turns = !std::equal(m.r.begin(), m.r.end(), none.r.begin());
  if (!c.refusals.empty()) a.refusals.push_back(refusal_text(turns ? Edit::Rotate : Edit::Move, c.refusals));
  else a.also = c.tops;
  return a;
}

// Marks naming the parts the tops stand on name `part` once it took their place.
std::function<void()> repoint(const List& tops, const host::Value& part) {
  if (tops.empty()) return {};
  return [tops, part] {
    List parts;
    for (const host::Value& top : tops)
      for (const host::Value& p : oli::sd_inq_part_p(top) ? List{top} : parts_below(top, Reading::Everything))
        parts.push_back(p);
    stand_on(parts, part);
  };
}

// A part replaced by one built in its place: everything that stood on it,
// and every part joined at its ends, stands on the new part, or the rebuild
// is refused naming them.
host::ChangeAnswer rebuilt(const host::ChangeRequest& r) {
  const host::Value part = r.replaced_by;
  std::vector<std::string> lines;
  List repointed;
  // The new part is named after the old one only once it took its place.
  const std::string instead = "the part built in its place";
  // What stands on the new part is read only when something stood on the old one.
  std::optional<std::vector<Standing>> now;
  for (const Standing& s : standing_on(r.parts, List{part})) {
    if (!now) now = standing_on(List{part});
    if (stands_on_instead(s, part, *now)) {
      repointed.push_back(s.top);
      continue;
    }
    lines.push_back(described(s) + ": it would not stand on " + instead);
  }
  for (const host::Value& p : r.parts) {
    double lever = 0;
    for (const host::Value& q : {p, part})
      if (const auto b = oli::sd_inq_loose_box(q)) lever = std::max(lever, oli::sd_vec_length(oli::sd_vec_subtract(b->second, b->first)));
    for (const auto& [end, met] : joined_at_ends(p, List{part}))
      if (!has_end_like(part, p, end, lever))
        lines.push_back(host::format("the part '~a' at an end of '~a': ~a has no end of its size there",
                                     {oli::sd_inq_obj_pathname(met), oli::sd_inq_obj_pathname(p), host::Value(instead)}));
  }
  host::ChangeAnswer a;
  if (!lines.empty()) {
    a.refusals.push_back(refusal_text(Edit::Rebuild, lines));
    return a;
  }
  // The dimensions of the part are measured again on the one built in its place.
  a.then = [marks = repoint(repointed, part), part] {
    if (marks) marks();
    remeasure_on(List{part});
  };
  return a;
}

host::ChangeAnswer deleted(const host::ChangeRequest& r) {
  std::set<std::uint64_t> gone;
  for (const host::Value& p : r.parts) gone.insert(host::handle_of(p).obj);
  const auto goes = [&](const host::Value& v) { return gone.count(host::handle_of(v).obj) > 0; };
  const bool replaced = oli::sd_inq_part_p(r.replaced_by);
  if (replaced && !r.covered) return rebuilt(r);
  host::ChangeAnswer a;
  std::vector<std::string> lines;
  List repointed;
  const std::vector<Standing> deps = standing_on(r.parts);
  // Bolts and nuts are named once, by the pair they hold together where they hold one.
  const auto pair_named = [&](const Standing& s) {
    return s.kind == Dependant::Bolting && s.also_on.empty() &&
           std::any_of(deps.begin(), deps.end(), [&](const Standing& t) {
             return t.kind == Dependant::Bolting && t.on == s.on && !t.also_on.empty();
           });
  };
  for (const Standing& s : deps) {
    if (goes(s.top)) continue;
    bool all_go = !s.parts.empty();
    for (const host::Value& p : s.parts) all_go = all_go && goes(p);
    if (all_go) continue;
    if (replaced) {
      // The blank grew over the tool: what stood on the tool stands on it.
      if (s.kind != Dependant::Bolting) repointed.push_back(s.top);
      continue;
    }
    switch (follow(Edit::Delete, s.kind)) {
      case Follow::Carried:
        a.also.push_back(s.top);
        // A dimension goes with its reference blocks.
        if (s.kind == Dependant::Dimension)
          for (const host::Value& p : s.parts) a.also.push_back(p);
        break;
      case Follow::None:
        break;
      default:
        if (pair_named(s)) break;
        lines.push_back(described(s) + (s.kind == Dependant::Bolting ? ": they would stand on nothing"
                                                                       : ": no pipe would be left under it"));
    }
  }
  if (!lines.empty()) {
    a.refusals.push_back(refusal_text(Edit::Delete, lines));
    a.also.clear();
    return a;
  }
  if (replaced) a.then = repoint(repointed, r.replaced_by);
  return a;
}

// A placed part's body changed in place: what stands on it stands on it as
// the change leaves it, its dimensions measured again, or the change is
// undone and refused naming what would not.
host::ChangeAnswer reshaped(const host::ChangeRequest& r) {
  host::ChangeAnswer a;
  a.judged = judge_reshape(r.parts);
  a.then = [parts = r.parts] { remeasure_on(parts); };
  return a;
}

}  // namespace

EditScope::EditScope() { ++g_edits; }
EditScope::~EditScope() { --g_edits; }

void install_standing_rule() {
  host::set_part_change_rule([](const host::ChangeRequest& r) -> host::ChangeAnswer {
    if (g_edits > 0) return {};
    switch (r.change) {
      case host::PartChange::Move: return moved(r);
      case host::PartChange::Reshape: return reshaped(r);
      case host::PartChange::Delete: break;
    }
    return deleted(r);
  });
}

}  // namespace fv
