// The progress bar under "Transformer": it appears with the click, shows what the program's
// progres route says (answered here, one scripted answer per request, so that no render has to
// be slow), keeps its place when an answer is lost or says that nothing runs, and goes away with
// the result of the real render.
import { describe, test } from "node:test";
import assert from "node:assert/strict";
import { chooseFile, demo, shotPath } from "./valix.mjs";
import { text, transform } from "./controls.mjs";
import { closePage as done, shareSession } from "./session.mjs";

const session = shareSession();

// The bar as the user sees it, handed to the test at every change.
async function recordBar(page) {
  const seen = [];
  await page.exposeFunction("valixTestBar", (state) => seen.push(state));
  await page.evaluate(() => {
    const box = document.getElementById("progression");
    new MutationObserver(() =>
      window.valixTestBar({
        hidden: box.hidden,
        percent: document.getElementById("pourcent").textContent,
        width: document.getElementById("barre").style.width,
        now: box.querySelector("[role=progressbar]").getAttribute("aria-valuenow"),
        phase: document.getElementById("phase").textContent,
      }),
    ).observe(box, { attributes: true, childList: true, characterData: true, subtree: true });
  });
  return seen;
}

const shown = (percent, phase) => ({ hidden: false, percent: `${percent} %`, width: `${percent}%`, now: String(percent), phase });

describe("the progress of a render", () => {
  test("the bar shows each answer of progres in turn, ignores lost and idle ones, and leaves with the result", async () => {
    const page = await session.open();
    // One answer per request, in order; null is a request that fails. The last is repeated.
    const answers = [
      { actif: true, phase: "lecture", pourcent: 0 },
      { actif: true, phase: "rendu 8D", pourcent: 12 },
      null,
      { actif: true, phase: "rendu 8D", pourcent: 57 },
      { actif: false, phase: "", pourcent: 0 },
      { actif: true, phase: "réverbération", pourcent: 83 },
    ];
    let asked = 0;
    await page.route(
      (url) => url.pathname.endsWith("/progres"),
      (route) => {
        const answer = answers[Math.min(asked++, answers.length - 1)];
        return answer ? route.fulfill({ json: answer }) : route.abort();
      },
    );
    // The render itself goes to the program, once the scripted answers have all been shown.
    let release;
    const scripted = new Promise((open) => (release = open));
    await page.route(
      (url) => url.pathname.endsWith("/render"),
      async (route) => {
        await scripted;
        await route.continue();
      },
    );

    await chooseFile(page, demo);
    await page.selectOption("#mode", "8d");
    const bar = await recordBar(page);
    const settled = transform(page);
    await page.waitForFunction(() => document.getElementById("phase").textContent === "réverbération");
    assert.ok(asked >= answers.length);
    // The button above the bar and the status below it, as the user sees them together.
    await page.locator("#progression").scrollIntoViewIfNeeded();
    const clip = await page.evaluate(() => {
      const top = document.getElementById("go").getBoundingClientRect();
      const bottom = document.getElementById("status").getBoundingClientRect();
      const main = document.querySelector("main").getBoundingClientRect();
      return { x: main.x, y: top.y - 8, width: main.width, height: bottom.bottom - top.y + 16 };
    });
    await page.screenshot({ path: shotPath("progression"), clip });
    release();

    assert.equal(await settled, "Terminé : demo_8d.wav");
    assert.equal(await page.locator("#progression").isHidden(), true);
    // Consecutive identical states are one state for the user.
    const states = bar.filter((s, i) => i === 0 || JSON.stringify(s) !== JSON.stringify(bar[i - 1]));
    assert.deepEqual(states.at(-1).hidden, true);
    assert.deepEqual(states.slice(0, -1), [
      shown(0, ""),
      shown(0, "lecture"),
      shown(12, "rendu 8D"),
      shown(57, "rendu 8D"),
      shown(83, "réverbération"),
    ]);
    assert.equal(await text(page, "#status"), "Terminé : demo_8d.wav");
    await done(page, { expected: [/net::ERR_FAILED/] });
  });
});
