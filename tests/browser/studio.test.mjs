// The Studio's controls before any render: the file line, drag and drop, the remembered values
// per mode and per profile, presets, gear, reset and the tuning arithmetic.
import { describe, test } from "node:test";
import assert from "node:assert/strict";
import { readFileSync, statSync } from "node:fs";
import { basename } from "node:path";
import { chooseFile, demo } from "./valix.mjs";
import { numbers, slide, text, transform, watchRequests } from "./controls.mjs";
import { scriptRender } from "./scripted.mjs";
import { seconds } from "./tracks.mjs";
import { closePage as done, shareSession } from "./session.mjs";

// Starting values per profile and mode, as the settings table gives them.
const DEF = {
  "3d": { dosage: 80, retard: 10, angle: 60, hauteur: 10, distance: 2.5, piece: 40, salle: 30 },
  "8d": { tour: 12, dose8: 85, ecart: 50, elevation: 40, contraste: 60, graves: 120, salle: 18 },
};
const HPDEF = {
  "3d": { dosage: 55, retard: 10, angle: 45, hauteur: 0, distance: 2, piece: 25, salle: 15 },
  "8d": { tour: 12, dose8: 60, ecart: 60, elevation: 30, contraste: 60, graves: 150, salle: 10 },
};
const without = (record, key) => Object.fromEntries(Object.entries(record).filter(([k]) => k !== key));
const HPNOTE =
  "Sur enceintes, chaque oreille entend les deux côtés : le relief 3D/8D est bien plus faible qu'au casque et les battements binauraux ne se forment pas dans les oreilles.";
const WELCOME_INFO = "Votre fichier reste sur cet ordinateur.";

const mmss = (s) => `${Math.floor(s / 60)} min ${String(Math.round(s % 60)).padStart(2, "0")} s`;
const percent = (ratio) => ((ratio - 1) * 100).toFixed(2).replace(".", ",");

const session = shareSession(["flac"]);
const fresh = (options) => session.open(options);

describe("choosing a file", () => {
  const bytes = readFileSync(demo);
  const expectedInfo = () => {
    const size = statSync(demo).size;
    const duration = seconds(demo);
    return `${basename(demo)} · ${(size / 1048576).toFixed(1)} Mo · ${mmss(duration)} · débit moyen env. ${Math.round((size * 8) / duration / 1000)} kb/s`;
  };

  // Builds a dragged file inside the page and drops it on the element that matches selector.
  const dropOn = (page, selector) =>
    page.evaluate(
      async ([selector, name, base64]) => {
        const data = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
        const transfer = new DataTransfer();
        transfer.items.add(new File([data], name, { type: "audio/wav" }));
        const target = document.querySelector(selector);
        const over = new DragEvent("dragover", { bubbles: true, cancelable: true, dataTransfer: transfer });
        target.dispatchEvent(over);
        const highlighted = document.getElementById("drop").classList.contains("over");
        const dropped = new DragEvent("drop", { bubbles: true, cancelable: true, dataTransfer: transfer });
        target.dispatchEvent(dropped);
        return {
          prevented: over.defaultPrevented && dropped.defaultPrevented,
          highlighted,
          highlightedAfter: document.getElementById("drop").classList.contains("over"),
          chosen: document.getElementById("file").files.length,
        };
      },
      [selector, basename(demo), bytes.toString("base64")],
    );

  for (const way of ["input", "drop"]) {
    test(`by ${way}: the line gives size, duration and mean bit rate, and the buttons wake up`, async () => {
      const page = await fresh();
      assert.equal(await text(page, "#info"), WELCOME_INFO);
      assert.equal(await page.locator("#go").isDisabled(), true);
      assert.equal(await page.locator("#analyse").isDisabled(), true);
      if (way === "input") {
        await chooseFile(page, demo);
      } else {
        const drop = await dropOn(page, "#drop");
        assert.deepEqual(drop, { prevented: true, highlighted: true, highlightedAfter: false, chosen: 1 });
      }
      await page.waitForFunction(() => document.getElementById("info").textContent.includes("débit"));
      assert.equal(await text(page, "#info"), expectedInfo());
      assert.equal(await page.locator("#go").isEnabled(), true);
      assert.equal(await page.locator("#analyse").isEnabled(), true);
      await done(page);
    });
  }

  test("a drop beside the zone selects nothing and keeps the page", async () => {
    const page = await fresh();
    const address = page.url();
    for (const selector of ["header", "#studio", "aside"]) {
      const drop = await dropOn(page, selector);
      assert.deepEqual(drop, { prevented: true, highlighted: false, highlightedAfter: false, chosen: 0 }, selector);
    }
    assert.equal(page.url(), address);
    assert.equal(await text(page, "#info"), WELCOME_INFO);
    assert.equal(await page.locator("#go").isDisabled(), true);
    await done(page);
  });
});

describe("remembered settings", () => {
  test("3D → 8D → 3D gives each mode back its own reverberation and rows", async () => {
    const page = await fresh();
    const shown = (id) => page.locator("#" + id).isVisible();
    await slide(page, "salle", 25);
    await page.selectOption("#mode", "8d");
    assert.equal(await text(page, "#salle + output"), `${DEF["8d"].salle} %`);
    assert.deepEqual([await shown("dosage"), await shown("tour"), await shown("salle")], [false, true, true]);
    await slide(page, "salle", 12);
    await page.selectOption("#mode", "3d");
    assert.equal(await text(page, "#salle + output"), "25 %");
    assert.deepEqual([await shown("dosage"), await shown("tour")], [true, false]);
    await page.selectOption("#mode", "8d");
    assert.equal(await text(page, "#salle + output"), "12 %");
    await done(page);
  });

  test("Enceintes starts from the loudspeaker values; going back restores the headphones as left", async () => {
    const page = await fresh();
    const chips = page.locator("#profiles button");
    const all = [...Object.keys(DEF["3d"]), ...Object.keys(without(DEF["8d"], "salle"))];
    const gearNames = () => page.locator("#materiel option").allTextContents();

    await slide(page, "dosage", 70);
    await slide(page, "salle", 22);
    await page.selectOption("#materiel", "2");
    await page.uncheck("#hrtf");
    await page.selectOption("#preset", "profondeur");
    const left = await numbers(page, all);

    await page.click("text=🔊 Enceintes");
    assert.deepEqual(await numbers(page, all), { ...without(HPDEF["8d"], "salle"), ...HPDEF["3d"] });
    assert.deepEqual(await numbers(page, ["eqg", "eqa"]), { eqg: 0, eqa: 0 });
    assert.deepEqual(await gearNames(), ["Enceintes stéréo", "Petites enceintes ou portable", "Enceintes avec caisson de basses"]);
    assert.equal(await page.locator("#materiel").inputValue(), "0");
    assert.equal(await page.locator("#hrtf").isChecked(), false);
    assert.equal(await text(page, "#deviceNote"), HPNOTE);
    assert.deepEqual(await chips.evaluateAll((b) => b.map((c) => c.getAttribute("aria-pressed"))), ["false", "true"]);
    assert.equal(await text(page, "#dosage + output"), `${HPDEF["3d"].dosage} %`);
    await slide(page, "dosage", 50);

    await page.click("text=🎧 Écouteurs / casque");
    assert.deepEqual(await numbers(page, all), left);
    assert.deepEqual(await numbers(page, ["eqg", "eqa"]), { eqg: -2, eqa: -2 });
    assert.equal(await page.locator("#materiel option:checked").textContent(), "Intra-auriculaires");
    assert.equal(await page.locator("#hrtf").isChecked(), false);
    assert.equal(await page.locator("#preset").inputValue(), "profondeur");
    assert.equal(await text(page, "#deviceNote"), "");
    assert.deepEqual(await chips.evaluateAll((b) => b.map((c) => c.getAttribute("aria-pressed"))), ["true", "false"]);

    await page.click("text=🔊 Enceintes");
    assert.equal(await text(page, "#dosage + output"), "50 %");
    await done(page);
  });

  test("presets lay their values over the profile's 3D defaults", async () => {
    const page = await fresh();
    const keys = Object.keys(DEF["3d"]);
    const cases = [
      ["casque", "profondeur", { distance: 4.5, angle: 40, piece: 60, salle: 42, dosage: 85 }],
      ["casque", "enveloppement", { distance: 2.2, angle: 100, piece: 45, salle: 35, dosage: 85 }],
      ["casque", "equilibre", {}],
      ["hp", "profondeur", { distance: 4.5, angle: 40, piece: 60, salle: 42, dosage: 85 }],
      ["hp", "equilibre", {}],
    ];
    for (const [profile, preset, values] of cases) {
      if (profile === "hp") await page.click("text=🔊 Enceintes");
      await slide(page, "hauteur", 33);
      await slide(page, "retard", 33);
      await page.selectOption("#preset", preset);
      const base = profile === "hp" ? HPDEF["3d"] : DEF["3d"];
      assert.deepEqual(await numbers(page, keys), { ...base, ...values }, `${profile} ${preset}`);
    }
    await done(page);
  });

  test("each gear entry sets its bass and treble corrections", async () => {
    const page = await fresh();
    const gear = {
      casque: [["Casque fermé (neutre)", 0, 0], ["Casque ouvert", -1, 0], ["Intra-auriculaires", -2, -2],
        ["Écouteurs boutons", 4, 0], ["Casque à basses renforcées", -4, 1]],
      hp: [["Enceintes stéréo", 0, 0], ["Petites enceintes ou portable", 4, 0], ["Enceintes avec caisson de basses", -3, 0]],
    };
    for (const profile of ["casque", "hp"]) {
      if (profile === "hp") await page.click("text=🔊 Enceintes");
      // Walk the list backwards so that every entry is a real change from the one before.
      for (let i = gear[profile].length - 1; i >= 0; i--) {
        const [name, bass, treble] = gear[profile][i];
        await page.selectOption("#materiel", String(i));
        assert.equal(await page.locator("#materiel option:checked").textContent(), name);
        assert.deepEqual(
          [await text(page, "#eqg + output"), await text(page, "#eqa + output")],
          [`${bass} dB`, `${treble} dB`],
          name,
        );
      }
    }
    await done(page);
  });

  test("reset brings back the shown mode's starting values", async () => {
    const page = await fresh();
    await slide(page, "dosage", 3);
    await slide(page, "distance", 5.5);
    await slide(page, "salle", 90);
    await page.uncheck("#hrtf");
    await page.selectOption("#preset", "enveloppement");
    await page.click("#reset");
    assert.deepEqual(await numbers(page, Object.keys(DEF["3d"])), DEF["3d"]);
    assert.equal(await page.locator("#hrtf").isChecked(), true);
    assert.equal(await page.locator("#preset").inputValue(), "equilibre");

    await page.selectOption("#mode", "8d");
    await slide(page, "tour", 30);
    await slide(page, "graves", 40);
    await page.selectOption("#trajet", "huit");
    await page.selectOption("#sens", "-1");
    await page.click("#reset");
    assert.deepEqual(await numbers(page, Object.keys(DEF["8d"])), DEF["8d"]);
    assert.deepEqual([await page.inputValue("#trajet"), await page.inputValue("#sens")], ["sphere", "1"]);
    assert.equal(await text(page, "#tour + output"), "12 s");

    await page.click("text=🔊 Enceintes");
    await page.check("#hrtf");
    await slide(page, "dose8", 99);
    await page.click("#reset");
    assert.deepEqual(await numbers(page, Object.keys(HPDEF["8d"])), HPDEF["8d"]);
    assert.equal(await page.locator("#hrtf").isChecked(), false);
    await done(page);
  });
});

describe("tuning", () => {
  // The ratio that the page sends with a render, after the A field was typed (which counts as
  // measured), and the tuning note shown before the click.
  async function sentRatio(page, { tune, la, hz }) {
    const renders = watchRequests(page, "render");
    await page.selectOption("#tune", tune);
    if (hz !== undefined) await page.fill("#hz", String(hz));
    await page.fill("#laIn", String(la));
    const note = await text(page, "#tuneInfo");
    const status = await transform(page);
    return { note, status, ratio: renders.length ? +renders.at(-1).searchParams.get("ratio") : null };
  }

  // Only the request matters here: the program's answers are scripted.
  test("ratios follow the A of the source, and an A outside 415-466 counts as 440", async () => {
    const page = await fresh();
    await scriptRender(page);
    await chooseFile(page, demo);
    const cases = [
      { tune: "A432", la: 440, ratio: 432 / 440 },
      { tune: "A432", la: 445, ratio: 432 / 445 },
      { tune: "A432", la: 470, ratio: 432 / 440 },
      { tune: "S528", la: 440, ratio: 528 / 523.251 },
      { tune: "A", hz: 450, la: 470, ratio: 450 / 440 },
    ];
    for (const { ratio, ...settings } of cases) {
      const label = JSON.stringify(settings);
      const got = await sentRatio(page, settings);
      assert.match(got.status, /^Terminé : /, label);
      assert.ok(Math.abs(got.ratio / ratio - 1) < 1e-6, `${label}: sent ${got.ratio}, wanted ${ratio}`);
      assert.equal(got.note, `Hauteur et vitesse : ${ratio > 1 ? "+" : ""}${percent(ratio)} %`, label);
    }
    assert.equal(await page.locator("#tune option[value=S528]").textContent(), "528 Hz (sur le Do)");
    await done(page);
  });

  test("a custom A out of bounds is named in the note and stops the render before any request", async () => {
    const page = await fresh();
    await chooseFile(page, demo);
    await page.selectOption("#tune", "A");
    assert.equal(await page.locator("#freeRow").isVisible(), true);
    assert.equal(await page.inputValue("#hz"), "432");
    const got = await sentRatio(page, { tune: "A", hz: 300, la: 440 });
    const message = "fréquence hors limites : entre 352 et 550 Hz";
    assert.deepEqual(got, { note: message, status: "Erreur : " + message, ratio: null });
    assert.equal(await page.locator("#go").isEnabled(), true);
    await done(page);
  });

  test("the first click on a new tuning measures the source's A and asks for a second", async () => {
    const page = await fresh();
    await chooseFile(page, demo);
    // The expected texts are built from the program's own measurement of the same file.
    const answer = await fetch(session.valix.url + "analyze?ext=wav&only=la", { method: "POST", body: readFileSync(demo) });
    const ref = await answer.json();
    const num1 = (v) => v.toFixed(1).replace(".", ",");
    const expected =
      ref.level === "faible"
        ? `Mesure peu fiable${ref.hz !== 0 ? ` (valeur indicative : ${num1(ref.la)} Hz)` : ""} : 440 Hz proposé par défaut. Saisissez une autre valeur si vous le souhaitez.`
        : `Mesuré : La = ${num1(ref.la)} Hz, fiabilité ${ref.level} (note repère ${num1(ref.hz)} Hz, présente ${Math.round(ref.presence * 100)} % du temps).` +
          (ref.varies ? " Attention : l'accord change selon les passages, un seul réglage ne conviendra pas partout." : "");

    const analyses = watchRequests(page, "analyze");
    const renders = watchRequests(page, "render");
    await page.selectOption("#tune", "A432");
    assert.equal(await page.locator("#originRow").isVisible(), true);
    assert.equal(
      await transform(page),
      "Vérifiez le « La d'origine » dans la section Accordage, puis cliquez à nouveau.",
    );
    assert.deepEqual(analyses.map((u) => u.searchParams.toString()), ["ext=wav&only=la"]);
    assert.equal(renders.length, 0);
    assert.equal(await text(page, "#laInfo"), expected);
    const la = ref.level === "faible" ? 440 : +ref.la.toFixed(1);
    assert.equal(+(await page.inputValue("#laIn")), la);

    assert.match(await transform(page), /^Terminé : demo_3d\.wav$/);
    assert.equal(analyses.length, 1);
    assert.ok(Math.abs(+renders[0].searchParams.get("ratio") / (432 / la) - 1) < 1e-9);

    // Another file forgets the measurement: the next click measures again.
    await chooseFile(page, session.tracks.flac);
    assert.deepEqual([await text(page, "#laInfo"), await page.inputValue("#laIn")], ["", "440"]);
    assert.match(await transform(page), /^Vérifiez/);
    assert.deepEqual(analyses.map((u) => u.searchParams.get("ext")), ["wav", "flac"]);
    await done(page);
  });
});
