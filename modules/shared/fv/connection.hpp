// The open-end connection finder and the take-over filter, shared by every
// command that places a component at the open end of another one (straight,
// elbow, tee, reducer, cap, flange, valve, nozzle).
//
// A placing command asks: "the user picked this part near this point - where
// is the open end there, and which way points out of the part?" The answer is
// the centre of the end circle and the outward direction along the end's axis,
// both global. On the way the finder may switch the dialog's nominal diameter
// to the diameter of that end (the caller hands in how: DiameterChoice).
//
// Road of one call (get_closest_midpoint_and_outside_dir):
//   1. the part's full circles (none: no end, no message);
//   2. by "Typ" of FV_INFO: "Flange" -> the element named "edge1"
//      (flange_end_by_element_name); "REDUCER" with a "Concentric" entry -> the
//      two end centres with their planar end faces (reducer_end_by_planar_faces);
//      any other kind -> the circle whose centre lies nearest the pick
//      (nearest_end_circle; of centres as near within the typed tolerance the
//      circle met first wins);
//   3. what the end is (fv/end_size.hpp): end 1, or for "TEE"/"REDUCER" the
//      end whose outside diameter equals the end's largest circle
//      (measured_size), then take_over_diameter: the command's key for it
//      (fv::table_key: its rows of the end's outside diameter) is chosen when
//      it is not the current one; an end the table has no key for shows the
//      command's "not available" message and REFUSES the connection (nothing
//      is placed with the dialog's old diameter against a pipe of another
//      size); then the command builds the end's outside diameter and wall, or
//      refuses the connection naming them;
//   3a. an end another part of the plant meets already (a circle of it centred
//      there: a flange's weld end on a pipe, a pipe's end under a flange, an
//      elbow's end on a straight) takes no new connection: refused naming
//      that part (refuse_taken_end); so for every command that connects;
//   4. outward test (outward_direction): a valve's end points away from its
//      other end (the two ends tell it, never a box the actuator widens); an
//      elbow's end points along its swept tangent there; any other end is
//      reversed when centre + direction lies inside the part's box aligned
//      with the end: the end's circle lies on the part, so that is whether
//      the part reaches the direction's length beyond the end's plane
//      (oli::sd_inq_reaches_beyond, which makes the tight box only where the
//      part's kept box, vertices and plain box leave it open). No workplane
//      is made or touched.
//
// Commands whose accepted kinds or extra cases differ (the elbow connects to
// welded valves at named edges, for example) compose their own finder from the
// building blocks below.
#pragma once

#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "fv/end_size.hpp"
#include "fv/tables.hpp"
#include "host/value.hpp"

namespace fv {

// An open end: its centre, the direction pointing out of the part (global)
// and the size the part was built with there (its key, outside diameter and
// wall, fv/end_size.hpp).
struct OpenEnd {
  host::Point3 center;
  host::Point3 direction;
  EndSize size;
};

// How the finder may change the caller's nominal diameter and sizes.
struct DiameterChoice {
  std::string current;    // the dialog's key now ("DN50")
  KeyTable table;         // the keys the current table offers (all_straights_driver() ...) and their sizes
  // Sets the dialog's diameter to the key (through the dialog's status
  // operation, so that its after-input handler runs).
  std::function<void(const std::string& key)> set;
  // Once the key is the dialog's: makes the dialog build the end's size
  // (fv::take_size), or answers why it cannot, naming the end's size; the
  // connection is then refused with that text.
  std::function<std::optional<std::string>(const EndSize&)> take_size;
};

// How the end found is joined. A connection needs it free: no other part of
// the plant may meet it but those the command's next build replaces (its own
// part still being placed, rebuilt at the new place). The tee put into a
// straight reads the straight's size only, whatever meets its ends.
struct Joining {
  bool connects = true;
  host::List replaced;
};

// The "not available" message texts of one command (~a: the end's key).
struct FinderTexts {
  std::string part = "Selected part is for ~a but it is not available for the selected straight type !";
  std::string reducer = "Selected reducer is for ~a but it is not available for the selected straight type !";
  std::string flange = "Selected flange is for ~a but it is not available for the selected straight type !";
  std::string valve = "Selected valve is for ~a but it is not available for the selected straight type !";
};

// The straight-pipe command's finder: the whole road above (with
// welded_valves, a welded valve at its named ends). nullopt when no end was
// found or the connection is refused (messages as told above).
std::optional<OpenEnd> get_closest_midpoint_and_outside_dir(const host::Point3& pick, const host::Value& part,
                                                            DiameterChoice& dia, const FinderTexts& texts = {},
                                                            bool welded_valves = false, const Joining& joining = {});

// ---- building blocks ----

// A candidate end before the outward test, with its size (end.size; its key
// empty when none could be told).
struct FoundEnd {
  OpenEnd end;
  double measured_dy = 0;  // outside diameter measured at the end (tees, reducers), 0 otherwise
  // The direction runs from the part's other end to this one (a valve's):
  // it points out of the part as it stands.
  bool away_from_other_end = false;
};

// Steps 2 and 3a of the road: the end at the pick by the part's kind
// ("Flange", concentric "REDUCER", with welded_valves a welded valve at its
// named ends, every other kind the nearest end circle), refused when it is
// taken and the joining connects; message: the texts' "not available" text of
// that kind.
std::optional<FoundEnd> end_by_kind(const host::Point3& pick, const host::Value& part, const host::List& circles,
                                    const FinderTexts& texts, bool welded_valves, std::string& message,
                                    const Joining& joining = {});

// The part of the plant other than part and the replaced ones that meets the
// end at center already (fv::parts_meeting_at: a circle of it centred there),
// nil when the end is free.
host::Value taken_by(const host::Value& part, const host::Point3& center, const host::List& replaced = {});
// A connection to a taken end is refused naming both parts ("The end of
// Flange1 is taken by Straight1 already: nothing more is connected there !");
// answers whether it refused. A joining that does not connect never refuses.
bool refuse_taken_end(const host::Value& part, const host::Point3& center, const Joining& joining = {});

// The part's full circular edges (wire parts too), in element order; a failed
// selection counts as none.
host::List part_circles(const host::Value& part);

// "Typ" (or another key) of the part's FV_INFO as text; empty when missing or
// not a text.
std::string fv_info_text(const host::Value& part, std::string_view key);
// A number of FV_INFO: a number, or a text read with the strict number parser;
// nullopt otherwise.
std::optional<double> fv_info_number(const host::Value& part, std::string_view key);

// The circle whose centre lies nearest the pick (of centres as near within the
// typed tolerance, the first);
// nullopt for no circles. Key: "Dia1" of FV_INFO, or the measured key for
// "TEE" and "REDUCER".
std::optional<FoundEnd> nearest_end_circle(const host::Point3& pick, const host::Value& part,
                                           const host::List& circles);
// Concentric reducer: exactly 4 circle/planar-face pairs and 2 end centres, else
// the message ("For 'Reducer' one planar face at each end is expected but ~a came !"
// / "For 'Reducer' 2 circles centers are expected but ~a came !") and nullopt.
// The end nearer the pick wins; ends as near within the typed tolerance take
// the second end.
std::optional<FoundEnd> reducer_end_by_planar_faces(const host::Point3& pick, const host::Value& part,
                                                    const host::List& circles);
// Flange: the edge named "edge1", else "Cannot find marked edge on Flange to
// make connection !" and nullopt. Key: "Dia1".
std::optional<FoundEnd> flange_end_by_element_name(const host::Value& part);
// The size of the end of a tee or reducer whose "Dy1" / "Dy2" equals twice the
// largest radius of the circles centred at center (numeric tolerance): end 1
// or 2 of end_size; no key when neither does. measured_dy receives that
// diameter.
EndSize measured_size(const host::Value& part, const host::List& circles, const host::Point3& center,
                      double* measured_dy = nullptr);
// The command's key for the end (fv::table_key): the dialog's -> the size;
// another -> set it, the size; none -> the message (formatted with the end's
// key, or "Dy <d>" when no key could be told) and false. The size:
// dia.take_size's refusal is shown and answers false.
bool take_over_diameter(const FoundEnd& found, DiameterChoice& dia, const std::string& message);
// The found end's direction turned to point out of the part (see the road
// above). An end found from the part's two ends keeps its direction; for an
// elbow it is the swept tangent at that end (elbow_swept_tangent), for every
// bend angle; the box test serves where neither tells it.
host::Point3 outward_direction(const host::Value& part, const FoundEnd& found);
// An elbow's end direction (centre and axis of one end circle) turned along the
// sweep, pointing away from the elbow: the sweep of the elbow's own arc
// (fv::bend_arc), whatever its angle. nullopt when the part has no arc or the
// centre is neither of its ends.
std::optional<host::Point3> elbow_swept_tangent(const host::Value& part, const host::Point3& center,
                                                const host::Point3& direction);

// The take-over filter ("check-part"): :ok for a part whose FV_INFO "Typ" is
// one of kinds ("ELBOW" or "STRAIGHT" unless a command takes over from more),
// :error "Selected part is not a Fluvane object !" for another kind, refused
// (no status) when the part has no "Typ".
struct PartCheck {
  host::Value status;  // :ok, :error or nil
  std::string message;
};
PartCheck check_part(const host::Value& part, std::initializer_list<std::string_view> kinds = {"ELBOW", "STRAIGHT"});

}  // namespace fv
