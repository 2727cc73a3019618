// What the page looks like and how it is laid out: the controls as the settings tables give them,
// the welcome screen, the tooltip placement, the narrow window, the help dialog and its licences.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { readFileSync } from "node:fs";
import { exe, shotPath } from "./valix.mjs";
import { closePage as done, shareSession } from "./session.mjs";

const session = shareSession();
const open = (options) => session.open(options);
const frames = (page) => page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));

describe("controls", () => {
  test("every slider and number field has its range, step, default, label and unit", async () => {
    const page = await open();
    // id, min, max, step, default, label, third column (null where the table fixes none)
    const rows = [
      ["eqg", "-9", "9", "1", "0", "Graves", "0 dB"],
      ["eqa", "-9", "9", "1", "0", "Aigus", "0 dB"],
      ["dosage", "0", "100", "1", "80", "Dosage de l'effet", "80 %"],
      ["distance", "1", "6", "0.1", "2.5", "Distance (3D virtuelle)", "2.5 m"],
      ["angle", "10", "130", "1", "60", "Ouverture (3D virtuelle)", "60°"],
      ["hauteur", "-30", "60", "1", "10", "Hauteur (3D virtuelle)", "10°"],
      ["piece", "0", "100", "1", "40", "Taille de la pièce", "40 %"],
      ["retard", "0", "40", "1", "10", "Avance du son traité", "10 ms"],
      ["tour", "4", "40", "0.1", "12", "Durée d'un tour", "12 s"],
      ["dose8", "0", "100", "1", "85", "Dosage de l'effet", "85 %"],
      ["ecart", "0", "150", "1", "50", "Largeur de la source", "50°"],
      ["elevation", "0", "80", "1", "40", "Relief haut / bas", "40°"],
      ["contraste", "0", "100", "1", "60", "Contraste avant / arrière", "60 %"],
      ["graves", "0", "250", "10", "120", "Graves au centre", "120 Hz"],
      ["salle", "0", "100", "1", "30", "Réverbération", "30 %"],
      ["hz", null, null, "0.1", "432", "Fréquence", "Hz"],
      ["laIn", "415", "466", "0.1", "440", "La d'origine", "Hz"],
      ["tonf", "20", "2000", "0.1", "528", "Fréquence", "Hz"],
      ["tonn", "1", "30", null, "5", "Volume", "5 %"],
      ["porteuse", "50", "1000", "0.1", "432", null, "Hz"],
      ["battement", "0.5", "40", "0.01", "6", "Battement (écart)", "Hz"],
      ["niveau", "1", "30", null, "8", "Volume", "8 %"],
    ];
    const seen = await page.evaluate((ids) => ids.map((id) => {
      const el = document.getElementById(id);
      const row = el.closest("label.r");
      return [id, el.getAttribute("min"), el.getAttribute("max"), el.getAttribute("step"), el.value,
        row.firstElementChild.textContent, row.lastElementChild.textContent];
    }), rows.map((r) => r[0]));
    assert.deepEqual(
      seen.map((row, i) => row.map((v, j) => (rows[i][j] === null ? null : v))),
      rows,
    );

    const selects = {
      mode: [["3d", "3D (profondeur)"], ["8d", "8D (déplacement)"]],
      preset: [["equilibre", "Équilibré"], ["profondeur", "Brevet : profondeur"], ["enveloppement", "Brevet : enveloppement"]],
      trajet: [["sphere", "Sphère (tour avec relief)"], ["cercle", "Cercle horizontal"], ["huit", "Huit"], ["vertical", "Boucle verticale"]],
      sens: [["1", "Horaire"], ["-1", "Antihoraire"]],
      format: [["wav24", "WAV 24 bits (sans perte)"], ["wav16", "WAV 16 bits (sans perte)"],
        ["flac24", "FLAC 24 bits (sans perte, compressé)"], ["flac16", "FLAC 16 bits (sans perte, compressé)"],
        ["320", "MP3 320 kb/s"], ["256", "MP3 256 kb/s"], ["192", "MP3 192 kb/s"], ["128", "MP3 128 kb/s"]],
      rate: [["0", "Comme l'original"], ["44100", "44,1 kHz"], ["48000", "48 kHz"], ["96000", "96 kHz (WAV seulement)"]],
    };
    for (const [id, options] of Object.entries(selects)) {
      const got = await page.locator(`#${id} option`).evaluateAll((os) => os.map((o) => [o.value, o.textContent]));
      assert.deepEqual(got, options, id);
      assert.equal(await page.inputValue("#" + id), options[0][0], id);
    }
    assert.deepEqual(
      await page.locator("#tune option").evaluateAll((os) => os.map((o) => o.textContent)),
      ["Originale (inchangée)", "La = 432 Hz", "Do = 528 Hz",
        "174 Hz (sur le Fa)", "285 Hz (sur le Do♯)", "396 Hz (sur le Sol)", "417 Hz (sur le Sol♯)", "528 Hz (sur le Do)",
        "639 Hz (sur le Ré♯)", "741 Hz (sur le Fa♯)", "852 Hz (sur le Sol♯)", "963 Hz (sur le Si)",
        "La personnalisé", "Do personnalisé"],
    );
    await done(page);
  });
});

describe("welcome screen", () => {
  for (const reducedMotion of ["no-preference", "reduce"]) {
    test(`the orb ${reducedMotion === "reduce" ? "stands still" : "pulses"} with reduced motion ${reducedMotion}`, async () => {
      const page = await open({ welcome: true, reducedMotion });
      assert.equal(await page.locator("#welcome h1").textContent(), "Valix / 8D");
      assert.equal(
        await page.locator("#welcome p.n").innerText(),
        "Spatialisation, accordage et fréquences, sur votre ordinateur.\nMettez votre casque.",
      );
      const rings = await page.evaluate(() => ({
        running: document.getAnimations().filter((a) => a.playState === "running").length,
        opacity: [...document.querySelectorAll(".orb i")].map((i) => getComputedStyle(i).opacity),
      }));
      if (reducedMotion === "reduce") {
        assert.deepEqual(rings, { running: 0, opacity: ["0.4", "0.4", "0.4"] });
      } else {
        assert.equal(rings.running, 3);
        await page.screenshot({ path: shotPath("accueil") });
      }
      await page.click("#start");
      assert.equal(await page.locator("#welcome").isHidden(), true);
      await done(page);
    });
  }
});

describe("tooltips", () => {
  // Puts the element at a place in the window (top, middle or bottom), points at it, and returns
  // the boxes of the element and of the tip.
  async function pointAt(page, selector, place) {
    await page.evaluate(([selector, place]) => {
      const box = document.querySelector(selector).getBoundingClientRect();
      const y = { top: box.top - 4, middle: box.top - innerHeight / 2, bottom: box.bottom - innerHeight + 4 }[place];
      scrollBy(0, y);
    }, [selector, place]);
    await frames(page);
    const box = await page.locator(selector).boundingBox();
    await page.mouse.move(box.x + 20, box.y + box.height / 2);
    return page.evaluate((selector) => {
      const tip = document.getElementById("tip");
      const el = document.querySelector(selector);
      return {
        shown: !tip.hidden,
        text: tip.textContent,
        wanted: el.closest("[data-tip]").dataset.tip,
        el: el.getBoundingClientRect().toJSON(),
        tip: tip.getBoundingClientRect().toJSON(),
        width: document.documentElement.clientWidth,
        height: document.documentElement.clientHeight,
      };
    }, selector);
  }

  const HRTF_TIP =
    "HRTF : filtre mesuré sur une tête artificielle, qui imite la façon dont les oreilles reçoivent un son selon sa direction. Désactivé : seuls l'écart de temps et de volume entre les oreilles restent.";
  const cases = [
    { selector: "label:has(#hrtf)", place: "top", side: "below" },
    { selector: "label:has(#hrtf)", place: "middle", side: "above" },
    { selector: "label:has(#hrtf)", place: "bottom", side: "above" },
    { selector: "label:has(#contraste)", mode: "8d", place: "top", side: "below" },
    { selector: "aside h2", place: "top", side: "below" },
    { selector: "fieldset:has(#format) > legend", place: "bottom", side: "above" },
  ];
  // One page for all the cases: before each, the pointer rests where no tip is, so that the tip
  // is shown afresh.
  let page;
  before(async () => {
    page = await open({ height: 700 });
  });
  after(() => done(page));
  for (const { selector, place, side, mode = "3d" } of cases) {
    test(`${selector} near the ${place} of the window: tip ${side}, inside the window`, async () => {
      await page.mouse.move(1, 1);
      await page.waitForFunction(() => document.getElementById("tip").hidden);
      await page.selectOption("#mode", mode);
      const got = await pointAt(page, selector, place);
      assert.equal(got.shown, true);
      assert.equal(got.text, got.wanted);
      if (selector.includes("hrtf")) assert.equal(got.text, HRTF_TIP);
      const { el, tip } = got;
      assert.ok(tip.left >= 8 && tip.right <= got.width - 8, JSON.stringify(got));
      assert.ok(tip.top >= 8 && tip.bottom <= got.height - 8, JSON.stringify(got));
      assert.ok(tip.width <= 290, `${tip.width}`);
      if (side === "above") assert.ok(Math.abs(tip.bottom - (el.top - 8)) < 1, JSON.stringify(got));
      else assert.ok(Math.abs(tip.top - (el.bottom + 8)) < 1, JSON.stringify(got));
      if (place === "middle") {
        await page.mouse.wheel(0, 40);
        await page.waitForFunction(() => document.getElementById("tip").hidden);
      }
    });
  }
});

describe("window width", () => {
  for (const width of [1320, 900]) {
    test(`${width} px: the side panel ${width > 1000 ? "beside" : "under"} the main column`, async () => {
      const page = await open({ width, height: 900 });
      const boxes = await page.evaluate(() => ({
        main: document.querySelector("main").getBoundingClientRect().toJSON(),
        aside: document.querySelector("aside").getBoundingClientRect().toJSON(),
        help: document.querySelector("header .pill").getBoundingClientRect().toJSON(),
        position: getComputedStyle(document.querySelector("aside")).position,
        scroll: document.documentElement.scrollWidth,
      }));
      const { main, aside } = boxes;
      assert.ok(boxes.scroll <= width, "no sideways scrolling");
      if (width > 1000) {
        assert.equal(boxes.position, "sticky");
        assert.ok(aside.left >= main.right + 17 && Math.abs(aside.top - main.top) < 1, JSON.stringify(boxes));
        assert.ok(main.width <= 680);
      } else {
        assert.equal(boxes.position, "static");
        assert.ok(aside.top >= main.bottom && aside.width <= 680, JSON.stringify(boxes));
        // The header's help button lines up with the single column, not the window's edge.
        assert.ok(Math.abs(boxes.help.right - main.right) < 1, JSON.stringify(boxes));
        await page.screenshot({ path: shotPath("fenetre-etroite"), fullPage: true });
      }
      await done(page);
    });
  }
});

describe("help dialog", () => {
  test("opens from both help buttons at the top of its text and closes with Fermer or Escape", async () => {
    const page = await open({ welcome: true });
    const dialog = page.locator("#about");
    const state = () => page.evaluate(() => [document.getElementById("about").open, document.querySelector("#about .dbody").scrollTop]);

    await page.click("#welcome [data-about]");
    assert.deepEqual(await state(), [true, 0]);
    assert.equal(await page.locator("#about h2").textContent(), "Aide et mentions légales");
    assert.deepEqual(
      await page.locator("#about h3").allTextContents(),
      ["Prise en main", "En cas de problème", "Santé et sécurité", "Marques et indépendance",
        "Vos données et vos fichiers", "Absence de garantie", "Composants tiers et licences"],
    );
    await page.screenshot({ path: shotPath("aide") });
    await page.locator("#about .dbody").evaluate((body) => (body.scrollTop = 2000));
    await page.keyboard.press("Escape");
    assert.equal(await dialog.evaluate((d) => d.open), false);

    await page.click("#start");
    await page.click("header [data-about]");
    assert.deepEqual(await state(), [true, 0]);
    await page.click("#aboutClose");
    assert.equal(await dialog.evaluate((d) => d.open), false);
    assert.equal(await page.locator("#aboutClose").textContent(), "Fermer");
    await done(page);
  });

  test("the licences name exactly the libraries the program links, and the GNU texts are whole", async () => {
    const page = await open();
    const entries = await page.locator("#about details").evaluateAll((ds) => ds.map((d) => ({
      summary: d.querySelector("summary").textContent,
      libs: d.dataset.libs?.split(/\s+/) ?? [],
      texts: [...d.querySelectorAll("pre")].map((p) => p.textContent),
    })));

    // Library names without their version: libFLAC.so.12 → libFLAC.
    const linked = execFileSync("ldd", [exe]).toString().trim().split("\n")
      .map((line) => line.trim().split(/\s+/)[0].split("/").pop().replace(/\.so.*$/, ""));
    const listed = entries.flatMap((e) => e.libs);
    for (const lib of linked.filter((l) => l !== "linux-vdso")) assert.ok(listed.includes(lib), `${lib} has no licence entry`);
    for (const lib of listed) assert.ok(linked.includes(lib), `${lib} is listed but not linked`);

    for (const entry of entries) {
      assert.ok(entry.texts.length > 0 || entry.summary.startsWith("Mesures de tête"), entry.summary);
      for (const body of entry.texts) assert.ok(body.trim().length > 200 && !body.includes("texte:"), entry.summary);
    }
    assert.equal(entries[0].summary, "Mesures de tête : MIT KEMAR HRTF");

    const texts = entries.flatMap((e) => e.texts).map((t) => t.trim());
    for (const name of ["GPL-3"]) {
      const whole = readFileSync(`/usr/share/common-licenses/${name}`, "utf8").trim();
      assert.ok(texts.includes(whole), `${name} in full`);
    }
    await done(page);
  });
});
