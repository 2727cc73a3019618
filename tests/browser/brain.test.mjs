// The head-and-brain view of the side panel, driven in the real page served by valix: drawing,
// camera, the zone list, and the levels that follow the player (window.activity and
// window.rendered are injected here the way the render submission publishes them).
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { startValix, launchBrowser, openPage, chooseFile, demo, shotPath } from "./valix.mjs";

let app, browser;
before(async () => {
  app = await startValix();
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
  await app?.stop();
});

// What the canvas holds now: its size, how many pixels are painted, their horizontal extent, and
// the pixel bytes themselves for comparisons (sent as base64, much lighter than a JSON array).
async function snapshot(page) {
  const shot = await page.evaluate(() => {
    const c = document.getElementById("brain");
    const data = c.getContext("2d").getImageData(0, 0, c.width, c.height).data;
    let text = "";
    for (let i = 0; i < data.length; i += 0x8000) text += String.fromCharCode(...data.subarray(i, i + 0x8000));
    return { width: c.width, height: c.height, base64: btoa(text) };
  });
  const pixels = Buffer.from(shot.base64, "base64");
  let painted = 0, left = shot.width, right = -1;
  for (let i = 3; i < pixels.length; i += 4) {
    if (pixels[i] === 0) continue;
    painted++;
    const x = ((i - 3) / 4) % shot.width;
    left = Math.min(left, x);
    right = Math.max(right, x);
  }
  return { width: shot.width, height: shot.height, painted, extent: right - left + 1, pixels };
}

// Share of pixels whose colour differs by more than a rounding step between two snapshots.
function changed(a, b) {
  let n = 0;
  for (let i = 0; i < a.pixels.length; i += 4) {
    for (let k = 0; k < 4; k++) {
      if (Math.abs(a.pixels[i + k] - b.pixels[i + k]) > 2) {
        n++;
        break;
      }
    }
  }
  return n / (a.pixels.length / 4);
}

async function camera(page) {
  const text = await page.getAttribute("#brain", "data-camera");
  const [yaw, pitch, zoom] = text.split(" ").map(Number);
  return { yaw, pitch, zoom };
}

function zoneTexts(page) {
  return page.$$eval("#zones li", (items) => items.map((li) => li.textContent));
}

// Waits until the zone list holds the wanted text for a zone (the list is refreshed twice a
// second and the levels settle over a few tenths of a second).
async function waitZone(page, prefix, wanted) {
  try {
    await page.waitForFunction(
      ([p, w]) => [...document.querySelectorAll("#zones li")].some((li) => li.textContent === `${p} : ${w}`),
      [prefix, wanted],
      { timeout: 6000 },
    );
  } catch {
    assert.fail(`attendu « ${prefix} : ${wanted} », liste : ${JSON.stringify(await zoneTexts(page))}`);
  }
}

// Gives the player a silent WAV of the given length, made in the page, and the settings the view
// reads for a played result (3D, as the controls' defaults, without beats or tone).
async function silentResult(page, seconds, activity) {
  await page.evaluate(
    async ([seconds, bytes]) => {
      const rate = 8000, n = rate * seconds;
      const buf = new ArrayBuffer(44 + 2 * n), v = new DataView(buf);
      const str = (o, s) => [...s].forEach((ch, i) => v.setUint8(o + i, ch.charCodeAt(0)));
      str(0, "RIFF"); v.setUint32(4, 36 + 2 * n, true); str(8, "WAVEfmt "); v.setUint32(16, 16, true);
      v.setUint16(20, 1, true); v.setUint16(22, 1, true); v.setUint32(24, rate, true);
      v.setUint32(28, 2 * rate, true); v.setUint16(32, 2, true); v.setUint16(34, 16, true);
      str(36, "data"); v.setUint32(40, 2 * n, true);
      const player = document.getElementById("player");
      player.src = URL.createObjectURL(new Blob([buf], { type: "audio/wav" }));
      await new Promise((done) => player.addEventListener("loadedmetadata", done, { once: true }));
      window.activity = bytes ? Uint8Array.from(bytes) : null;
      window.rendered = {
        mode: "3d", trajet: "sphere", tour: 12, sens: 1, elevation: 40, ecart: 50, angle: 60, hauteur: 10,
        distance: 2.5, bin: false, porteuse: 432, battement: 6, ton: false, tonf: 528,
      };
    },
    [seconds, activity],
  );
}

// Plays the player frozen at a time: a playback rate of 0 keeps it playing (not paused) without
// moving, so the frame it reads is known exactly.
async function holdAt(page, seconds) {
  await page.evaluate(async (t) => {
    const player = document.getElementById("player");
    player.playbackRate = 0;
    player.currentTime = t;
    await new Promise((done) => player.addEventListener("seeked", done, { once: true }));
    await player.play();
  }, seconds);
}

test("the view draws the head and brain, the same at every load, and holds still while nothing moves", async () => {
  const pages = [await openPage(browser, app.url), await openPage(browser, app.url)];
  for (const page of pages) await page.waitForTimeout(2500);
  const [a, b] = [await snapshot(pages[0]), await snapshot(pages[1])];
  assert.ok(a.width > 200 && a.height > 200, `canvas ${a.width}×${a.height}`);
  assert.ok(a.painted > 0.1 * a.width * a.height, `${a.painted} pixels peints`);
  // The default 3D settings have fixed loudspeakers and no beats: once the levels have settled,
  // every frame is the same picture, and both loads draw the same cloud.
  await pages[0].waitForTimeout(300);
  assert.ok(changed(a, await snapshot(pages[0])) < 0.002, "image immobile");
  assert.ok(changed(a, b) < 0.002, "même nuage à chaque chargement");
  for (const page of pages) assert.deepEqual(page.errors, []);
  await pages[1].context().close();

  // 8D moves the sources along their path: the picture changes by itself.
  const page = pages[0];
  await page.selectOption("#mode", "8d");
  await page.waitForTimeout(400);
  const moving = await snapshot(page);
  await page.waitForTimeout(400);
  assert.ok(changed(moving, await snapshot(page)) > 0.001, "les sources 8D bougent");
  await page.context().close();
});

test("dragging turns the head, the pitch stops at the poles and the view buttons set the camera", async () => {
  const page = await openPage(browser, app.url);
  await page.waitForTimeout(2000);
  assert.deepEqual(await camera(page), { yaw: -0.6, pitch: 0.22, zoom: 1.2 });
  const box = await page.locator("#brain").boundingBox();
  const cx = box.x + box.width / 2, cy = box.y + box.height / 2;
  const before = await snapshot(page);
  await page.mouse.move(cx, cy);
  await page.mouse.down();
  await page.mouse.move(cx + 60, cy, { steps: 6 });
  await page.mouse.up();
  const turned = await camera(page);
  assert.ok(Math.abs(turned.yaw - 0) < 1e-3 && Math.abs(turned.pitch - 0.22) < 1e-3, JSON.stringify(turned));
  await page.waitForTimeout(200);
  assert.ok(changed(before, await snapshot(page)) > 0.05, "l'image a tourné");

  // Far beyond the canvas, the pointer stays captured and the pitch stops at ±1.57.
  for (const [dy, pitch] of [[900, 1.57], [-2000, -1.57]]) {
    await page.mouse.move(cx, cy);
    await page.mouse.down();
    await page.mouse.move(cx, cy + dy / 2, { steps: 4 });
    await page.mouse.move(cx, cy + dy, { steps: 4 });
    await page.mouse.up();
    assert.equal((await camera(page)).pitch, pitch);
  }

  const views = [["face", Math.PI, 0.05], ["profil", -Math.PI / 2, 0], ["dessus", 0, Math.PI / 2], ["libre", -0.6, 0.22]];
  for (const [name, yaw, pitch] of views) {
    await page.click(`[data-view=${name}]`);
    const got = await camera(page);
    assert.ok(Math.abs(got.yaw - yaw) < 1e-3 && Math.abs(got.pitch - pitch) < 1e-3, `${name} : ${JSON.stringify(got)}`);
  }
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

test("the wheel zooms between 0.5 and 2.2 and never scrolls the page", async () => {
  const page = await openPage(browser, app.url, { height: 700 });
  await page.waitForTimeout(1500);
  const box = await page.locator("#brain").boundingBox();
  await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
  const scroll = await page.evaluate(() => window.scrollY);
  const start = await snapshot(page);
  const steps = [[-100, 20, 2.2], [100, 30, 0.5]];
  const extents = [];
  for (const [deltaY, times, zoom] of steps) {
    for (let i = 0; i < times; i++) await page.mouse.wheel(0, deltaY);
    await page.waitForFunction((z) => document.getElementById("brain").dataset.camera.endsWith(` ${z.toFixed(3)}`), zoom);
    await page.waitForTimeout(150);
    extents.push((await snapshot(page)).extent);
  }
  assert.equal(await page.evaluate(() => window.scrollY), scroll);
  // Zoomed in, the head fills the canvas; zoomed out, it takes well under half the room it took.
  assert.ok(extents[0] > start.extent, `${extents[0]} > ${start.extent}`);
  assert.ok(extents[1] < 0.6 * start.extent, `${extents[1]} < 0.6 × ${start.extent}`);
  await page.context().close();
});

test("the zone list names the beat's band and the pitch marker, in preview", async () => {
  const page = await openPage(browser, app.url);
  // 3D loudspeakers at ±60° add 0.25 ± 0.18·sin 60°·cos 10° to each ear: 0.5 per ear in all,
  // shown at 1.4 × 0.5.
  await waitZone(page, "Cortex auditif", "Aperçu : hémisphère gauche 70 %, droit 70 %");
  const texts = await zoneTexts(page);
  assert.deepEqual(texts.slice(1), [
    "Tronc cérébral : Compare les deux oreilles pour localiser le son",
    "Lobe temporal : Reconnaissance des sons",
    "Lobe pariétal : Repérage dans l'espace",
    "Lobe frontal : Attention",
    "Lobe occipital : Vision (non stimulée par le son seul)",
    "Cervelet : Coordination",
  ]);
  const dots = await page.$$eval("#zones li", (items) => items.map((li) => li.firstElementChild.className + " " + li.firstElementChild.style.backgroundColor));
  assert.deepEqual(dots, ["rgb(56, 214, 196)", "rgb(255, 179, 71)", "rgb(79, 166, 201)", "rgb(95, 141, 255)", "rgb(139, 123, 255)", "rgb(210, 119, 255)", "rgb(127, 134, 173)"].map((c) => `dot ${c}`));

  await page.check("#bin");
  const bands = [[0.5, "0,5", "delta"], [3.99, "3,99", "delta"], [6, "6", "thêta"], [7.83, "7,83", "thêta"], [8, "8", "alpha"], [12.5, "12,5", "alpha"], [13, "13", "bêta"], [29.9, "29,9", "bêta"], [30, "30", "gamma"], [40, "40", "gamma"]];
  for (const [beat, shown, band] of bands) {
    await page.fill("#battement", String(beat));
    await waitZone(page, "Tronc cérébral", `Compare les deux oreilles ; battement de ${shown} Hz (bande ${band})`);
  }
  // The marker follows the carrier while beats play, and the background tone when there is one.
  await page.fill("#porteuse", "136.1");
  await waitZone(page, "Lobe temporal", "Repère de hauteur : 136,1 Hz sur le cortex auditif");
  await page.check("#ton");
  await page.fill("#tonf", "528.125");
  await waitZone(page, "Lobe temporal", "Repère de hauteur : 528,13 Hz sur le cortex auditif");
  await page.uncheck("#ton");
  await page.uncheck("#bin");
  await waitZone(page, "Lobe temporal", "Reconnaissance des sons");
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

test("played levels follow the player's frame through seeking and pausing", async () => {
  const page = await openPage(browser, app.url);
  // 15 s of activity: frames that sound in the left ear only (0, 246 and the last, 299) and frames
  // that sound in the right ear only (all the others). The left hemisphere is named after the
  // right ear, so a left-ear frame reads "gauche 0 %, droit 100 %".
  const frames = 300, leftOnly = new Set([0, 246, frames - 1]);
  const bytes = [];
  for (let f = 0; f < frames; f++) {
    const left = leftOnly.has(f) ? 255 : 0;
    for (let k = 0; k < 16; k++) bytes.push(k < 8 ? left : 255 - left);
  }
  await silentResult(page, 20, bytes);
  const heardLeft = "En lecture, niveau : hémisphère gauche 0 %, droit 100 %";
  const heardRight = "En lecture, niveau : hémisphère gauche 100 %, droit 0 %";
  const cases = [
    [0, heardLeft],
    [12.25, heardRight], // frame 245
    [12.34, heardLeft], // frame 246, bytes 3936 to 3951
    [12.4, heardRight], // frame 248
    [5, heardRight],
    [18, heardLeft], // past the 15 s of bytes: the last frame stays shown
  ];
  for (const [time, text] of cases) {
    await holdAt(page, time);
    await waitZone(page, "Cortex auditif", text);
  }
  // While the result plays with its bytes, the other zones comment on the live values.
  const texts = await zoneTexts(page);
  assert.match(texts[3], /^Lobe pariétal : Suit les déplacements gauche-droite : \d+ %$/);
  assert.match(texts[4], /^Lobe frontal : Réagit aux attaques : \d+ %$/);
  assert.match(texts[6], /^Cervelet : Suit le rythme grave : \d+ %$/);

  // Paused, the view goes back to the estimate from the loudspeakers.
  await page.evaluate(() => document.getElementById("player").pause());
  await waitZone(page, "Cortex auditif", "Aperçu : hémisphère gauche 70 %, droit 70 %");
  await waitZone(page, "Lobe pariétal", "Repérage dans l'espace");
  await waitZone(page, "Cervelet", "Coordination");
  // Playing again without bytes (a new render is running) is also a preview: after more than
  // one refresh of the list, it still says so.
  await page.evaluate(() => { window.activity = null; });
  await holdAt(page, 12.34);
  await page.waitForTimeout(1200);
  assert.equal((await zoneTexts(page))[0], "Cortex auditif : Aperçu : hémisphère gauche 70 %, droit 70 %");
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

// Per-frame cost, reported and not asserted: every animation callback is timed from its start to
// the canvas work being drawn (a one-pixel read forces the drawing through), and only callbacks
// that drew a frame are kept.
function timeFrames(page) {
  return page.evaluate(() => {
    window.brainCosts = [];
    const ctx = document.getElementById("brain").getContext("2d");
    const raf = window.requestAnimationFrame.bind(window);
    const clear = CanvasRenderingContext2D.prototype.clearRect;
    let drew = false;
    CanvasRenderingContext2D.prototype.clearRect = function (...args) {
      drew = true;
      return clear.apply(this, args);
    };
    window.requestAnimationFrame = (callback) => raf((now) => {
      const start = performance.now();
      drew = false;
      callback(now);
      if (!drew) return;
      ctx.getImageData(0, 0, 1, 1);
      window.brainCosts.push(performance.now() - start);
    });
  });
}

async function frameCosts(page, ms) {
  await page.evaluate(() => { window.brainCosts = []; });
  await page.waitForTimeout(ms);
  const costs = await page.evaluate(() => window.brainCosts.sort((a, b) => a - b));
  const at = (q) => costs[Math.min(costs.length - 1, Math.floor(q * costs.length))].toFixed(2);
  return { frames: costs.length, median: at(0.5), p90: at(0.9), max: at(1) };
}

test("a played result on screen, with the cost of its frames", async () => {
  const page = await openPage(browser, app.url);
  await timeFrames(page);
  await page.waitForTimeout(500);
  const idle = await frameCosts(page, 3000);
  // About 30 drawn frames a second, never the display's 60.
  assert.ok(idle.frames > 0 && idle.frames <= 3 * 33, `${idle.frames} images en 3 s`);

  // A real 8D result with binaural beats and a background tone, played from the page.
  await chooseFile(page, demo);
  await page.selectOption("#mode", "8d");
  await page.check("#bin");
  await page.check("#ton");
  await page.click("#go");
  await page.waitForSelector("#result:not([hidden])", { timeout: 180000 });
  await page.waitForFunction(() => window.activity instanceof Uint8Array && window.rendered?.mode === "8d");
  await page.evaluate(() => document.getElementById("player").play());
  await page.waitForFunction(() => document.querySelector("#zones li").textContent.includes("En lecture"));
  const playing = await frameCosts(page, 3000);
  await page.locator("aside").screenshot({ path: shotPath("cerveau-lecture") });
  console.log(`vue cerveau, ms par image (médiane / 90 % / max) : au repos ${idle.median} / ${idle.p90} / ${idle.max} sur ${idle.frames} images, en lecture ${playing.median} / ${playing.p90} / ${playing.max} sur ${playing.frames} images`);
  assert.ok(playing.frames > 0 && playing.frames <= 3 * 33, `${playing.frames} images en 3 s`);
  assert.deepEqual(page.errors, []);
  await page.context().close();
});
