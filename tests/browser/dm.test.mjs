// The Dream Machine tab in a real browser: the catalogue, its search, the bar's sentences,
// loading programmes into the Studio and giving the Studio back untouched, and a programme's
// audio. What a programme sets is read from what the page shows and from the render request it
// sends, answered by the program or, where only the request matters, by scripted answers.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { createHash } from "node:crypto";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { chooseFile, demo, exe, shotPath } from "./valix.mjs";
import { clickUntil, numbers, slide, text, transform, watchRequests } from "./controls.mjs";
import { scriptRender } from "./scripted.mjs";
import { closePage as done, shareSession } from "./session.mjs";

const session = shareSession(["flac", "mp3"]);

const enter = (page) => page.click("#tabDm");
const leave = (page) => page.click("#tabStudio");
const headings = (page) => page.$$eval("#dmList h4", (hs) => hs.map((h) => h.textContent));
const cardNames = (page) => page.$$eval("#dmList .card b", (bs) => bs.map((b) => b.textContent));
const card = (page, name) => page.locator("#dmList .card", { has: page.locator(`b:text-is("${name}")`) });
const choose = (page, name) => card(page, name).click();

// The status texts that end a click on one of the bar's buttons.
const settled = /^(Terminé : |Extrait prêt \(30 s\) : |Erreur : )/;

// Clicks "Créer l'audio" (or the excerpt button) and waits until the tab's status line tells the
// end and the button is usable again; returns the status.
// A finished render scrolls its result into view smoothly; the next click waits until the page
// stands still, or it could land where the scrolling moved another control.
async function create(page, button = "#dmGo", timeout) {
  const status = await clickUntil(page, button, "#dmStatus", settled, timeout);
  await page.evaluate(
    () =>
      new Promise((resolve) => {
        let last = NaN;
        let still = 0;
        const look = () => {
          still = scrollY === last ? still + 1 : 0;
          last = scrollY;
          if (still >= 5) resolve();
          else requestAnimationFrame(look);
        };
        look();
      }),
  );
  return status;
}

// The keys of the last render request, as a record.
const sent = (renders) => Object.fromEntries(renders.at(-1).searchParams);

// The SHA-256 of the result that the program handed the page.
const resultHash = (page) =>
  page.evaluate(async () => {
    const bytes = await (await fetch("result", { cache: "no-store" })).arrayBuffer();
    const digest = new Uint8Array(await crypto.subtle.digest("SHA-256", bytes));
    return [...digest].map((b) => b.toString(16).padStart(2, "0")).join("");
  });

// Renders `file` on the console road with `args`, into a folder of its own: its standard output
// and the SHA-256 of the file it made.
function consoleResult(args, file) {
  const dir = mkdtempSync(join(tmpdir(), "valix-dm-"));
  try {
    const run = spawnSync(exe, [...args, "--sortie", dir, file], { encoding: "utf8" });
    assert.equal(run.status, 0, run.stdout + run.stderr);
    const made = /^Créé : (.*)$/m.exec(run.stdout)[1];
    return { out: run.stdout, hash: createHash("sha256").update(readFileSync(made)).digest("hex") };
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

describe("catalogue", () => {
  let page;
  before(async () => {
    page = await session.open();
    await enter(page);
  });
  after(() => done(page));

  test("six categories in order, 81 programmes", async () => {
    assert.deepEqual(await headings(page), [
      "Relaxation · 36",
      "Sommeil · 4",
      "Exploration · 13",
      "Stimulation · 19",
      "Créativité · 5",
      "Breathwork · 4",
    ]);
    assert.equal((await cardNames(page)).length, 81);
    assert.deepEqual(await page.$$eval("#dmCats button", (bs) => bs.map((b) => b.textContent)), [
      "Tous", "Relaxation", "Sommeil", "Exploration", "Stimulation", "Créativité", "Breathwork",
    ]);
  });

  test("search ignores case and accents, combines with a category", async () => {
    // Query, category chip, the cards found, the headings that count them.
    const cases = [
      ["eveil", "Tous", ["S'éveiller (Psychonaute)"], ["Stimulation · 1"]],
      ["REDUCTION", "Tous", ["Stress reduction", "Réduction du stress (Psychonaute)"], ["Relaxation · 2"]],
      ["RÉDUCTION du", "Tous", ["Réduction du stress (Psychonaute)"], ["Relaxation · 1"]],
      ["gamma", "Stimulation", ["Pure Waves 1 Gamma", "Gamma", "Gamma Training"], ["Stimulation · 3"]],
      ["alpha", "Tous", ["Pure Waves 3 Alpha", "Alpha Waves", "Alpha Waves (créativité)"], ["Relaxation · 2", "Créativité · 1"]],
      ["alpha", "Créativité", ["Alpha Waves (créativité)"], ["Créativité · 1"]],
      ["  theta  ", "Relaxation", ["Pure Waves 4 Theta", "Pure Waves 5 Theta Long", "Theta", "Destination Theta"], ["Relaxation · 4"]],
    ];
    try {
      for (const [query, category, names, heads] of cases) {
        await page.click(`#dmCats button:text-is("${category}")`);
        await page.fill("#dmSearch", query);
        assert.deepEqual(await cardNames(page), names, `${query} in ${category}`);
        assert.deepEqual(await headings(page), heads, `${query} in ${category}`);
      }
      await page.fill("#dmSearch", "zzz");
      assert.equal(await text(page, "#dmList"), "Aucun programme trouvé.");
    } finally {
      await page.fill("#dmSearch", "");
      await page.click('#dmCats button:text-is("Tous")');
    }
  });

  test("a card's three lines and its description", async () => {
    const theta = card(page, "Pure Waves 4 Theta");
    assert.equal(await theta.locator(".beat").evaluate((el) => el.firstChild.textContent), "5,5 Hz");
    assert.equal(await theta.locator(".src").textContent(), "fabricant");
    assert.equal(await theta.locator("small").textContent(), "20 min · 8D sphère");
    const gamma = card(page, "Pure Waves 1 Gamma");
    const tip = await gamma.getAttribute("data-tip");
    assert.match(tip, /^Concentration : 3D discrète\nEffet léger et stable, pour ne pas distraire\.\n\nMode 3D/);
    assert.ok(tip.includes("Binaural : 216 Hz à gauche, 252 Hz à droite (écart 36 Hz), volume 6 %"), tip);
    assert.ok(tip.endsWith("Fréquence : fabricant\nÀ cette fréquence, le battement est peu perceptible."), tip);
    await gamma.hover();
    assert.equal(await page.locator("#tip").textContent(), tip);
    assert.ok(await page.locator("#tip").evaluate((el) => el.classList.contains("wide")));
  });

  test("the saved file's name carries the programme's tag", async () => {
    const script = await scriptRender(page);
    await chooseFile(page, demo);
    await page.uncheck("#dm432");
    const cases = [
      ["Sieste régénérante", "DM_Sieste-régénérante"],
      ["#1 Tuto First contact", "DM_1-Tuto-First-contact"],
      ["The Shaman's Way", "DM_The-Shamans-Way"],
      ["Réduction du stress (Psychonaute)", "DM_Réduction-du-stress-Psychonaute"],
    ];
    for (const [name, tag] of cases) {
      await choose(page, name);
      assert.equal(await page.locator("#dmList .card[aria-pressed=true] b").textContent(), name);
      assert.equal(await create(page), `Terminé : demo_${tag}.wav`);
      assert.equal(await page.getAttribute("#save", "download"), `demo_${tag}.wav`);
    }
    await script.unroute();
  });
});

describe("the bar", () => {
  let page;
  let renders;
  let script;
  before(async () => {
    page = await session.open();
    renders = watchRequests(page, "render");
    script = await scriptRender(page);
    await enter(page);
    await page.uncheck("#dm432");
  });
  after(() => done(page));

  // Chooses a file and waits until the page has read its length.
  const chooseTrack = async (path) => {
    await chooseFile(page, path);
    await page.waitForFunction(() => document.getElementById("info").textContent.includes("débit"));
  };

  test("without a file the bar asks for the music first", async () => {
    assert.equal(await text(page, "#dmTitle"), "Aucun programme choisi");
    assert.ok(await page.locator("#dmGo").isDisabled());
    await choose(page, "Pure Waves 1 Gamma");
    assert.equal(await text(page, "#dmTitle"), "Pure Waves 1 Gamma · 36 Hz");
    assert.equal(
      await text(page, "#dmInfo"),
      "Concentration : 3D discrète · binaural 216 Hz à gauche, 252 Hz à droite, volume 6 % · graves 0 dB, aigus +1 dB · " +
        "sortie selon votre fichier · séance : 20 min. À cette fréquence, le battement est peu perceptible. " +
        "Choisissez d'abord votre musique (section 1).",
    );
    assert.equal(await text(page, "#dmTonText"), "Pas de fond sonore pour ce programme");
    assert.ok(await page.locator("#dmTon").isDisabled());
    assert.ok(await page.locator("#dmGo").isDisabled());
    assert.ok(await page.locator("#dmPreview").isDisabled());
  });

  test("a 3-minute file against a 20-minute programme, and the session's length sent", async () => {
    await chooseTrack(session.tracks.silent(180));
    await choose(page, "Pure Waves 3 Alpha");
    assert.equal(await text(page, "#dmShort"), "Votre musique (3 min 00 s) sera répétée en boucle jusqu'à 20 min.");
    assert.equal(await page.locator("#dmShort").isVisible(), true);
    assert.match(await text(page, "#dmInfo"), /^Détente : 8D lente \(trajectoire sphère \(tour avec relief\), 24 s par tour\) · .* · sortie WAV 24 bits · séance : 20 min\.$/);
    await create(page);
    assert.equal(sent(renders).duree, "1200");
    assert.match(await text(page, "#used"), /, durée adaptée à la séance \(20 min 00 s\), /);
    await page.uncheck("#dmFit");
    assert.equal(await text(page, "#dmShort"), "Votre musique (3 min 00 s) est plus courte que la séance (20 min).");
    await create(page);
    assert.equal(sent(renders).duree, undefined);
    await page.check("#dmFit");
    await choose(page, "#3 Discovery");
    assert.equal(await text(page, "#dmShort"), "Votre musique (3 min 00 s) sera arrêtée en fondu à 2 min 30.");
    await page.uncheck("#dmFit");
    assert.equal(await text(page, "#dmShort"), "Votre musique (3 min 00 s) est plus longue que la séance (2 min 30).");
    await page.check("#dmFit");

    // Against Sadhana's 3 min 40, a difference of five seconds or less says nothing.
    await choose(page, "Sadhana");
    const cases = [
      [214, "Votre musique (3 min 34 s) sera répétée en boucle jusqu'à 3 min 40."],
      [216, null],
      [224, null],
      [226, "Votre musique (3 min 46 s) sera arrêtée en fondu à 3 min 40."],
    ];
    for (const [seconds, note] of cases) {
      await chooseTrack(session.tracks.silent(seconds));
      assert.equal(await page.locator("#dmShort").isVisible(), note !== null, `${seconds} s`);
      if (note) assert.equal(await text(page, "#dmShort"), note);
    }
  });

  test("Live Session has no length to fit", async () => {
    await choose(page, "Live Session");
    assert.ok(await page.locator("#dmFit").isDisabled());
    assert.equal(await text(page, "#dmFitText"), "Durée variable : musique laissée telle quelle");
    assert.ok((await text(page, "#dmInfo")).includes(" Coupez le son de l'application avant de lancer le vôtre."));
    await create(page);
    assert.equal(sent(renders).duree, undefined);
    await choose(page, "Pure Waves 3 Alpha");
    assert.equal(await page.locator("#dmFit").isDisabled(), false);
  });

  test("output format follows the file unless chosen", async () => {
    // Choice, file name, the bar's words, the request's depth and flags, the saved extension.
    const cases = [
      ["auto", "chanson.WAV", "WAV 24 bits", ["24", "0", "0"], "wav"],
      ["auto", "chanson.flac", "FLAC 24 bits", ["24", "1", "0"], "flac"],
      ["auto", "chanson.mp3", "MP3 320 kb/s", ["16", "0", "1"], "mp3"],
      ["auto", "chanson", "MP3 320 kb/s", ["16", "0", "1"], "mp3"],
      ["flac16", "chanson.wav", "FLAC 16 bits", ["16", "1", "0"], "flac"],
    ];
    for (const [choice, name, words, flags, extension] of cases) {
      const label = `${choice} ${name}`;
      await page.setInputFiles("#file", { name, mimeType: "application/octet-stream", buffer: Buffer.from("x") });
      await page.selectOption("#dmFormat", choice);
      assert.ok((await text(page, "#dmInfo")).includes(` · sortie ${words} · `), label);
      assert.equal(await create(page), `Terminé : chanson_DM_Pure-Waves-3-Alpha.${extension}`, label);
      const query = sent(renders);
      assert.deepEqual([query.bits, query.flac, query.mp3], flags, label);
      assert.match(await text(page, "#used"), new RegExp(`Sortie : ${words}`), label);
    }
    await page.selectOption("#dmFormat", "auto");
  });

  test("a loudness target chosen in the tab is sent, named in the bar and in the summary", async () => {
    await page.setInputFiles("#file", { name: "chanson.wav", mimeType: "application/octet-stream", buffer: Buffer.from("x") });
    assert.deepEqual(
      await page.$$eval("#dmLufs option", (os) => os.map((o) => o.text)),
      await page.$$eval("#lufs option", (os) => os.map((o) => o.text)),
    );
    assert.ok((await text(page, "#dmInfo")).includes(" · sortie WAV 24 bits · "), "no level named by default");
    await page.selectOption("#dmLufs", "-14");
    assert.ok((await text(page, "#dmInfo")).includes(" · sortie WAV 24 bits, niveau −14 LUFS (streaming) · "));
    await create(page);
    assert.equal(sent(renders).lufs, "-14");
    assert.match(await text(page, "#used"), /Sortie : WAV 24 bits, niveau −14 LUFS \(streaming\)/);
    await page.selectOption("#dmLufs", "");
    await create(page);
    assert.equal(sent(renders).lufs, undefined);
  });

  test("a background tone follows the family and the option", async () => {
    const tone = () => {
      const query = sent(renders);
      return query.ton && [query.ton, query.tonf, query.tonn];
    };
    await choose(page, "Deep Relax");
    assert.equal(await text(page, "#dmTonText"), "Fond sonore discret 432 Hz (2 %)");
    await create(page);
    assert.deepEqual(tone(), ["1", "432", "0.02"]);
    await page.uncheck("#dmTon");
    await create(page);
    assert.equal(tone(), undefined);
    await choose(page, "Pure Waves 6 Delta");
    await create(page);
    assert.equal(tone(), undefined);
    await page.check("#dmTon");
    await create(page);
    assert.deepEqual(tone(), ["1", "108", "0.03"]);
    // A family without a tone sends none, the option ticked or not.
    await choose(page, "Pure Waves 1 Gamma");
    assert.ok(await page.locator("#dmTon").isDisabled());
    await create(page);
    assert.equal(tone(), undefined);
    await script.unroute();
  });
});

// What the Studio shows and does: every control's value and visibility, the value displays and
// notes, the profile chips; the request and summary of the next render; the other mode's
// reverberation and the other profile's settings, each visited and left again.
async function studio(page, renders) {
  const shown = await page.evaluate(() => {
    const controls = [...document.querySelectorAll("#studio input, #studio select")].filter((el) => el.id);
    const textOf = (id) => document.getElementById(id).textContent;
    return {
      values: Object.fromEntries(controls.map((el) => [el.id, el.type === "checkbox" ? el.checked : el.value])),
      shown: Object.fromEntries(controls.map((el) => [el.id, !el.closest("[hidden]")])),
      displays: [...document.querySelectorAll("#studio output")].map((o) => o.textContent),
      gear: [...document.querySelectorAll("#materiel option")].map((o) => o.textContent),
      notes: ["laInfo", "tuneInfo", "deviceNote", "report"].map(textOf),
      pressed: [...document.querySelectorAll("#profiles button")].map((b) => b.getAttribute("aria-pressed")),
    };
  });
  const status = await transform(page);
  const query = renders.at(-1).search;
  const summary = await text(page, "#used");
  const mode = await page.inputValue("#mode");
  const otherMode = mode === "3d" ? "8d" : "3d";
  await page.selectOption("#mode", otherMode);
  const otherReverb = await text(page, "#salle + output");
  await page.selectOption("#mode", mode);
  const profile = await page.getAttribute("#profiles button[aria-pressed=true]", "data-profile");
  await page.click(`#profiles button:not([data-profile=${profile}])`);
  const otherProfile = {
    ...(await numbers(page, ["dosage", "tour", "dose8", "salle", "eqg", "eqa"])),
    gear: await page.locator("#materiel option:checked").textContent(),
    hrtf: await page.isChecked("#hrtf"),
  };
  await page.click(`#profiles button[data-profile=${profile}]`);
  return { ...shown, status, query, summary, otherReverb, otherProfile };
}

describe("the Studio around the tab", () => {
  test("tone corrections add to the headphones' own and stop at ±9", async () => {
    const page = await session.open();
    const renders = watchRequests(page, "render");
    const script = await scriptRender(page);
    await chooseFile(page, demo);
    await enter(page);
    await page.uncheck("#dm432");
    await leave(page);
    // Gear entry, sliders moved after it (or not), programme, the corrections sent.
    const cases = [
      ["2", null, "Pure Waves 6 Delta", [0, -6]],
      ["3", null, "Awakening", [6, 2]],
      ["0", [9, -9], "Pure Waves 6 Delta", [9, -9]],
      ["0", [8, 9], "Awakening", [9, 9]],
    ];
    for (const [gear, sliders, name, expected] of cases) {
      await page.selectOption("#materiel", gear);
      if (sliders) {
        await slide(page, "eqg", sliders[0]);
        await slide(page, "eqa", sliders[1]);
      }
      await enter(page);
      await choose(page, name);
      await create(page);
      const query = sent(renders);
      assert.deepEqual([+query.eqg, +query.eqa], expected, `${gear} ${name}`);
      await leave(page);
    }
    await script.unroute();
    await done(page);
  });

  test("every programme loaded, then the tab left: the Studio is as it was", async () => {
    const page = await session.open();
    const renders = watchRequests(page, "render");
    const script = await scriptRender(page);
    await chooseFile(page, demo);
    // A Studio far from the defaults: headphones changed, then loudspeakers in 8D, a custom
    // tuning on an A typed by hand, another format and rate.
    await slide(page, "dosage", 70);
    await page.selectOption("#materiel", "2");
    await page.click('#profiles button[data-profile="hp"]');
    await page.selectOption("#materiel", "1");
    await page.selectOption("#mode", "8d");
    for (const [id, value] of Object.entries({ tour: 30.5, dose8: 33, ecart: 12, salle: 77, graves: 40 })) {
      await slide(page, id, value);
    }
    await page.selectOption("#trajet", "vertical");
    await page.selectOption("#sens", "-1");
    await page.selectOption("#tune", "C");
    await page.fill("#hz", "531.5");
    await page.selectOption("#format", "flac16");
    await page.selectOption("#rate", "48000");
    await page.fill("#laIn", "438.5");
    const ratio = 531.5 / ((523.251 * 438.5) / 440);
    assert.equal(await text(page, "#tuneInfo"), `Hauteur et vitesse : +${((ratio - 1) * 100).toFixed(2).replace(".", ",")} %`);
    const before = await studio(page, renders);
    assert.equal(before.status, "Terminé : demo_8d.flac");

    await enter(page);
    await page.uncheck("#dm432");
    const count = await page.locator("#dmList .card").count();
    assert.equal(count, 81);
    // Every card clicked in turn; the list is rebuilt after each click, so each is found anew.
    await page.locator("#dmList").evaluate((list, count) => {
      for (let i = 0; i < count; i++) list.querySelectorAll(".card")[i].click();
    }, count);
    assert.equal(await page.locator("#dmList .card[aria-pressed=true] b").textContent(), "Élévation");
    // The tab works on the headphone profile as it was left: intra-auriculaires (−2, −2) plus
    // Élévation's own correction (+2, −1).
    assert.equal(await create(page), "Terminé : demo_DM_Élévation.wav");
    assert.deepEqual([sent(renders).eqg, sent(renders).eqa], ["0", "-3"]);
    assert.match(await text(page, "#used"), /, profil écouteurs : intra-auriculaires \(graves 0 dB, aigus -3 dB\)\. /);

    await leave(page);
    assert.deepEqual(await studio(page, renders), before);
    await script.unroute();
    await done(page);
  });

  test("another file chosen in the tab forgets the measured A", async () => {
    const page = await session.open();
    await chooseFile(page, demo);
    await page.selectOption("#tune", "A432");
    await page.fill("#laIn", "441");
    await enter(page);
    await chooseFile(page, session.tracks.flac);
    await leave(page);
    assert.deepEqual([await page.inputValue("#laIn"), await text(page, "#laInfo")], ["440", ""]);
    // Nothing measured for this file: the next click measures its A before any render.
    const analyses = watchRequests(page, "analyze");
    const renders = watchRequests(page, "render");
    assert.match(await transform(page), /^Vérifiez le « La d'origine »/);
    assert.deepEqual([analyses.length, renders.length], [1, 0]);
    await done(page);
  });
});

describe("creating a programme's audio", () => {
  test("the excerpt carries the programme, no length, and the tag in its name; a running render holds the tab", async () => {
    const page = await session.open();
    const renders = watchRequests(page, "render");
    await chooseFile(page, demo);
    await enter(page);
    await choose(page, "Day Dream");
    await page.uncheck("#dm432");
    assert.equal(await create(page, "#dmPreview", 120_000), "Extrait prêt (30 s) : demo_DM_Day-Dream_extrait.wav");
    assert.equal(renders.length, 1);
    const expected = {
      mode: "8d", trajet: "huit", tour: "24", dose8: "0.82", ecart: "70", elevation: "50", contraste: "0.7",
      graves: "130", salle: "0.34", sens: "1", hrtf: "1", ratio: "1", eqg: "2", eqa: "0",
      bin: "1", porteuse: "216", battement: "8", niveau: "0.07", ton: "1", tonf: "108", tonn: "0.03",
      extrait: "1", rate: "0", bits: "24", flac: "0", mp3: "0",
    };
    const query = sent(renders);
    for (const [key, value] of Object.entries(expected)) assert.equal(query[key], value, key);
    assert.equal(query.duree, undefined);
    assert.equal(await page.getAttribute("#save", "download"), "demo_DM_Day-Dream_extrait.wav");
    assert.ok(await page.locator("#result").isVisible());
    // The console's --programme gives the same file, byte for byte.
    const made = consoleResult(["--programme", "Day Dream", "--extrait"], demo);
    assert.equal(made.hash, await resultHash(page));
    await page.screenshot({ path: shotPath("dream-machine") });

    // While the full render runs, cards and the way back to the Studio are refused.
    const script = await scriptRender(page, { held: true });
    await page.click("#dmGo");
    await page.waitForFunction(() => document.getElementById("dmStatus").textContent.startsWith("Traitement en cours"));
    assert.ok(await page.locator("#dmGo").isDisabled());
    assert.ok(await page.locator("#dmPreview").isDisabled());
    await choose(page, "Calm");
    await leave(page);
    assert.equal(await text(page, "#dmTitle"), "Day Dream · 8 Hz");
    assert.equal(await page.locator("#dm").isVisible(), true);
    assert.equal(await page.getAttribute("#tabDm", "aria-selected"), "true");
    script.release();
    await page.waitForFunction(() => /^Terminé/.test(document.getElementById("dmStatus").textContent));
    assert.equal(await text(page, "#dmStatus"), "Terminé : demo_DM_Day-Dream.wav");
    assert.equal(sent(renders).duree, "1800");
    await script.unroute();
    await done(page);
  });

  test("the 432 Hz option measures first, then the full render fits the programme", async () => {
    const page = await session.open();
    const renders = watchRequests(page, "render");
    // The program's measurement, read on its way to the page and passed on unchanged.
    let ref;
    await page.route(
      (url) => url.pathname.endsWith("/analyze"),
      async (route) => {
        const answer = await route.fetch();
        ref = await answer.json();
        await route.fulfill({ response: answer });
      },
    );
    await chooseFile(page, demo);
    await enter(page);
    await choose(page, "#3 Discovery");
    const status = await create(page, "#dmGo", 180_000);
    assert.match(status, /^Terminé : demo_DM_3-Discovery\.wav/);
    assert.equal(renders.length, 1);
    const query = sent(renders);
    assert.equal(query.duree, "150");
    assert.equal(query.extrait, undefined);
    if (ref.level === "faible") {
      assert.equal(query.ratio, "1");
      assert.ok(status.endsWith(" Accord de cette musique non mesurable de façon fiable : hauteur d'origine conservée."), status);
    } else {
      assert.ok(Math.abs(+query.ratio - 432 / +ref.la.toFixed(1)) < 1e-12, query.ratio);
    }
    assert.match(await text(page, "#used"), /durée adaptée à la séance \(2 min 30 s\)/);
    // The console measures the same A, takes the same branch and writes the same file.
    const made = consoleResult(["--programme", "#3 Discovery", "--programme-432"], demo);
    assert.equal(made.hash, await resultHash(page));
    assert.equal(made.out.includes("hauteur d'origine conservée."), ref.level === "faible");
    await done(page);
  });
});

describe("the console's programmes", () => {
  test("the console applies each of the 81 as the tab does; the format follows a FLAC or an MP3", async () => {
    const page = await session.open();
    const renders = watchRequests(page, "render");
    // Only the requests count here: each is refused at once, which ends the click quickly.
    const refuse = (url) => url.pathname.endsWith("/render");
    await page.route(refuse, (r) => r.fulfill({ status: 400, body: "refusé par le test" }));
    await enter(page);
    await page.uncheck("#dm432");
    const lines = [];
    // Every programme on the WAV; on the others, where only the format changes, one programme
    // of each mode (Pure Waves 3 Alpha in 8D, Pure Waves 6 Delta in 3D).
    const every = [...Array(81).keys()];
    for (const [file, cards] of [[demo, every], [session.tracks.flac, [0, 3]], [session.tracks.mp3, [0, 3]]]) {
      await chooseFile(page, file);
      // Each card clicked, then "Créer l'audio", in the page itself: a round trip to the
      // browser per step would take minutes on a loaded machine.
      const shown = await page.evaluate(async (cards) => {
        const status = document.getElementById("dmStatus");
        const seen = [];
        for (const i of cards) {
          document.querySelectorAll("#dmList .card")[i].click();
          const name = document.querySelector("#dmList .card[aria-pressed=true] b").textContent;
          const ended = new Promise((resolve) => {
            const observer = new MutationObserver(() => {
              if (!status.textContent.startsWith("Erreur : ")) return;
              observer.disconnect();
              resolve(status.textContent);
            });
            observer.observe(status, { childList: true, characterData: true, subtree: true });
          });
          document.getElementById("dmGo").click();
          seen.push([name, await ended]);
        }
        return seen;
      }, cards);
      const queries = renders.slice(-cards.length);
      assert.equal(queries.length, cards.length);
      shown.forEach(([programme, status], i) => {
        assert.equal(status, "Erreur : refusé par le test", programme);
        lines.push([programme, file.split("/").at(-1), queries[i].searchParams].join("\t"));
      });
    }
    assert.equal(lines.length, 81 + 2 + 2);
    const check = spawnSync(join(dirname(exe), "tests", "programmeRequests"), {
      input: lines.join("\n") + "\n",
      encoding: "utf8",
    });
    assert.equal(check.stdout, "85 programmes identiques\n");
    assert.equal(check.status, 0);
    await page.unroute(refuse);
    await done(page, { expected: [/status of 400 \(Bad Request\) .*\/render\?/] });
  });
});
