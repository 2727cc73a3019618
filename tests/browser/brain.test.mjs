// The head-and-brain view of the side panel, driven in the real page served by valix: drawing,
// camera, the zone list, and the levels that follow the player. Played results come from scripted
// answers to the page's render requests (a silent result and activity bytes of the test's own) or
// from a real render; the view is waited on by its count of drawn frames.
import { test } from "node:test";
import assert from "node:assert/strict";
import { chooseFile, demo, shotPath } from "./valix.mjs";
import { slide, transform } from "./controls.mjs";
import { scriptRender } from "./scripted.mjs";
import { closePage as done, shareSession } from "./session.mjs";

const session = shareSession();
const open = (options) => session.open(options);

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

const frameCount = (page) => page.locator("#brain").evaluate((canvas) => +canvas.dataset.frames || 0);

// Waits until the view has drawn n more frames. A frame is drawn at most every 33 ms and moves
// the view's clock by that much at least, so n frames are n / 30 seconds of the view's time.
async function waitFrames(page, n) {
  const from = await frameCount(page);
  await page.waitForFunction(([from, n]) => +document.getElementById("brain").dataset.frames >= from + n, [from, n]);
}

// A finished render whose result is a silent WAV of the given length and whose activity bytes
// are the given ones, with the settings of the controls as they are (3D defaults, no beats, no
// tone): a file is chosen and "Transformer" clicked, the program's answers being scripted by
// script, whose routes stay for the player's later requests.
async function playedResult(page, script, seconds, activity) {
  Object.assign(script.answers, { seconds, activity });
  await chooseFile(page, session.tracks.silent(1));
  assert.match(await transform(page), /^Terminé : /);
  await page.locator("#player").evaluate((player) =>
    player.readyState >= 1 || new Promise((done) => player.addEventListener("loadedmetadata", done, { once: true })),
  );
}

// Plays the player frozen at a time: a playback rate of 0 keeps it playing (not paused) without
// moving, so the frame it reads is known exactly.
async function holdAt(page, seconds) {
  await page.locator("#player").evaluate(async (player, t) => {
    player.playbackRate = 0;
    player.currentTime = t;
    await new Promise((done) => player.addEventListener("seeked", done, { once: true }));
    await player.play();
  }, seconds);
}

// Waits until two pictures ten frames apart are the same (to a rounding step, on all but 0.2 % of
// the pixels) and returns the last one; fails if the view never comes to rest.
async function still(page) {
  let last = await snapshot(page);
  for (let tries = 0; tries < 30; tries++) {
    await waitFrames(page, 10);
    const next = await snapshot(page);
    if (changed(last, next) < 0.002) return next;
    last = next;
  }
  assert.fail("l'image ne s'immobilise pas");
}

test("the view draws the head and brain, the same at every load, and comes to rest while nothing moves", async () => {
  const pages = [await open(), await open()];
  // The default 3D settings have fixed loudspeakers and no beats: once the ear levels have
  // settled (the list shows their final value), every frame is the same picture, and both loads
  // draw the same cloud.
  for (const page of pages) await waitZone(page, "Cortex auditif", "Aperçu : hémisphère gauche 70 %, droit 70 %");
  const [a, b] = [await still(pages[0]), await still(pages[1])];
  assert.ok(a.width > 200 && a.height > 200, `canvas ${a.width}×${a.height}`);
  assert.ok(a.painted > 0.1 * a.width * a.height, `${a.painted} pixels peints`);
  assert.ok(changed(a, b) < 0.002, "même nuage à chaque chargement");
  await done(pages[1]);

  // 8D moves the sources along their path: the picture keeps changing by itself.
  const page = pages[0];
  await page.selectOption("#mode", "8d");
  await waitFrames(page, 12);
  const moving = await snapshot(page);
  await waitFrames(page, 12);
  assert.ok(changed(moving, await snapshot(page)) > 0.001, "les sources 8D bougent");
  await done(page);
});

// The sources' names as drawn: name, left, top, width, height of each box (data-names).
async function nameBoxes(page) {
  const text = await page.getAttribute("#brain", "data-names");
  return text.split(";").map((entry) => {
    const [name, box] = entry.split(":");
    const [x, y, w, h] = box.split(",").map(Number);
    return { name, x, y, w, h };
  });
}

test("the two 8D sources' names never cover each other, even at one place, and stay in the canvas", async () => {
  const page = await open();
  await page.selectOption("#mode", "8d");
  await slide(page, "ecart", 0);
  const width = await page.locator("#brain").evaluate((c) => c.clientWidth);
  for (let i = 0; i < 8; i++) {
    await waitFrames(page, 5);
    const [a, b] = await nameBoxes(page);
    assert.deepEqual([a.name, b.name], ["son G", "son D"]);
    const apart = a.x + a.w <= b.x || b.x + b.w <= a.x || a.y + a.h <= b.y || b.y + b.h <= a.y;
    assert.ok(apart, `noms superposés : ${JSON.stringify([a, b])}`);
    for (const n of [a, b]) assert.ok(n.x >= 0 && n.x + n.w <= width, `${n.name} hors du cadre : ${JSON.stringify(n)}`);
  }
  await page.screenshot({ path: shotPath("cerveau-sources-confondues"), clip: await page.locator("#brain").boundingBox() });
  await done(page);
});

test("dragging turns the head, the pitch stops at the poles and the view buttons set the camera", async () => {
  const page = await open();
  await waitFrames(page, 2);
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
  await waitFrames(page, 2);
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
  await done(page);
});

test("the wheel zooms between 0.5 and 2.2 and never scrolls the page", async () => {
  const page = await open({ height: 700 });
  await waitFrames(page, 2);
  const box = await page.locator("#brain").boundingBox();
  await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
  const scroll = await page.evaluate(() => window.scrollY);
  const start = await snapshot(page);
  const steps = [[-100, 20, 2.2], [100, 30, 0.5]];
  const extents = [];
  for (const [deltaY, times, zoom] of steps) {
    for (let i = 0; i < times; i++) await page.mouse.wheel(0, deltaY);
    await page.waitForFunction((z) => document.getElementById("brain").dataset.camera.endsWith(` ${z.toFixed(3)}`), zoom);
    await waitFrames(page, 2);
    extents.push((await snapshot(page)).extent);
  }
  assert.equal(await page.evaluate(() => window.scrollY), scroll);
  // Zoomed in, the head fills the canvas; zoomed out, it takes well under half the room it took.
  assert.ok(extents[0] > start.extent, `${extents[0]} > ${start.extent}`);
  assert.ok(extents[1] < 0.6 * start.extent, `${extents[1]} < 0.6 × ${start.extent}`);
  await done(page);
});

test("the zone list names the beat's band and the pitch marker, in preview", async () => {
  const page = await open();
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
  await done(page);
});

test("played levels follow the player's frame through seeking and pausing", async () => {
  const page = await open();
  // 15 s of activity: frames that sound in the left ear only (0, 246 and the last, 299) and frames
  // that sound in the right ear only (all the others). The left hemisphere is named after the
  // right ear, so a left-ear frame reads "gauche 0 %, droit 100 %".
  const frames = 300, leftOnly = new Set([0, 246, frames - 1]);
  const bytes = [];
  for (let f = 0; f < frames; f++) {
    const left = leftOnly.has(f) ? 255 : 0;
    for (let k = 0; k < 16; k++) bytes.push(k < 8 ? left : 255 - left);
  }
  const script = await scriptRender(page);
  await playedResult(page, script, 20, bytes);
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
  await page.locator("#player").evaluate((player) => player.pause());
  await waitZone(page, "Cortex auditif", "Aperçu : hémisphère gauche 70 %, droit 70 %");
  await waitZone(page, "Lobe pariétal", "Repérage dans l'espace");
  await waitZone(page, "Cervelet", "Coordination");
  // A result that comes without activity bytes plays as a preview: after more than two
  // refreshes of the list (36 frames are 1.2 s of the view's time at least), it still says so.
  await playedResult(page, script, 20, []);
  await holdAt(page, 12.34);
  await waitFrames(page, 36);
  assert.equal((await zoneTexts(page))[0], "Cortex auditif : Aperçu : hémisphère gauche 70 %, droit 70 %");
  await done(page);
});

// Frame rate and cost of the view. The rate is checked from the drawn frames' own times: frames
// never come closer than the 33 ms cap, whatever the display's rate. The cost is reported, not
// asserted: the main thread's busy time per drawn frame, from the browser's own counters.
async function frames(page, n) {
  const cdp = await page.context().newCDPSession(page);
  await cdp.send("Performance.enable");
  const busy = async () => (await cdp.send("Performance.getMetrics")).metrics.find((m) => m.name === "TaskDuration").value;
  const before = await busy();
  const times = await page.locator("#brain").evaluate((canvas, n) => new Promise((done) => {
    const seen = [];
    const observer = new MutationObserver(() => {
      seen.push(performance.now());
      if (seen.length > n) {
        observer.disconnect();
        done(seen);
      }
    });
    observer.observe(canvas, { attributes: true, attributeFilter: ["data-frames"] });
  }), n);
  const msPerFrame = ((await busy()) - before) * 1000 / n;
  await cdp.detach();
  return { mean: (times.at(-1) - times[0]) / n, msPerFrame: msPerFrame.toFixed(2) };
}

test("a played result on screen, with the rate and cost of its frames", async () => {
  const page = await open();
  const idle = await frames(page, 60);
  // About 30 drawn frames a second, never the display's 60; the mean interval allows for the
  // timer's granularity.
  assert.ok(idle.mean >= 32, `${idle.mean} ms entre deux images`);

  // A real 8D result with binaural beats and a background tone, played from the page.
  await chooseFile(page, demo);
  await page.selectOption("#mode", "8d");
  await page.check("#bin");
  await page.check("#ton");
  assert.equal(await transform(page, 180_000), "Terminé : demo_8d.wav");
  await page.locator("#player").evaluate((player) => player.play());
  await page.waitForFunction(() => document.querySelector("#zones li").textContent.includes("En lecture"));
  const playing = await frames(page, 60);
  await page.locator("aside").screenshot({ path: shotPath("cerveau-lecture") });
  console.log(`vue cerveau, ms de travail par image : au repos ${idle.msPerFrame}, en lecture ${playing.msPerFrame} (sur 60 images)`);
  assert.ok(playing.mean >= 32, `${playing.mean} ms entre deux images`);
  await done(page);
});
