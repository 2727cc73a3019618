// The output level of section 7: a loudness target sent with the render, the result's loudness
// among the verification lines, measured back on the saved file by ffmpeg's ebur128 filter, and
// the source's loudness in the deep analysis.
import { describe, test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { chooseFile, demo, shotPath } from "./valix.mjs";
import { saveResult, text, transform, watchRequests } from "./controls.mjs";
import { closePage as done, shareSession } from "./session.mjs";

const session = shareSession([]);

// "−13,8" → -13.8: the page's numbers have a comma and a true minus sign.
const french = (s) => +s.replace("−", "-").replace(",", ".");
const sonie = /^Sonie : (−?\d+,\d) LUFS intégrés, plage (\d+,\d) LU, crête vraie (−?\d+,\d) dBTP( \(cible −14,0 LUFS non atteinte : le gain s'arrête à une crête vraie de −1,0 dBTP\))?\.$/;

// ffmpeg's integrated loudness and true peak of a file, from its filter's summary.
function ffmpegFigures(path) {
  let log = "";
  try {
    log = execFileSync("sh", ["-c", `ffmpeg -nostdin -hide_banner -nostats -i '${path}' -af ebur128=peak=true -f null - 2>&1`], {
      encoding: "utf8",
    });
  } catch (e) {
    log = String(e.stdout ?? "");
  }
  const summary = log.slice(log.lastIndexOf("Summary:"));
  return { lufs: +summary.match(/I:\s+(-?[\d.]+) LUFS/)[1], dbtp: +summary.match(/Peak:\s+(-?[\d.]+) dBFS/)[1] };
}

describe("the output level", () => {
  test("−14 LUFS: sent with the render, named in the summary, reached (or stopped at −1 dBTP) as the Sonie line says", async () => {
    const page = await session.open();
    const renders = watchRequests(page, "render");
    await chooseFile(page, demo);
    const options = await page.$$eval("#lufs option", (all) => all.map((o) => [o.value, o.textContent]));
    assert.deepEqual(options, [
      ["", "crête 0,89 (défaut)"],
      ["-14", "−14 LUFS (streaming)"],
      ["-16", "−16 LUFS"],
      ["-23", "−23 LUFS (EBU R128)"],
    ]);
    assert.equal(await page.inputValue("#lufs"), "");
    await page.selectOption("#lufs", "-14");
    await page.locator("#lufs").scrollIntoViewIfNeeded();
    await page.screenshot({ path: shotPath("niveau-section-7") });

    assert.equal(await transform(page), "Terminé : demo_3d.wav");
    assert.equal(renders.at(-1).searchParams.get("lufs"), "-14");
    assert.match(await text(page, "#used"), /\. Sortie : WAV 24 bits, niveau −14 LUFS \(streaming\), 2117 kb\/s, 44\.1 kHz /);

    const lines = (await text(page, "#check")).split("\n");
    assert.equal(lines[0], "Vérification du fichier produit :");
    const line = lines.at(-1).match(sonie);
    assert.ok(line, lines.at(-1));
    const [shownLufs, , shownPeak] = line.slice(1, 4).map(french);
    if (line[4]) {
      // Stopped at the ceiling: quieter than asked, the true peak at −1 dBTP.
      assert.ok(shownLufs < -14, lines.at(-1));
      assert.equal(shownPeak, -1);
    } else {
      assert.equal(shownLufs, -14);
      assert.ok(shownPeak <= -1, lines.at(-1));
    }
    // The saved file measured by another implementation of the same standard: the shown figure
    // is rounded to 0.1 LU, and the two meters agree within 0.1 LU.
    const saved = await saveResult(page, session.tracks.dir);
    const theirs = ffmpegFigures(saved.path);
    assert.ok(Math.abs(theirs.lufs - shownLufs) <= 0.15, `${theirs.lufs} LUFS measured, ${shownLufs} shown`);
    assert.ok(Math.abs(theirs.dbtp - shownPeak) <= 0.25, `${theirs.dbtp} dBTP measured, ${shownPeak} shown`);

    await page.locator("#result").scrollIntoViewIfNeeded();
    await page.screenshot({ path: shotPath("niveau-resultat") });
    await page.setViewportSize({ width: 760, height: 920 });
    await page.locator("#result").scrollIntoViewIfNeeded();
    await page.screenshot({ path: shotPath("niveau-resultat-etroit") });

    // Back to the default: no target is sent, and the line gives the loudness at the 0.89 peak.
    await page.selectOption("#lufs", "");
    assert.equal(await transform(page), "Terminé : demo_3d.wav");
    assert.equal(renders.at(-1).searchParams.has("lufs"), false);
    assert.doesNotMatch(await text(page, "#used"), /niveau/);
    const plain = (await text(page, "#check")).split("\n").at(-1).match(sonie);
    assert.ok(plain && !plain[4]);
    await done(page);
  });

  test("the deep analysis reports the source's loudness after its level", async () => {
    const page = await session.open();
    await chooseFile(page, demo);
    await page.click("#analyse");
    await page.waitForFunction(() => /Réglages 3D et 8D mis à jour|Erreur/.test(document.getElementById("report").textContent));
    const lines = (await text(page, "#report")).split("\n");
    assert.match(lines[0], /^Niveau /);
    const line = lines[1].match(sonie);
    assert.ok(line && !line[4], lines[1]);
    const theirs = ffmpegFigures(demo);
    assert.ok(Math.abs(theirs.lufs - french(line[1])) <= 0.15, `${theirs.lufs} LUFS measured, ${line[1]} shown`);
    await page.locator("#report").scrollIntoViewIfNeeded();
    await page.screenshot({ path: shotPath("niveau-analyse") });
    await done(page);
  });
});
