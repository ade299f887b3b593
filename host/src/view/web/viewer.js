// The model page: draws the embedded glTF with the scene record that fluvane
// writes beside it (parts, tree, colours, attributes, annotation layers).
//
// The page's state is readable from outside (tests, `fluvane render`) through
// data- attributes on <body>: data-fv-state ("loading", "ready" or "error"),
// data-fv-meshes, data-fv-parts, data-fv-shown (parts shown now),
// data-fv-first-frame-ms, data-fv-error, data-fv-pick (the journal line of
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
// it draws the model again after each change, keeping the camera, and while
// the shell waits for a pick, a click sends the pick to the shell.
//
// Parts of one colour are drawn as instances of their glTF geometries (a few
// draw calls for thousands of parts); each part keeps its own mesh, never
// drawn, for picking, fitting and highlighting.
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
// dequantised by the node's matrix, 8-bit normals). Answers Map(node name ->
// [{geometry, matrix}]), one geometry per glTF primitive, shared where the
// file shares it.
const COMPONENTS = { 5120: Int8Array, 5121: Uint8Array, 5122: Int16Array, 5123: Uint16Array, 5125: Uint32Array, 5126: Float32Array };
const WIDTH = { SCALAR: 1, VEC2: 2, VEC3: 3, VEC4: 4 };
function readGlb(buffer) {
  const view = new DataView(buffer);
  if (buffer.byteLength < 20 || view.getUint32(0, true) !== 0x46546c67) throw new Error('the embedded model is not binary glTF');
  const jsonLength = view.getUint32(12, true);
  const gltf = JSON.parse(new TextDecoder().decode(new Uint8Array(buffer, 20, jsonLength)));
  const binStart = 20 + jsonLength + 8;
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
    let array;
    if (stride === width) {
      const n = a.count * width;
      // Typed arrays need aligned offsets; copy when the file does not align.
      array = offset % Type.BYTES_PER_ELEMENT === 0 ? new Type(bytes, offset, n) : new Type(bytes.slice(offset, offset + n * Type.BYTES_PER_ELEMENT));
    } else {
      // Padded vertices (quantised positions and normals) are drawn tight.
      const from = new Type(bytes.slice(offset, offset + ((a.count - 1) * stride + width) * Type.BYTES_PER_ELEMENT));
      array = new Type(a.count * width);
      for (let v = 0; v < a.count; ++v)
        for (let k = 0; k < width; ++k) array[v * width + k] = from[v * stride + k];
    }
    const attribute = new THREE.BufferAttribute(array, width, !!a.normalized);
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
      // The chord height of its round faces, mm: whether refining shows.
      const extras = gltf.meshes[mesh].extras;
      g.userData.bulge = extras && typeof extras.fv_bulge === 'number' ? extras.fv_bulge : 0;
    }
    geometries.set(key, g);
    return g;
  }
  const out = new Map();
  function walk(i, outer, into) {
    const node = gltf.nodes[i];
    const m = new THREE.Matrix4();
    if (node.matrix) m.fromArray(node.matrix);
    else if (node.translation || node.rotation || node.scale)
      m.compose(new THREE.Vector3(...(node.translation || [0, 0, 0])), new THREE.Quaternion(...(node.rotation || [0, 0, 0, 1])), new THREE.Vector3(...(node.scale || [1, 1, 1])));
    m.premultiply(outer);
    if (node.mesh !== undefined)
      gltf.meshes[node.mesh].primitives.forEach((_, k) => {
        const g = geometry(node.mesh, k);
        if (g) into.push({ geometry: g, matrix: m });
      });
    for (const c of node.children || []) walk(c, m, into);
  }
  const roots = gltf.scenes ? gltf.scenes[gltf.scene || 0].nodes : [];
  for (const i of roots) {
    const into = [];
    walk(i, new THREE.Matrix4(), into);
    out.set(gltf.nodes[i].name, into);
  }
  return out;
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

// The drawing of one model: answers { dispose, cameraState, ... }. keep holds
// what a model drawn before leaves to this one (camera, selection).
function start(data, gltf, keep) {
  const showUi = params.get('ui') !== '0';
  const viewport = document.getElementById('fv-viewport');
  const treeBox = document.getElementById('fv-tree');
  const infoBox = document.getElementById('fv-info');
  const owned = [];  // elements this drawing added to the page

  // Multisampling only up to a limit: drawn in software (headless Chromium,
  // machines without a GPU) it costs a large plant seconds per frame.
  let triangles = 0;
  for (const pieces of gltf.values())
    for (const { geometry } of pieces) triangles += (geometry.index ? geometry.index.count : geometry.getAttribute('position').count) / 3;
  const renderer = new THREE.WebGLRenderer({ antialias: triangles <= MULTISAMPLE_LIMIT, preserveDrawingBuffer: true });
  renderer.setPixelRatio(1);
  renderer.setClearColor(srgb(data.background), 1);
  viewport.prepend(renderer.domElement);
  owned.push(renderer.domElement);
  const labels = new CSS2DRenderer();
  labels.domElement.className = 'fv-labels';
  viewport.appendChild(labels.domElement);
  owned.push(labels.domElement);

  const scene = new THREE.Scene();
  const camera = new THREE.OrthographicCamera(-1, 1, 1, -1, 0.1, 10);
  scene.add(camera);
  scene.add(new THREE.AmbientLight(0xffffff, 1.2));
  const sun = new THREE.DirectionalLight(0xffffff, 1.8);
  sun.position.set(0.3, 0.6, 1);
  camera.add(sun);
  camera.add(sun.target);
  const triad = showUi ? makeTriad() : null;

  // Parts by sysid: the glTF nodes carry the sysid as their name.
  const partBySysid = new Map(data.parts.map((p) => [p.sysid, p]));
  // sysid -> Object3D: a part's own meshes (picking, fitting, highlighting;
  // never drawn themselves) or the lines it is drawn with.
  const objects = new Map();
  // Batches, one per colour and transparency, of member parts' roots.
  const batches = new Map();
  const batchOf = new Map();  // sysid -> batch
  let meshes = 0;
  for (const part of data.parts) {
    const pieces = gltf.get(part.sysid);
    if (!pieces || !pieces.length) continue;
    const key = part.color.join(',') + (part.transparent ? ':t' : '');
    let batch = batches.get(key);
    if (!batch) {
      const material = new THREE.MeshLambertMaterial({
        color: srgb(part.color),
        transparent: !!part.transparent,
        opacity: part.transparent ? 0.5 : 1,
        depthWrite: !part.transparent,
        side: THREE.DoubleSide,
      });
      batch = { material, members: [] };
      batches.set(key, batch);
    }
    const root = new THREE.Group();
    for (const { geometry, matrix } of pieces) {
      const m = new THREE.Mesh(geometry, batch.material);
      m.matrixAutoUpdate = false;
      m.matrix.copy(matrix);
      root.add(m);
    }
    root.userData.sysid = part.sysid;
    root.visible = part.drawn;
    root.updateMatrixWorld(true);
    objects.set(part.sysid, root);
    batch.members.push(root);
    batchOf.set(part.sysid, batch);
    ++meshes;
  }
  // Each glTF geometry of a batch is drawn once per member using it, as
  // instances placed by the members' matrices: equal parts (a run's elbows)
  // share one geometry, so a plant is a few draw calls and no copies.
  for (const batch of batches.values()) {
    batch.instanced = new Map();  // geometry -> { members: [root, matrix], mesh }
    for (const root of batch.members)
      for (const m of root.children) {
        let use = batch.instanced.get(m.geometry);
        if (!use) batch.instanced.set(m.geometry, (use = { members: [] }));
        use.members.push([root, m.matrixWorld]);
      }
    for (const [geometry, use] of batch.instanced) {
      use.mesh = new THREE.InstancedMesh(geometry, batch.material, use.members.length);
      use.mesh.matrixAutoUpdate = false;
      // Instances move in and out as parts are hidden, hovered and selected.
      use.mesh.frustumCulled = false;
      scene.add(use.mesh);
    }
  }
  // Round faces refined for the camera: each glTF geometry drawn now, its
  // instanced meshes, and its refinement (prepared once, made per level).
  const uses = new Map();  // geometry -> { meshes: [InstancedMesh], members: [[root, matrix]], level, drawn, prepared }
  for (const batch of batches.values())
    for (const [geometry, use] of batch.instanced) {
      let u = uses.get(geometry);
      if (!u) uses.set(geometry, (u = { meshes: [], members: [], level: 1, drawn: geometry, prepared: null }));
      u.meshes.push(use.mesh);
      u.members.push(...use.members);
    }
  function drawnGeometry(geometry) {
    return uses.get(geometry)?.drawn || geometry;
  }
  // Parts thinner than a pixel cover no pixel's centre with their triangles
  // (a plant kilometres across drew a blank picture): each is also drawn as a
  // line along its length and a dot at its middle, in its colour. Each
  // instance's box in its mesh's own axes gives its middle, its longest half
  // axis and its thickness, measured once.
  let slender = null;  // [{ root, color, middle, half, thick }]
  function measureSlender() {
    slender = [];
    const centre = new THREE.Vector3(), extent = new THREE.Vector3(), axis = new THREE.Vector3();
    for (const batch of batches.values())
      for (const [geometry, use] of batch.instanced) {
        if (!geometry.boundingBox) geometry.computeBoundingBox();
        geometry.boundingBox.getCenter(centre);
        geometry.boundingBox.getSize(extent);
        for (const [root, matrix] of use.members) {
          let thick = Infinity, half = null;
          for (let i = 0; i < 3; ++i) {
            axis.setFromMatrixColumn(matrix, i).multiplyScalar(extent.getComponent(i));
            const length = axis.length();
            thick = Math.min(thick, length);
            if (!half || length > 2 * half.length()) half = axis.clone().multiplyScalar(0.5);
          }
          slender.push({ root, color: batch.material.color, middle: centre.clone().applyMatrix4(matrix), half, thick });
        }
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
      if (!p.root.visible || p.thick * scale >= STAND_IN_BELOW) continue;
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
        const seen = u.members.some(([root, matrix]) => root.visible && frustum.intersectsSphere(sphere.copy(geometry.boundingSphere).applyMatrix4(matrix)));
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
        if (!u.prepared) u.prepared = prepare(geometry, u.members[0][1]);
        u.drawn = u.prepared.bulge > 0 ? refine(u.prepared, level) : geometry;
      }
      if (old !== geometry && old !== u.drawn) old.dispose();
      u.level = level;
      for (const m of u.meshes) m.geometry = u.drawn;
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

  // The selected and the hovered part are drawn on their own, highlighted;
  // a batch draws its other shown parts.
  let selected = null, hovered = null;
  function refresh(batch) {
    for (const use of batch.instanced.values()) {
      let n = 0;
      for (const [root, matrix] of use.members) {
        const s = root.userData.sysid;
        if (root.visible && s !== selected && s !== hovered) use.mesh.setMatrixAt(n++, matrix);
      }
      use.mesh.count = n;
      use.mesh.instanceMatrix.needsUpdate = true;
      use.mesh.visible = n > 0;
    }
  }
  for (const batch of batches.values()) refresh(batch);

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
  for (const p of data.parts) {
    if (!p.lines || objects.has(p.sysid)) continue;
    const g = polylines(p.lines, p.color);
    g.userData.sysid = p.sysid;
    g.visible = p.drawn;
    scene.add(g);
    objects.set(p.sysid, g);
  }
  const layerGroups = [];
  for (const layer of data.layers) {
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

  // Windows the model's commands keep open (the colour legend), over the drawing.
  for (const w of data.windows || []) {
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
    owned.push(box);
  }

  // Drawing happens on demand: after a change, once per animation frame. The
  // first frame is drawn at once (below): a headless browser on virtual time
  // may take its picture before it gives the page an animation frame.
  let pending = false;
  let firstFrame = true;
  let disposed = false;
  function draw() {
    pending = false;
    if (disposed) return;
    renderer.render(scene, camera);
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
      if (showUi) setTimeout(() => buildTree(0), 0);
    }
  }
  // Whether the drawing holds a pixel other than the background, or there
  // was nothing to draw (no shown part has triangles).
  function somethingDrawn() {
    if (![...objects.values()].some((o) => o.visible && batchOf.has(o.userData.sysid))) return true;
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
  const boxes = new Map();
  function boxOf(sysid) {
    if (!boxes.has(sysid)) boxes.set(sysid, new THREE.Box3().expandByObject(objects.get(sysid)));
    return boxes.get(sysid);
  }

  // Fit all: the shown parts' boxes, seen from the view's direction, fill the
  // drawing (5 % margin on the tighter side).
  function fit(viewName) {
    const view = VIEWS[viewName] || VIEWS.iso;
    const shownBoxes = [];
    for (const [sysid, o] of objects) if (o.visible) shownBoxes.push(boxOf(sysid));
    // Annotation lines one by one: a layer's box spans the plant.
    for (const g of layerGroups)
      if (g.visible)
        for (const line of g.children) {
          const b = new THREE.Box3().expandByObject(line);
          if (!b.isEmpty()) shownBoxes.push(b);
        }
    const all = new THREE.Box3();
    for (const b of shownBoxes) all.union(b);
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
    for (const b of shownBoxes.length ? shownBoxes : [all])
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
    const aspect = size();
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
  // pointer within PICK_TOLERANCE pixels.
  const raycaster = new THREE.Raycaster();
  let shownList = null;  // shown objects, made again after a change of visibility
  function shownObjects() {
    if (!shownList) shownList = [...objects.values()].filter((o) => o.visible);
    return shownList;
  }
  const spheres = new Map();
  function sphereOf(sysid) {
    if (!spheres.has(sysid)) spheres.set(sysid, boxOf(sysid).getBoundingSphere(new THREE.Sphere()));
    return spheres.get(sysid);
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
    const hits = raycaster.intersectObjects(among, true);
    if (!hits.length) return null;
    let o = hits[0].object;
    while (o && !o.userData.sysid) o = o.parent;
    return o ? { sysid: o.userData.sysid, point: hits[0].point, depth: hits[0].distance } : null;
  }
  // The part drawn at a page pixel, exactly.
  function hitAt(clientX, clientY) {
    return ray(clientX, clientY, shownObjects());
  }
  // The part a click at a page pixel picks: the one under the pointer, else
  // the one nearest the pointer within the tolerance (nearer the eye on a tie).
  function pickAt(clientX, clientY) {
    // Only parts whose bounding sphere comes that near are tried.
    const px = pixelSize();
    const near = shownObjects().filter((o) => {
      const s = sphereOf(o.userData.sysid);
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
    const root = objects.get(sysid);
    const out = [];
    if (!root || !root.visible) return out;
    root.traverse((o) => {
      if (!o.isMesh) return;
      const pos = o.geometry.getAttribute('position');
      const index = o.geometry.getIndex();
      const count = index ? index.count / 3 : pos.count / 3;
      const step = Math.max(1, Math.floor(count / 400));
      const v = new THREE.Vector3();
      for (let t = 0; t < count; t += step) {
        const c = new THREE.Vector3();
        for (let k = 0; k < 3; ++k) {
          const i = index ? index.getX(3 * t + k) : 3 * t + k;
          c.add(v.fromBufferAttribute(pos, i).applyMatrix4(o.matrixWorld));
        }
        out.push(pixelOf(c.divideScalar(3)));
      }
    });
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
    const root = sysid ? objects.get(sysid) : null;
    if (!root || !batchOf.has(sysid) || !root.visible) return;
    const material = batchOf.get(sysid).material.clone();
    material.emissive.setRGB(...emissive);
    const g = new THREE.Group();
    for (const m of root.children) {
      const h = new THREE.Mesh(drawnGeometry(m.geometry), material);
      h.matrixAutoUpdate = false;
      h.matrix.copy(m.matrixWorld);
      g.add(h);
    }
    scene.add(g);
    overlays.set(kind, g);
  }
  function restyle(before) {
    for (const s of new Set([...before, selected, hovered])) if (batchOf.has(s)) refresh(batchOf.get(s));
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
    const part = sysid ? partBySysid.get(sysid) : null;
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
  // part. Its rows are made after the first frame, a slice at a time.
  const rowByPath = new Map(), rowBySysid = new Map();
  const checked = new Map(data.objects.map((o) => [o.path, o.kind !== 'part' || partBySysid.get(o.sysid)?.drawn !== false]));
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
  function buildTree(from) {
    if (disposed) return;
    const slice = document.createDocumentFragment();
    const to = Math.min(data.objects.length, from + 1000);
    for (let i = from; i < to; ++i) slice.appendChild(treeRow(data.objects[i]));
    treeBox.appendChild(slice);
    if (to < data.objects.length) setTimeout(() => buildTree(to), 0);
  }
  // Shows or hides the branch at path ("/" for everything).
  function showBranch(path, on) {
    const prefix = path.endsWith('/') ? path : path + '/';
    const touched = new Set();
    for (const obj of data.objects) {
      if (obj.path !== path && !obj.path.startsWith(prefix)) continue;
      checked.set(obj.path, on);
      const row = rowByPath.get(obj.path);
      if (row) row.querySelector('input').checked = on;
      if (obj.kind === 'part' && objects.has(obj.sysid)) {
        objects.get(obj.sysid).visible = on;
        if (batchOf.has(obj.sysid)) touched.add(batchOf.get(obj.sysid));
      }
    }
    shownList = null;
    refinedFor = '';  // parts shown now may want refining
    for (const b of touched) refresh(b);
    restyle([]);
    countShown();
  }
  function countShown() {
    let n = 0;
    for (const p of data.parts) if (objects.get(p.sysid)?.visible) ++n;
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

  function ready() {
    body.dataset.fvMeshes = String(meshes);
    body.dataset.fvParts = String(data.parts.length);
    countShown();
    if (!keep) body.dataset.fvFirstFrameMs = String(Math.round(performance.now()));
    if (params.has('probe')) {
      const out = {};
      for (const s of params.get('probe').split(',')) out[s] = probe(s);
      body.dataset.fvProbe = JSON.stringify(out);
    }
    if (data.revision !== undefined) body.dataset.fvRevision = String(data.revision);
    body.dataset.fvState = 'ready';
    console.log('fluvane-view ready: ' + meshes + ' meshes');
  }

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
    if (!moved && [...objects].some(([sysid, o]) => o.visible && !before.has(sysid) && !inView(sysid))) fit(page.view);
  } else {
    fit(page.view);
  }
  // The first frame shows round faces round already (the picture `render` takes).
  refineView();
  if (keep && keep.selected && objects.has(keep.selected)) select(keep.selected, null);
  draw();

  return {
    fit,
    showBranch,
    pickAt,
    hitAt,
    pixels,
    // What the next drawing of a changed model keeps: the parts drawn now and
    // whether the designer has moved the camera since the last fit.
    keeps() {
      return { camera: this.cameraState(), selected, moved, sysids: [...objects.keys()] };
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
    dispose() {
      disposed = true;
      clearTimeout(refineTimer);
      for (const [geometry, u] of uses) if (u.drawn !== geometry) u.drawn.dispose();
      for (const o of standIns.children) o.geometry.dispose();
      resized.disconnect();
      controls.dispose();
      renderer.dispose();
      // A page keeps a few WebGL contexts only: give this one back now.
      renderer.forceContextLoss();
      for (const e of owned) e.remove();
      treeBox.replaceChildren();
    },
  };
}

// The page around the drawing: bar buttons, side panels, the pick line, and
// the shell's events when served live.
const page = {
  view: VIEWS[params.get('view')] ? params.get('view') : 'iso',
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
  async update() {
    const response = await fetch(this.url('/model'), { cache: 'no-store' });
    const html = await response.text();
    const doc = new DOMParser().parseFromString(html, 'text/html');
    const data = JSON.parse(doc.getElementById('fv-scene').textContent);
    const text = doc.getElementById('fv-gltf').textContent;
    const keep = page.drawing ? page.drawing.keeps() : null;
    page.drawing?.dispose();
    page.drawing = start(data, /\S/.test(text) ? readGlb(decodeBase64(text)) : new Map(), keep);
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
  page.drawing = start(data, /\S/.test(text) ? readGlb(decodeBase64(text)) : new Map(), null);
  if (data.live) live.listen(data.live);
}).catch(fail);
