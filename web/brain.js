// Side panel illustration: a transparent head with its brain as a point cloud, the sound sources
// placed where the settings put them, and a list of the zones with a short live comment each.
// While the rendered result plays, the zones follow its activity bytes (window.activity, 16 bytes
// per twentieth of a second: left ear then right ear, 8 bands each) in step with the player;
// otherwise they follow an estimate drawn from the source positions. The sources follow the
// result's settings (window.rendered) while it plays, else the page's controls as they stand
// (window.settings(), in the same form).
//
// The only things written outside the canvas and the zone list are two attributes of the canvas:
// data-camera ("yaw pitch zoom", three decimals), updated when the camera moves, and data-frames,
// the count of frames drawn so far, so that tests can check the turning and the zoom limits
// without reading pixels and wait for drawn frames instead of guessing a delay.
(() => {
  "use strict";

  const canvas = document.getElementById("brain");
  if (!canvas) return;
  const ctx = canvas.getContext("2d");
  const list = document.getElementById("zones");
  const player = document.getElementById("player");

  // Zones, in the order of their indices in the point cloud.
  const AUD = 0, TRONC = 1, FRONT = 2, PAR = 3, OCC = 4, CERV = 5, TEMP = 6;
  const zoneColour = ["#38d6c4", "#ffb347", "#8b7bff", "#5f8dff", "#d277ff", "#7f86ad", "#4fa6c9"];
  const zoneName = ["Cortex auditif", "Tronc cérébral", "Lobe frontal", "Lobe pariétal",
    "Lobe occipital", "Cervelet", "Lobe temporal"];
  const listOrder = [AUD, TRONC, TEMP, PAR, FRONT, OCC, CERV];

  const TAU = 2 * Math.PI;
  const DEG = Math.PI / 180;
  const FONT = '12px "Segoe UI", sans-serif';
  // Height given to a source's name, its 12 px font with a little room.
  const NAME_HEIGHT = 14;

  // Point cloud, the same at every load: the minimal standard generator seeded with 7.
  const BRAIN = 3200, CEREBELLUM = 420, STEM = 220;
  const N = BRAIN + CEREBELLUM + STEM;
  const px = new Float32Array(N), py = new Float32Array(N), pz = new Float32Array(N);
  const zone = new Uint8Array(N);
  const hemi = new Uint8Array(N); // 0 left hemisphere, 1 right hemisphere or none
  const band = new Uint8Array(N); // band of the auditory cortex point, front to back
  {
    let seed = 7;
    const draw = () => (seed = (seed * 16807) % 2147483647) / 2147483647;
    for (let i = 0; i < BRAIN; i++) {
      const u = 2 * draw() - 1, t = TAU * draw(), s = Math.sqrt(1 - u * u);
      const side = i % 2 ? 1 : -1;
      const x = Math.abs(s * Math.cos(t)), y = u, z = s * Math.sin(t);
      const f = 1 + 0.06 * Math.sin(13 * y + 7 * z) * Math.sin(11 * z + 9 * x);
      const X = side * (0.04 + 0.62 * x * f), Y = 0.17 + y * f * (y < 0 ? 0.36 : 0.56), Z = 0.86 * z * f;
      let k = Z > 0.28 ? FRONT : Z < -0.52 ? OCC : Y < 0.12 && Math.abs(X) > 0.3 && Z > -0.4 ? TEMP : PAR;
      if (Math.abs(X) > 0.46 && Y > -0.04 && Y < 0.2 && Z > -0.25 && Z < 0.2) k = AUD;
      px[i] = X; py[i] = Y; pz[i] = Z; zone[i] = k; hemi[i] = side < 0 ? 0 : 1;
      band[i] = Math.min(7, Math.max(0, Math.floor(((0.2 - Z) / 0.45) * 8)));
    }
    for (let i = BRAIN; i < BRAIN + CEREBELLUM; i++) {
      const u = 2 * draw() - 1, t = TAU * draw(), s = Math.sqrt(1 - u * u);
      px[i] = 0.42 * s * Math.cos(t); py[i] = -0.3 + 0.2 * u; pz[i] = -0.55 + 0.28 * s * Math.sin(t);
      zone[i] = CERV; hemi[i] = 1;
    }
    for (let i = BRAIN + CEREBELLUM; i < N; i++) {
      const t = TAU * draw(), h = draw(), r = 0.13 * (1 - 0.4 * h);
      px[i] = r * Math.cos(t); py[i] = -0.12 - 0.62 * h; pz[i] = -0.14 - 0.08 * h + r * Math.sin(t);
      zone[i] = TRONC; hemi[i] = 1;
    }
  }

  // Wire-frame head: all polylines in one vertex array, with the vertex count of each.
  const head = (() => {
    const pts = [], runs = [];
    const line = (n, f) => {
      for (let i = 0; i <= n; i++) pts.push(...f((TAU * i) / n));
      runs.push(n + 1);
    };
    const narrow = (y) => (y < -0.3 ? 1 - 0.45 * Math.min(1, (-0.3 - y) / 0.8) : 1);
    for (let k = -5; k <= 6; k++) {
      const y = 0.02 + 0.17 * k;
      const r = Math.sqrt(Math.max(0, 1 - ((y - 0.02) / 1.1) ** 2)) * narrow(y);
      line(48, (a) => [0.9 * r * Math.sin(a), y, 1.08 * r * Math.cos(a)]);
    }
    for (let k = 0; k < 6; k++) {
      const m = (k * Math.PI) / 6;
      line(48, (a) => {
        const y = 0.02 + 1.1 * Math.sin(a), r = Math.cos(a) * narrow(y);
        return [0.9 * r * Math.sin(m), y, 1.08 * r * Math.cos(m)];
      });
    }
    pts.push(0, 0.02, 1.07, 0, -0.28, 1.28, -0.13, -0.34, 1.02, 0, -0.28, 1.28, 0.13, -0.34, 1.02);
    runs.push(5);
    for (const side of [-1, 1]) line(24, (a) => [0.93 * side, -0.1 + 0.22 * Math.sin(a), -0.08 + 0.13 * Math.cos(a)]);
    return { xyz: new Float32Array(pts), runs };
  })();

  // Camera.
  const views = { face: [Math.PI, 0.05], profil: [-Math.PI / 2, 0], dessus: [0, Math.PI / 2], libre: [-0.6, 0.22] };
  let yaw = -0.6, pitch = 0.22, zoom = 1.2;
  const showCamera = () => {
    canvas.dataset.camera = `${yaw.toFixed(3)} ${pitch.toFixed(3)} ${zoom.toFixed(3)}`;
  };
  const clamp = (v, lo, hi) => Math.min(hi, Math.max(lo, v));
  showCamera();

  for (const button of document.querySelectorAll("[data-view]")) {
    button.addEventListener("click", () => {
      const view = views[button.dataset.view];
      if (!view) return;
      [yaw, pitch] = view;
      showCamera();
    });
  }
  let drag = null;
  canvas.addEventListener("pointerdown", (e) => {
    drag = { id: e.pointerId, x: e.clientX, y: e.clientY };
    canvas.setPointerCapture(e.pointerId);
  });
  canvas.addEventListener("pointermove", (e) => {
    if (!drag || e.pointerId !== drag.id) return;
    yaw += 0.01 * (e.clientX - drag.x);
    pitch = clamp(pitch + 0.01 * (e.clientY - drag.y), -1.57, 1.57);
    drag.x = e.clientX;
    drag.y = e.clientY;
    showCamera();
  });
  const release = (e) => {
    if (drag && e.pointerId === drag.id) drag = null;
  };
  canvas.addEventListener("pointerup", release);
  canvas.addEventListener("pointercancel", release);
  canvas.addEventListener("wheel", (e) => {
    e.preventDefault();
    if (e.deltaY === 0) return;
    zoom = clamp(zoom * (e.deltaY < 0 ? 1.1 : 0.9), 0.5, 2.2);
    showCamera();
  }, { passive: false });

  // Projection of the current frame: rotation terms, canvas centre and scale.
  let cy = 1, sy = 0, cp = 1, sp = 0, cx0 = 0, cy0 = 0, scale = 1;
  const out = { x: 0, y: 0, k: 1 };
  const project = (x, y, z) => {
    const zr = -x * sy + z * cy;
    const d = y * sp + zr * cp;
    const k = 6 / (6 - d);
    out.x = cx0 + (x * cy + z * sy) * k * scale;
    out.y = cy0 - (y * cp - zr * sp) * k * scale;
    out.k = k;
    return out;
  };
  const polyline = (xyz, start, count) => {
    for (let j = 0; j < count; j++) {
      const p = project(xyz[3 * (start + j)], xyz[3 * (start + j) + 1], xyz[3 * (start + j) + 2]);
      if (j === 0) ctx.moveTo(p.x, p.y);
      else ctx.lineTo(p.x, p.y);
    }
  };

  // Direction of the moving source at time t: the 8D paths, except that the vertical loop jumps
  // to the rear instead of blending into it.
  const trajectory = (set, t) => {
    const x = (TAU * t) / set.tour;
    const dir = set.sens;
    switch (set.trajet) {
      case "cercle":
        return [(dir * x) / DEG, 0];
      case "huit":
        return [150 * dir * Math.sin(x), set.elevation * Math.sin(2 * x)];
      case "vertical": {
        const e = Math.asin(clamp(Math.sin(dir * x), -1, 1)) / DEG;
        return [Math.cos(x) < 0 ? 180 : 0, e < 0 ? e * (4 / 9) : e];
      }
      default:
        return [(dir * x) / DEG, Math.max(-40, set.elevation * Math.sin(1.5 * x))];
    }
  };
  const direction = (az, el, r) => [r * Math.cos(el * DEG) * Math.sin(az * DEG), r * Math.sin(el * DEG),
    r * Math.cos(el * DEG) * Math.cos(az * DEG)];
  const sources = (set, t) => {
    if (set.mode === "8d") {
      const [az, el] = trajectory(set, t);
      return [{ name: "son G", az: az - set.ecart / 2, el, r: 1.7 }, { name: "son D", az: az + set.ecart / 2, el, r: 1.7 }];
    }
    const r = 1.35 + 0.13 * set.distance;
    return [{ name: "enceinte G", az: -set.angle, el: set.hauteur, r }, { name: "enceinte D", az: set.angle, el: set.hauteur, r }];
  };

  // Live levels.
  const live = { L: new Float32Array(8), R: new Float32Array(8), beat: 0, move: 0, rhythm: 0, bass: 0, balance: 0 };
  let smoothL = 0.25, smoothR = 0.25;
  const follow = (value, target, dt) => value + (target - value) * (1 - Math.exp(-dt / (target > value ? 0.1 : 0.3)));
  const frameBand = new Float32Array(16);
  const mean3 = (b, from) => {
    let a = 0, c = 0, d = 0;
    for (let k = from; k < from + 8; k++) {
      const v = b[k];
      if (v > a) { d = c; c = a; a = v; } else if (v > c) { d = c; c = v; } else if (v > d) d = v;
    }
    return (a + c + d) / 3;
  };
  // Levels heard at time t from the activity bytes; returns the two ear levels.
  const hear = (bytes, t, dt) => {
    const frames = Math.floor(bytes.length / 16);
    const i = clamp(Math.floor(t * 20), 0, frames - 1);
    for (let k = 0; k < 16; k++) frameBand[k] = bytes[16 * i + k] / 255;
    for (let k = 0; k < 8; k++) {
      live.L[k] = follow(live.L[k], frameBand[k] ** 2, dt);
      live.R[k] = follow(live.R[k], frameBand[8 + k] ** 2, dt);
    }
    const left = mean3(frameBand, 0) ** 3, right = mean3(frameBand, 8) ** 3;
    const bass = (frameBand[0] + frameBand[1] + frameBand[8] + frameBand[9]) / 4;
    const onset = Math.max(0, bass - live.bass);
    live.bass = bass;
    live.rhythm = follow(live.rhythm, Math.min(1, bass * bass), dt);
    live.beat = follow(live.beat, Math.min(1, 5 * onset), dt);
    const balance = (right - left) / (right + left + 0.01);
    live.move = follow(live.move, Math.min(1, (1.5 * Math.abs(balance - live.balance)) / dt + Math.abs(balance)), dt);
    live.balance = balance;
    return [left, right];
  };
  const estimate = (srcs) => {
    live.L.fill(0);
    live.R.fill(0);
    live.beat = live.move = live.rhythm = live.bass = 0;
    let left = 0, right = 0;
    for (const s of srcs) {
      const side = Math.sin(s.az * DEG) * Math.cos(s.el * DEG);
      left += 0.25 - 0.18 * side;
      right += 0.25 + 0.18 * side;
    }
    return [left, right];
  };

  // Drawing of the points. A canvas path per point, even batched by colour, costs more than the
  // frame budget to rasterise in software, so the discs are splatted into a pixel layer of our
  // own: points sorted from far to near by a counting sort over DEPTHS depth steps, each disc
  // blended with an anti-aliased edge into premultiplied float pixels, and only the rectangle
  // that the points cover converted, put into a layer canvas and drawn in one image copy. The
  // layer has the canvas's displayed size: on high-density screens it is scaled up, softening
  // the small discs a little instead of multiplying the pixel work by the square of the ratio.
  const DEPTHS = 256;
  const sx = new Float32Array(N), sy2 = new Float32Array(N), sr = new Float32Array(N), sa = new Float32Array(N);
  const depthOf = new Uint16Array(N), order = new Uint16Array(N);
  const start = new Uint32Array(DEPTHS + 1);
  const groupA = new Float32Array(14), groupR = new Float32Array(14); // per zone and hemisphere
  const rgb = new Float32Array(21);
  zoneColour.forEach((c, z) => {
    for (let k = 0; k < 3; k++) rgb[3 * z + k] = parseInt(c.slice(1 + 2 * k, 3 + 2 * k), 16) / 255;
  });
  const layer = document.createElement("canvas");
  const layerCtx = layer.getContext("2d");
  let pixels = null, image = null;

  const drawPoints = (playing, pulse, binOn, W, H) => {
    const heard = [smoothR, smoothL]; // left hemisphere hears the right ear, and the other way round
    for (let z = 0; z < 7; z++) {
      for (let h = 0; h < 2; h++) {
        let a = 0.34, r = 1.6;
        const e = heard[h];
        if (playing && z === FRONT) { a = 0.25 + 0.6 * live.beat; r = 1.5 + 1.4 * live.beat; }
        else if (playing && z === PAR) { a = 0.25 + 0.6 * live.move; r = 1.5 + 1.3 * live.move; }
        else if (playing && z === CERV) { a = 0.25 + 0.65 * live.rhythm; r = 1.5 + 1.5 * live.rhythm; }
        else if (playing && z === TEMP) { a = 0.2 + 0.7 * e; r = 1.4 + 1.6 * e; }
        else if (z === AUD && !playing) { a = 0.3 + 0.7 * Math.min(1, 1.4 * e); r = 1.8 + 2 * e; }
        else if (z === TEMP) a = 0.2 + 0.35 * e;
        else if (z === TRONC) {
          a = 0.3 + 0.35 * (smoothL + smoothR) + 0.4 * pulse;
          r = 1.6 + 0.7 * (smoothL + smoothR) + 1.2 * pulse;
        } else if (binOn && z !== CERV) a = 0.2 + 0.12 * pulse;
        groupA[2 * z + h] = Math.min(1, a);
        groupR[2 * z + h] = r * zoom;
      }
    }
    if (!image || image.width !== W || image.height !== H) {
      image = new ImageData(W, H);
      pixels = new Float32Array(4 * W * H);
      layer.width = W;
      layer.height = H;
    }
    // Screen positions, opacity, radius and depth step of every point.
    let left = W, right = 0, top = H, bottom = 0;
    start.fill(0);
    for (let i = 0; i < N; i++) {
      const x = px[i], y = py[i], z = pz[i];
      const zr = -x * sy + z * cy;
      const d = y * sp + zr * cp;
      const k = 6 / (6 - d);
      const X = cx0 + (x * cy + z * sy) * k * scale, Y = cy0 - (y * cp - zr * sp) * k * scale;
      let a, r;
      if (playing && zone[i] === AUD) {
        const e = (hemi[i] ? live.L : live.R)[band[i]];
        a = Math.min(1, 0.2 + 0.8 * e);
        r = (1.4 + 3.4 * e) * zoom;
      } else {
        const g = 2 * zone[i] + hemi[i];
        a = groupA[g];
        r = groupR[g];
      }
      r *= k;
      sx[i] = X; sy2[i] = Y; sr[i] = r;
      sa[i] = a * (0.65 + (0.35 * (d + 1)) / 2);
      if (X - r < left) left = X - r;
      if (X + r > right) right = X + r;
      if (Y - r < top) top = Y - r;
      if (Y + r > bottom) bottom = Y + r;
      const step = clamp(Math.floor(((d + 1.2) / 2.4) * DEPTHS), 0, DEPTHS - 1);
      depthOf[i] = step;
      start[step + 1]++;
    }
    for (let b = 0; b < DEPTHS; b++) start[b + 1] += start[b];
    for (let i = 0; i < N; i++) order[start[depthOf[i]]++] = i;

    const x0 = Math.max(0, Math.floor(left - 1)), x1 = Math.min(W, Math.ceil(right + 1));
    const y0 = Math.max(0, Math.floor(top - 1)), y1 = Math.min(H, Math.ceil(bottom + 1));
    if (x1 <= x0 || y1 <= y0) return;
    pixels.fill(0, 4 * W * y0, 4 * W * y1);
    for (let j = 0; j < N; j++) {
      const i = order[j];
      const X = sx[i], Y = sy2[i], r = sr[i], alpha = sa[i], c = 3 * zone[i];
      const cr = rgb[c], cg = rgb[c + 1], cb = rgb[c + 2];
      // Inside r − 0.5 a pixel is fully covered, beyond r + 0.5 not at all; only the rim needs a root.
      const inner = r > 0.5 ? (r - 0.5) * (r - 0.5) : -1, outer = (r + 0.5) * (r + 0.5);
      const ax = Math.max(x0, Math.floor(X - r - 0.5)), bx = Math.min(x1 - 1, Math.floor(X + r + 0.5));
      const ay = Math.max(y0, Math.floor(Y - r - 0.5)), by = Math.min(y1 - 1, Math.floor(Y + r + 0.5));
      for (let yy = ay; yy <= by; yy++) {
        const dy = yy + 0.5 - Y;
        let q = 4 * (yy * W + ax);
        for (let xx = ax; xx <= bx; xx++, q += 4) {
          const dx = xx + 0.5 - X, dd = dx * dx + dy * dy;
          if (dd >= outer) continue;
          const s = dd <= inner ? alpha : alpha * (r + 0.5 - Math.sqrt(dd)), keep = 1 - s;
          pixels[q] = pixels[q] * keep + cr * s;
          pixels[q + 1] = pixels[q + 1] * keep + cg * s;
          pixels[q + 2] = pixels[q + 2] * keep + cb * s;
          pixels[q + 3] = pixels[q + 3] * keep + s;
        }
      }
    }
    const data = image.data;
    for (let yy = y0; yy < y1; yy++) {
      for (let q = 4 * (yy * W + x0), end = 4 * (yy * W + x1); q < end; q += 4) {
        const a = pixels[q + 3];
        if (a <= 0) {
          data[q + 3] = 0;
          continue;
        }
        const u = 255 / a;
        data[q] = pixels[q] * u;
        data[q + 1] = pixels[q + 1] * u;
        data[q + 2] = pixels[q + 2] * u;
        data[q + 3] = a * 255;
      }
    }
    layerCtx.clearRect(0, 0, W, H);
    layerCtx.putImageData(image, 0, 0, x0, y0, x1 - x0, y1 - y0);
    ctx.globalAlpha = 1;
    ctx.drawImage(layer, x0, y0, x1 - x0, y1 - y0, x0, y0, x1 - x0, y1 - y0);
  };

  const disc = (x, y, r, colour, alpha) => {
    ctx.globalAlpha = alpha;
    ctx.fillStyle = colour;
    ctx.beginPath();
    ctx.arc(x, y, r, 0, TAU);
    ctx.fill();
  };
  const label = (text, x, y, z, colour, alpha) => {
    const p = project(x, y, z);
    ctx.globalAlpha = alpha;
    ctx.fillStyle = colour;
    ctx.fillText(text, p.x, p.y);
  };

  // Numbers as the list shows them.
  const percent = (v) => `${Math.round(Math.min(1, v) * 100)} %`;
  const decimals = (v, n) => String(Math.round(v * 10 ** n) / 10 ** n).replace(".", ",");
  const bandName = (b) => (b < 4 ? "delta" : b < 8 ? "thêta" : b < 13 ? "alpha" : b < 30 ? "bêta" : "gamma");

  // Zone list: seven items made once; their texts change in place.
  const items = [];
  list.textContent = "";
  for (const z of listOrder) {
    const li = document.createElement("li");
    const dot = document.createElement("span");
    dot.className = "dot";
    dot.style.background = zoneColour[z];
    const text = document.createTextNode(zoneName[z]);
    li.append(dot, text);
    list.append(li);
    items[z] = text;
  }
  const comments = (playing, set, pitch) => {
    const c = [];
    c[AUD] = `${playing ? "En lecture, niveau" : "Aperçu"} : hémisphère gauche ${percent(1.4 * smoothR)}, droit ${percent(1.4 * smoothL)}`;
    c[TRONC] = set.bin
      ? `Compare les deux oreilles ; battement de ${decimals(set.battement, 2)} Hz (bande ${bandName(set.battement)})`
      : "Compare les deux oreilles pour localiser le son";
    c[TEMP] = pitch ? `Repère de hauteur : ${decimals(pitch, 2)} Hz sur le cortex auditif` : "Reconnaissance des sons";
    c[PAR] = playing ? `Suit les déplacements gauche-droite : ${percent(live.move)}` : "Repérage dans l'espace";
    c[FRONT] = playing ? `Réagit aux attaques : ${percent(live.beat)}` : "Attention";
    c[OCC] = "Vision (non stimulée par le son seul)";
    c[CERV] = playing ? `Suit le rythme grave : ${percent(live.rhythm)}` : "Coordination";
    return c;
  };
  const updateList = (playing, set, pitch) => {
    const c = comments(playing, set, pitch);
    for (const z of listOrder) {
      const text = `${zoneName[z]} : ${c[z]}`;
      if (items[z].data !== text) items[z].data = text;
    }
  };

  // One frame.
  let lastDraw = -Infinity, lastList = -Infinity;
  const frame = (now) => {
    const w = canvas.clientWidth, h = canvas.clientHeight;
    if (!w || !h) return;
    const dt = Math.min(0.1, (now - lastDraw) / 1000);
    lastDraw = now;
    const clock = now / 1000;

    const rendered = window.rendered;
    const result = !!rendered && !player.paused && !player.ended;
    // Settings of the frame: those of the playing result, else the controls' as they stand.
    const set = result ? rendered : window.settings();
    const t = result ? player.currentTime : clock;
    const srcs = sources(set, t);
    const bytes = window.activity;
    const playing = result && !!bytes && bytes.length >= 16;
    const [left, right] = playing ? hear(bytes, t, dt) : estimate(srcs);
    const smooth = 1 - Math.exp(-dt / 0.25);
    smoothL += (left - smoothL) * smooth;
    smoothR += (right - smoothR) * smooth;
    const pulse = set.bin ? 0.5 + 0.5 * Math.sin(TAU * Math.min(2, set.battement / 5) * clock) : 0;

    const dpr = window.devicePixelRatio || 1;
    const pw = Math.round(w * dpr), ph = Math.round(h * dpr);
    if (canvas.width !== pw || canvas.height !== ph) {
      canvas.width = pw;
      canvas.height = ph;
    }
    ctx.setTransform(dpr, 0, 0, dpr, 0, 0);
    ctx.clearRect(0, 0, w, h);
    cy = Math.cos(yaw); sy = Math.sin(yaw); cp = Math.cos(pitch); sp = Math.sin(pitch);
    cx0 = w / 2; cy0 = h / 2; scale = (Math.min(w, h) / 4) * zoom;

    ctx.lineWidth = 1;
    ctx.globalAlpha = 0.16;
    ctx.strokeStyle = "#9fb4ff";
    ctx.beginPath();
    let v = 0;
    for (const n of head.runs) {
      polyline(head.xyz, v, n);
      v += n;
    }
    ctx.stroke();

    if (set.mode === "8d") {
      const tours = set.trajet === "cercle" || set.trajet === "huit" || set.trajet === "vertical" ? 1 : 2;
      ctx.globalAlpha = 0.45;
      ctx.strokeStyle = "#8b7bff";
      ctx.beginPath();
      for (let i = 0; i <= 120; i++) {
        const [az, el] = trajectory(set, (tours * set.tour * i) / 120);
        const p = project(...direction(az, el, 1.7));
        if (i === 0) ctx.moveTo(p.x, p.y);
        else ctx.lineTo(p.x, p.y);
      }
      ctx.stroke();
    }

    drawPoints(playing, pulse, set.bin, w, h);

    ctx.font = FONT;
    ctx.textAlign = "center";
    ctx.textBaseline = "middle";
    const pitchHz = set.ton ? set.tonf : set.bin ? set.porteuse : 0;
    if (pitchHz > 0) {
      const u = clamp(Math.log(pitchHz / 100) / Math.log(20), 0, 1);
      for (const side of [-1, 1]) {
        const p = project(side * (0.68 - 0.2 * u), 0.1, 0.14 - 0.34 * u);
        const x = p.x, y = p.y, k = p.k;
        disc(x, y, 9 * k, "#ffffff", 0.18);
        disc(x, y, 4 * k, "#ffffff", 0.95);
      }
      label(`${decimals(pitchHz, 1)} Hz`, 0.8, 0.32, 0, "#ffffff", 1);
    }

    // Each source's name above its disc, kept whole inside the canvas; when the two names would
    // cover each other (8D sources passing close), the lower disc's name goes under it.
    const names = srcs.map((s) => {
      const p = project(...direction(s.az, s.el, s.r));
      const half = ctx.measureText(s.name).width / 2 + 2;
      return { name: s.name, p, half, x: Math.max(half, Math.min(w - half, p.x)), under: false };
    });
    if (names.length === 2) {
      const [a, b] = names;
      if (Math.abs(a.x - b.x) < a.half + b.half && Math.abs(a.p.y - b.p.y) < NAME_HEIGHT) {
        (a.p.y > b.p.y ? a : b).under = true;
      }
    }
    const placed = [];
    for (const n of names) {
      disc(n.p.x, n.p.y, 13 * n.p.k, "#ffd166", 0.18);
      disc(n.p.x, n.p.y, 6 * n.p.k, "#ffd166", 1);
      const y = n.under ? n.p.y + 11 + NAME_HEIGHT / 2 : n.p.y - 11 - NAME_HEIGHT / 2;
      ctx.fillText(n.name, n.x, y);
      placed.push(`${n.name}:${Math.round(n.x - n.half)},${Math.round(y - NAME_HEIGHT / 2)},${Math.round(2 * n.half)},${NAME_HEIGHT}`);
    }
    canvas.dataset.names = placed.join(";");

    label("AVANT", 0, -0.05, 1.55, "#c9c3ff", 0.9);
    label("G", -1.15, -0.1, -0.08, "#c9c3ff", 0.9);
    label("D", 1.15, -0.1, -0.08, "#c9c3ff", 0.9);
    ctx.globalAlpha = 1;

    if (now - lastList > 500) {
      lastList = now;
      updateList(playing, set, pitchHz > 0 ? pitchHz : 0);
    }
    canvas.dataset.frames = (+canvas.dataset.frames || 0) + 1;
  };

  const tick = (now) => {
    requestAnimationFrame(tick);
    if (now - lastDraw >= 33) frame(now);
  };
  requestAnimationFrame(tick);
})();
