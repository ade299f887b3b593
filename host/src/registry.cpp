#include "host/registry.hpp"

#include "host/error.hpp"

namespace host {

void FunctionRegistry::define(std::string name, NamedFunction fn, std::string owner) {
  fns_[std::move(name)] = Entry{std::make_shared<const NamedFunction>(std::move(fn)), std::move(owner)};
}

bool FunctionRegistry::defined(std::string_view name) const { return fns_.find(name) != fns_.end(); }

Value FunctionRegistry::call(std::string_view name, const List& args) const {
  auto it = fns_.find(name);
  if (it == fns_.end()) throw HostError("Undefined function: " + std::string(name));
  // Held: the function may redefine itself (a module reload) while it runs.
  const std::shared_ptr<const NamedFunction> fn = it->second.fn;
  return (*fn)(args);
}

std::string FunctionRegistry::owner(std::string_view name) const {
  auto it = fns_.find(name);
  return it == fns_.end() ? std::string() : it->second.owner;
}

void FunctionRegistry::clear() { fns_.clear(); }

FunctionRegistry& functions() {
  static FunctionRegistry r;
  return r;
}

void Settings::set(std::string name, Value v) { vals_[std::move(name)] = std::move(v); }

bool Settings::bound(std::string_view name) const { return vals_.find(name) != vals_.end(); }

const Value& Settings::get(std::string_view name) const {
  static const Value nil;
  auto it = vals_.find(name);
  return it == vals_.end() ? nil : it->second;
}

std::string Settings::text(std::string_view name, std::string_view fallback) const {
  const Value& v = get(name);
  return v.is_text() ? v.as_text() : std::string(fallback);
}

void Settings::unbind(std::string_view name) {
  if (auto it = vals_.find(name); it != vals_.end()) vals_.erase(it);
}

void Settings::clear() { vals_.clear(); }

Settings& settings() {
  static Settings s;
  return s;
}

}  // namespace host
