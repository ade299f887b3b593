// Token adapters: workplanes, 2D construction geometry, wire geometry.
#include "host/kernel.hpp"
#include "host/tree.hpp"
#include "host/vec.hpp"
#include "tokens_internal.hpp"

namespace host::tokens {

namespace {

// elan_ui::create_workplane
//   :new [:name n] :pt_dir :origin p :normal d [:u_dir e]
//   :new [:name n] :pt_dir :origin o :normal :two_pt a b
//   :new [:name n] :norm_wp :origin p :normal :u
//   :new [:name n] :on_axis :c_face F :v_axis
//   :new [:name n] :pt_pt_pt a b c
//   :new [:name n] :par_face :face F
//   :copy :source W [:translate :dir_len :w s]
Value create_workplane(TokenStream& ts) {
  // choice gives the index of the word it matched, so 1 stands for :copy. That form reads no
  // :name, and the copy gets a generated one.
  if (ts.choice({"new", "copy"}) == 1) {
    ts.expect("source");
    Value src = ts.item(kWorkplane);
    // Without :translate the distance stays 0 and is still passed on to the copy.
    double s = 0;
    if (ts.accept("translate")) {
      ts.expect("dir_len");
      ts.expect("w");
      s = ts.number();
    }
    ts.finish();
    return elan_ui::create_workplane_copy(src, s);
  }
  // Only the name is ever filled in from the tokens. The owner is left as it is by default, and a
  // nil owner makes the kernel put the workplane under the model root.
  elan_ui::WpPlace at;
  if (ts.accept("name")) at.name = ts.text();
  // The case numbers are positions in this list, so a new word needs its own case and must not
  // shift the others. As the last word, :par_face falls to default.
  switch (ts.choice({"pt_dir", "norm_wp", "on_axis", "pt_pt_pt", "par_face"})) {
    case 0: {
      ts.expect("origin");
      Point3 o = ts.point3();
      ts.expect("normal");
      // :two_pt must be tested before a point is read, because otherwise the next token is taken
      // as the normal vector itself.
      if (ts.accept("two_pt")) {
        Point3 a = ts.point3();
        Point3 b = ts.point3();
        ts.finish();
        return elan_ui::create_workplane_two_pt(o, a, b, at);
      }
      Point3 d = ts.point3();
      // An empty u means that the frame is built from the origin and the normal alone.
      std::optional<Point3> u;
      if (ts.accept("u_dir")) u = ts.point3();
      ts.finish();
      return elan_ui::create_workplane_pt_dir(o, d, at, u);
    }
    case 1: {
      ts.expect("origin");
      Point3 o = ts.point3();
      ts.expect("normal");
      // :u is a fixed word here, with no value after it. The orientation comes from the current
      // workplane's frame.
      ts.expect("u");
      ts.finish();
      return elan_ui::create_workplane_norm_wp(o, at);
    }
    case 2: {
      ts.expect("c_face");
      // The filter asks for a cylinder, and the kernel call tests the surface type again before it
      // uses the axis.
      Value f = ts.item(kCylinder);
      ts.expect("v_axis");
      ts.finish();
      return elan_ui::create_workplane_on_axis(f, at);
    }
    case 3: {
      Point3 a = ts.point3();
      Point3 b = ts.point3();
      Point3 c = ts.point3();
      // As in the other forms, all tokens are read and finished before the kernel call, so the
      // model changes only after the whole list has been parsed.
      ts.finish();
      return elan_ui::create_workplane_three_pt(a, b, c, at);
    }
    default: {
      ts.expect("face");
      Value f = ts.item(kPlane);
      ts.finish();
      return elan_ui::create_workplane_par_face(f, at);
    }
  }
}

// elan::create_parallel_wp :count 1 :copy :source W :offset d
Value create_parallel_wp(TokenStream& ts) {
  ts.expect("count");
  // The count is compared as a number, so 1 passes and 2 ends in the failure message.
  if (ts.number() != 1) ts.fail("only :count 1 is supported");
  ts.expect("copy");
  ts.expect("source");
  Value src = ts.item(kWorkplane);
  ts.expect("offset");
  double d = ts.number();
  ts.finish();
  // Unlike the :copy form of create_workplane, this leaves the current workplane as it was.
  return elan::create_parallel_wp(src, d);
}

// elan::position_wp :workplane W
//   :translate :dir_len :w d | :translate :dir_len e len | :rotate :axis :u/:v/:w :rotation_angle a
Value position_wp(TokenStream& ts) {
  ts.expect("workplane");
  Value wp = ts.item(kWorkplane);
  if (ts.choice({"translate", "rotate"}) == 0) {
    ts.expect("dir_len");
    // :w moves along the workplane's own w axis and needs just a distance. Any other token is read
    // as a direction, followed by its length.
    if (ts.accept("w")) {
      double d = ts.number();
      ts.finish();
      elan::position_wp_translate_w(wp, d);
      return {};
    }
    Point3 e = ts.point3();
    double len = ts.number();
    ts.finish();
    elan::position_wp_translate(wp, e, len);
    return {};
  }
  ts.expect("axis");
  // The cast needs the enumerators U, V and W to have the values 0, 1 and 2, in the order of this
  // list: :v gives index 1.
  const auto axis = static_cast<elan::WpAxis>(ts.choice({"u", "v", "w"}));
  ts.expect("rotation_angle");
  double a = ts.number();
  ts.finish();
  elan::position_wp_rotate(wp, axis, a);
  return {};
}

// elan_ui::wp_prop :the_wp W :min_size_p1 p1 :min_size_p2 p2 :wp_border_type :full
Value wp_prop(TokenStream& ts) {
  ts.expect("the_wp");
  Value wp = ts.item(kWorkplane);
  ts.expect("min_size_p1");
  Point2 p1 = ts.point2();
  ts.expect("min_size_p2");
  Point2 p2 = ts.point2();
  ts.expect("wp_border_type");
  // :full is the one border type accepted. It is not passed on, since the kernel call takes just
  // the workplane and the two points.
  ts.expect("full");
  ts.finish();
  elan_ui::wp_prop_border(wp, p1, p2);
  return {};
}

// Inquiries on one workplane: `oli::sd_inq_wp_u_dir wp` ...
TokenAdapter wp_inquiry(Value (*fn)(const Value&)) {
  // The function pointer is captured by value, because the adapter is called long after wp_inquiry
  // has returned. item() gets no kind filter here, unlike the workplane reads above.
  return [fn](TokenStream& ts) {
    Value wp = ts.item();
    ts.finish();
    return fn(wp);
  };
}

// ppg_ui::arc :center c p q | :3_pos end1 end2 through
Value arc(TokenStream& ts) {
  // Both forms read three points, but the roles differ: after :center the first is the centre,
  // after :3_pos the last is the point the arc passes through.
  const bool center = ts.choice({"center", "3_pos"}) == 0;
  Point2 a = ts.point2();
  Point2 b = ts.point2();
  Point2 c = ts.point2();
  ts.finish();
  return center ? ppg_ui::arc_center(a, b, c) : ppg_ui::arc_3pos(a, b, c);
}

// ppg_ui::polygon p1 ... pn (closed when the first point is repeated)
Value polygon(TokenStream& ts) {
  // Reading one point before the loop means the kernel never gets an empty list. For p1 p2 p3 p1
  // the vector holds four points, the last repeating the first.
  std::vector<Point2> pts{ts.point2()};
  while (!ts.at_end()) pts.push_back(ts.point2());
  ts.finish();
  return ppg_ui::polygon(pts);
}

// ppg_ui::split q q: the same point twice.
Value split(TokenStream& ts) {
  Point2 q = ts.point2();
  Point2 q2 = ts.point2();
  ts.finish();
  // Both points are compared before the sketch is touched, then only the first is handed on.
  if (!oli::sd_vec_equal_p(q, q2))
    ts.fail("the two points of a split must be the same");
  return ppg_ui::split(q);
}

}  // namespace

void define_workplane_ops(OperationRegistry& r) {
  r.define("elan_ui::create_workplane", create_workplane);
  r.define("elan::create_parallel_wp", create_parallel_wp);
  r.define("elan::current_wp", [](TokenStream& ts) {
    Value wp = ts.item(kWorkplane);
    ts.finish();
    elan::current_wp(wp);
    // The lambda's return type is deduced, and a bare {} cannot be deduced, so the empty value is
    // spelled out. The named adapters declare Value and can return {}.
    return Value();
  });
  r.define("oli::sd_inq_curr_wp", [](TokenStream& ts) {
    ts.finish();
    return oli::sd_inq_curr_wp();
  });
  r.define("oli::sd_inq_wp_u_dir", wp_inquiry(oli::sd_inq_wp_u_dir));
  r.define("oli::sd_inq_wp_v_dir", wp_inquiry(oli::sd_inq_wp_v_dir));
  r.define("oli::sd_inq_wp_w_dir", wp_inquiry(oli::sd_inq_wp_w_dir));
  r.define("oli::sd_inq_wp_origin", wp_inquiry(oli::sd_inq_wp_origin));
  r.define("elan::position_wp", position_wp);
  r.define("elan_ui::wp_prop", wp_prop);
  r.define("oli::sd_basic_wp_profile_check_p", [](TokenStream& ts) {
    Value wp = ts.item();
    ts.finish();
    return Value(oli::sd_basic_wp_profile_check_p(wp));
  });

  // 2D geometry on the current workplane, in its (u, v) coordinates.
  r.define("ppg_ui::geometry_mode", [](TokenStream& ts) {
    // The index is turned back into a keyword, so the kernel call receives just the two modes it
    // accepts. The mode then holds for later drawing calls, not for one element.
    Value mode = Value::kw(ts.choice({"real", "construction"}) == 0 ? "real" : "construction");
    ts.finish();
    ppg_ui::geometry_mode(mode);
    return Value();
  });
  // Builds the adapter for both circle operations, which share the form :cen_rad c r. They differ
  // in the kernel: circle follows the geometry mode, while c_circle is construction geometry in
  // either mode.
  auto cen_rad = [](Value (*fn)(const Point2&, double)) {
    return [fn](TokenStream& ts) {
      ts.expect("cen_rad");
      Point2 c = ts.point2();
      double r = ts.number();
      ts.finish();
      return fn(c, r);
    };
  };
  r.define("ppg_ui::circle", cen_rad(ppg_ui::circle));
  r.define("ppg_ui::c_circle", cen_rad(ppg_ui::c_circle));
  r.define("ppg_ui::line", [](TokenStream& ts) {
    ts.expect("two_points");
    Point2 p = ts.point2();
    Point2 q = ts.point2();
    ts.finish();
    return ppg_ui::line(p, q);
  });
  r.define("ppg_ui::arc", arc);
  r.define("ppg_ui::polygon", polygon);
  r.define("ppg_ui::rectangle", [](TokenStream& ts) {
    Point2 a = ts.point2();
    Point2 b = ts.point2();
    ts.finish();
    return Value(ppg_ui::rectangle(a, b));
  });
  r.define("ppg_ui::fillet", [](TokenStream& ts) {
    ts.expect("create");
    ts.expect("fillet_radius");
    // The radius comes before the corner point, in the tokens as well as in the kernel call.
    double rad = ts.number();
    Point2 corner = ts.point2();
    ts.finish();
    return ppg_ui::fillet(rad, corner);
  });
  r.define("ppg_ui::c_line_inf", [](TokenStream& ts) {
    ts.expect("horizontal");
    double v = ts.number();
    ts.finish();
    return ppg_ui::c_line_inf_horizontal(v);
  });
  r.define("ppg_ui::create_geo_text", [](TokenStream& ts) {
    ts.expect("text");
    std::string s = ts.text();
    ts.expect("pos");
    Point2 p = ts.point2();
    ts.finish();
    return ppg_ui::create_geo_text(s, p);
  });
  r.define("ppg_ui::delete_2d", [](TokenStream& ts) {
    ts.expect("all_2d");
    ts.finish();
    ppg_ui::delete_2d_all();
    return Value();
  });
  r.define("ppg_ui::split", split);
  r.define("ppg_ui::cross_section", [](TokenStream& ts) {
    ts.expect("cross_section_part");
    Value p = ts.item(kPart);
    ts.finish();
    // The cutting plane is not in the tokens: it is the current workplane. An empty part gives an
    // empty list.
    return Value(ppg_ui::cross_section(p));
  });

  // Wire geometry.
  r.define("links_ui::create_straight", [](TokenStream& ts) {
    ts.expect("wire_part");
    Value w = ts.item(kPart);
    // Wire points are read as 3D points, unlike the (u, v) pairs of the 2D operations above, and
    // the part that takes the wire is named explicitly.
    ts.expect("two_points");
    Point3 p = ts.point3();
    Point3 q = ts.point3();
    ts.finish();
    return links_ui::create_straight(w, p, q);
  });
  r.define("links_ui::create_arc", [](TokenStream& ts) {
    ts.expect("wire_part");
    Value w = ts.item(kPart);
    ts.expect("three_points");
    Point3 s = ts.point3();
    Point3 e = ts.point3();
    Point3 m = ts.point3();
    ts.finish();
    return links_ui::create_arc(w, s, e, m);
  });
  r.define("links_ui::curve_deletion", [](TokenStream& ts) {
    Value e = ts.item(kEdge);
    ts.finish();
    links_ui::curve_deletion(e);
    return Value();
  });
}

}  // namespace host::tokens
