// The model page: draws the embedded glTF with the scene record that fluvane
// writes beside it (parts, tree, colours, attributes, annotation layers).
//
// The page's state is readable from outside (tests, `fluvane render`) through
// data- attributes on <body>: data-fv-state ("loading", "ready" or "error"),
// data-fv-meshes, data-fv-parts, data-fv-first-frame-ms, data-fv-error and,
// with #probe=SYSID,... in the address, data-fv-probe: for each part a page
// pixel [x, y] where that part is the nearest thing drawn, or null.
// Address options: #view=iso|top|front|right, ui=0 (the picture only).
import * as THREE from 'three';
import { GLTFLoader } from 'three/addons/loaders/GLTFLoader.js';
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

function decodeBase64(text) {
  const bin = atob(text);
  const bytes = new Uint8Array(bin.length);
  for (let i = 0; i < bin.length; ++i) bytes[i] = bin.charCodeAt(i);
  return bytes.buffer;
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

  const renderer = new THREE.WebGLRenderer({ antialias: true, preserveDrawingBuffer: true });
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
  const objects = new Map();  // sysid -> Object3D
  let meshes = 0;
  gltf.scene.updateMatrixWorld(true);
  for (const node of [...gltf.scene.children]) {
    const part = partBySysid.get(node.name);
    if (!part) continue;
    const material = new THREE.MeshLambertMaterial({
      color: srgb(part.color),
      transparent: !!part.transparent,
      opacity: part.transparent ? 0.5 : 1,
      depthWrite: !part.transparent,
      side: THREE.DoubleSide,
    });
    node.traverse((o) => {
      if (o.isMesh) {
        o.material = material;
        o.userData.sysid = part.sysid;
      }
    });
    node.userData.sysid = part.sysid;
    node.visible = part.drawn;
    scene.add(node);
    objects.set(part.sysid, node);
    ++meshes;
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
  let selected = null;
  function select(sysid) {
    if (selected) {
      objects.get(selected)?.traverse((o) => o.material?.emissive?.setRGB(0, 0, 0));
    }
    selected = sysid;
    if (sysid) objects.get(sysid)?.traverse((o) => o.material?.emissive?.setRGB(0.25, 0.25, 0));
    for (const row of treeBox.querySelectorAll('.fv-row')) row.classList.toggle('fv-selected', row.dataset.sysid === sysid);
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

  // The assembly tree: a checkbox shows or hides a branch, a name selects a part.
  function buildTree() {
    const rows = [];
    for (const obj of data.objects) {
      const row = el('div', 'fv-row');
      row.style.paddingLeft = 4 + 14 * obj.depth + 'px';
      row.dataset.path = obj.path;
      const box = el('input');
      box.type = 'checkbox';
      box.checked = obj.kind !== 'part' || partBySysid.get(obj.sysid)?.drawn !== false;
      box.addEventListener('change', () => showBranch(obj.path, box.checked));
      row.appendChild(box);
      const name = el('span', 'fv-name fv-' + obj.kind, obj.name);
      if (obj.kind === 'part') {
        row.dataset.sysid = obj.sysid;
        name.addEventListener('click', () => select(obj.sysid));
      }
      row.appendChild(name);
      rows.push(row);
    }
    treeBox.replaceChildren(...rows);
  }
  function showBranch(path, on) {
    const prefix = path.endsWith('/') ? path : path + '/';
    for (const obj of data.objects) {
      if (obj.path !== path && !obj.path.startsWith(prefix)) continue;
      const row = treeBox.querySelector(`.fv-row[data-path="${CSS.escape(obj.path)}"]`);
      if (row) row.querySelector('input').checked = on;
      if (obj.kind === 'part' && objects.has(obj.sysid)) objects.get(obj.sysid).visible = on;
    }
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
  if (showUi) {
    buildTree();
    showInfo(null);
  }
  fit(currentView);
}

try {
  const data = JSON.parse(document.getElementById('fv-scene').textContent);
  const text = document.getElementById('fv-gltf').textContent.trim();
  // A model without solids has no glTF.
  if (!text) start(data, { scene: new THREE.Group() });
  else new GLTFLoader().parse(decodeBase64(text), '', (gltf) => {
    try {
      start(data, gltf);
    } catch (e) {
      fail(e);
    }
  }, fail);
} catch (e) {
  fail(e);
}
