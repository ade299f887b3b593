// What stands on a part follows every change of it: every host action that
// moves, reshapes or deletes placed parts asks the application's one rule
// first, before it changes anything, and the rule answers what moves with
// them or why the action is refused (a reshape is judged on the bodies it
// leaves, and undone when refused). The host knows no kinds of parts; the
// rule (set once by the application) reads what stands where.
//
// Every change of the model also moves its revision (Model::revision), which
// the dialog engine compares when a run resumes.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "host/model.hpp"
#include "host/value.hpp"

namespace host {

enum class PartChange : std::uint8_t {
  Move,    // a rigid motion of parts (position_pa_*)
  Delete,  // parts deleted (delete_3d, the tools of a union or cut)
  Reshape, // parts' bodies changed in place (faces moved, a scale, a mirror, a boolean or section into them)
};

struct ChangeRequest {
  PartChange change = PartChange::Move;
  List parts;                 // every part the action changes, assemblies' parts included, in tree order
  Placement motion;           // Move: the motion, global
  Value replaced_by;          // Delete: the part that takes their place (a union's blank, a rebuilt part), else nil
  bool covered = false;       // Delete: replaced_by grows over the parts deleted (a union's blank)
};

struct ChangeAnswer {
  List also;                          // what goes with the parts: moved by the same motion, deleted with them
  std::vector<std::string> refusals;  // the action is refused with these (one text, whole)
  std::function<void()> then;         // run once the action has changed the parts (marks naming the new part)
  // Reshape: the refusals read off the bodies as the action left them; the
  // bodies then go back as they were before the action throws.
  std::function<std::vector<std::string>()> judged;
};

using PartChangeRule = std::function<ChangeAnswer(const ChangeRequest&)>;
// The application's rule; an empty rule answers nothing.
void set_part_change_rule(PartChangeRule rule);

// Asks the rule about a change (the host's actions call it before changing
// anything): throws ActionError with the refusal text when it refuses,
// answers what else moves or goes otherwise. A change asked while the rule itself
// runs is not asked again.
ChangeAnswer ask_part_change(const ChangeRequest& request);
// A deletion carried out as the rule answered it: the objects (an assembly
// with what is below it), what the rule deletes along, then the rule's last
// word.
void delete_as_answered(std::vector<Handle> objects, const ChangeAnswer& answer);
// A reshape carried out as the rule answers it: asked, `change` run, judged
// on the bodies it left; when judged refused, `undo` puts them back and the
// refusal is thrown, else the rule's last word runs.
void reshape_as_answered(const ChangeRequest& request, const std::function<void()>& change,
                         const std::function<void()>& undo);

// A step begins (a journal statement, a step of a dialog): parts made from
// now on are in construction until the next step begins, and what the step
// does with them asks nothing (a part built at home and moved onto its
// place). Parts made in an earlier step are placed.
void begin_step();

// How many changes have been asked so far: what tests hold to prove that a
// road went through the rule.
std::uint64_t part_changes_asked();

}  // namespace host
