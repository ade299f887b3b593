// Round faces drawn round at any zoom: a geometry's triangles cut finer,
// every new node on the curve that its edge's two nodes and their normals
// give. The normals of two nodes on a circle of a cylinder, cone, sphere or
// torus point away from one centre (P - s N is the same point for both), so
// the edge is bent along that circle; a plane's edge on another face's circle
// (a pipe's end) takes that face's curve, so the two stay joined.
import * as THREE from 'three';

// Normals closer than this (radians) leave their edge straight; further apart
// than the widest angle a tessellation gives a segment, they meet at a crease.
const FLAT = 1e-3, CREASE = 1.2;

// The curve an edge a -> b follows, in model coordinates: the arc about the
// centre its two normals point away from (P - s N the same for both, within a
// tenth of its height: circles of cylinders, cones, spheres, tori, and a
// cylinder's helices), else the parabola of the normals' turn along it (a
// saddle's diagonal); with the largest distance from its chord. Null: straight.
function curveOf(P, N, a, b) {
  const d = [0, 0, 0], dn = [0, 0, 0];
  let dd = 0, nn = 0, dnd = 0, cos = 0;
  for (let k = 0; k < 3; ++k) {
    d[k] = P[3 * b + k] - P[3 * a + k];
    dn[k] = N[3 * b + k] - N[3 * a + k];
    dd += d[k] * d[k];
    nn += dn[k] * dn[k];
    dnd += d[k] * dn[k];
    cos += N[3 * a + k] * N[3 * b + k];
  }
  const angle = Math.acos(Math.max(-1, Math.min(1, cos)));
  if (!(angle > FLAT && angle < CREASE) || !(nn > 0)) return null;
  const chord = Math.sqrt(dd);
  const s = dnd / nn;
  const bulge = Math.abs(s) * (1 - Math.cos(angle / 2));
  let ra = 0, rb = 0;
  for (let k = 0; k < 3; ++k) {
    const r = d[k] - s * dn[k];
    ra += r * N[3 * a + k];
    rb += r * N[3 * b + k];
  }
  if (Math.abs(ra) + Math.abs(rb) <= 0.1 * bulge && bulge < 0.5 * chord) return { a, b, arc: true, s, bulge };
  const h = dnd / 8;
  if (!(Math.abs(h) < 0.25 * chord)) return null;
  const m = [N[3 * a] + N[3 * b], N[3 * a + 1] + N[3 * b + 1], N[3 * a + 2] + N[3 * b + 2]];
  const len = Math.hypot(m[0], m[1], m[2]) || 1;
  return { a, b, arc: false, h, m: m.map((x) => x / len), bulge: Math.abs(h) };
}

// The point at t (from the curve's a to its b) of a curve, or of the chord a -> b.
function curvePoint(P, N, c, a, b, t, out) {
  if (!c) {
    for (let k = 0; k < 3; ++k) out[k] = (1 - t) * P[3 * a + k] + t * P[3 * b + k];
    return out;
  }
  if (!c.arc) {
    const lift = 4 * c.h * t * (1 - t);
    for (let k = 0; k < 3; ++k) out[k] = (1 - t) * P[3 * c.a + k] + t * P[3 * c.b + k] + lift * c.m[k];
    return out;
  }
  const { s } = c;
  const m = [0, 0, 0];
  for (let k = 0; k < 3; ++k) m[k] = (1 - t) * N[3 * c.a + k] + t * N[3 * c.b + k];
  const len = Math.hypot(m[0], m[1], m[2]) || 1;
  for (let k = 0; k < 3; ++k)
    out[k] = (1 - t) * (P[3 * c.a + k] - s * N[3 * c.a + k]) + t * (P[3 * c.b + k] - s * N[3 * c.b + k]) + (s * m[k]) / len;
  return out;
}

// The shape operator S of a triangle's surface in its plane (e1, e2), fitted
// to its edges' turn of the normal (dN = S dx): [a, b, c] of [[a, b], [b, c]].
function shapeOf(P, N, v, e1, e2) {
  // Normal equations of rows [dx, dy, 0] -> nx and [0, dx, dy] -> ny.
  const A = [0, 0, 0, 0, 0, 0, 0, 0, 0], y = [0, 0, 0];
  for (let k = 0; k < 3; ++k) {
    const i = v[k], j = v[(k + 1) % 3];
    let dx = 0, dy = 0, nx = 0, ny = 0;
    for (let q = 0; q < 3; ++q) {
      const d = P[3 * j + q] - P[3 * i + q], dn = N[3 * j + q] - N[3 * i + q];
      dx += d * e1[q];
      dy += d * e2[q];
      nx += dn * e1[q];
      ny += dn * e2[q];
    }
    const rows = [[dx, dy, 0, nx], [0, dx, dy, ny]];
    for (const r of rows) {
      for (let p = 0; p < 3; ++p) {
        for (let q = 0; q < 3; ++q) A[3 * p + q] += r[p] * r[q];
        y[p] += r[p] * r[3];
      }
    }
  }
  const m = new THREE.Matrix3().set(A[0], A[1], A[2], A[3], A[4], A[5], A[6], A[7], A[8]);
  if (Math.abs(m.determinant()) < 1e-30) return [0, 0, 0];
  const u = new THREE.Vector3(...y).applyMatrix3(m.invert());
  return [u.x, u.y, u.z];
}

// What refining a geometry needs, worked out once: its nodes and normals in
// the model's frame (through one instance's matrix: all are rigid copies),
// every edge's own curve, and the curve an edge on a plane takes over from
// the face beside it.
export function prepare(geometry, matrix) {
  const pos = geometry.getAttribute('position'), nor = geometry.getAttribute('normal');
  const index = geometry.getIndex();
  const count = pos.count;
  const P = new Float64Array(3 * count), N = new Float64Array(3 * count);
  const normalMatrix = new THREE.Matrix3().getNormalMatrix(matrix);
  const v = new THREE.Vector3();
  for (let i = 0; i < count; ++i) {
    v.fromBufferAttribute(pos, i).applyMatrix4(matrix);
    P[3 * i] = v.x;
    P[3 * i + 1] = v.y;
    P[3 * i + 2] = v.z;
    v.fromBufferAttribute(nor, i).applyMatrix3(normalMatrix).normalize();
    N[3 * i] = v.x;
    N[3 * i + 1] = v.y;
    N[3 * i + 2] = v.z;
  }
  const tris = index ? index.array : Array.from({ length: count }, (_, i) => i);
  // Edges by their nodes, lower first; how many triangles use each.
  const edges = new Map();
  const key = (a, b) => (a < b ? a * count + b : b * count + a);
  for (let t = 0; t < tris.length; t += 3)
    for (let k = 0; k < 3; ++k) {
      const a = tris[t + k], b = tris[t + ((k + 1) % 3)], id = key(a, b);
      const e = edges.get(id);
      if (e) ++e.uses;
      else edges.set(id, { curve: curveOf(P, N, Math.min(a, b), Math.max(a, b)), uses: 1, over: null, flip: false });
    }
  // Edges on a face's border meet another face's edge at the same two points
  // (its own nodes, equal within a quantisation step or a rounding): the one
  // that bends more is the curve both follow.
  if (!geometry.boundingBox) geometry.computeBoundingBox();
  const size = geometry.boundingBox.getSize(new THREE.Vector3()).length();
  const tol = pos.array instanceof Float32Array || pos.array instanceof Float64Array ? 1e-6 * size : 1.5;
  const cells = new Map(), place = new Map();
  const cell = (x) => Math.floor(x / (2 * tol));
  // The first node found within the tolerance stands for a place.
  const where = (i) => {
    if (place.has(i)) return place.get(i);
    const x = pos.getX(i), y = pos.getY(i), z = pos.getZ(i);
    const cx = cell(x), cy = cell(y), cz = cell(z);
    let found = -1;
    for (let dx = -1; dx <= 1 && found < 0; ++dx)
      for (let dy = -1; dy <= 1 && found < 0; ++dy)
        for (let dz = -1; dz <= 1 && found < 0; ++dz)
          for (const j of cells.get((cx + dx) + ',' + (cy + dy) + ',' + (cz + dz)) || [])
            if (Math.abs(pos.getX(j) - x) <= tol && Math.abs(pos.getY(j) - y) <= tol && Math.abs(pos.getZ(j) - z) <= tol) {
              found = place.get(j);
              break;
            }
    if (found < 0) {
      found = i;
      const k = cx + ',' + cy + ',' + cz;
      if (!cells.has(k)) cells.set(k, []);
      cells.get(k).push(i);
    }
    place.set(i, found);
    return found;
  };
  const borders = new Map();
  for (const [id, e] of edges) {
    if (e.uses !== 1) continue;
    const a = Math.floor(id / count), b = id % count;
    const pa = where(a), pb = where(b);
    if (pa === pb) continue;
    const k = key(pa, pb);
    let list = borders.get(k);
    if (!list) borders.set(k, (list = []));
    list.push({ e, a, forward: pa < pb });
  }
  for (const list of borders.values()) {
    if (list.length < 2) continue;
    let best = null;
    for (const x of list) if (x.e.curve && (!best || x.e.curve.bulge > best.e.curve.bulge)) best = x;
    if (!best) continue;
    for (const x of list)
      if (x !== best) {
        x.e.over = best.e.curve;
        x.e.flip = x.forward !== best.forward;
      }
  }
  let bulge = 0;
  for (const e of edges.values()) {
    const c = e.over || e.curve;
    if (c) bulge = Math.max(bulge, c.bulge);
  }
  return { P, N, tris, edges, key, count, bulge, matrix: matrix.clone() };
}

// The geometry with every bent triangle cut into n x n, its nodes on the
// arcs, in the geometry's own frame again; flat triangles stay as they are.
export function refine(prepared, n) {
  const { P, N, tris, edges, key, matrix } = prepared;
  const inverse = matrix.clone().invert();
  const toLocal = new THREE.Matrix3().setFromMatrix4(matrix).transpose();
  const perBent = ((n + 1) * (n + 2)) / 2;
  // Bent triangles: an edge with its own arc or one taken over.
  const bent = [];
  let flat = 0;
  for (let t = 0; t < tris.length; t += 3) {
    let b = false;
    for (let k = 0; k < 3 && !b; ++k) {
      const e = edges.get(key(tris[t + k], tris[t + ((k + 1) % 3)]));
      b = !!(e.curve || e.over);
    }
    if (b) bent.push(t);
    else ++flat;
  }
  const nodes = bent.length * perBent + flat * 3;
  const position = new Float32Array(3 * nodes), normal = new Float32Array(3 * nodes);
  const indices = new Uint32Array(3 * (bent.length * n * n + flat));
  let node = 0, at = 0;
  const p = new Float64Array(3), m = new THREE.Vector3(), q = new THREE.Vector3();
  const emit = (x, y, z, nx, ny, nz) => {
    q.set(x, y, z).applyMatrix4(inverse);
    position[3 * node] = q.x;
    position[3 * node + 1] = q.y;
    position[3 * node + 2] = q.z;
    m.set(nx, ny, nz).applyMatrix3(toLocal).normalize();
    normal[3 * node] = m.x;
    normal[3 * node + 1] = m.y;
    normal[3 * node + 2] = m.z;
    return node++;
  };
  let b = 0;
  for (let t = 0; t < tris.length; t += 3) {
    const v = [tris[t], tris[t + 1], tris[t + 2]];
    if (bent[b] !== t) {
      for (const i of v) indices[at++] = emit(P[3 * i], P[3 * i + 1], P[3 * i + 2], N[3 * i], N[3 * i + 1], N[3 * i + 2]);
      continue;
    }
    ++b;
    // The triangle's three edges, each with the curve it follows: its own,
    // or the one taken over from the face beside it.
    const sides = [0, 1, 2].map((k) => {
      const i = v[k], j = v[(k + 1) % 3], e = edges.get(key(i, j));
      return { i, j, k, e, follows: e.over || e.curve, flip: !!e.over && e.flip };
    });
    // How the inside is made. Normals that agree on one centre (a cylinder's,
    // a sphere's, a torus's outside): from them, exactly on those surfaces.
    // Normals that turn by a crease's angle (a blend far smaller than the
    // triangle): from the edges alone, as on a plane. Else (saddles): the
    // quadratic surface of the triangle's fitted shape operator.
    let smooth = true;
    for (let k = 0; k < 3; ++k) {
      const i = v[k], j = v[(k + 1) % 3];
      if (N[3 * i] * N[3 * j] + N[3 * i + 1] * N[3 * j + 1] + N[3 * i + 2] * N[3 * j + 2] < Math.cos(CREASE)) smooth = false;
    }
    const own = sides.map((x) => x.e.curve).filter(Boolean);
    const offsets = own.map((c) => c.s);
    const centred = smooth && own.length > 0 && own.every((c) => c.arc) &&
      (offsets.every((x) => x > 0) || offsets.every((x) => x < 0)) &&
      Math.max(...offsets.map(Math.abs)) <= 4 * Math.min(...offsets.map(Math.abs));
    const mode = !smooth ? 'edges' : centred ? 'centre' : 'shape';
    let e1 = null, e2 = null, tn = null, S = null;
    const x2 = [[0, 0], [0, 0], [0, 0]];
    if (mode === 'shape') {
      const A = v[0], B = v[1], C = v[2];
      const u = [0, 1, 2].map((k) => P[3 * B + k] - P[3 * A + k]), w = [0, 1, 2].map((k) => P[3 * C + k] - P[3 * A + k]);
      tn = [u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0]];
      let len = Math.hypot(...tn) || 1;
      tn = tn.map((x) => x / len);
      len = Math.hypot(...u) || 1;
      e1 = u.map((x) => x / len);
      e2 = [tn[1] * e1[2] - tn[2] * e1[1], tn[2] * e1[0] - tn[0] * e1[2], tn[0] * e1[1] - tn[1] * e1[0]];
      S = shapeOf(P, N, v, e1, e2);
      for (let k = 0; k < 3; ++k)
        for (let q = 0; q < 3; ++q) {
          const d = P[3 * v[k] + q] - P[3 * A + q];
          x2[k][0] += d * e1[q];
          x2[k][1] += d * e2[q];
        }
    }
    // Height of the fitted surface over the triangle's plane at weights w.
    const lift = (w) => {
      const cx = w[0] * x2[0][0] + w[1] * x2[1][0] + w[2] * x2[2][0], cy = w[0] * x2[0][1] + w[1] * x2[1][1] + w[2] * x2[2][1];
      let h = 0;
      for (let k = 0; k < 3; ++k) {
        const dx = x2[k][0] - cx, dy = x2[k][1] - cy;
        h += w[k] * (S[0] * dx * dx + 2 * S[1] * dx * dy + S[2] * dy * dy);
      }
      return h / 2;
    };
    // The inside at weights w, before the edges' corrections.
    const inside = (w, out) => {
      let s = 0, sum = 0;
      if (mode === 'centre')
        for (const side of sides) {
          if (!side.e.curve) continue;
          const ww = w[side.k] * w[(side.k + 1) % 3];
          sum += ww;
          s += ww * side.e.curve.s;
        }
      s = sum > 0 ? s / sum : 0;
      let nx = 0, ny = 0, nz = 0;
      for (let k = 0; k < 3; ++k) {
        nx += w[k] * N[3 * v[k]];
        ny += w[k] * N[3 * v[k] + 1];
        nz += w[k] * N[3 * v[k] + 2];
      }
      const len = Math.hypot(nx, ny, nz) || 1;
      out[0] = (s * nx) / len;
      out[1] = (s * ny) / len;
      out[2] = (s * nz) / len;
      for (let k = 0; k < 3; ++k)
        for (let d = 0; d < 3; ++d) out[d] += w[k] * (P[3 * v[k] + d] - s * N[3 * v[k] + d]);
      if (mode === 'shape') {
        const h = lift(w);
        for (let d = 0; d < 3; ++d) out[d] += h * tn[d];
      }
      return out;
    };
    const first = node;
    const want = [0, 0, 0], has = [0, 0, 0], ws = [0, 0, 0];
    for (let r = 0; r <= n; ++r)
      for (let c = 0; c <= n - r; ++c) {
        // Barycentric weights of v0, v1, v2.
        const w = [(n - r - c) / n, c / n, r / n];
        inside(w, p);
        // Each edge's curve where the inside runs along it, the difference
        // fading towards the opposite corner.
        for (const side of sides) {
          const wi = w[side.k], wj = w[(side.k + 1) % 3], along = wi + wj;
          // Centred on its own arc or straight, the inside follows the edge already.
          if (along <= 0 || (mode !== 'shape' && side.follows === side.e.curve && (mode === 'centre' || !side.follows))) continue;
          const tij = wj / along;
          const lower = side.i < side.j, tt = lower ? tij : 1 - tij;
          const lo = lower ? side.i : side.j, hi = lower ? side.j : side.i;
          curvePoint(P, N, side.follows, lo, hi, side.flip ? 1 - tt : tt, want);
          ws[0] = ws[1] = ws[2] = 0;
          ws[side.k] = 1 - tij;
          ws[(side.k + 1) % 3] = tij;
          inside(ws, has);
          for (let k = 0; k < 3; ++k) p[k] += along * (want[k] - has[k]);
        }
        let nx = 0, ny = 0, nz = 0;
        for (let k = 0; k < 3; ++k) {
          nx += w[k] * N[3 * v[k]];
          ny += w[k] * N[3 * v[k] + 1];
          nz += w[k] * N[3 * v[k] + 2];
        }
        emit(p[0], p[1], p[2], nx, ny, nz);
      }
    // The grid's triangles, wound as the triangle is.
    const row = (r) => first + r * (n + 1) - (r * (r - 1)) / 2;
    for (let r = 0; r < n; ++r)
      for (let c = 0; c < n - r; ++c) {
        const a = row(r) + c, bb = a + 1, d = row(r + 1) + c;
        indices[at++] = a;
        indices[at++] = bb;
        indices[at++] = d;
        if (c < n - r - 1) {
          indices[at++] = bb;
          indices[at++] = d + 1;
          indices[at++] = d;
        }
      }
  }
  const g = new THREE.BufferGeometry();
  g.setAttribute('position', new THREE.BufferAttribute(position, 3));
  g.setAttribute('normal', new THREE.BufferAttribute(normal, 3));
  g.setIndex(new THREE.BufferAttribute(indices, 1));
  g.computeBoundingSphere();
  return g;
}

// Triangles a refinement at n makes of a prepared geometry, at most.
export function trianglesAt(geometry, n) {
  const index = geometry.getIndex();
  const count = (index ? index.count : geometry.getAttribute('position').count) / 3;
  return count * n * n;
}
