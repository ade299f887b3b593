// The model page: draws the embedded glTF with the scene record that fluvane
// writes beside it (parts, tree, colours, attributes, annotation layers).
//
// The page's state is readable from outside (tests, `fluvane render`) through
// data- attributes on <body>: data-fv-state ("loading", "ready" or "error"),
// data-fv-meshes, data-fv-parts, data-fv-shown (parts shown now),
// data-fv-first-frame-ms (the page's first picture: a large model's boxes),
// data-fv-full-frame-ms (the whole model's first frame), data-fv-draw-calls
// (that frame's),
// data-fv-error, data-fv-pick (the journal line of
// the last pick), data-fv-revision (the model's revision when served live),
// data-fv-shell ("ended" when the serving shell has ended, "replaced")
// and, with #probe=SYSID,... in the address, data-fv-probe: for each part a
// page pixel [x, y] where that part is the nearest thing drawn, or null.
// Address options: #view=iso|top|front|right, ui=0 (the picture only).
// window.fluvaneView answers for tests: pickAt(x, y) (what a click there
// picks), hitAt(x, y) (what is drawn there), pixels(sysid) (where a part
// lies on the page) and camera(); data-fv-hover holds the sysid under the
// pointer, data-fv-waiting the shell's prompt while it waits for a pick,
// data-fv-refused why the shell did not take the last pick sent.
//
// Served by `fluvane shell --view`, the page listens to the shell's events:
// after each change it fetches what changed and draws it in place, keeping
// the camera, and while the shell waits for a pick, a click sends the pick to
// the shell.
//
// Parts of one colour are drawn together: their glTF geometries in one
// batch, a draw call, each part's pieces instances placed by its matrices
// and shown or hidden one by one; picking, fitting and highlighting use each
// part's own triangles, never drawn.
import * as THREE from 'three';
import { OrbitControls } from 'three/addons/controls/OrbitControls.js';
import { CSS2DRenderer, CSS2DObject } from 'three/addons/renderers/CSS2DRenderer.js';
import { restoreInstantiate } from './wasm_at_once.js';
import { MeshoptDecoder } from 'three/addons/libs/meshopt_decoder.module.js';
import { prepare, refine, trianglesAt } from './refine.js';

restoreInstantiate();

const body = document.body;
const params = new URLSearchParams(location.hash.slice(1));

function fail(e) {
  body.dataset.fvState = 'error';
  body.dataset.fvError = String(e && e.message ? e.message : e);
  console.error('fluvane-view error: ' + body.dataset.fvError);
}

// Camera directions (from the target towards the eye) and up vectors, in model
// coordinates (mm, z up).
const VIEWS = {
  iso: { dir: [1, -1, 1], up: [0, 0, 1] },
  top: { dir: [0, 0, 1], up: [0, 1, 0] },
  front: { dir: [0, -1, 0], up: [0, 0, 1] },
  right: { dir: [1, 0, 0], up: [0, 0, 1] },
};

// Triangles drawn with multisampling at most.
const MULTISAMPLE_LIMIT = 500000;
// A model of more triangles shows its parts' boxes first: in software its
// triangles take a good part of a second to decode and draw.
const SKETCH_FROM = 100000;
// Two clicks on the same point within this time are one double click.
const DOUBLE_CLICK_MS = 600;
// A click or hover within this many pixels of a part picks it: bolts, nuts
// and gaskets are a few pixels wide when the whole plant is in view.
const PICK_TOLERANCE = 5;
// Pick rays around the pointer: the centre, then rings a pixel apart out to
// the tolerance, their rays about a pixel apart.
const PICK_OFFSETS = [[0, 0]];
for (let r = 1; r <= PICK_TOLERANCE; ++r)
  for (let k = 0, n = Math.ceil(2 * Math.PI * r); k < n; ++k)
    PICK_OFFSETS.push([r * Math.cos((2 * k * Math.PI) / n), r * Math.sin((2 * k * Math.PI) / n)]);
// Side panels open at first only where the drawing keeps most of the window.
const TREE_OPEN_FROM = 1000, INFO_OPEN_FROM = 1400;
// Up to this width (a phone) an opened panel lies over the drawing (the page's style).
const PHONE_WIDTH = 700;
// Size of the axis triad in the drawing's corner, pixels.
const TRIAD = 84;
// Round faces are cut finer until their chord height on screen is at most
// this many pixels, at most REFINE_MOST times along an edge, with at most
// REFINE_BUDGET triangles refined in all.
const REFINE_TARGET = 0.2, REFINE_MOST = 32, REFINE_BUDGET = 4e6;
// The drawing shows at least this many millimetres across its height.
const NEAREST_MM = 50;
// A part thinner than this many pixels is also drawn as its axis and middle.
const STAND_IN_BELOW = 1.5;

function decodeBase64(text) {
  if (Uint8Array.fromBase64) return Uint8Array.fromBase64(text).buffer;
  const bin = atob(text.replace(/\s+/g, ''));
  const bytes = new Uint8Array(bin.length);
  for (let i = 0; i < bin.length; ++i) bytes[i] = bin.charCodeAt(i);
  return bytes.buffer;
}

// The binary glTF that fluvane writes: per part a top-level node named by its
// sysid; below it nodes with matrices (or TRS) and meshes of indexed triangles
// with positions and normals, their views compressed by meshoptimizer
// (decoded by the decoder three.js ships) and quantised (16-bit positions
// dequantised by the node's matrix, 16-bit normals). Answers Map(node name ->
// [{geometry, matrix}]), one geometry per glTF primitive, shared where the
// file shares it; a node without a mesh answers an empty list.
const COMPONENTS = { 5120: Int8Array, 5121: Uint8Array, 5122: Int16Array, 5123: Uint16Array, 5125: Uint32Array, 5126: Float32Array };
const WIDTH = { SCALAR: 1, VEC2: 2, VEC3: 3, VEC4: 4 };
// The glTF's JSON read from its binary (readGlb takes either).
function glbOf(buffer) {
  const view = new DataView(buffer);
  if (buffer.byteLength < 20 || view.getUint32(0, true) !== 0x46546c67) throw new Error('the embedded model is not binary glTF');
  const jsonLength = view.getUint32(12, true);
  const gltf = JSON.parse(new TextDecoder().decode(new Uint8Array(buffer, 20, jsonLength)));
  return { buffer, gltf, binStart: 20 + jsonLength + 8 };
}
function readGlb(glb) {
  const { buffer, gltf, binStart } = glb.gltf ? glb : glbOf(glb);
  // A view's bytes: as they are in the file, or decoded once.
  const decoded = new Map();
  function viewBytes(i) {
    const bv = gltf.bufferViews[i];
    const ext = bv.extensions && bv.extensions.EXT_meshopt_compression;
    if (!ext) return { bytes: buffer, at: binStart + (bv.byteOffset || 0) };
    if (!decoded.has(i)) {
      if (!MeshoptDecoder.supported) throw new Error('this browser cannot decode the model (no WebAssembly)');
      const target = new Uint8Array(ext.count * ext.byteStride);
      const source = new Uint8Array(buffer, binStart + (ext.byteOffset || 0), ext.byteLength);
      MeshoptDecoder.decodeGltfBuffer(target, ext.count, ext.byteStride, source, ext.mode, ext.filter);
      decoded.set(i, target.buffer);
    }
    return { bytes: decoded.get(i), at: 0 };
  }
  const arrays = new Map();
  function accessor(i) {
    if (arrays.has(i)) return arrays.get(i);
    const a = gltf.accessors[i];
    const bv = gltf.bufferViews[a.bufferView];
    const Type = COMPONENTS[a.componentType];
    const width = WIDTH[a.type];
    if (!Type || !width || (bv.byteStride && bv.byteStride % Type.BYTES_PER_ELEMENT)) throw new Error('unsupported glTF accessor ' + i);
    const { bytes, at } = viewBytes(a.bufferView);
    const offset = at + (a.byteOffset || 0);
    const stride = bv.byteStride ? bv.byteStride / Type.BYTES_PER_ELEMENT : width;
    const aligned = offset % Type.BYTES_PER_ELEMENT === 0;
    let array, size = width;
    if (stride === width) {
      const n = a.count * width;
      // Typed arrays need aligned offsets; copy when the file does not align.
      array = aligned ? new Type(bytes, offset, n) : new Type(bytes.slice(offset, offset + n * Type.BYTES_PER_ELEMENT));
    } else if (width === 3 && stride === 4 && aligned) {
      // Padded nodes (quantised positions and normals) are read where they
      // lie, four values a node, the fourth unused.
      array = new Type(bytes, offset, a.count * 4);
      size = 4;
    } else {
      const from = new Type(bytes.slice(offset, offset + ((a.count - 1) * stride + width) * Type.BYTES_PER_ELEMENT));
      array = new Type(a.count * width);
      for (let v = 0; v < a.count; ++v)
        for (let k = 0; k < width; ++k) array[v * width + k] = from[v * stride + k];
    }
    const attribute = new THREE.BufferAttribute(array, size, !!a.normalized);
    arrays.set(i, attribute);
    return attribute;
  }
  // One geometry per set of accessors: the writer gives every node a mesh of
  // its own, sharing the accessors of equal parts.
  const geometries = new Map();
  function geometry(mesh, k) {
    const p = gltf.meshes[mesh].primitives[k];
    const key = [p.mode, p.attributes.POSITION, p.attributes.NORMAL, p.indices].join(':');
    if (geometries.has(key)) return geometries.get(key);
    let g = null;
    if ((p.mode === undefined || p.mode === 4) && p.attributes.POSITION !== undefined) {
      g = new THREE.BufferGeometry();
      g.setAttribute('position', accessor(p.attributes.POSITION));
      if (p.attributes.NORMAL !== undefined) g.setAttribute('normal', accessor(p.attributes.NORMAL));
      if (p.indices !== undefined) g.setIndex(accessor(p.indices));
      if (!g.getAttribute('normal')) g.computeVertexNormals();
      // The box of integer positions is the accessor's own: no node is read for it.
      const pa = gltf.accessors[p.attributes.POSITION];
      if (!pa.normalized && Array.isArray(pa.min) && Array.isArray(pa.max) && pa.min.length === 3 && pa.max.length === 3) {
        g.boundingBox = new THREE.Box3(new THREE.Vector3(...pa.min), new THREE.Vector3(...pa.max));
        g.boundingSphere = g.boundingBox.getBoundingSphere(new THREE.Sphere());
      }
      // The chord height of its round faces, mm: whether refining shows.
      const extras = gltf.meshes[mesh].extras;
      g.userData.bulge = extras && typeof extras.fv_bulge === 'number' ? extras.fv_bulge : 0;
    }
    geometries.set(key, g);
    return g;
  }
  const out = new Map();
  eachMeshNode(gltf, (name, mesh, m) => {
    if (!out.has(name)) out.set(name, []);
    if (mesh === undefined) return;
    gltf.meshes[mesh].primitives.forEach((_, k) => {
      const g = geometry(mesh, k);
      if (g) out.get(name).push({ geometry: g, matrix: m });
    });
  });
  return out;
}

// Calls f(part's node name, mesh or undefined, matrix in model coordinates)
// for every node below each top-level node of the glTF's scene, in order.
function eachMeshNode(gltf, f) {
  function walk(i, outer, name) {
    const node = gltf.nodes[i];
    const m = new THREE.Matrix4();
    if (node.matrix) m.fromArray(node.matrix);
    else if (node.translation || node.rotation || node.scale)
      m.compose(new THREE.Vector3(...(node.translation || [0, 0, 0])), new THREE.Quaternion(...(node.rotation || [0, 0, 0, 1])), new THREE.Vector3(...(node.scale || [1, 1, 1])));
    m.premultiply(outer);
    f(name, node.mesh, m);
    for (const c of node.children || []) walk(c, m, name);
  }
  const roots = gltf.scenes ? gltf.scenes[gltf.scene || 0].nodes : [];
  for (const i of roots) walk(i, new THREE.Matrix4(), gltf.nodes[i].name);
}

// The pieces of a glTF text held in the page (base64), none for an empty one.
function piecesOf(text) {
  return /\S/.test(text) ? readGlb(decodeBase64(text)) : new Map();
}

// What the page holds of the model: the scene record's parts by sysid in
// their order, each part's triangles, the tree, layers and windows. The
// page's first model is the one it carries; the shell's changes are applied
// to it (applyChange) and then to the drawing.
function modelOf(data, pieces) {
  return {
    title: data.title,
    background: data.background,
    parts: new Map(data.parts.map((p) => [p.sysid, p])),
    pieces,
    objects: data.objects,
    layers: data.layers || [],
    windows: data.windows || [],
    revision: data.revision,
    live: data.live,
  };
}

// Applies one change the shell sent (its record and the glTF of the parts
// whose triangles it replaces) to the model; answers what changed: parts
// removed, parts whose record or triangles are new, the tree's spliced rows,
// whether the layers and windows changed.
function applyChange(model, change, pieces) {
  const what = { removed: [], changed: new Set(), before: new Map(), objects: null, layers: false, windows: false };
  for (const sysid of change.removed || []) {
    if (!model.parts.has(sysid)) continue;
    what.before.set(sysid, model.parts.get(sysid));
    model.parts.delete(sysid);
    model.pieces.delete(sysid);
    what.removed.push(sysid);
  }
  for (const part of change.parts || []) {
    if (model.parts.has(part.sysid)) what.before.set(part.sysid, model.parts.get(part.sysid));
    model.parts.set(part.sysid, part);
    what.changed.add(part.sysid);
  }
  for (const [sysid, list] of pieces) {
    if (!model.parts.has(sysid)) continue;
    model.pieces.set(sysid, list);
    what.changed.add(sysid);
  }
  if (change.objects) {
    const { at, remove, insert } = change.objects;
    model.objects.splice(at, remove, ...insert);
    what.objects = { at, remove, insert: insert.length };
  }
  if (change.layers) {
    model.layers = change.layers;
    what.layers = true;
  }
  if (change.windows) {
    model.windows = change.windows;
    what.windows = true;
  }
  if (change.background) model.background = change.background;
  model.revision = change.revision;
  return what;
}

// Triangles drawn, every part's pieces: past MULTISAMPLE_LIMIT the drawing is not multisampled.
function trianglesOf(model) {
  let n = 0;
  for (const pieces of model.pieces.values())
    for (const { geometry } of pieces) n += (geometry.index ? geometry.index.count : geometry.getAttribute('position').count) / 3;
  return n;
}

function srgb(c) {
  return new THREE.Color().setRGB(c[0], c[1], c[2], THREE.SRGBColorSpace);
}

function el(tag, cls, text) {
  const e = document.createElement(tag);
  if (cls) e.className = cls;
  if (text !== undefined) e.textContent = text;
  return e;
}

// A coordinate as a journal writes it: at most two decimals, no trailing zeros.
function coord(x) {
  const s = (Math.round(x * 100) / 100).toFixed(2).replace(/\.?0+$/, '');
  return s === '-0' ? '0' : s;
}

// The journal line that picks a part at a point of its surface; a path with
// blanks, '#', quotes or control characters is written as a text.
function pickLine(path, p) {
  const escapes = { '"': '\\"', '\\': '\\\\', '\n': '\\n', '\t': '\\t' };
  const written = /^[^\s#"\\\x00-\x1f]+$/.test(path) ? path : '"' + path.replace(/["\\\n\t]/g, (c) => escapes[c]) + '"';
  return 'pick ' + written + ' @ ' + [p.x, p.y, p.z].map(coord).join(',');
}

// The axis triad: x red, y green, z blue, turned with the camera.
function makeTriad() {
  const scene = new THREE.Scene();
  const camera = new THREE.OrthographicCamera(-1.6, 1.6, 1.6, -1.6, 0.1, 10);
  const axes = [['x', [1, 0, 0], '#e01010'], ['y', [0, 1, 0], '#10a010'], ['z', [0, 0, 1], '#1010e0']];
  for (const [name, dir, color] of axes) {
    // A thin rod along the axis: lines are a single pixel wide.
    const rod = new THREE.Mesh(new THREE.CylinderGeometry(0.05, 0.05, 1, 8), new THREE.MeshBasicMaterial({ color }));
    rod.quaternion.setFromUnitVectors(new THREE.Vector3(0, 1, 0), new THREE.Vector3(...dir));
    rod.position.set(...dir.map((v) => v / 2));
    scene.add(rod);
    const canvas = document.createElement('canvas');
    canvas.width = canvas.height = 32;
    const c = canvas.getContext('2d');
    c.fillStyle = color;
    c.font = 'bold 26px sans-serif';
    c.textAlign = 'center';
    c.textBaseline = 'middle';
    c.fillText(name, 16, 17);
    const texture = new THREE.CanvasTexture(canvas);
    texture.colorSpace = THREE.SRGBColorSpace;
    const label = new THREE.Sprite(new THREE.SpriteMaterial({ map: texture, depthTest: false }));
    label.position.set(...dir.map((v) => v * 1.3));
    label.scale.set(0.55, 0.55, 1);
    scene.add(label);
  }
  return {
    draw(renderer, main) {
      camera.position.set(0, 0, 4).applyQuaternion(main.quaternion);
      camera.quaternion.copy(main.quaternion);
      camera.updateMatrixWorld();
      const size = renderer.getSize(new THREE.Vector2());
      renderer.autoClear = false;
      renderer.setScissorTest(true);
      renderer.setViewport(0, 0, TRIAD, TRIAD);
      renderer.setScissor(0, 0, TRIAD, TRIAD);
      renderer.clearDepth();
      renderer.render(scene, camera);
      renderer.setScissorTest(false);
      renderer.setViewport(0, 0, size.x, size.y);
      renderer.autoClear = true;
    },
  };
}

// Geometries and their instances in one BatchedMesh, one draw call: room
// made as they come (a new mesh with room to spare when they do not fit, or
// when many geometries went: deleting one looks at every instance), and
// geometries no instance uses let go.
class Packed {
  constructor(scene, material) {
    this.scene = scene;
    this.material = material;
    this.mesh = null;
    this.geos = new Map();  // geometry -> { id, slots: Map(slot -> { id, shown }) }
    this.pending = [];      // [geometry, slot] to place
    this.dead = [];         // ids of geometries no slot uses now
    this.deadNodes = 0;     // their nodes, and those of geometries deleted before
  }
  get empty() {
    return !this.geos.size && !this.pending.length;
  }
  // Draws geometry at slot.matrix, from the next flush on.
  add(geometry, slot, shown) {
    let geo = this.geos.get(geometry);
    if (!geo) this.geos.set(geometry, (geo = { id: -1, slots: new Map() }));
    geo.slots.set(slot, { id: -1, shown });
    this.pending.push([geometry, slot]);
  }
  remove(geometry, slot) {
    const geo = this.geos.get(geometry);
    const at = geo && geo.slots.get(slot);
    if (!at) return;
    if (at.id >= 0) this.mesh.deleteInstance(at.id);
    geo.slots.delete(slot);
    if (geo.slots.size) return;
    if (geo.id >= 0) {
      this.dead.push(geo.id);
      this.deadNodes += geometry.getAttribute('position').count;
    }
    this.geos.delete(geometry);
  }
  show(geometry, slot, shown) {
    const at = this.geos.get(geometry)?.slots.get(slot);
    if (!at || at.shown === shown) return;
    at.shown = shown;
    if (at.id >= 0) this.mesh.setVisibleAt(at.id, shown);
  }
  flush() {
    if (!this.pending.length && !this.dead.length) return;
    // Each slot once, as it stands now (one removed and added again while pending is placed once).
    const placing = [], seen = new Set();
    for (const [g, slot] of this.pending) {
      const at = this.geos.get(g)?.slots.get(slot);
      if (at && at.id === -1 && !seen.has(at)) {
        seen.add(at);
        placing.push([g, slot]);
      }
    }
    const fresh = new Set();
    let nodes = 0, indices = 0;
    for (const [g] of placing)
      if (this.geos.get(g).id < 0 && !fresh.has(g)) {
        fresh.add(g);
        nodes += g.getAttribute('position').count;
        indices += g.index.count;
      }
    const m = this.mesh;
    const room = m && this.dead.length <= 16 && this.deadNodes * 2 < m.geometry.getAttribute('position').count &&
      nodes <= m.unusedVertexCount && indices <= m.unusedIndexCount && m.instanceCount + placing.length <= m.maxInstanceCount;
    if (room) {
      for (const id of this.dead) m.deleteGeometry(id);
      for (const g of fresh) this.geos.get(g).id = m.addGeometry(g);
      for (const [g, slot] of placing) this.place(g, slot);
    } else {
      this.rebuild(m ? 1.5 : 1);
    }
    this.pending = [];
    this.dead = [];
  }
  // A new mesh of every geometry and slot, `spare` times the room they take.
  rebuild(spare) {
    if (this.mesh) {
      this.scene.remove(this.mesh);
      this.mesh.dispose();
      this.mesh = null;
    }
    this.deadNodes = 0;
    if (!this.geos.size) return;
    let nodes = 0, indices = 0, slots = 0;
    for (const [g, geo] of this.geos) {
      nodes += g.getAttribute('position').count;
      indices += g.index.count;
      slots += geo.slots.size;
    }
    const m = new THREE.BatchedMesh(Math.ceil(slots * spare), Math.ceil(nodes * spare), Math.ceil(indices * spare), this.material);
    // Opaque parts need no order (the depth buffer sorts them); transparent
    // ones are drawn back to front.
    m.sortObjects = this.material.transparent;
    m.frustumCulled = false;
    this.mesh = m;
    this.scene.add(m);
    for (const [g, geo] of this.geos) {
      geo.id = m.addGeometry(g);
      for (const slot of geo.slots.keys()) this.place(g, slot);
    }
  }
  place(geometry, slot) {
    const at = this.geos.get(geometry).slots.get(slot);
    at.id = this.mesh.addInstance(this.geos.get(geometry).id);
    this.mesh.setMatrixAt(at.id, slot.matrix);
    if (!at.shown) this.mesh.setVisibleAt(at.id, false);
  }
  dispose() {
    if (this.mesh) {
      this.scene.remove(this.mesh);
      this.mesh.dispose();
    }
  }
}

// Parts of one colour, transparency and node format drawn together: their
// written triangles in one packed mesh, those refined for the camera in a
// second; each part's pieces are instances placed by its matrices, shown or
// hidden one by one.
class Batch {
  constructor(scene, color, transparent) {
    this.material = new THREE.MeshLambertMaterial({
      color: srgb(color),
      transparent: !!transparent,
      opacity: transparent ? 0.5 : 1,
      depthWrite: !transparent,
      side: THREE.DoubleSide,
    });
    this.written = new Packed(scene, this.material);
    this.refined = new Packed(scene, this.material);
  }
  get empty() {
    return this.written.empty && this.refined.empty;
  }
  // A slot ({ part, geometry, matrix }) drawn as `drawn` (its geometry or
  // the geometry refined), shown or not.
  add(slot, drawn, shown) {
    this.written.add(slot.geometry, slot, shown && drawn === slot.geometry);
    if (drawn !== slot.geometry) this.refined.add(drawn, slot, shown);
  }
  remove(slot, drawn) {
    this.written.remove(slot.geometry, slot);
    if (drawn !== slot.geometry) this.refined.remove(drawn, slot);
  }
  show(slot, drawn, shown) {
    this.written.show(slot.geometry, slot, shown && drawn === slot.geometry);
    if (drawn !== slot.geometry) this.refined.show(drawn, slot, shown);
  }
  // The slots drawing geometry, refined from `from` to `to` now.
  redraw(geometry, from, to, shown) {
    const slots = [...(this.written.geos.get(geometry)?.slots.keys() || [])];
    for (const slot of slots) {
      if (from !== geometry) this.refined.remove(from, slot);
      if (to !== geometry) this.refined.add(to, slot, shown(slot));
      this.written.show(geometry, slot, shown(slot) && to === geometry);
    }
  }
  flush() {
    this.written.flush();
    this.refined.flush();
  }
  dispose() {
    this.written.dispose();
    this.refined.dispose();
    this.material.dispose();
  }
}

// A part's box in model coordinates, on its triangles' nodes (through its
// matrices, without a call per node: a plant's page measures every part).
function boxOfPieces(pieces, box) {
  const v = new THREE.Vector3();
  for (const { geometry, matrix } of pieces) {
    const pos = geometry.getAttribute('position');
    const e = matrix.elements;
    if (pos.isInterleavedBufferAttribute || pos.normalized) {
      for (let i = 0; i < pos.count; ++i) box.expandByPoint(v.fromBufferAttribute(pos, i).applyMatrix4(matrix));
      continue;
    }
    const a = pos.array, w = pos.itemSize;
    let x0 = Infinity, y0 = Infinity, z0 = Infinity, x1 = -Infinity, y1 = -Infinity, z1 = -Infinity;
    for (let i = 0, n = pos.count * w; i < n; i += w) {
      const px = a[i], py = a[i + 1], pz = a[i + 2];
      const x = e[0] * px + e[4] * py + e[8] * pz + e[12];
      const y = e[1] * px + e[5] * py + e[9] * pz + e[13];
      const z = e[2] * px + e[6] * py + e[10] * pz + e[14];
      if (x < x0) x0 = x;
      if (x > x1) x1 = x;
      if (y < y0) y0 = y;
      if (y > y1) y1 = y;
      if (z < z0) z0 = z;
      if (z > z1) z1 = z;
    }
    if (pos.count) box.union(new THREE.Box3(v.set(x0, y0, z0).clone(), new THREE.Vector3(x1, y1, z1)));
  }
  return box;
}

// Places the orthographic camera so that the boxes, seen from the view's
// direction, fill a drawing of the aspect (5 % margin on the tighter side);
// answers the point it looks at.
function fitCamera(camera, boxes, view, aspect) {
  const all = new THREE.Box3();
  for (const b of boxes) all.union(b);
  if (all.isEmpty()) all.set(new THREE.Vector3(-500, -500, -500), new THREE.Vector3(500, 500, 500));
  const sphere = all.getBoundingSphere(new THREE.Sphere());
  const r = Math.max(sphere.radius, 1);
  const dir = new THREE.Vector3(...view.dir).normalize();
  camera.up.set(...view.up);
  camera.position.copy(sphere.center).addScaledVector(dir, 4 * r);
  camera.lookAt(sphere.center);
  camera.updateMatrixWorld();
  // The boxes' corners in the camera's frame give the extent on screen.
  const lo = new THREE.Vector2(Infinity, Infinity), hi = new THREE.Vector2(-Infinity, -Infinity);
  const v = new THREE.Vector3();
  for (const b of boxes.length ? boxes : [all])
    for (let k = 0; k < 8; ++k) {
      v.set(k & 1 ? b.max.x : b.min.x, k & 2 ? b.max.y : b.min.y, k & 4 ? b.max.z : b.min.z).applyMatrix4(camera.matrixWorldInverse);
      lo.min(v);
      hi.max(v);
    }
  const right = new THREE.Vector3().setFromMatrixColumn(camera.matrixWorld, 0);
  const up = new THREE.Vector3().setFromMatrixColumn(camera.matrixWorld, 1);
  const center = sphere.center.clone().addScaledVector(right, (lo.x + hi.x) / 2).addScaledVector(up, (lo.y + hi.y) / 2);
  camera.position.copy(center).addScaledVector(dir, 4 * r);
  camera.lookAt(center);
  let hw = Math.max(((hi.x - lo.x) / 2) * 1.05, 1), hh = Math.max(((hi.y - lo.y) / 2) * 1.05, 1);
  if (hw / hh > aspect) hh = hw / aspect;
  else hw = hh * aspect;
  camera.left = -hw;
  camera.right = hw;
  camera.top = hh;
  camera.bottom = -hh;
  camera.near = 0.5 * r;
  camera.far = 8 * r;
  camera.zoom = 1;
  camera.updateProjectionMatrix();
  return center;
}

// The renderer of a drawing of so many triangles, and whether it multisamples.
function makeRenderer(triangles) {
  // Multisampling only up to a limit: drawn in software (headless Chromium,
  // machines without a GPU) it costs a large plant seconds per frame.
  const multisampled = triangles <= MULTISAMPLE_LIMIT;
  const renderer = new THREE.WebGLRenderer({ antialias: multisampled, preserveDrawingBuffer: true });
  renderer.setPixelRatio(1);
  return { renderer, multisampled };
}

// The lights of a drawing: the sun comes from over the designer's shoulder.
function light(scene, camera) {
  scene.add(camera);
  scene.add(new THREE.AmbientLight(0xffffff, 1.2));
  const sun = new THREE.DirectionalLight(0xffffff, 1.8);
  sun.position.set(0.3, 0.6, 1);
  camera.add(sun);
  camera.add(sun.target);
}

// The first picture of a large model's page, drawn before its triangles are
// decoded: every glTF mesh of a shown part as the box of its nodes (its
// accessor's bounds through its node's matrix) in its part's colour, one draw
// call, seen as the drawing will fit it. Answers { renderer, multisampled,
// dispose } for the drawing that follows, which takes the renderer over;
// null for a model of fewer than SKETCH_FROM triangles or nothing shown.
function sketch(data, glb, view) {
  const { gltf } = glb;
  const parts = new Map(data.parts.map((p) => [p.sysid, p]));
  const shown = [];  // { matrix, color } per box
  const boxes = [];
  let triangles = 0;
  const corner = new THREE.Vector3(), extent = new THREE.Vector3();
  eachMeshNode(gltf, (name, mesh, m) => {
    if (mesh === undefined) return;
    const rec = parts.get(name);
    for (const p of gltf.meshes[mesh].primitives) {
      const a = gltf.accessors[p.attributes.POSITION];
      if (!a) continue;
      triangles += (p.indices !== undefined ? gltf.accessors[p.indices].count : a.count) / 3;
      if (!rec || !rec.drawn || a.normalized || !Array.isArray(a.min) || !Array.isArray(a.max)) continue;
      corner.fromArray(a.min);
      extent.fromArray(a.max).sub(corner);
      // A flat mesh keeps a sliver of thickness: its box still has a side to light.
      const least = 1e-3 * Math.max(extent.x, extent.y, extent.z, 1e-9);
      extent.max(new THREE.Vector3(least, least, least));
      const matrix = m.clone().multiply(new THREE.Matrix4().makeTranslation(corner)).multiply(new THREE.Matrix4().makeScale(extent.x, extent.y, extent.z));
      shown.push({ matrix, color: srgb(rec.color) });
      boxes.push(new THREE.Box3(new THREE.Vector3(0, 0, 0), new THREE.Vector3(1, 1, 1)).applyMatrix4(matrix));
    }
  });
  if (!shown.length || triangles < SKETCH_FROM) return null;
  const { renderer, multisampled } = makeRenderer(triangles);
  renderer.setClearColor(srgb(data.background), 1);
  const viewport = document.getElementById('fv-viewport');
  viewport.prepend(renderer.domElement);
  const w = Math.max(1, viewport.clientWidth), h = Math.max(1, viewport.clientHeight);
  renderer.setSize(w, h);
  const scene = new THREE.Scene();
  const camera = new THREE.OrthographicCamera(-1, 1, 1, -1, 0.1, 10);
  light(scene, camera);
  fitCamera(camera, boxes, view, w / h);
  const geometry = new THREE.BoxGeometry(1, 1, 1).translate(0.5, 0.5, 0.5);
  const material = new THREE.MeshLambertMaterial();
  const mesh = new THREE.InstancedMesh(geometry, material, shown.length);
  shown.forEach((b, i) => {
    mesh.setMatrixAt(i, b.matrix);
    mesh.setColorAt(i, b.color);
  });
  scene.add(mesh);
  renderer.render(scene, camera);
  // Reading a pixel waits for the browser to have drawn it.
  const gl = renderer.getContext();
  gl.readPixels(0, 0, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, new Uint8Array(4));
  body.dataset.fvFirstFrameMs = String(Math.round(performance.now()));
  return {
    renderer,
    multisampled,
    dispose() {
      mesh.dispose();
      geometry.dispose();
      material.dispose();
    },
  };
}

// Runs f once the browser has shown what is drawn now: after its next frame,
// or soon where it gives the page none (a headless browser on virtual time).
function afterPaint(f) {
  let done = false;
  const once = () => {
    if (done) return;
    done = true;
    try {
      f();
    } catch (e) {
      fail(e);
    }
  };
  requestAnimationFrame(() => setTimeout(once, 0));
  setTimeout(once, 50);
}

// The drawing of the model: answers { update, dispose, cameraState, ... }.
// keep holds what a drawing before this one leaves to it (camera, selection);
// sketched, the page's first picture (sketch), whose renderer it takes over.
function start(model, keep, sketched = null) {
  const showUi = params.get('ui') !== '0';
  const viewport = document.getElementById('fv-viewport');
  const treeBox = document.getElementById('fv-tree');
  const infoBox = document.getElementById('fv-info');
  const owned = [];  // elements this drawing added to the page

  const triangles = trianglesOf(model);
  if (sketched) sketched.dispose();
  if (sketched && sketched.multisampled !== (triangles <= MULTISAMPLE_LIMIT)) {
    sketched.renderer.dispose();
    sketched.renderer.forceContextLoss();
    sketched.renderer.domElement.remove();
    sketched = null;
  }
  const { renderer, multisampled } = sketched || makeRenderer(triangles);
  renderer.setClearColor(srgb(model.background), 1);
  viewport.prepend(renderer.domElement);
  owned.push(renderer.domElement);
  const labels = new CSS2DRenderer();
  labels.domElement.className = 'fv-labels';
  viewport.appendChild(labels.domElement);
  owned.push(labels.domElement);

  const scene = new THREE.Scene();
  const camera = new THREE.OrthographicCamera(-1, 1, 1, -1, 0.1, 10);
  light(scene, camera);
  const triad = showUi ? makeTriad() : null;

  // Per part drawn: { sysid, rec (its scene record), pieces (its triangles,
  // for picking, fitting and highlighting), slots (its pieces' instances in
  // its batch), lines (the group a wire part is drawn with), visible }.
  const states = new Map();
  // Batches by colour, transparency and the format of their nodes.
  const batches = new Map();
  // Round faces refined for the camera, per glTF geometry drawn: its slots in
  // every batch, the level it is cut to and the refined geometry drawn.
  const uses = new Map();  // geometry -> { slots: Set, batches: Map(batch -> slots), level, drawn, prepared }
  function drawnGeometry(geometry) {
    return uses.get(geometry)?.drawn || geometry;
  }
  let selected = null, hovered = null;
  let slender = null;  // stand-ins' measures, made again after a change of parts
  let shownList = null;  // shown parts, made again after a change of visibility
  let disposed = false;

  function formatOf(g) {
    const f = (a) => (a ? a.array.constructor.name + a.itemSize + (a.normalized ? 'n' : '') : '-');
    return f(g.getAttribute('position')) + f(g.getAttribute('normal')) + (g.index ? 'i' : '');
  }
  function batchFor(rec, geometry) {
    const key = rec.color.join(',') + (rec.transparent ? ':t' : '') + '|' + formatOf(geometry);
    let b = batches.get(key);
    if (!b) batches.set(key, (b = new Batch(scene, rec.color, rec.transparent)));
    return b;
  }
  // Whether a part's instances are drawn by its batch: shown, neither
  // selected nor hovered (those are drawn on their own, highlighted).
  function batched(st) {
    return st.visible && st.sysid !== selected && st.sysid !== hovered;
  }
  // Polylines: wire parts and annotation layers. A layer is
  // { name, color, lines: [[x1,y1,z1, x2,y2,z2, ...], ...], labels: [{at, text}] }.
  function polylines(lines, color) {
    const group = new THREE.Group();
    const material = new THREE.LineBasicMaterial({ color: srgb(color) });
    for (const l of lines) {
      const g = new THREE.BufferGeometry();
      g.setAttribute('position', new THREE.Float32BufferAttribute(l, 3));
      group.add(new THREE.Line(g, material));
    }
    return group;
  }
  function disposeGroup(g) {
    scene.remove(g);
    g.traverse((o) => {
      if (o.geometry) o.geometry.dispose();
      if (o.material) o.material.dispose();
      if (o.element) o.element.remove();
    });
  }
  // A part's drawing: instances of its pieces in its colour's batch, or the
  // lines of a part without faces.
  function addPart(sysid, visible) {
    const rec = model.parts.get(sysid);
    const pieces = model.pieces.get(sysid) || [];
    const st = { sysid, rec, pieces, slots: [], lines: null, visible, batch: null, box: null, sphere: null };
    if (pieces.length) {
      st.batch = batchFor(rec, pieces[0].geometry);
      for (const { geometry, matrix } of pieces) {
        if (formatOf(geometry) !== formatOf(pieces[0].geometry)) continue;
        const slot = { part: st, geometry, matrix };
        st.slots.push(slot);
        let u = uses.get(geometry);
        if (!u) uses.set(geometry, (u = { slots: new Set(), batches: new Map(), level: 1, drawn: geometry, prepared: null }));
        u.slots.add(slot);
        u.batches.set(st.batch, (u.batches.get(st.batch) || 0) + 1);
        st.batch.add(slot, u.drawn, batched(st));
      }
    } else if (rec.lines) {
      st.lines = polylines(rec.lines, rec.color);
      st.lines.userData.sysid = sysid;
      st.lines.visible = visible;
      scene.add(st.lines);
    }
    states.set(sysid, st);
    return st;
  }
  function dropPart(st) {
    for (const slot of st.slots) {
      const u = uses.get(slot.geometry);
      st.batch.remove(slot, u.drawn);
      u.slots.delete(slot);
      const left = u.batches.get(st.batch) - 1;
      if (left) u.batches.set(st.batch, left);
      else u.batches.delete(st.batch);
      if (!u.slots.size) {
        if (u.drawn !== slot.geometry) u.drawn.dispose();
        uses.delete(slot.geometry);
      }
    }
    if (st.lines) disposeGroup(st.lines);
    states.delete(st.sysid);
  }
  // Shows a part's instances in its batch as it stands now.
  function refresh(st) {
    const on = batched(st);
    for (const slot of st.slots) st.batch.show(slot, uses.get(slot.geometry).drawn, on);
    if (st.lines) st.lines.visible = st.visible;
  }

  // Parts thinner than a pixel cover no pixel's centre with their triangles
  // (a plant kilometres across drew a blank picture): each is also drawn as a
  // line along its length and a dot at its middle, in its colour. Each
  // instance's box in its mesh's own axes gives its middle, its longest half
  // axis and its thickness, measured once.
  function measureSlender() {
    slender = [];
    const centre = new THREE.Vector3(), extent = new THREE.Vector3(), axis = new THREE.Vector3();
    for (const st of states.values())
      for (const { geometry, matrix } of st.slots) {
        if (!geometry.boundingBox) geometry.computeBoundingBox();
        geometry.boundingBox.getCenter(centre);
        geometry.boundingBox.getSize(extent);
        let thick = Infinity, half = null;
        for (let i = 0; i < 3; ++i) {
          axis.setFromMatrixColumn(matrix, i).multiplyScalar(extent.getComponent(i));
          const length = axis.length();
          thick = Math.min(thick, length);
          if (!half || length > 2 * half.length()) half = axis.clone().multiplyScalar(0.5);
        }
        slender.push({ part: st, color: st.batch.material.color, middle: centre.clone().applyMatrix4(matrix), half, thick });
      }
  }
  const standIns = new THREE.Group();
  scene.add(standIns);
  const standInLine = new THREE.LineBasicMaterial({ vertexColors: true });
  // Two pixels: a dot between pixels covers one of them whole, multisampled or not.
  const standInDot = new THREE.PointsMaterial({ size: 2, sizeAttenuation: false, vertexColors: true });
  // The stand-ins of the shown parts thinner than STAND_IN_BELOW pixels at
  // scale (pixels per mm); whether any are drawn now or were before.
  function drawStandIns(scale) {
    if (!slender) measureSlender();
    const had = standIns.children.length > 0;
    for (const o of standIns.children) o.geometry.dispose();
    standIns.clear();
    const ends = [], endColors = [], middles = [], middleColors = [];
    const a = new THREE.Vector3(), b = new THREE.Vector3();
    for (const p of slender) {
      if (!p.part.visible || p.thick * scale >= STAND_IN_BELOW) continue;
      a.copy(p.middle).sub(p.half);
      b.copy(p.middle).add(p.half);
      ends.push(a.x, a.y, a.z, b.x, b.y, b.z);
      endColors.push(p.color.r, p.color.g, p.color.b, p.color.r, p.color.g, p.color.b);
      middles.push(p.middle.x, p.middle.y, p.middle.z);
      middleColors.push(p.color.r, p.color.g, p.color.b);
    }
    if (middles.length) {
      const of = (positions, colors) => {
        const g = new THREE.BufferGeometry();
        g.setAttribute('position', new THREE.Float32BufferAttribute(positions, 3));
        g.setAttribute('color', new THREE.Float32BufferAttribute(colors, 3));
        return g;
      };
      standIns.add(new THREE.LineSegments(of(ends, endColors), standInLine), new THREE.Points(of(middles, middleColors), standInDot));
    }
    return had || middles.length > 0;
  }
  // Model millimetres per screen pixel now.
  function pixelsPerMm() {
    return Math.max(1, renderer.domElement.clientHeight) / ((camera.top - camera.bottom) / camera.zoom);
  }
  let refinedFor = '';
  function refineView() {
    if (disposed) return false;
    camera.updateMatrixWorld();
    const state = [camera.zoom, camera.top, camera.bottom, camera.left, camera.right, ...camera.position.toArray(), ...camera.quaternion.toArray()].join(',');
    if (state === refinedFor) return false;
    refinedFor = state;
    const scale = pixelsPerMm();
    let changed = drawStandIns(scale);
    const frustum = new THREE.Frustum().setFromProjectionMatrix(new THREE.Matrix4().multiplyMatrices(camera.projectionMatrix, camera.matrixWorldInverse));
    const sphere = new THREE.Sphere();
    const wanted = new Map();
    let total = 0;
    for (const [geometry, u] of uses) {
      let level = 1;
      if (geometry.userData.bulge * scale > REFINE_TARGET) {
        if (!geometry.boundingSphere) geometry.computeBoundingSphere();
        let seen = false;
        for (const slot of u.slots)
          if (slot.part.visible && frustum.intersectsSphere(sphere.copy(geometry.boundingSphere).applyMatrix4(slot.matrix))) {
            seen = true;
            break;
          }
        if (seen) level = Math.min(REFINE_MOST, Math.ceil(Math.sqrt((geometry.userData.bulge * scale) / REFINE_TARGET)));
      }
      wanted.set(geometry, level);
      if (level > 1) total += trianglesAt(geometry, level);
    }
    // Over the budget every refined geometry is cut less, alike.
    const cut = total > REFINE_BUDGET ? Math.sqrt(REFINE_BUDGET / total) : 1;
    for (const [geometry, u] of uses) {
      const level = Math.max(1, Math.floor(wanted.get(geometry) * cut));
      if (level === u.level) continue;
      const old = u.drawn;
      if (level === 1) u.drawn = geometry;
      else {
        if (!u.prepared) u.prepared = prepare(geometry, u.slots.values().next().value.matrix);
        u.drawn = u.prepared.bulge > 0 ? refine(u.prepared, level) : geometry;
      }
      u.level = u.drawn === geometry ? 1 : level;
      for (const b of u.batches.keys()) b.redraw(geometry, old, u.drawn, (slot) => batched(slot.part));
      if (old !== geometry && old !== u.drawn) old.dispose();
      changed = true;
    }
    return changed;
  }
  let refineTimer = null;
  function refineLater() {
    clearTimeout(refineTimer);
    refineTimer = setTimeout(() => {
      if (refineView()) restyle([]);
    }, 120);
  }

  const layerGroups = [];
  function drawLayers() {
    for (const g of layerGroups.splice(0)) disposeGroup(g);
    for (const layer of model.layers) {
      const g = polylines(layer.lines, layer.color);
      for (const lab of layer.labels) {
        const div = el('div', 'fv-label', lab.text);
        const o = new CSS2DObject(div);
        o.position.set(lab.at[0], lab.at[1], lab.at[2]);
        g.add(o);
      }
      g.name = layer.name;
      scene.add(g);
      layerGroups.push(g);
    }
  }
  // Windows the model's commands keep open (the colour legend), over the drawing.
  const windowBoxes = [];
  function drawWindows() {
    for (const box of windowBoxes.splice(0)) box.remove();
    for (const w of model.windows) {
      const box = el('div', 'fv-window');
      box.appendChild(el('h4', null, w.title));
      if (w.heading) box.appendChild(el('div', null, w.heading));
      for (const row of w.rows) {
        const line = el('div', null, row.label);
        const swatch = el('span', 'fv-swatch');
        swatch.style.background = row.color;
        line.appendChild(swatch);
        box.appendChild(line);
      }
      viewport.appendChild(box);
      windowBoxes.push(box);
    }
  }

  // Drawing happens on demand: after a change, once per animation frame. The
  // first frame is drawn at once (below): a headless browser on virtual time
  // may take its picture before it gives the page an animation frame.
  let pending = false;
  let firstFrame = true;
  let drawCalls = 0;
  function draw() {
    pending = false;
    if (disposed) return;
    for (const b of batches.values()) b.flush();
    renderer.render(scene, camera);
    drawCalls = renderer.info.render.calls;
    if (triad) triad.draw(renderer, camera);
    labels.render(scene, camera);
    if (firstFrame) {
      firstFrame = false;
      // A picture of shown parts that holds only the background is no picture.
      if (!showUi && !somethingDrawn()) {
        fail('nothing could be drawn: the picture holds only the background');
        return;
      }
      ready();
      if (showUi) buildTreeLater();
    }
  }
  // Whether the drawing holds a pixel other than the background, or there
  // was nothing to draw (no shown part has triangles).
  function somethingDrawn() {
    if (![...states.values()].some((st) => st.visible && st.slots.length)) return true;
    const gl = renderer.getContext();
    const w = gl.drawingBufferWidth, h = gl.drawingBufferHeight;
    const bg = renderer.getClearColor(new THREE.Color()).getHex();
    const rgb = [(bg >> 16) & 255, (bg >> 8) & 255, bg & 255];
    const band = Math.max(1, Math.min(h, Math.floor(4e6 / (4 * w))));
    const px = new Uint8Array(4 * w * band);
    for (let y = 0; y < h; y += band) {
      const rows = Math.min(band, h - y);
      gl.readPixels(0, y, w, rows, gl.RGBA, gl.UNSIGNED_BYTE, px);
      for (let i = 0; i < 4 * w * rows; i += 4)
        if (Math.abs(px[i] - rgb[0]) > 2 || Math.abs(px[i + 1] - rgb[1]) > 2 || Math.abs(px[i + 2] - rgb[2]) > 2) return true;
    }
    return false;
  }
  function redraw() {
    if (!firstFrame) refineLater();
    if (!pending) {
      pending = true;
      // A frame drawn since the request leaves nothing to draw.
      requestAnimationFrame(() => pending && draw());
    }
  }

  const controls = new OrbitControls(camera, renderer.domElement);
  controls.enableDamping = false;
  controls.screenSpacePanning = true;
  controls.zoomToCursor = true;
  controls.addEventListener('change', redraw);
  // Whether the designer turned, panned or zoomed since the last fit: a
  // change then keeps the camera where they put it.
  let moved = !!(keep && keep.moved);
  controls.addEventListener('start', () => (moved = true));

  function size() {
    const w = Math.max(1, viewport.clientWidth);
    const h = Math.max(1, viewport.clientHeight);
    renderer.setSize(w, h);
    labels.setSize(w, h);
    return w / h;
  }

  // A part's box in model coordinates, measured once on its triangles.
  function boxOf(sysid) {
    const st = states.get(sysid);
    if (!st.box) st.box = st.lines ? new THREE.Box3().expandByObject(st.lines) : boxOfPieces(st.pieces, new THREE.Box3());
    return st.box;
  }

  // Fit all: the shown parts' boxes, seen from the view's direction, fill the
  // drawing (5 % margin on the tighter side).
  function fit(viewName) {
    const view = VIEWS[viewName] || VIEWS.iso;
    const shownBoxes = [];
    for (const [sysid, st] of states) if (st.visible) shownBoxes.push(boxOf(sysid));
    // Annotation lines one by one: a layer's box spans the plant.
    for (const g of layerGroups)
      if (g.visible)
        for (const line of g.children) {
          const b = new THREE.Box3().expandByObject(line);
          if (!b.isEmpty()) shownBoxes.push(b);
        }
    const center = fitCamera(camera, shownBoxes, view, size());
    controls.maxZoom = Math.max(1, (camera.top - camera.bottom) / NEAREST_MM);
    controls.target.copy(center);
    controls.update();
    moved = false;
    redraw();
  }

  // Whether a part lies wholly in the drawing: its box's corners on screen.
  function inView(sysid) {
    const b = boxOf(sysid);
    if (b.isEmpty()) return true;
    const v = new THREE.Vector3();
    for (let k = 0; k < 8; ++k) {
      v.set(k & 1 ? b.max.x : b.min.x, k & 2 ? b.max.y : b.min.y, k & 4 ? b.max.z : b.min.z).project(camera);
      if (Math.abs(v.x) > 1 || Math.abs(v.y) > 1) return false;
    }
    return true;
  }

  // The drawing takes what the panels leave; its height in model units stays.
  const resized = new ResizeObserver(() => {
    const aspect = size();
    const h = (camera.top - camera.bottom) / 2;
    camera.left = -h * aspect;
    camera.right = h * aspect;
    camera.updateProjectionMatrix();
    redraw();
  });
  resized.observe(viewport);

  // Picking: the nearest part under the pointer, else the part nearest the
  // pointer within PICK_TOLERANCE pixels. Rays meet each part's own written
  // triangles, through one mesh standing in for each of its pieces in turn.
  const raycaster = new THREE.Raycaster();
  const probeMesh = new THREE.Mesh();
  probeMesh.matrixAutoUpdate = false;
  function shownParts() {
    if (!shownList) shownList = [...states.values()].filter((st) => st.visible);
    return shownList;
  }
  function sphereOf(sysid) {
    const st = states.get(sysid);
    if (!st.sphere) st.sphere = boxOf(sysid).getBoundingSphere(new THREE.Sphere());
    return st.sphere;
  }
  function pixelOf(point) {
    const rect = renderer.domElement.getBoundingClientRect();
    const p = point.clone().project(camera);
    return [rect.left + ((p.x + 1) / 2) * rect.width, rect.top + ((1 - p.y) / 2) * rect.height];
  }
  // Model length of a pixel.
  function pixelSize() {
    return (camera.top - camera.bottom) / camera.zoom / Math.max(1, renderer.domElement.getBoundingClientRect().height);
  }
  function ray(clientX, clientY, among) {
    const rect = renderer.domElement.getBoundingClientRect();
    const ndc = new THREE.Vector2(((clientX - rect.left) / rect.width) * 2 - 1, -((clientY - rect.top) / rect.height) * 2 + 1);
    raycaster.setFromCamera(ndc, camera);
    // Lines are hit within a pixel.
    raycaster.params.Line.threshold = pixelSize();
    let best = null;
    const hits = [];
    for (const st of among) {
      hits.length = 0;
      if (st.lines) raycaster.intersectObject(st.lines, true, hits);
      for (const { geometry, matrix } of st.pieces) {
        probeMesh.geometry = geometry;
        probeMesh.matrixWorld.copy(matrix);
        probeMesh.raycast(raycaster, hits);
      }
      for (const h of hits) if (!best || h.distance < best.depth) best = { sysid: st.sysid, point: h.point, depth: h.distance };
    }
    return best;
  }
  // The part drawn at a page pixel, exactly.
  function hitAt(clientX, clientY) {
    return ray(clientX, clientY, shownParts());
  }
  // The part a click at a page pixel picks: the one under the pointer, else
  // the one nearest the pointer within the tolerance (nearer the eye on a tie).
  function pickAt(clientX, clientY) {
    // Only parts whose bounding sphere comes that near are tried.
    const px = pixelSize();
    const near = shownParts().filter((st) => {
      const s = sphereOf(st.sysid);
      const [x, y] = pixelOf(s.center);
      return Math.hypot(x - clientX, y - clientY) - s.radius / px <= PICK_TOLERANCE + 1;
    });
    if (!near.length) return null;
    let best = null;
    for (const [dx, dy] of PICK_OFFSETS) {
      const d = Math.hypot(dx, dy);
      if (best && d > best.d + 1e-9) break;
      const h = ray(clientX + dx, clientY + dy, near);
      if (h && (!best || h.depth < best.depth)) best = { ...h, d };
    }
    return best;
  }
  // Page pixels of a part's triangles (centres), drawn or hidden behind others.
  function pixels(sysid) {
    const st = states.get(sysid);
    const out = [];
    if (!st || !st.visible) return out;
    const meshes = st.lines ? [] : st.pieces;
    for (const { geometry, matrix } of meshes) {
      const pos = geometry.getAttribute('position');
      const index = geometry.getIndex();
      const count = index ? index.count / 3 : pos.count / 3;
      const step = Math.max(1, Math.floor(count / 400));
      const v = new THREE.Vector3();
      for (let t = 0; t < count; t += step) {
        const c = new THREE.Vector3();
        for (let k = 0; k < 3; ++k) {
          const i = index ? index.getX(3 * t + k) : 3 * t + k;
          c.add(v.fromBufferAttribute(pos, i).applyMatrix4(matrix));
        }
        out.push(pixelOf(c.divideScalar(3)));
      }
    }
    return out;
  }

  // Highlights: the selected part in yellow, the hovered one lighter.
  const overlays = new Map();  // 'selected' | 'hovered' -> Group
  function overlay(kind, sysid, emissive) {
    const old = overlays.get(kind);
    if (old) {
      scene.remove(old);
      old.children[0]?.material.dispose();
      overlays.delete(kind);
    }
    const st = sysid ? states.get(sysid) : null;
    if (!st || !st.batch || !st.visible) return;
    const material = st.batch.material.clone();
    material.emissive.setRGB(...emissive);
    const g = new THREE.Group();
    for (const { geometry, matrix } of st.slots) {
      const h = new THREE.Mesh(drawnGeometry(geometry), material);
      h.matrixAutoUpdate = false;
      h.matrix.copy(matrix);
      g.add(h);
    }
    scene.add(g);
    overlays.set(kind, g);
  }
  function restyle(before) {
    for (const s of new Set([...before, selected, hovered])) if (states.has(s)) refresh(states.get(s));
    overlay('selected', selected, [0.25, 0.25, 0]);
    overlay('hovered', hovered !== selected ? hovered : null, [0.12, 0.16, 0.3]);
    redraw();
  }
  function hover(sysid) {
    if (sysid === hovered) return;
    const before = hovered;
    hovered = sysid;
    renderer.domElement.style.cursor = sysid ? 'pointer' : '';
    body.dataset.fvHover = sysid || '';
    restyle([before]);
  }
  function select(sysid, point) {
    const before = selected;
    selected = sysid;
    restyle([before]);
    rowBySysid.get(before)?.classList.remove('fv-selected');
    rowBySysid.get(sysid)?.classList.add('fv-selected');
    const part = sysid ? model.parts.get(sysid) : null;
    if (showUi) showInfo(part);
    page.picked(part, point);
  }

  // Left clicks pick; a press that moved more than 4 pixels was a drag.
  let down = null;
  let hoverAt = null;
  const canvas = renderer.domElement;
  canvas.addEventListener('pointerdown', (e) => (down = [e.clientX, e.clientY]));
  // The browser counts the presses of a double click by the desktop's own
  // timing, however long the page took over the first.
  let presses = 1;
  canvas.addEventListener('mousedown', (e) => (presses = e.detail));
  canvas.addEventListener('pointerup', (e) => {
    if (!down || e.button !== 0 || Math.hypot(e.clientX - down[0], e.clientY - down[1]) > 4) return;
    down = null;
    live.secondPress = presses > 1;
    const hit = pickAt(e.clientX, e.clientY);
    select(hit ? hit.sysid : null, hit ? hit.point : null);
  });
  canvas.addEventListener('pointermove', (e) => {
    if (e.buttons) return;
    if (!hoverAt) requestAnimationFrame(() => {
      if (disposed || !hoverAt) return;
      const hit = pickAt(hoverAt[0], hoverAt[1]);
      hoverAt = null;
      hover(hit ? hit.sysid : null);
    });
    hoverAt = [e.clientX, e.clientY];
  });
  canvas.addEventListener('pointerleave', () => {
    hoverAt = null;
    hover(null);
  });

  function showInfo(part) {
    infoBox.replaceChildren();
    if (!part) {
      infoBox.appendChild(el('p', 'fv-hint', 'Click a part to see its path and attributes.'));
      return;
    }
    infoBox.appendChild(el('h2', '', part.path));
    const facts = el('table', 'fv-facts');
    const row = (t, k, v) => {
      const tr = el('tr');
      tr.appendChild(el('th', '', k));
      tr.appendChild(el('td', '', typeof v === 'string' ? v : JSON.stringify(v)));
      t.appendChild(tr);
    };
    row(facts, 'sysid', part.sysid);
    row(facts, 'colour', part.color.map((c) => +c.toFixed(3)).join(', '));
    for (const [k, v] of Object.entries(part.facts || {})) row(facts, k, v);
    infoBox.appendChild(facts);
    for (const [name, rec] of Object.entries(part.attributes || {})) {
      infoBox.appendChild(el('h3', '', name));
      const t = el('table', 'fv-attrs');
      for (const [k, v] of Object.entries(rec)) row(t, k, v);
      infoBox.appendChild(t);
    }
  }

  // The assembly tree: a checkbox shows or hides a branch, a name selects a
  // part. Its rows are made after the first frame, a slice at a time; a
  // change makes the rows of the objects it replaced.
  const rowByPath = new Map(), rowBySysid = new Map();
  const checked = new Map();  // path -> whether its box is ticked
  function treeRow(obj) {
    const row = el('div', 'fv-row');
    row.style.paddingLeft = 4 + 14 * obj.depth + 'px';
    row.dataset.path = obj.path;
    const box = el('input');
    box.type = 'checkbox';
    box.checked = checked.get(obj.path);
    box.addEventListener('change', () => showBranch(obj.path, box.checked));
    row.appendChild(box);
    const name = el('span', 'fv-name fv-' + obj.kind, obj.name);
    if (obj.kind === 'part') {
      row.dataset.sysid = obj.sysid;
      name.addEventListener('click', () => select(obj.sysid, null));
      rowBySysid.set(obj.sysid, row);
      if (obj.sysid === selected) row.classList.add('fv-selected');
    }
    row.appendChild(name);
    rowByPath.set(obj.path, row);
    return row;
  }
  function forgetRow(row) {
    if (rowByPath.get(row.dataset.path) === row) rowByPath.delete(row.dataset.path);
    if (row.dataset.sysid && rowBySysid.get(row.dataset.sysid) === row) rowBySysid.delete(row.dataset.sysid);
  }
  let treeBuilt = 0, treeTimer = null;  // rows made so far, in the objects' order
  function buildTree() {
    treeTimer = null;
    if (disposed) return;
    const slice = document.createDocumentFragment();
    const to = Math.min(model.objects.length, treeBuilt + 1000);
    for (let i = treeBuilt; i < to; ++i) slice.appendChild(treeRow(model.objects[i]));
    treeBox.appendChild(slice);
    treeBuilt = to;
    if (to < model.objects.length) buildTreeLater();
  }
  function buildTreeLater() {
    if (treeTimer === null && showUi) treeTimer = setTimeout(buildTree, 0);
  }
  // The rows of objects [at, at + remove) replaced by `insert` objects now at `at`.
  function spliceTree(at, remove, insert) {
    const rows = treeBox.children;
    const made = Math.max(0, Math.min(remove, treeBuilt - at));
    for (let i = 0; i < made; ++i) {
      forgetRow(rows[at]);
      rows[at].remove();
    }
    if (at < treeBuilt) {
      const slice = document.createDocumentFragment();
      for (let i = at; i < at + insert; ++i) slice.appendChild(treeRow(model.objects[i]));
      treeBox.insertBefore(slice, rows[at] || null);
      treeBuilt += insert - made;
    }
    // The rows not made yet follow.
    buildTreeLater();
  }
  // Shows or hides the branch at path ("/" for everything).
  function showBranch(path, on) {
    const prefix = path.endsWith('/') ? path : path + '/';
    for (const obj of model.objects) {
      if (obj.path !== path && !obj.path.startsWith(prefix)) continue;
      checked.set(obj.path, on);
      const row = rowByPath.get(obj.path);
      if (row) row.querySelector('input').checked = on;
      const st = obj.kind === 'part' ? states.get(obj.sysid) : null;
      if (st && st.visible !== on) {
        st.visible = on;
        refresh(st);
      }
    }
    shownList = null;
    refinedFor = '';  // parts shown now may want refining
    restyle([]);
    countShown();
  }
  function countShown() {
    let n = 0;
    for (const st of states.values()) if (st.visible) ++n;
    body.dataset.fvShown = String(n);
  }

  // A page pixel where each probed part is the nearest thing drawn: a point
  // inside one of its triangles whose neighbouring pixels also hit only that part.
  function probe(sysid) {
    const rect = renderer.domElement.getBoundingClientRect();
    for (const [x, y] of pixels(sysid)) {
      if (x < rect.left + 4 || y < rect.top + 4 || x > rect.right - 4 || y > rect.bottom - 4) continue;
      let ok = true;
      for (const [dx, dy] of [[0, 0], [-1, -1], [1, -1], [-1, 1], [1, 1]]) {
        const h = hitAt(x + dx, y + dy);
        if (!h || h.sysid !== sysid) {
          ok = false;
          break;
        }
      }
      if (ok) return [Math.round(x), Math.round(y)];
    }
    return null;
  }

  function meshCount() {
    let n = 0;
    for (const st of states.values()) if (st.slots.length) ++n;
    return n;
  }
  function ready() {
    const meshes = meshCount();
    body.dataset.fvMeshes = String(meshes);
    body.dataset.fvParts = String(model.parts.size);
    countShown();
    body.dataset.fvDrawCalls = String(drawCalls);
    if (!keep) firstFrameDone();
    if (params.has('probe')) {
      const out = {};
      for (const s of params.get('probe').split(',')) out[s] = probe(s);
      body.dataset.fvProbe = JSON.stringify(out);
    }
    if (model.revision !== undefined) body.dataset.fvRevision = String(model.revision);
    body.dataset.fvState = 'ready';
    console.log('fluvane-view ready: ' + meshes + ' meshes');
  }
  // The whole model's first frame once the browser has drawn it: the draw
  // calls return before the triangles are drawn (in software, a second
  // before), and reading a pixel waits for them. The page's first frame is
  // the sketch's, where one was drawn.
  function firstFrameDone() {
    const gl = renderer.getContext();
    gl.readPixels(0, 0, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, new Uint8Array(4));
    const now = String(Math.round(performance.now()));
    body.dataset.fvFullFrameMs = now;
    if (body.dataset.fvFirstFrameMs === undefined) body.dataset.fvFirstFrameMs = now;
  }

  // The parts of the model as they are now: made for every part not drawn
  // yet or whose record or triangles changed, dropped for those gone. A part
  // keeps the shown state the designer gave it unless its record changes
  // whether it is drawn.
  function placeParts(changed, removed, before) {
    changed = [...changed];
    for (const sysid of removed) {
      const st = states.get(sysid);
      if (st) dropPart(st);
    }
    const added = [];
    for (const sysid of changed) {
      const old = states.get(sysid);
      const rec = model.parts.get(sysid);
      const was = before.get(sysid);
      const visible = old && was && was.drawn === rec.drawn ? old.visible : rec.drawn;
      if (old) dropPart(old);
      else added.push(sysid);
      addPart(sysid, visible);
    }
    for (const b of batches.values()) b.flush();
    for (const [key, b] of batches)
      if (b.empty) {
        b.dispose();
        batches.delete(key);
      }
    for (const sysid of changed) refresh(states.get(sysid));
    slender = null;
    shownList = null;
    refinedFor = '';
    return added;
  }

  // A change the shell sent, applied to the model (applyChange's answer).
  function update(what) {
    const added = placeParts(what.changed, what.removed, what.before);
    for (const sysid of what.changed) {
      const rec = model.parts.get(sysid);
      checked.set(rec.path, states.get(sysid).visible);
      const row = rowByPath.get(rec.path);
      if (row) row.querySelector('input').checked = checked.get(rec.path);
    }
    if (what.objects) {
      const { at, remove, insert } = what.objects;
      for (let i = at; i < at + insert; ++i) {
        const obj = model.objects[i];
        if (!checked.has(obj.path)) checked.set(obj.path, obj.kind !== 'part' || model.parts.get(obj.sysid)?.drawn !== false);
      }
      spliceTree(at, remove, insert);
    }
    if (what.layers) drawLayers();
    if (what.windows) drawWindows();
    if (selected && !states.has(selected)) select(null, null);
    else if (selected && what.changed.has(selected)) {
      restyle([]);
      if (showUi) showInfo(model.parts.get(selected));
    }
    if (hovered && !states.has(hovered)) hover(null);
    // Parts the change added outside the drawing are fitted in, unless the
    // designer has moved the camera since the last fit.
    if (!moved && added.some((sysid) => states.get(sysid).visible && !inView(sysid))) fit(page.view);
    body.dataset.fvMeshes = String(meshCount());
    body.dataset.fvParts = String(model.parts.size);
    countShown();
    if (model.revision !== undefined) body.dataset.fvRevision = String(model.revision);
    body.dataset.fvState = 'ready';
    restyle([]);
  }

  for (const o of model.objects)
    checked.set(o.path, o.kind !== 'part' || model.parts.get(o.sysid)?.drawn !== false);
  placeParts(model.parts.keys(), [], new Map());
  for (const st of states.values()) checked.set(st.rec.path, st.visible);
  drawLayers();
  drawWindows();
  if (showUi) showInfo(null);
  if (keep && keep.camera) {
    const k = keep.camera;
    camera.position.fromArray(k.position);
    camera.up.fromArray(k.up);
    Object.assign(camera, { left: k.left, right: k.right, top: k.top, bottom: k.bottom, near: k.near, far: k.far, zoom: k.zoom });
    size();
    camera.updateProjectionMatrix();
    controls.maxZoom = Math.max(1, camera.zoom, (camera.top - camera.bottom) / NEAREST_MM);
    controls.target.fromArray(k.target);
    controls.update();
    redraw();
    // Parts the change added outside the drawing are fitted in, unless the
    // designer has moved the camera since the last fit.
    const before = new Set(keep.sysids || []);
    if (!moved && [...states].some(([sysid, st]) => st.visible && !before.has(sysid) && !inView(sysid))) fit(page.view);
  } else {
    fit(page.view);
  }
  // The first frame shows round faces round already (the picture `render` takes).
  refineView();
  if (keep && keep.selected && states.has(keep.selected)) select(keep.selected, null);
  draw();

  return {
    update,
    multisampled,
    fit,
    showBranch,
    pickAt,
    hitAt,
    pixels,
    // What the next drawing of a changed model keeps: the parts drawn now and
    // whether the designer has moved the camera since the last fit.
    keeps() {
      return { camera: this.cameraState(), selected, moved, sysids: [...states.keys()] };
    },
    cameraState() {
      return {
        position: camera.position.toArray(), up: camera.up.toArray(), target: controls.target.toArray(),
        left: camera.left, right: camera.right, top: camera.top, bottom: camera.bottom, near: camera.near, far: camera.far, zoom: camera.zoom,
      };
    },
    selected: () => selected,
    // Per glTF geometry drawn: how many times its edges are cut now.
    refinement: () => [...uses.values()].map((u) => ({ level: u.level, bulge: u.prepared ? u.prepared.bulge : null, stats: u.prepared?.stats })),
    // Draw calls of the drawing's last frame (the triad's not counted).
    drawCalls: () => drawCalls,
    dispose() {
      disposed = true;
      clearTimeout(refineTimer);
      clearTimeout(treeTimer);
      for (const [geometry, u] of uses) if (u.drawn !== geometry) u.drawn.dispose();
      for (const b of batches.values()) b.dispose();
      for (const o of standIns.children) o.geometry.dispose();
      resized.disconnect();
      controls.dispose();
      renderer.dispose();
      // A page keeps a few WebGL contexts only: give this one back now.
      renderer.forceContextLoss();
      for (const e of owned) e.remove();
      for (const e of windowBoxes) e.remove();
      treeBox.replaceChildren();
    },
  };
}

// The page around the drawing: bar buttons, side panels, the pick line, and
// the shell's events when served live.
const page = {
  view: VIEWS[params.get('view')] ? params.get('view') : 'iso',
  model: null,
  drawing: null,
  waiting: null,  // the shell's prompt while it waits for a pick
  picked(part, point) {
    const bar = document.getElementById('fv-pick');
    if (!bar) return;
    if (!part || !point) {
      bar.hidden = true;
      return;
    }
    const line = pickLine(part.path, point);
    document.getElementById('fv-pick-line').textContent = line;
    bar.hidden = false;
    body.dataset.fvPick = line;
    if (this.waiting !== null) live.send(line);
  },
};

function panels() {
  const app = document.getElementById('fv-app');
  const sets = {};
  const isOpen = (name) => !app.classList.contains('fv-' + name + '-closed');
  // Beside the drawing (wider than a phone) both panels together may take at
  // most half the window: opening one folds the other when they would not fit.
  const tooWide = () => window.innerWidth > PHONE_WIDTH &&
    document.getElementById('fv-tree').offsetWidth + document.getElementById('fv-info').offsetWidth > window.innerWidth / 2;
  const other = { tree: 'info', info: 'tree' };
  for (const [name, from] of [['tree', TREE_OPEN_FROM], ['info', INFO_OPEN_FROM]]) {
    const button = document.getElementById('fv-toggle-' + name);
    sets[name] = (open) => {
      app.classList.toggle('fv-' + name + '-closed', !open);
      button.setAttribute('aria-pressed', String(open));
    };
    sets[name](window.innerWidth >= from);
    button.addEventListener('click', () => {
      sets[name](!isOpen(name));
      if (isOpen(name) && isOpen(other[name]) && tooWide()) sets[other[name]](false);
    });
  }
  // A window made narrower folds the details first.
  window.addEventListener('resize', () => {
    if (isOpen('tree') && isOpen('info') && tooWide()) sets.info(false);
  });
}

function wire() {
  if (params.get('ui') === '0') {
    body.classList.add('picture');
    return;
  }
  panels();
  document.getElementById('fv-fit').addEventListener('click', () => page.drawing?.fit(page.view));
  for (const b of document.querySelectorAll('[data-view]'))
    b.addEventListener('click', () => {
      page.view = b.dataset.view;
      page.drawing?.fit(page.view);
    });
  document.getElementById('fv-show-all').addEventListener('click', () => page.drawing?.showBranch('/', true));
  document.getElementById('fv-hide-all').addEventListener('click', () => page.drawing?.showBranch('/', false));
  document.getElementById('fv-copy').addEventListener('click', async () => {
    const line = document.getElementById('fv-pick-line').textContent;
    try {
      await navigator.clipboard.writeText(line);
    } catch (e) {
      // Pages opened from disk may not reach the clipboard API.
      const t = el('textarea');
      t.value = line;
      document.body.appendChild(t);
      t.select();
      document.execCommand('copy');
      t.remove();
    }
    body.dataset.fvCopied = line;
  });
  window.fluvaneView = {
    pickAt: (x, y) => page.drawing?.pickAt(x, y) || null,
    hitAt: (x, y) => page.drawing?.hitAt(x, y) || null,
    pixels: (sysid) => page.drawing?.pixels(sysid) || [],
    camera: () => page.drawing?.cameraState() || null,
    refinement: () => page.drawing?.refinement() || [],
    drawCalls: () => page.drawing?.drawCalls() || 0,
  };
}

// Served by the shell: its events say when the model changed and when a pick
// is awaited; every request carries the token the shell wrote into the page,
// and a pick the prompt it answers.
const live = {
  token: null,
  prompt: null,
  sent: { line: null, at: -Infinity },
  refusal: null,  // why the shell did not take the last pick sent
  secondPress: false,  // the click picking now is a double click's second
  send(line) {
    // The second click of a double click picks the same point again: it
    // answers no prompt, even one the shell showed in between.
    const now = performance.now();
    const again = this.secondPress || (line === this.sent.line && now - this.sent.at < DOUBLE_CLICK_MS);
    this.sent = { line, at: now };
    if (again) return this.refused('a double click picks once');
    this.refused(null);
    const headers = { 'X-Fluvane-Token': this.token, 'X-Fluvane-Prompt': String(this.prompt), 'Content-Type': 'text/plain' };
    fetch('/pick', { method: 'POST', headers, body: line })
      .then(async (r) => {
        if (!r.ok) this.refused((await r.text()).trim());
      })
      .catch((e) => console.error('fluvane-view: pick not sent: ' + e));
  },
  // The shell took no pick for the last click: said over the drawing, with
  // the prompt, until the next pick is sent.
  refused(why) {
    this.refusal = why;
    body.dataset.fvRefused = why || '';
    this.show();
  },
  show() {
    const banner = document.getElementById('fv-prompt');
    const lines = [page.waiting === null ? '' : 'Pick for the shell: ' + page.waiting,
                   this.refusal ? 'The shell did not take the last pick: ' + this.refusal + '.' : ''];
    banner.textContent = lines.filter((l) => l).join(' ');
    banner.hidden = !banner.textContent;
  },
  url(path) {
    return path + '?token=' + encodeURIComponent(this.token);
  },
  // The changes since the revision drawn, applied in place: the parts new or
  // changed with their triangles, the parts gone, the tree's rows replaced.
  // The whole page again only when the shell no longer holds them.
  async update() {
    const response = await fetch(this.url('/changes') + '&from=' + encodeURIComponent(String(page.model.revision)), { cache: 'no-store' });
    if (response.status === 410) return this.reload();
    if (!response.ok) throw new Error('the shell sent no change (' + response.status + ')');
    const bytes = await response.arrayBuffer();
    // Each change: its record's length, the record, its glTF's length, the glTF.
    const view = new DataView(bytes);
    for (let at = 0; at < bytes.byteLength;) {
      const n = view.getUint32(at, true);
      const change = JSON.parse(new TextDecoder().decode(new Uint8Array(bytes, at + 4, n)));
      at += 4 + n;
      const g = view.getUint32(at, true);
      const pieces = g ? readGlb(bytes.slice(at + 4, at + 4 + g)) : new Map();
      at += 4 + g;
      this.apply(change, pieces);
    }
  },
  apply(change, pieces) {
    if (change.reset) {
      const m = page.model;
      page.model = modelOf({ title: m.title, background: m.background, parts: [], objects: [], live: m.live }, new Map());
    }
    const what = applyChange(page.model, change, pieces);
    const drawing = page.drawing;
    // A drawing multisampled or not is made so: past the limit it is made again.
    if (change.reset || !drawing || (trianglesOf(page.model) <= MULTISAMPLE_LIMIT) !== drawing.multisampled) this.redrawAll();
    else drawing.update(what);
  },
  // The whole page, as a page opened now gets it.
  async reload() {
    const response = await fetch(this.url('/model'), { cache: 'no-store' });
    const html = await response.text();
    const doc = new DOMParser().parseFromString(html, 'text/html');
    const data = JSON.parse(doc.getElementById('fv-scene').textContent);
    page.model = modelOf(data, piecesOf(doc.getElementById('fv-gltf').textContent));
    this.redrawAll();
  },
  redrawAll() {
    const keep = page.drawing ? page.drawing.keeps() : null;
    page.drawing?.dispose();
    page.drawing = start(page.model, keep);
  },
  listen(token) {
    this.token = token;
    const banner = document.getElementById('fv-prompt');
    const events = new EventSource(this.url('/events'));
    let revision = null, updating = Promise.resolve();
    events.addEventListener('model', (e) => {
      if (e.data === revision) return;
      revision = e.data;
      updating = updating.then(() => this.update()).catch(fail);
    });
    events.addEventListener('prompt', (e) => {
      delete body.dataset.fvTakeOver;
      const p = JSON.parse(e.data);
      this.prompt = p.id;
      page.waiting = p.pick ? p.prompt : null;
      this.show();
      body.dataset.fvWaiting = page.waiting === null ? '' : page.waiting;
    });
    const stop = (text, state) => {
      events.close();
      page.waiting = null;
      banner.hidden = false;
      banner.textContent = text;
      body.dataset.fvWaiting = '';
      body.dataset.fvShell = state;
    };
    events.addEventListener('replaced', () => stop('Another page took over this shell.', 'replaced'));
    // Opened while another page shows the shell: this one takes over only
    // when the designer asks here (the token in a header, which no link or
    // redirect that opened the page can send).
    events.addEventListener('waiting', (e) => {
      body.dataset.fvTakeOver = 'waiting';
      banner.hidden = false;
      banner.textContent = 'Another page shows this shell. ';
      const take = document.createElement('button');
      take.id = 'fv-take';
      take.textContent = 'Show it here';
      take.addEventListener('click', () => {
        fetch('/take', { method: 'POST', headers: { 'X-Fluvane-Token': this.token, 'Content-Type': 'text/plain' }, body: e.data })
          .catch((err) => console.error('fluvane-view: not taken over: ' + err));
      });
      banner.appendChild(take);
    });
    const ended = () => stop('The shell has ended: this page shows the model as it was last drawn.', 'ended');
    events.addEventListener('ended', ended);
    // A shell that ended without a word (killed, its terminal closed): the
    // stream breaks and the server answers no more.
    events.addEventListener('error', () => {
      if (body.dataset.fvShell) return;
      setTimeout(() => {
        if (events.readyState !== EventSource.OPEN && !body.dataset.fvShell)
          fetch('/', { method: 'HEAD', cache: 'no-store' }).catch(ended);
      }, 1000);
    });
  },
};

// The decoder's WebAssembly is compiled from the bundle itself, nothing
// fetched, and at once (wasm_at_once.js): the page is drawn within the
// script's own task, its promises settled before the task ends.
Promise.resolve(MeshoptDecoder.ready).then(() => {
  wire();
  // The embedded texts are read once and dropped: the page holds the model
  // as drawn, not its text twice.
  const sceneText = document.getElementById('fv-scene');
  const gltfText = document.getElementById('fv-gltf');
  const data = JSON.parse(sceneText.textContent);
  const text = gltfText.textContent;
  sceneText.textContent = '';
  gltfText.textContent = '';
  // A model without solids has no glTF.
  const glb = /\S/.test(text) ? glbOf(decodeBase64(text)) : null;
  const sketched = glb ? sketch(data, glb, VIEWS[page.view]) : null;
  const whole = () => {
    page.model = modelOf(data, glb ? readGlb(glb) : new Map());
    page.drawing = start(page.model, null, sketched);
    if (data.live) live.listen(data.live);
  };
  // The sketch is shown while the triangles are decoded and drawn.
  if (sketched) afterPaint(whole);
  else whole();
}).catch(fail);
