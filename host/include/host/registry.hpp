// Calls by name and global settings: the one name space that all modules share.
// Modules register their operations here and call each other's only through it.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "host/value.hpp"

namespace host {

using NamedFunction = std::function<Value(const List& args)>;

class FunctionRegistry {
public:
  // Defines or replaces the function under name; owner names the module.
  void define(std::string name, NamedFunction fn, std::string owner = {});
  bool defined(std::string_view name) const;
  // Calls the function; an unknown name is a HostError "Undefined function: <name>".
  Value call(std::string_view name, const List& args = {}) const;
  // The module that defined the name, or empty.
  std::string owner(std::string_view name) const;
  void clear();

private:
  struct Entry {
    std::shared_ptr<const NamedFunction> fn;  // shared: a call holds it while it runs
    std::string owner;
  };
  std::map<std::string, Entry, std::less<>> fns_;
};

FunctionRegistry& functions();

// Global settings (fv_path, fv_data_path, *hanger_color*, straight_name ...),
// with a "bound?" test. Names are stored exactly as written.
class Settings {
public:
  void set(std::string name, Value v);
  bool bound(std::string_view name) const;
  // The value, or nil when unbound.
  const Value& get(std::string_view name) const;
  // Text value or fallback when unbound or not a text.
  std::string text(std::string_view name, std::string_view fallback = {}) const;
  void unbind(std::string_view name);
  void clear();
  const std::map<std::string, Value, std::less<>>& all() const { return vals_; }

private:
  std::map<std::string, Value, std::less<>> vals_;
};

Settings& settings();

}  // namespace host
