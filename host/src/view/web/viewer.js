// The model page: draws the embedded glTF with the scene record that fluvane
// writes beside it (parts, tree, colours, attributes, annotation layers).
//
// The page's state is readable from outside (tests, `fluvane render`) through
// data- attributes on <body>: data-fv-state ("loading", "ready" or "error"),
// data-fv-meshes, data-fv-parts, data-fv-first-frame-ms, data-fv-error and,
// with #probe=SYSID,... in the address, data-fv-probe: for each part a page
// pixel [x, y] where that part is the nearest thing drawn, or null.
// Address options: #view=iso|top|front|right, ui=0 (the picture only).
//
// Parts of one colour are drawn as instances of their glTF geometries (a few
// draw calls for thousands of parts); each part keeps its own mesh, never
// drawn, for picking, fitting and highlighting.
import * as THREE from 'three';
import { OrbitControls } from 'three/addons/controls/OrbitControls.js';
import { CSS2DRenderer, CSS2DObject } from 'three/addons/renderers/CSS2DRenderer.js';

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

function decodeBase64(text) {
  if (Uint8Array.fromBase64) return Uint8Array.fromBase64(text).buffer;
  const bin = atob(text.replace(/\s+/g, ''));
  const bytes = new Uint8Array(bin.length);
  for (let i = 0; i < bin.length; ++i) bytes[i] = bin.charCodeAt(i);
  return bytes.buffer;
}

// The binary glTF that fluvane writes: per part a top-level node named by its
// sysid; below it nodes with matrices (or TRS) and meshes of indexed triangles
// with positions and normals. Answers Map(node name -> [{geometry, matrix}]),
// one geometry per glTF primitive, shared where the file shares it.
const COMPONENTS = { 5121: Uint8Array, 5123: Uint16Array, 5125: Uint32Array, 5126: Float32Array };
const WIDTH = { SCALAR: 1, VEC2: 2, VEC3: 3, VEC4: 4 };
function readGlb(buffer) {
  const view = new DataView(buffer);
  if (buffer.byteLength < 20 || view.getUint32(0, true) !== 0x46546c67) throw new Error('the embedded model is not binary glTF');
  const jsonLength = view.getUint32(12, true);
  const gltf = JSON.parse(new TextDecoder().decode(new Uint8Array(buffer, 20, jsonLength)));
  const binStart = 20 + jsonLength + 8;
  const arrays = new Map();
  function accessor(i) {
    if (arrays.has(i)) return arrays.get(i);
    const a = gltf.accessors[i];
    const bv = gltf.bufferViews[a.bufferView];
    const Type = COMPONENTS[a.componentType];
    const width = WIDTH[a.type];
    if (!Type || !width || (bv.byteStride && bv.byteStride !== width * Type.BYTES_PER_ELEMENT)) throw new Error('unsupported glTF accessor ' + i);
    const offset = binStart + (bv.byteOffset || 0) + (a.byteOffset || 0);
    const n = a.count * width;
    // Typed arrays need aligned offsets; copy when the file does not align.
    const array = offset % Type.BYTES_PER_ELEMENT === 0 ? new Type(buffer, offset, n) : new Type(buffer.slice(offset, offset + n * Type.BYTES_PER_ELEMENT));
    arrays.set(i, array);
    return array;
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
      g.setAttribute('position', new THREE.BufferAttribute(accessor(p.attributes.POSITION), 3));
      if (p.attributes.NORMAL !== undefined) g.setAttribute('normal', new THREE.BufferAttribute(accessor(p.attributes.NORMAL), 3));
      if (p.indices !== undefined) g.setIndex(new THREE.BufferAttribute(accessor(p.indices), 1));
      if (!g.getAttribute('normal')) g.computeVertexNormals();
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

function start(data, gltf) {
  const showUi = params.get('ui') !== '0';
  if (!showUi) body.classList.add('picture');
  const viewport = document.getElementById('fv-viewport');
  const treeBox = document.getElementById('fv-tree');
  const infoBox = document.getElementById('fv-info');

  // Multisampling only up to a limit: drawn in software (headless Chromium,
  // machines without a GPU) it costs a large plant seconds per frame.
  let triangles = 0;
  for (const pieces of gltf.values())
    for (const { geometry } of pieces) triangles += (geometry.index ? geometry.index.count : geometry.getAttribute('position').count) / 3;
  const renderer = new THREE.WebGLRenderer({ antialias: triangles <= MULTISAMPLE_LIMIT, preserveDrawingBuffer: true });
  renderer.setPixelRatio(1);
  renderer.setClearColor(srgb(data.background), 1);
  viewport.appendChild(renderer.domElement);
  const labels = new CSS2DRenderer();
  labels.domElement.className = 'fv-labels';
  viewport.appendChild(labels.domElement);

  const scene = new THREE.Scene();
  const camera = new THREE.OrthographicCamera(-1, 1, 1, -1, 0.1, 10);
  scene.add(camera);
  scene.add(new THREE.AmbientLight(0xffffff, 1.2));
  const sun = new THREE.DirectionalLight(0xffffff, 1.8);
  sun.position.set(0.3, 0.6, 1);
  camera.add(sun);
  camera.add(sun.target);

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
      // Instances move in and out as parts are hidden and selected.
      use.mesh.frustumCulled = false;
      scene.add(use.mesh);
    }
  }
  // A batch draws its shown parts, less the selected one (drawn on its own,
  // highlighted).
  function refresh(batch) {
    for (const use of batch.instanced.values()) {
      let n = 0;
      for (const [root, matrix] of use.members)
        if (root.visible && root.userData.sysid !== selected) use.mesh.setMatrixAt(n++, matrix);
      use.mesh.count = n;
      use.mesh.instanceMatrix.needsUpdate = true;
      use.mesh.visible = n > 0;
    }
  }
  let selected = null;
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
  }

  // Drawing happens on demand: after a change, once per animation frame.
  let pending = false;
  let firstFrame = true;
  function draw() {
    pending = false;
    renderer.render(scene, camera);
    labels.render(scene, camera);
    if (firstFrame) {
      firstFrame = false;
      ready();
      if (showUi) setTimeout(() => buildTree(0), 0);
    }
  }
  function redraw() {
    if (!pending) {
      pending = true;
      requestAnimationFrame(draw);
    }
  }

  const controls = new OrbitControls(camera, renderer.domElement);
  controls.enableDamping = false;
  controls.screenSpacePanning = true;
  controls.addEventListener('change', redraw);

  function size() {
    const w = Math.max(1, viewport.clientWidth);
    const h = Math.max(1, viewport.clientHeight);
    renderer.setSize(w, h);
    labels.setSize(w, h);
    return w / h;
  }

  // Fit all: the bounding sphere of what is shown fills the view.
  function fit(viewName) {
    const view = VIEWS[viewName] || VIEWS.iso;
    const box = new THREE.Box3();
    for (const o of objects.values()) if (o.visible) box.expandByObject(o);
    for (const g of layerGroups) if (g.visible) box.expandByObject(g);
    if (box.isEmpty()) box.set(new THREE.Vector3(-500, -500, -500), new THREE.Vector3(500, 500, 500));
    const sphere = box.getBoundingSphere(new THREE.Sphere());
    const r = Math.max(sphere.radius, 1);
    const dir = new THREE.Vector3(...view.dir).normalize();
    camera.up.set(...view.up);
    camera.position.copy(sphere.center).addScaledVector(dir, 4 * r);
    camera.lookAt(sphere.center);
    const aspect = size();
    const half = 1.05 * r;
    camera.left = -half * Math.max(aspect, 1);
    camera.right = half * Math.max(aspect, 1);
    camera.top = half / Math.min(aspect, 1);
    camera.bottom = -half / Math.min(aspect, 1);
    camera.near = 0.5 * r;
    camera.far = 8 * r;
    camera.zoom = 1;
    camera.updateProjectionMatrix();
    controls.target.copy(sphere.center);
    controls.update();
    redraw();
  }

  window.addEventListener('resize', () => {
    const aspect = size();
    const h = (camera.top - camera.bottom) / 2;
    camera.left = -h * aspect;
    camera.right = h * aspect;
    camera.updateProjectionMatrix();
    redraw();
  });

  // Picking: a click (not a drag) selects the nearest part under the pointer.
  const raycaster = new THREE.Raycaster();
  raycaster.params.Line.threshold = 3;
  function hitAt(clientX, clientY) {
    const rect = renderer.domElement.getBoundingClientRect();
    const ndc = new THREE.Vector2(((clientX - rect.left) / rect.width) * 2 - 1, -((clientY - rect.top) / rect.height) * 2 + 1);
    raycaster.setFromCamera(ndc, camera);
    const shown = [...objects.values()].filter((o) => o.visible);
    const hits = raycaster.intersectObjects(shown, true);
    return hits.length ? hits[0].object : null;
  }
  let highlight = null;
  function select(sysid) {
    const before = selected;
    selected = sysid;
    if (highlight) {
      scene.remove(highlight);
      highlight.children[0]?.material.dispose();
      highlight = null;
    }
    const root = sysid ? objects.get(sysid) : null;
    if (root && batchOf.has(sysid) && root.visible) {
      const material = batchOf.get(sysid).material.clone();
      material.emissive.setRGB(0.25, 0.25, 0);
      highlight = new THREE.Group();
      for (const m of root.children) {
        const h = new THREE.Mesh(m.geometry, material);
        h.matrixAutoUpdate = false;
        h.matrix.copy(m.matrixWorld);
        highlight.add(h);
      }
      scene.add(highlight);
    }
    for (const s of new Set([before, sysid])) if (batchOf.has(s)) refresh(batchOf.get(s));
    rowBySysid.get(before)?.classList.remove('fv-selected');
    rowBySysid.get(sysid)?.classList.add('fv-selected');
    showInfo(sysid ? partBySysid.get(sysid) : null);
    redraw();
  }
  let down = null;
  renderer.domElement.addEventListener('pointerdown', (e) => (down = [e.clientX, e.clientY]));
  renderer.domElement.addEventListener('pointerup', (e) => {
    if (!down || Math.hypot(e.clientX - down[0], e.clientY - down[1]) > 4) return;
    const hit = hitAt(e.clientX, e.clientY);
    let o = hit;
    while (o && !o.userData.sysid) o = o.parent;
    select(o ? o.userData.sysid : null);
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
      name.addEventListener('click', () => select(obj.sysid));
      rowBySysid.set(obj.sysid, row);
      if (obj.sysid === selected) row.classList.add('fv-selected');
    }
    row.appendChild(name);
    rowByPath.set(obj.path, row);
    return row;
  }
  function buildTree(from) {
    const slice = document.createDocumentFragment();
    const to = Math.min(data.objects.length, from + 1000);
    for (let i = from; i < to; ++i) slice.appendChild(treeRow(data.objects[i]));
    treeBox.appendChild(slice);
    if (to < data.objects.length) setTimeout(() => buildTree(to), 0);
  }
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
    for (const b of touched) refresh(b);
    if (highlight) highlight.visible = objects.get(selected)?.visible !== false;
    redraw();
  }
  document.getElementById('fv-fit').addEventListener('click', () => fit(currentView));
  for (const b of document.querySelectorAll('[data-view]')) {
    b.addEventListener('click', () => {
      currentView = b.dataset.view;
      fit(currentView);
    });
  }

  // A page pixel where each probed part is the nearest thing drawn: a point
  // inside one of its triangles whose neighbouring pixels also hit only that part.
  function probe(sysid) {
    const root = objects.get(sysid);
    if (!root || !root.visible) return null;
    const rect = renderer.domElement.getBoundingClientRect();
    const candidates = [];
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
        candidates.push(c.divideScalar(3));
      }
    });
    for (const c of candidates) {
      const p = c.clone().project(camera);
      const x = rect.left + ((p.x + 1) / 2) * rect.width;
      const y = rect.top + ((1 - p.y) / 2) * rect.height;
      if (x < rect.left + 4 || y < rect.top + 4 || x > rect.right - 4 || y > rect.bottom - 4) continue;
      let ok = true;
      for (const [dx, dy] of [[0, 0], [-1, -1], [1, -1], [-1, 1], [1, 1]]) {
        let o = hitAt(x + dx, y + dy);
        while (o && !o.userData.sysid) o = o.parent;
        if (!o || o.userData.sysid !== sysid) {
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
    body.dataset.fvFirstFrameMs = String(Math.round(performance.now()));
    if (params.has('probe')) {
      const out = {};
      for (const s of params.get('probe').split(',')) out[s] = probe(s);
      body.dataset.fvProbe = JSON.stringify(out);
    }
    body.dataset.fvState = 'ready';
    console.log('fluvane-view ready: ' + meshes + ' meshes');
  }

  let currentView = VIEWS[params.get('view')] ? params.get('view') : 'iso';
  if (showUi) showInfo(null);
  fit(currentView);
}

try {
  // The embedded texts are read once and dropped: the page holds the model
  // as drawn, not its text twice.
  const sceneText = document.getElementById('fv-scene');
  const gltfText = document.getElementById('fv-gltf');
  const data = JSON.parse(sceneText.textContent);
  const text = gltfText.textContent;
  sceneText.textContent = '';
  gltfText.textContent = '';
  // A model without solids has no glTF.
  start(data, /\S/.test(text) ? readGlb(decodeBase64(text)) : new Map());
} catch (e) {
  fail(e);
}
