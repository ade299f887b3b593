// Headless previews and feedback: polestars, quickviews, rubber lines,
// direction arrows and drag feedback are host objects that are created, moved
// and destroyed as a real screen would show them, and can be inspected.
// Deleting one twice, a stale one or nil is harmless.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "host/value.hpp"

namespace host::preview {

struct Polestar {
  Handle handle;
  Point3 origin;
  Value pick_token;
  List components;  // property lists (:type :line :dir v :origin p ...)
};

struct Quickview {
  Handle handle;
  List form;              // (:qv_lisp callback nil) or (:extrude_profile path t normal nil)
  std::string callback;   // named function called with (action quickview data)
  std::optional<Point3> translation;
  std::optional<double> distance;
  std::optional<double> angle;
};

struct Feedback {
  Handle handle;
  std::string kind;  // "rubberline", "direction"
  Point3 anchor;     // rubber line start, arrow origin
  Value data;        // the direction value of an arrow
};

// Live objects, in creation order.
std::vector<Polestar> polestars();
std::vector<Quickview> quickviews();
std::vector<Feedback> feedbacks();

const Polestar* find_polestar(const Value& h);
Quickview* find_quickview(const Value& h);
const Feedback* find_feedback(const Value& h);

// Creates a feedback of the given kind (used by arrows and rubber lines).
Value create_feedback(std::string kind, Point3 anchor, Value data = {});
// Ends a feedback; nil, stale or unknown handles are ignored. True when one ended.
bool end_feedback(const Value& h);

void reset();

}  // namespace host::preview
