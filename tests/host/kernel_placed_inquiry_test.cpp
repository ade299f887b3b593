// Inquiries on a placed part (built at home, moved far away and turned
// obliquely) answer what they answer on the same part built where it stands
// (its body moved whole, as the host once asked it): element lists, records,
// points, boxes, projections, normals, picks, face centroids, angles and
// workplanes made on faces bit for bit, the volume to 1e-9.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include <gp_Trsf.hxx>

#include "host/geom/ops.hpp"
#include "host/inquiry.hpp"
#include "host/kernel.hpp"
#include "host/model.hpp"
#include "host/tree.hpp"

using namespace host;

namespace {

// The answers of one inquiry over the part's elements, flattened; element ids
// as numbers.
using Answers = std::vector<double>;

void put(Answers& a, const Point3& p) { a.insert(a.end(), {p.x, p.y, p.z}); }
void put_ids(Answers& a, const List& items) {
  a.push_back(static_cast<double>(items.size()));
  for (const Value& v : items) a.push_back(static_cast<double>(v.as_handle().elem));
}
void put(Answers& a, const std::optional<GeoRecord>& r) {
  if (!r) return a.push_back(-1);
  a.insert(a.end(), {static_cast<double>(r->kind), r->radius, r->major_radius, r->half_angle});
  put(a, r->center);
  put(a, r->direction);
}

// What every inquiry is asked about: the part, a workplane far away and
// turned (a space of its own), and points near each face of the part.
struct Asked {
  Value part;
  std::string path;  // the assembly holding the part, for picks
  Value wp;
  std::vector<Point3> near;  // one beside each face, in face order
  std::vector<Point3> on;    // one on each face, in face order
};

List faces(const Asked& q) { return oli::get_selection_in_part(SelType::Face, q.part); }
List edges(const Asked& q) { return oli::get_selection_in_part(SelType::Edge3d, q.part); }

struct Inquiry {
  const char* name;
  std::function<Answers(const Asked&)> ask;
  double rel = 0;  // 0: bit for bit
};

const std::vector<Inquiry>& inquiries() {
  static const std::vector<Inquiry> all{
      {"elements of each kind",
       [](const Asked& q) {
         Answers a;
         for (SelType t : {SelType::Face, SelType::Plane, SelType::Cylinder, SelType::Cone, SelType::Torus,
                           SelType::Edge3d, SelType::Arc3d, SelType::Circle3d})
           put_ids(a, oli::get_selection_in_part(t, q.part));
         return a;
       }},
      {"edges of each face",
       [](const Asked& q) {
         Answers a;
         for (const Value& f : faces(q))
           for (SelType t : {SelType::Edge3d, SelType::Circle3d, SelType::Arc3d})
             put_ids(a, oli::get_selection_by_face(t, f));
         return a;
       }},
      {"faces of each edge",
       [](const Asked& q) {
         Answers a;
         for (const Value& e : edges(q))
           for (SelType t : {SelType::Face, SelType::Plane, SelType::Cone}) put_ids(a, oli::get_selection_by_edge(t, e));
         return a;
       }},
      {"records of faces and edges, globally and in a workplane",
       [](const Asked& q) {
         Answers a;
         for (const List& items : {faces(q), edges(q)})
           for (const Value& x : items) {
             put(a, oli::sd_inq_geo_props(x, Space::global()));
             put(a, oli::sd_inq_geo_props(x, Space::of(q.wp)));
           }
         return a;
       }},
      {"edge ends and points along edges",
       [](const Asked& q) {
         Answers a;
         for (const Value& e : edges(q)) {
           const auto g = oli::sd_inq_edge_geo(e, Space::global());
           if (!g) {
             a.push_back(-1);
             continue;
           }
           put(a, g->start);
           put(a, g->end);
           a.insert(a.end(), {g->s_start, g->s_end});
           put(a, oli::sd_inq_edge_geo(e, Space::of(q.wp))->end);
           for (double k : {0.0, 0.3, 1.0}) put(a, oli::sd_inq_edge_pnt(e, g->s_start + k * (g->s_end - g->s_start), Space::global()).as_point3());
         }
         return a;
       }},
      {"exact boxes, globally and in a workplane",
       [](const Asked& q) {
         Answers a;
         for (const Space& s : {Space::global(), Space::of(q.wp)}) {
           const auto b = oli::sd_inq_exact_box(q.part, s);
           put(a, b->first);
           put(a, b->second);
         }
         return a;
       }},
      {"projections onto faces and normals there",
       [](const Asked& q) {
         Answers a;
         const List fs = faces(q);
         for (std::size_t i = 0; i < fs.size(); ++i) {
           const auto p = oli::sd_proj_pnt_on_face(fs[i], q.near[i]);
           if (!p) {
             a.push_back(-1);
             continue;
           }
           a.insert(a.end(), {p->u, p->v});
           put(a, p->point);
           put(a, oli::sd_inq_face_pnt_normal(fs[i], p->u, p->v).as_point3());
         }
         return a;
       }},
      {"the normal of the face a point lies on",
       [](const Asked& q) {
         Answers a;
         for (const Point3& p : q.on) {
           const auto n = face_normal_at(p);
           if (!n) {
             a.push_back(-1);
             continue;
           }
           put(a, *n);
         }
         return a;
       }},
      {"picks of faces, edges and the part",
       [](const Asked& q) {
         Answers a;
         for (const Point3& p : q.near)
           for (const std::vector<SelType>& focus : std::vector<std::vector<SelType>>{
                    {SelType::Face}, {SelType::Cylinder, SelType::Cone}, {SelType::Edge3d}, {SelType::Circle3d}}) {
             const PickAnswer r = resolve_pick(q.path, p, focus);
             if (!r.error.empty()) {  // a part without faces of the kind
               a.push_back(-1);
               continue;
             }
             a.push_back(static_cast<double>(r.item.as_handle().elem));
             put(a, r.position.value());
             a.push_back(r.moved);
           }
         return a;
       }},
      {"face centroids and angles between planar faces",
       [](const Asked& q) {
         Answers a;
         for (const Value& f : faces(q)) put(a, elan::get_vol_prop_face_centroid(f).as_point3());
         const List planes = oli::get_selection_in_part(SelType::Plane, q.part);
         for (const Value& f : planes)
           for (const Value& g : planes) a.push_back(elan::measure_angle_face_normals(f, g));
         return a;
       }},
      {"workplanes on a cylinder's axis and on a planar face",
       [](const Asked& q) {
         Answers a;
         auto frame = [&](const Value& wp) {
           for (const Value& v : {oli::sd_inq_wp_origin(wp), oli::sd_inq_wp_u_dir(wp), oli::sd_inq_wp_w_dir(wp)})
             put(a, v.as_point3());
           elan::delete_3d(wp);
         };
         for (const Value& f : oli::get_selection_in_part(SelType::Cylinder, q.part))
           frame(elan_ui::create_workplane_on_axis(f));
         for (const Value& f : oli::get_selection_in_part(SelType::Plane, q.part))
           frame(elan_ui::create_workplane_par_face(f));
         return a;
       }},
      {"the volume", [](const Asked& q) { return Answers{oli::part_volume(q.part)}; }, 1e-9},
      {"the centre of mass",
       [](const Asked& q) {
         Answers a;
         put(a, oli::part_centroid(q.part).value());
         return a;
       },
       1e-9},
  };
  return all;
}

// The parts: a turned part of planes, cylinders and a cone, and a bend of a
// tube (a torus and two discs), each built at home on the workplane normal to
// y through the origin.
struct Shape {
  const char* name;
  std::function<void(const Value& part, const Value& wp)> build;
};

const std::vector<Shape>& shapes() {
  static const std::vector<Shape> all{
      {"turned part",
       [](const Value& part, const Value& wp) {
         ppg_ui::polygon({{0, 0}, {40, 0}, {40, 30}, {25, 50}, {25, 80}, {0, 80}, {0, 0}});
         const Point3 v = oli::sd_inq_wp_v_dir(wp).as_point3();
         elan::turn({.part = part, .wp = wp, .axis = elan::TurnOpts::Axis::TwoPoints, .a = {0, 0, 0}, .b = v,
                     .angle = 2 * std::numbers::pi, .keep_wp = true});
       }},
      {"bend of a tube",
       [](const Value& part, const Value& wp) {
         ppg_ui::circle({60, 0}, 12);
         ppg_ui::circle({60, 0}, 10);
         const Point3 v = oli::sd_inq_wp_v_dir(wp).as_point3();
         elan::turn({.part = part, .wp = wp, .axis = elan::TurnOpts::Axis::TwoPoints, .a = {0, 0, 0}, .b = v,
                     .angle = std::numbers::pi / 2, .keep_wp = true});
       }},
  };
  return all;
}

gp_Trsf trsf(const Placement& p) {
  gp_Trsf t;
  t.SetValues(p.r[0], p.r[1], p.r[2], p.t[0], p.r[3], p.r[4], p.r[5], p.t[1], p.r[6], p.r[7], p.r[8], p.t[2]);
  return t;
}

class PlacedInquiry : public ::testing::TestWithParam<int> {
protected:
  void SetUp() override {
    model().reset();
    ppg_ui::geometry_mode(Value::kw("real"));
  }
  const Shape& shape() const { return shapes()[static_cast<std::size_t>(GetParam())]; }
};

// Each inquiry on the part placed 20 km away and turned, then on the same
// part built there: the same answers.
TEST_P(PlacedInquiry, AnswersAsThePartBuiltWhereItStands) {
  const Value a = elan_ui::create_assembly("/", "A");
  const Value part = elan_ui::create_part(a, "P");
  const Value home = elan_ui::create_workplane_pt_dir({0, 0, 0}, {0, 1, 0}, {.name = "Home"});
  shape().build(part, home);
  const Point3 o{18765.4321, -12345.678, 9876.54321}, e{0.48, -0.6, 0.64};
  elan::position_pa_match(part, {0, 0, 0}, o, {0, 1, 0}, e, {1, 0, 0}, {o.x + 0.3, o.y + 0.2, o.z + 1});
  ASSERT_FALSE(model().get(model().pathname_to_obj("/A/P"))->placement.is_identity());
  Asked q{part, "/A", elan_ui::create_workplane_pt_dir({-9000.25, 4000.5, 15000.75}, {0.36, 0.48, -0.8}, {.name = "Far"}),
          {}, {}};
  ASSERT_GE(faces(q).size(), 3u);
  for (const Value& f : faces(q)) {
    const Point3 p = oli::sd_get_pnt_on_face(f, Space::global()).as_point3();
    q.on.push_back(p);
    q.near.push_back({p.x + 1.5, p.y - 0.75, p.z + 0.5});
  }
  std::vector<Answers> placed;
  for (const Inquiry& i : inquiries()) placed.push_back(i.ask(q));

  // The same part built where it stands: its body moved whole, in place of the placed one.
  const Object* o_placed = model().get(model().pathname_to_obj("/A/P"));
  auto contents = std::make_shared<PartContents>(*o_placed->contents);
  contents->body = std::make_shared<geom::Body>(geom::transform(*o_placed->contents->body, trsf(o_placed->placement)).body);
  elan::delete_3d(part);
  const Value b = elan_ui::create_part(a, "P");
  Object* o_built = model().get(model().pathname_to_obj("/A/P"));
  ASSERT_TRUE(o_built->placement.is_identity());
  o_built->contents = contents;
  q.part = b;
  for (std::size_t k = 0; k < inquiries().size(); ++k) {
    const Inquiry& i = inquiries()[k];
    SCOPED_TRACE(i.name);
    const Answers built = i.ask(q);
    ASSERT_EQ(placed[k].size(), built.size());
    ASSERT_FALSE(built.empty());
    for (std::size_t n = 0; n < built.size(); ++n) {
      if (i.rel == 0)
        EXPECT_EQ(placed[k][n], built[n]) << "answer " << n;
      else
        EXPECT_NEAR(placed[k][n], built[n], i.rel * std::abs(built[n])) << "answer " << n;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Parts, PlacedInquiry, ::testing::Range(0, static_cast<int>(shapes().size())),
                         [](const ::testing::TestParamInfo<int>& info) {
                           std::string n = shapes()[static_cast<std::size_t>(info.param)].name;
                           for (char& c : n)
                             if (c == ' ') c = '_';
                           return n;
                         });

}  // namespace
