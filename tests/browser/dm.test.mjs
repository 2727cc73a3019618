// The Dream Machine tab in a real browser: the catalogue, its search, the bar's sentences,
// loading programmes into the Studio and giving the Studio back untouched, and a programme's
// excerpt rendered by the real program.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { chooseFile, demo, launchBrowser, openPage, shotPath, startValix } from "./valix.mjs";

let valix;
let browser;
let dir;
let threeMinutes;

before(async () => {
  dir = mkdtempSync(join(tmpdir(), "valix-dm-"));
  threeMinutes = join(dir, "trois.wav");
  execFileSync("sox", [demo, threeMinutes, "repeat", "22", "trim", "0", "180"]);
  valix = await startValix();
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
  await valix?.stop();
  rmSync(dir, { recursive: true, force: true });
});

const enter = (page) => page.click("#tabDm");
const text = (page, selector) => page.locator(selector).evaluate((el) => el.textContent);
const headings = (page) => page.$$eval("#dmList h4", (hs) => hs.map((h) => h.textContent));
const cardNames = (page) => page.$$eval("#dmList .card b", (bs) => bs.map((b) => b.textContent));
const choose = (page, name) => page.locator("#dmList .card", { has: page.locator(`b:text-is("${name}")`) }).click();

// Everything the tab may touch, read from the live page.
const studio = (page) =>
  page.evaluate(() => {
    const ids = [...document.querySelectorAll("#studio input, #studio select")].filter((el) => el.id);
    return {
      values: Object.fromEntries(ids.map((el) => [el.id, el.type === "checkbox" ? el.checked : el.value])),
      shown: Object.fromEntries(ids.map((el) => [el.id, !!el.closest("[hidden]")])),
      kept: JSON.stringify(kept),
      saved: JSON.stringify(saved),
      profile,
      current,
      measured,
      laInfo: document.getElementById("laInfo").textContent,
      pressed: [...document.querySelectorAll("#profiles button")].map((b) => b.getAttribute("aria-pressed")),
    };
  });

describe("catalogue", () => {
  let page;
  before(async () => {
    page = await openPage(browser, valix.url);
    await enter(page);
  });
  after(() => page.context().close());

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
    const card = page.locator("#dmList .card", { has: page.locator('b:text-is("Pure Waves 4 Theta")') });
    assert.equal(await card.locator(".beat").evaluate((el) => el.firstChild.textContent), "5,5 Hz");
    assert.equal(await card.locator(".src").textContent(), "fabricant");
    assert.equal(await card.locator("small").textContent(), "20 min · 8D sphère");
    const gamma = page.locator("#dmList .card", { has: page.locator('b:text-is("Pure Waves 1 Gamma")') });
    const tip = await gamma.getAttribute("data-tip");
    assert.match(tip, /^Concentration : 3D discrète\nEffet léger et stable, pour ne pas distraire\.\n\nMode 3D/);
    assert.ok(tip.includes("Binaural : 216 Hz à gauche, 252 Hz à droite (écart 36 Hz), volume 6 %"), tip);
    assert.ok(tip.endsWith("Fréquence : fabricant\nÀ cette fréquence, le battement est peu perceptible."), tip);
    await gamma.hover();
    assert.equal(await page.locator("#tip").textContent(), tip);
    assert.ok(await page.locator("#tip").evaluate((el) => el.classList.contains("wide")));
  });

  test("file tags", async () => {
    const cases = [
      ["Sieste régénérante", "DM_Sieste-régénérante"],
      ["#1 Tuto First contact", "DM_1-Tuto-First-contact"],
      ["The Shaman's Way", "DM_The-Shamans-Way"],
      ["Réduction du stress (Psychonaute)", "DM_Réduction-du-stress-Psychonaute"],
    ];
    for (const [name, tag] of cases) {
      await choose(page, name);
      assert.equal(await page.evaluate(() => dmTag()), tag);
      assert.equal(await page.locator("#dmList .card[aria-pressed=true] b").textContent(), name);
    }
  });
});

describe("the bar", () => {
  let page;
  before(async () => {
    page = await openPage(browser, valix.url);
    await enter(page);
  });
  after(() => page.context().close());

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
    assert.equal(await page.locator("#ton").isChecked(), false);
    assert.ok(await page.locator("#dmGo").isDisabled());
  });

  test("a 3-minute file against a 20-minute programme", async () => {
    await chooseFile(page, threeMinutes);
    await page.waitForFunction(() => fileSeconds > 0);
    await choose(page, "Pure Waves 3 Alpha");
    assert.equal(await text(page, "#dmShort"), "Votre musique (3 min 00 s) sera répétée en boucle jusqu'à 20 min.");
    assert.equal(await page.locator("#dmShort").isVisible(), true);
    assert.match(await text(page, "#dmInfo"), /^Détente : 8D lente \(trajectoire sphère \(tour avec relief\), 24 s par tour\) · .* · sortie WAV 24 bits · séance : 20 min\.$/);
    await page.uncheck("#dmFit");
    assert.equal(await text(page, "#dmShort"), "Votre musique (3 min 00 s) est plus courte que la séance (20 min).");
    assert.equal(await page.evaluate(() => dmSeconds()), 0);
    await page.check("#dmFit");
    assert.equal(await page.evaluate(() => dmSeconds()), 1200);
    await choose(page, "#3 Discovery");
    assert.equal(await text(page, "#dmShort"), "Votre musique (3 min 00 s) sera arrêtée en fondu à 2 min 30.");
    await page.uncheck("#dmFit");
    assert.equal(await text(page, "#dmShort"), "Votre musique (3 min 00 s) est plus longue que la séance (2 min 30).");
    await page.check("#dmFit");
    await choose(page, "Sadhana");
    await page.evaluate(() => (fileSeconds = 217));
    await page.evaluate(() => dmShow());
    assert.equal(await page.locator("#dmShort").isVisible(), false);
  });

  test("Live Session has no length to fit", async () => {
    await choose(page, "Live Session");
    assert.ok(await page.locator("#dmFit").isDisabled());
    assert.equal(await text(page, "#dmFitText"), "Durée variable : musique laissée telle quelle");
    assert.equal(await page.evaluate(() => dmSeconds()), 0);
    assert.ok((await text(page, "#dmInfo")).includes(" Coupez le son de l'application avant de lancer le vôtre."));
    await choose(page, "Pure Waves 3 Alpha");
    assert.equal(await page.locator("#dmFit").isDisabled(), false);
  });

  test("output format follows the file unless chosen", async () => {
    const cases = [
      ["auto", "chanson.WAV", "wav24"],
      ["auto", "chanson.flac", "flac24"],
      ["auto", "chanson.mp3", "320"],
      ["auto", "chanson", "320"],
      ["flac16", "chanson.wav", "flac16"],
    ];
    for (const [choice, name, expected] of cases) {
      await page.setInputFiles("#file", { name, mimeType: "application/octet-stream", buffer: Buffer.from("x") });
      await page.selectOption("#dmFormat", choice);
      assert.equal(await page.evaluate(() => dmFormat()), expected, `${choice} ${name}`);
      assert.equal(await page.locator("#format").inputValue(), expected);
    }
    await page.selectOption("#dmFormat", "auto");
  });

  test("a background tone follows the family and the option", async () => {
    await choose(page, "Deep Relax");
    assert.equal(await page.locator("#ton").isChecked(), true);
    assert.deepEqual(await page.evaluate(() => [$("tonf").value, $("tonn").value]), ["432", "2"]);
    assert.equal(await text(page, "#dmTonText"), "Fond sonore discret 432 Hz (2 %)");
    await page.uncheck("#dmTon");
    assert.equal(await page.locator("#ton").isChecked(), false);
    await choose(page, "Pure Waves 6 Delta");
    assert.equal(await page.locator("#ton").isChecked(), false);
    await page.check("#dmTon");
    assert.equal(await page.locator("#ton").isChecked(), true);
    assert.equal(await page.locator("#tonf").inputValue(), "108");
  });
});

describe("the Studio around the tab", () => {
  test("tone corrections add to the headphones' own and stop at ±9", async () => {
    const page = await openPage(browser, valix.url);
    const cases = [
      ["2", null, "Pure Waves 6 Delta", [0, -6]],
      ["3", null, "Awakening", [6, 2]],
      ["0", [9, -9], "Pure Waves 6 Delta", [9, -9]],
      ["0", [8, 9], "Awakening", [9, 9]],
    ];
    for (const [gear, sliders, name, expected] of cases) {
      await page.selectOption("#materiel", gear);
      if (sliders) {
        await page.evaluate(([g, a]) => { setv("eqg", g); setv("eqa", a); }, sliders);
      }
      await enter(page);
      await choose(page, name);
      const entry = await page.evaluate((n) => dmTone(ITEMS.find((e) => e.name === n)), name);
      assert.deepEqual(entry, expected, `${gear} ${name}`);
      assert.deepEqual(await page.evaluate(() => [+$("eqg").value, +$("eqa").value]), expected);
      await page.click("#tabStudio");
    }
    await page.context().close();
  });

  test("every programme loaded, then the tab left: the Studio is as it was", async () => {
    const page = await openPage(browser, valix.url);
    await chooseFile(page, demo);
    // A Studio far from the defaults: loudspeakers, 8D, tuning measured by hand, beats off.
    await page.click('#profiles button[data-profile="hp"]');
    await page.selectOption("#materiel", "1");
    await page.evaluate(() => {
      setv("mode", "8d");
      apply({ tour: 30.5, dose8: 33, ecart: 12, salle: 77, graves: 40 });
      setv("trajet", "vertical");
      setv("sens", "-1");
      setv("tune", "C");
      setv("hz", "531.5");
      setv("format", "flac16");
      setv("rate", "48000");
    });
    await page.fill("#laIn", "438.5");
    const before = await studio(page);
    await enter(page);
    assert.equal(await page.evaluate(() => profile), "casque");
    const names = await page.evaluate(() => ITEMS.map((e) => e.name));
    for (const name of names) await page.evaluate((n) => dmChoose(ITEMS.find((e) => e.name === n)), name);
    await page.click("#tabStudio");
    assert.deepEqual(await studio(page), before);
    assert.equal(await text(page, "#tuneInfo"), await page.evaluate(() => {
      const r = tuning().ratio;
      return "Hauteur et vitesse : " + (r > 1 ? "+" : "") + ((r - 1) * 100).toFixed(2).replace(".", ",") + " %";
    }));
    assert.deepEqual(page.errors, []);
    await page.context().close();
  });

  test("another file chosen in the tab forgets the measured A", async () => {
    const page = await openPage(browser, valix.url);
    await chooseFile(page, demo);
    await page.selectOption("#tune", "A432");
    await page.fill("#laIn", "441");
    await enter(page);
    await chooseFile(page, threeMinutes);
    await page.click("#tabStudio");
    assert.deepEqual(await page.evaluate(() => [measured, $("laIn").value, $("laInfo").textContent]), [false, "440", ""]);
    await page.context().close();
  });
});

describe("creating a programme's audio", () => {
  test("the excerpt carries the programme, no length, and the tag in its name", async () => {
    const page = await openPage(browser, valix.url);
    const renders = [];
    page.on("request", (r) => r.url().includes("/render?") && renders.push(new URL(r.url()).searchParams));
    await chooseFile(page, demo);
    await enter(page);
    await choose(page, "Day Dream");
    await page.uncheck("#dm432");
    assert.equal(await page.evaluate(() => dmSeconds()), 1800);
    await page.click("#dmPreview");
    await page.waitForFunction(() => /^(Extrait prêt|Erreur)/.test($("dmStatus").textContent), null, { timeout: 120000 });
    assert.equal(await text(page, "#dmStatus"), "Extrait prêt (30 s) : demo_DM_Day-Dream_extrait.wav");
    assert.equal(renders.length, 1);
    const q = renders[0];
    const expected = {
      mode: "8d", trajet: "huit", tour: "24", dose8: "0.82", ecart: "70", elevation: "50", contraste: "0.7",
      graves: "130", salle: "0.34", sens: "1", hrtf: "1", ratio: "1", eqg: "2", eqa: "0",
      bin: "1", porteuse: "216", battement: "8", niveau: "0.07", ton: "1", tonf: "108", tonn: "0.03",
      extrait: "1", rate: "0", bits: "24", flac: "0", mp3: "0",
    };
    for (const [key, value] of Object.entries(expected)) assert.equal(q.get(key), value, key);
    assert.equal(q.has("duree"), false);
    assert.equal(await page.getAttribute("#save", "download"), "demo_DM_Day-Dream_extrait.wav");
    assert.ok(await page.locator("#result").isVisible());
    // The tab's buttons follow the main button: cards and tabs are refused while a render runs.
    await page.evaluate(() => ($("go").disabled = true));
    assert.ok(await page.locator("#dmGo").isDisabled());
    await choose(page, "Calm");
    await page.click("#tabStudio");
    assert.equal(await text(page, "#dmTitle"), "Day Dream · 8 Hz");
    assert.equal(await page.evaluate(() => inDm()), true);
    await page.evaluate(() => ($("go").disabled = false));
    await page.screenshot({ path: shotPath("dream-machine") });
    assert.deepEqual(page.errors, []);
    await page.context().close();
  });

  test("the 432 Hz option measures first, then the full render fits the programme", async () => {
    const page = await openPage(browser, valix.url);
    const renders = [];
    page.on("request", (r) => r.url().includes("/render?") && renders.push(new URL(r.url()).searchParams));
    await chooseFile(page, demo);
    await enter(page);
    await choose(page, "Sadhana");
    await page.click("#dmGo");
    await page.waitForFunction(() => /^(Terminé|Erreur)/.test($("dmStatus").textContent), null, { timeout: 180000 });
    const status = await text(page, "#dmStatus");
    assert.match(status, /^Terminé : demo_DM_Sadhana\.wav/);
    const q = renders[0];
    assert.equal(q.get("duree"), "220");
    assert.equal(q.has("extrait"), false);
    const weak = await page.evaluate(() => $("laInfo").textContent.startsWith("Mesure peu fiable"));
    if (weak) {
      assert.equal(q.get("ratio"), "1");
      assert.ok(status.endsWith(" Accord de cette musique non mesurable de façon fiable : hauteur d'origine conservée."));
    } else {
      const la = await page.evaluate(() => +$("laIn").value);
      assert.ok(Math.abs(+q.get("ratio") - 432 / la) < 1e-12, q.get("ratio"));
    }
    assert.match(await text(page, "#used"), /durée adaptée à la séance \(3 min 40 s\)/);
    await page.context().close();
  });
});
