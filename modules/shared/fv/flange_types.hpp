// The flange types and pressure classes of the flange tables: which record
// code a type reads, its class list and the title of the class choice, the
// persistent key of its last class, and the table file of each class. Used by
// every command that reads a flange table by type and class (the flange
// command, the flanged valves).
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace fv {

// One flange type of the type choices.
struct FlangeType {
  const char* name;
  int code;                // record code (fv::FlangeCode)
  bool ansi;               // class list, class title and files of the ANSI families
  const char* pclass_key;  // persistent key of the last class
  const char* pclass_default;
};

// The nine flange types in the order of the flange command's type choice.
std::span<const FlangeType> flange_types();
const FlangeType* find_flange_type(std::string_view name);
// The class list of a type; its table file for a class (empty when the type
// does not know the class).
std::vector<std::string> class_list(const FlangeType& t);
std::string table_file(const FlangeType& t, std::string_view pclass);
// The "Standard" text of the flanges of a type.
std::string standard_text(const FlangeType& t);

}  // namespace fv
