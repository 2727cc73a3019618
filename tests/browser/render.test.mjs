// Round trips through "Transformer": the request the page builds, the file it saves, the summary
// and verification lines it writes, the brain view of the played result, and refusals. The MP3
// export's own tests are in mp3.test.mjs.
import { describe, test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { readFileSync, statSync } from "node:fs";
import { chooseFile, demo, shotPath } from "./valix.mjs";
import { recordTexts, saveResult, text, transform, watchRequests } from "./controls.mjs";
import { fileType, flacTest, seconds, soxi } from "./tracks.mjs";
import { closePage as done, shareSession } from "./session.mjs";

const session = shareSession(["mp3", "flac", "garbage"]);
const open = () => session.open();

const num1 = (v) => v.toFixed(1).replace(".", ",");
const mo = (path) => (statSync(path).size / 1048576).toFixed(1) + " Mo";
// The loudness line: one decimal with a comma, the true minus sign.
const sonieLine = /^Sonie : −?\d+,\d LUFS intégrés, plage \d+,\d LU, crête vraie −?\d+,\d dBTP\.$/;
const headphones = ", HRTF activé, profil écouteurs : casque fermé (neutre) (graves 0 dB, aigus 0 dB). Sortie : ";

// Decodes an MP3 with lame into a WAV beside it, so that sox can read its rate and length.
function decodeMp3(path) {
  const wav = path + ".wav";
  execFileSync("lame", ["--quiet", "--decode", path, wav]);
  return wav;
}

// The render adds its reverberation tail (about a second) to the track; MP3 coding adds a few
// frames of delay and padding.
function assertLength(length, source) {
  assert.ok(length >= source - 0.01 && length <= source + 2, `${length} s for a ${source} s source`);
}

// Waits until the brain view's zone list holds this line (the list is refreshed twice a second).
const zone = (page, line) =>
  page.waitForFunction((line) => [...document.querySelectorAll("#zones li")].some((li) => li.textContent === line), line);

describe("a render from the Studio", () => {
  test("a tuning with beats and a tone: measure, render, then the summary, checks and WAV 24 file agree", async () => {
    const page = await open();
    const renders = watchRequests(page, "render");
    await chooseFile(page, demo);
    await page.selectOption("#tune", "A432");
    await page.check("#bin");
    await page.check("#ton");
    await page.selectOption("#rate", "48000");
    assert.match(await transform(page), /^Vérifiez le « La d'origine »/);
    assert.equal(renders.length, 0);
    const la = +(await page.inputValue("#laIn"));
    const ratio = 432 / la;

    assert.equal(await transform(page), "Terminé : demo_3d.wav");
    const query = [...renders[0].searchParams];
    assert.deepEqual(
      query.map(([key, value]) => [key, key === "ratio" ? Math.round(value * 1e9) : value]),
      [
        ["ext", "wav"], ["mode", "3d"],
        ["dosage", "0.8"], ["salle", "0.3"], ["dose8", "0.85"], ["piece", "0.4"], ["contraste", "0.6"],
        ["retard", "10"], ["tour", "12"], ["graves", "120"], ["angle", "60"], ["hauteur", "10"],
        ["distance", "2.5"], ["ecart", "50"], ["elevation", "40"],
        ["rate", "48000"], ["sens", "1"], ["trajet", "sphere"], ["bits", "24"], ["flac", "0"], ["mp3", "0"],
        ["ratio", Math.round(ratio * 1e9)], ["hrtf", "1"], ["eqg", "0"], ["eqa", "0"],
        ["bin", "1"], ["porteuse", "432"], ["battement", "6"], ["niveau", "0.08"],
        ["ton", "1"], ["tonf", "528"], ["tonn", "0.05"],
      ],
    );

    const saved = await saveResult(page, session.tracks.dir);
    assert.equal(saved.name, "demo_3d.wav");
    assert.deepEqual([soxi("-r", saved.path), soxi("-b", saved.path), soxi("-c", saved.path)], [48000, 24, 2]);
    // The tuning resamples the track by the ratio, so it lasts 1/ratio times as long, plus the
    // reverberation tail that the render adds.
    assertLength(seconds(saved.path), seconds(demo) / ratio);
    assert.equal(
      await text(page, "#used"),
      "3D : dosage de l'effet 80 %, distance (3d virtuelle) 2.5 m, ouverture (3d virtuelle) 60°, " +
        "hauteur (3d virtuelle) 10°, taille de la pièce 40 %, avance du son traité 10 ms, réverbération 30 %, " +
        "La = 432 Hz, battements binauraux 432 Hz / écart 6 Hz à 8 %, fond 528 Hz à 5 %" + headphones +
        `WAV 24 bits, ${(48000 * 2 * 24) / 1000} kb/s, 48 kHz (original : 44.1 kHz), ${mo(saved.path)}.`,
    );

    const lines = (await text(page, "#check")).split("\n");
    assert.equal(lines[0], "Vérification du fichier produit :");
    assert.equal(lines[1], `La d'origine utilisé : ${num1(la)} Hz, décalage ${num1((ratio - 1) * 100)} %.`);
    const produced = lines[2].match(/^Fichier produit mesuré : La = (\d+,\d) Hz \(attendu (\d+,\d) Hz\)\.$/);
    assert.ok(produced, lines[2]);
    assert.equal(produced[2], num1(la * ratio));
    assert.ok(Math.abs(+produced[1].replace(",", ".") - la * ratio) < 1, lines[2]);
    const tones = lines.slice(3, -1).map((line) => line.match(/^(.+) : (\d+,\d) Hz mesuré \(demandé (\d+,\d) Hz\), niveau (-?\d+) dB\.$/));
    assert.deepEqual(
      tones.map((m) => [m?.[1], m?.[3]]),
      [["Binaural, oreille gauche", "432,0"], ["Binaural, oreille droite", "438,0"], ["Fréquence de fond", "528,0"]],
      lines.join("\n"),
    );
    for (const m of tones) assert.ok(Math.abs(+m[2].replace(",", ".") - +m[3].replace(",", ".")) < 0.5, m[0]);
    // Last, the result's loudness at the 0.89 peak, with no target.
    assert.match(lines.at(-1), sonieLine);
    assert.ok(!lines.at(-1).includes("cible"), lines.at(-1));

    await page.screenshot({ path: shotPath("studio-resultat") });
    await page.screenshot({ path: shotPath("studio-resultat-page-entiere"), fullPage: true });

    // While the result plays, the brain view follows its activity and the settings it was made
    // with, not the controls as they are now: beats and tone unticked since are still shown.
    await page.uncheck("#bin");
    await page.uncheck("#ton");
    await page.locator("#player").evaluate((player) => player.play());
    await page.waitForFunction(() => document.querySelector("#zones li").textContent.startsWith("Cortex auditif : En lecture, niveau"));
    await zone(page, "Tronc cérébral : Compare les deux oreilles ; battement de 6 Hz (bande thêta)");
    await zone(page, "Lobe temporal : Repère de hauteur : 528 Hz sur le cortex auditif");
    await page.locator("#player").evaluate((player) => player.pause());
    await zone(page, "Tronc cérébral : Compare les deux oreilles pour localiser le son");
    await zone(page, "Lobe temporal : Reconnaissance des sons");
    await done(page);
  });

  const formats = [
    {
      input: () => session.tracks.mp3, format: "flac16", mode: "3d", name: "morceau_3d.flac", output: "FLAC 16 bits",
      decode: (path) => (flacTest(path), path),
      settings: "3D : dosage de l'effet 80 %, distance (3d virtuelle) 2.5 m, ouverture (3d virtuelle) 60°, " +
        "hauteur (3d virtuelle) 10°, taille de la pièce 40 %, avance du son traité 10 ms, réverbération 30 %",
    },
    {
      input: () => session.tracks.flac, format: "320", mode: "8d", name: "morceau_8d.mp3", output: "MP3 320 kb/s",
      decode: (path) => {
        assert.match(fileType(path), /MPEG ADTS, layer III, v1, 320 kbps, 44\.1 kHz/);
        return decodeMp3(path);
      },
      settings: "8D : trajectoire sphère (tour avec relief), durée d'un tour 12 s, dosage de l'effet 85 %, " +
        "largeur de la source 50°, relief haut / bas 40°, contraste avant / arrière 60 %, graves au centre 120 Hz, " +
        "sens horaire, réverbération 18 %",
    },
  ];
  for (const { input, format, mode, name, output, decode, settings } of formats) {
    test(`${output} from ${name.split("_")[0]}: the saved file decodes as the summary says; no checks asked, only the loudness shown`, async () => {
      const page = await open();
      const log = await recordTexts(page, "#status");
      await chooseFile(page, input());
      await page.selectOption("#mode", mode);
      await page.selectOption("#format", format);
      assert.equal(await transform(page), `Terminé : ${name}`);
      const saved = await saveResult(page, session.tracks.dir);
      assert.equal(saved.name, name);
      const decoded = decode(saved.path);
      assert.deepEqual([soxi("-r", decoded), soxi("-c", decoded)], [44100, 2]);
      if (format === "flac16") assert.equal(soxi("-b", decoded), 16);
      assertLength(seconds(decoded), seconds(demo));
      assert.equal(
        await text(page, "#used"),
        settings + ", hauteur originale" + headphones + `${output}, 44.1 kHz (original : 44.1 kHz), ${mo(saved.path)}.`,
      );
      const check = (await text(page, "#check")).split("\n");
      assert.equal(check.length, 2, check.join("\n"));
      assert.equal(check[0], "Vérification du fichier produit :");
      assert.match(check[1], sonieLine);
      assert.equal(log.includes("Encodage MP3…"), format === "320", log.join(" | "));
      await done(page);
    });
  }

  test("a refused file shows the program's message and leaves the button usable", async () => {
    const page = await open();
    const renders = watchRequests(page, "render");
    const activities = watchRequests(page, "activite");
    for (const path of [session.tracks.badExtension, session.tracks.badContent]) {
      await chooseFile(page, path);
      const status = await transform(page);
      // The same request, sent again from here, gives the program's own words.
      const answer = await fetch(renders.at(-1), { method: "POST", body: readFileSync(path) });
      assert.equal(answer.status, 400);
      assert.equal(status, "Erreur : " + (await answer.text()).trim(), path);
      assert.equal(await page.locator("#result").isHidden(), true);
      assert.equal(await page.locator("#go").isEnabled(), true);
      // Nothing of a refused render is fetched for the brain view.
      assert.equal(activities.length, 0);
    }
    await chooseFile(page, demo);
    assert.equal(await transform(page), "Terminé : demo_3d.wav");
    assert.equal(await page.locator("#result").isVisible(), true);
    assert.equal(activities.length, 1);
    // The browser reports each of the two refused requests as a failed load, and nothing else.
    assert.equal(page.consoleErrors.length, 2);
    await done(page, { expected: [/status of 400 \(Bad Request\) .*\/render\?/] });
  });
});
