// Headless previews: polestars, quickviews and feedbacks as inspectable objects.
#include "host/dialog/preview.hpp"

#include <algorithm>
#include <cmath>

#include "host/dialog/guard.hpp"
#include "host/dialog/hostops.hpp"
#include "host/error.hpp"
#include "host/registry.hpp"
#include "internal.hpp"

namespace host::preview {
namespace {

struct Store {
  std::vector<Polestar> polestars;
  std::vector<Quickview> quickviews;
  std::vector<Feedback> feedbacks;
  std::uint64_t next = 1;
};

Store& store() {
  static Store s;
  return s;
}

template <class T>
auto find_in(std::vector<T>& v, const Value& h, HandleKind k) -> T* {
  const Handle* hp = h.handle_if();
  if (!hp || hp->kind != k) return nullptr;
  auto it = std::find_if(v.begin(), v.end(), [&](const T& o) { return o.handle == *hp; });
  return it == v.end() ? nullptr : &*it;
}

Handle new_handle(HandleKind k) { return Handle{k, store().next++, 0}; }

}  // namespace

std::vector<Polestar> polestars() { return store().polestars; }
std::vector<Quickview> quickviews() { return store().quickviews; }
std::vector<Feedback> feedbacks() { return store().feedbacks; }

const Polestar* find_polestar(const Value& h) { return find_in(store().polestars, h, HandleKind::Polestar); }
Quickview* find_quickview(const Value& h) { return find_in(store().quickviews, h, HandleKind::Quickview); }
const Feedback* find_feedback(const Value& h) { return find_in(store().feedbacks, h, HandleKind::Feedback); }

Value create_feedback(std::string kind, Point3 anchor, Value data) {
  Feedback f{new_handle(HandleKind::Feedback), std::move(kind), anchor, std::move(data)};
  store().feedbacks.push_back(f);
  return Value(f.handle);
}

bool end_feedback(const Value& h) {
  auto& v = store().feedbacks;
  const Handle* hp = h.handle_if();
  if (!hp) return false;
  auto it = std::find_if(v.begin(), v.end(), [&](const Feedback& f) { return f.handle == *hp; });
  if (it == v.end()) return false;
  v.erase(it);
  return true;
}

void reset() { store() = Store{}; }

}  // namespace host::preview

using host::List;
using host::PList;
using host::Value;
using host::dialog::kw;
using host::dialog::rec;

namespace oli {

Value sd_create_polestar(PList options) {
  rec("oli::sd-create-polestar", [&] { return List{Value(options)}; });
  host::preview::Polestar p;
  p.handle = host::Handle{host::HandleKind::Polestar, host::preview::store().next++, 0};
  static const Value k_origin = kw("origin"), k_pick_token = kw("pick-token");
  if (auto o = host::plist_get(options, k_origin).point3_if()) p.origin = *o;
  p.pick_token = host::plist_get(options, k_pick_token);
  for (auto& [k, v] : options)
    if (k.is_keyword("components")) {
      if (v.is_list()) p.components = std::move(v.as_list());
      break;
    }
  const Value handle(p.handle);
  host::preview::store().polestars.push_back(std::move(p));
  return handle;
}

Value sd_delete_polestar(const Value& polestar) {
  rec("oli::sd-delete-polestar", [&] { return List{polestar}; });
  auto& v = host::preview::store().polestars;
  if (const host::Handle* hp = polestar.handle_if())
    v.erase(std::remove_if(v.begin(), v.end(), [&](const auto& p) { return p.handle == *hp; }), v.end());
  return {};
}

Value sd_start_rubberline_3d_feedback(const host::Point3& from) {
  Value h = host::preview::create_feedback("rubberline", from);
  rec("oli::sd-start-rubberline-3d-feedback", [&] { return List{Value(from)}; });
  return h;
}

Value sd_end_feedback(const Value& feedback) {
  rec("oli::sd-end-feedback", [&] { return List{feedback}; });
  return host::preview::end_feedback(feedback) ? Value(true) : Value();
}

Value sd_inq_quickview(const Value& q, std::string_view what) {
  const auto* qv = host::preview::find_quickview(q);
  if (!qv) return {};
  const host::Keyword k(what);
  if (k.name == "vector-transform") {
    PList out;
    if (qv->translation) out.emplace_back(kw("translation"), Value(*qv->translation));
    if (qv->distance) out.emplace_back(kw("distance"), Value(*qv->distance));
    return out.empty() ? Value() : Value(out);
  }
  if (k.name == "angle") return qv->angle ? Value(*qv->angle) : Value();
  if (k.name == "distance") return qv->distance ? Value(*qv->distance) : Value();
  return {};
}

bool suppress_copilot_p() { return host::dialog::Engine::get().suppress_copilot; }
void set_suppress_copilot(bool on) { host::dialog::Engine::get().suppress_copilot = on; }

}  // namespace oli

namespace nx {

Value quickview_create(const List& form) {
  host::preview::Quickview q;
  q.handle = host::Handle{host::HandleKind::Quickview, host::preview::store().next++, 0};
  q.form = form;
  if (form.size() >= 2 && form[0].is_keyword("qv_lisp") && form[1].is_text()) q.callback = form[1].as_text();
  host::preview::store().quickviews.push_back(q);
  rec("nx::quickview-create", [&] { return List(form); });
  if (!q.callback.empty() && host::functions().defined(q.callback)) {
    frame2::ActionsDisallowed no_actions;
    host::functions().call(q.callback, List{kw("create"), Value(q.handle), Value()});
  }
  return Value(q.handle);
}

Value quickview_modify(const Value& q, const PList& changes) {
  rec("nx::quickview-modify", [&] { return List{q, Value(changes)}; });
  auto* qv = host::preview::find_quickview(q);
  if (!qv) return {};
  for (const auto& [k, v] : changes) {
    if (k.is_keyword("distance") && v.is_number()) qv->distance = v.as_number();
    if (k.is_keyword("translation") && v.is_point3()) qv->translation = v.as_point3();
    if (k.is_keyword("angle") && v.is_number()) qv->angle = v.as_number();
  }
  return q;
}

Value quickview_destroy(const Value& q) {
  rec("nx::quickview-destroy", [&] { return List{q}; });
  auto* qv = host::preview::find_quickview(q);
  if (!qv) return {};
  std::string cb = qv->callback;
  host::Handle h = qv->handle;
  auto& v = host::preview::store().quickviews;
  v.erase(std::remove_if(v.begin(), v.end(), [&](const auto& o) { return o.handle == h; }), v.end());
  if (!cb.empty() && host::functions().defined(cb)) {
    frame2::ActionsDisallowed no_actions;
    host::functions().call(cb, List{kw("destroy"), Value(h), Value()});
  }
  return Value(true);
}

Value polestar_drag_spec(const Value& polestar, bool jump, bool force_pick) {
  return List{kw("polestar"), polestar, kw("jump"), Value(jump), kw("force-pick"), Value(force_pick)};
}

Value drag_set_toggle_distance(const Value& widget, double length) {
  rec("nx::drag_set_toggle_distance", [&] { return List{widget, Value(length)}; });
  return {};
}

}  // namespace nx
