// The progress bar under "Transformer" during the render of a 15-minute track: it appears, moves
// with the server's account of the running phase, and goes away with the result.
import { describe, test } from "node:test";
import assert from "node:assert/strict";
import { chooseFile, openPage, shotPath } from "./valix.mjs";
import { text } from "./controls.mjs";
import { closePage as done, shareSession } from "./session.mjs";

const session = shareSession(["veryLong"]);

describe("the progress of a render", () => {
  test("the bar and the percent rise while a long 8D render runs, then disappear", async () => {
    const page = await openPage(session.browser, session.valix.url);
    await chooseFile(page, session.tracks.veryLong);
    await page.selectOption("#mode", "8d");
    await page.evaluate(() => {
      // Every state the bar shows, as the page draws it.
      window.progressLog = [];
      const note = () =>
        window.progressLog.push({
          percent: document.getElementById("pourcent").textContent,
          width: document.getElementById("barre").style.width,
          phase: document.getElementById("phase").textContent,
          hidden: document.getElementById("progression").hidden,
        });
      new MutationObserver(note).observe(document.getElementById("progression"), {
        attributes: true,
        childList: true,
        characterData: true,
        subtree: true,
      });
    });
    await page.click("#go");
    await page.waitForFunction(() => {
      const percent = parseInt(document.getElementById("pourcent").textContent, 10);
      return !document.getElementById("progression").hidden && percent >= 20 && percent < 100;
    }, null, { timeout: 120_000 });
    const box = page.locator("#progression");
    assert.match(await text(page, "#phase"), /^(rendu 8D|réverbération)$/);
    // The button above the bar and the status below it, as the user sees them together.
    await box.scrollIntoViewIfNeeded();
    const clip = await page.evaluate(() => {
      const top = document.getElementById("go").getBoundingClientRect();
      const bottom = document.getElementById("status").getBoundingClientRect();
      const main = document.querySelector("main").getBoundingClientRect();
      return { x: main.x, y: top.y - 8, width: main.width, height: bottom.bottom - top.y + 16 };
    });
    await page.screenshot({ path: shotPath("progression"), clip });
    await page.waitForFunction(() => !document.getElementById("go").disabled, null, { timeout: 300_000 });
    assert.match(await text(page, "#status"), /^Terminé : tres-long_8d\.wav$/);
    assert.equal(await box.evaluate((el) => el.hidden), true);

    const log = await page.evaluate(() => window.progressLog);
    const rendering = log.filter((s) => !s.hidden && s.phase === "rendu 8D").map((s) => parseInt(s.percent, 10));
    // Several distinct shares of the 8D phase, never going back, the bar's width matching.
    assert.ok(new Set(rendering).size >= 3, JSON.stringify(log));
    rendering.forEach((p, i) => assert.ok(i === 0 || p >= rendering[i - 1], JSON.stringify(rendering)));
    for (const s of log.filter((s) => !s.hidden && s.phase)) assert.equal(s.width, parseInt(s.percent, 10) + "%");
    await done(page);
  });
});
