// The mark the application writes on the helper objects it makes (the
// dimension helpers, the centre-line model), so that it deletes or reuses only
// its own objects and never a designer's object of the same name; and the
// assemblies a command keeps for itself, told from a designer's of the same
// name by the host's mark of a command's assembly.
#pragma once

#include <string_view>

#include "host/model.hpp"
#include "host/value.hpp"

namespace fv {

// Record "FV_HELPER" with ("Use" use), saved and copied with the object.
void mark_helper(const host::Value& obj, std::string_view use);
// True when obj carries the mark for that use.
bool is_helper(const host::Value& obj, std::string_view use);

// The assembly directly below owner that a command keeps for `use` (its
// helpers or results, CommandUse::Own, or the components it places,
// CommandUse::Components): a child with the host's mark of that use and the
// helper mark of `use`, else one with the host's mark named `name` (made
// before the helper mark was written). A designer's assembly of that name is
// never it: with make, a missing one is made with the host's and the helper
// mark, named `name` when that is free and the next free name after it
// otherwise. Nil when none stands (and none could be made).
host::Value command_assembly(const host::Value& owner, std::string_view name, std::string_view use,
                             host::CommandUse kind, bool make);
// The root's assembly of every anchor and guide, the support commands' own
// for the components they place ("/Anchors_and_guides").
host::Value anchors_and_guides(bool make);

}  // namespace fv
