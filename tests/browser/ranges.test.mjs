// The page's controls against the program's render route, so that neither can drift from the
// other: every slider and number field at each end of the range its markup gives, sent as the
// page scales it, is rendered by the real program in both modes; one step beyond the page's range
// the program refuses the value wherever its own limit is the page's, and takes it elsewhere.
// Every option of the effect's and the output's selects is taken too, the loudness target's
// included, whose ends are the console's.
import { describe, test } from "node:test";
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { chooseFile } from "./valix.mjs";
import { slide, transform, watchRequests } from "./controls.mjs";
import { closePage as done, shareSession } from "./session.mjs";

const session = shareSession(["second"]);

// The program's limits on what the page sends, in the units sent, as its render route checks
// them (both ends included).
const LIMITS = {
  dosage: [0, 1], retard: [0, 100], salle: [0, 1], tour: [1, 120], graves: [0, 300], dose8: [0, 1],
  angle: [10, 130], hauteur: [-30, 60], distance: [1, 6], piece: [0, 1], ecart: [0, 150], elevation: [0, 80],
  contraste: [0, 1], eqg: [-9, 9], eqa: [-9, 9], porteuse: [50, 1000], battement: [0.5, 40], niveau: [0, 0.3],
  tonf: [20, 2000], tonn: [0, 0.3],
};

// The query key a control feeds: its own identifier, except the source's A, which the page turns
// into the tuning ratio.
const keyOf = (id) => (id === "laIn" ? "ratio" : id);
const tidy = (v) => +v.toPrecision(12);

describe("the page's ranges and the program's limits", () => {
  test("each end of every range is rendered in both modes; one step beyond, the program's own limits refuse", async () => {
    const page = await session.open();
    const track = readFileSync(session.tracks.second);
    const renders = watchRequests(page, "render");
    await chooseFile(page, session.tracks.second);
    // Every control that the request can carry is on: beats, tone, a tuning from a typed A.
    await page.check("#bin");
    await page.check("#ton");
    await page.selectOption("#tune", "A432");
    const controls = await page.$$eval("#studio input[min][max]", (inputs) =>
      inputs.map((el) => ({ id: el.id, type: el.type, min: +el.min, max: +el.max, step: +(el.getAttribute("step") ?? 1) })),
    );
    assert.ok(controls.length >= 20, JSON.stringify(controls.map((c) => c.id)));

    // What the page sends with every control at one end, per mode.
    const sent = {};
    for (const end of ["min", "max"]) {
      for (const mode of ["3d", "8d"]) {
        await page.selectOption("#mode", mode);
        for (const control of controls) {
          if (control.type === "range") await slide(page, control.id, control[end]);
          else await page.fill("#" + control.id, String(control[end]));
        }
        assert.equal(await transform(page), `Terminé : seconde_${mode}.wav`, `${mode} ${end}`);
        sent[`${mode} ${end}`] = renders.at(-1).searchParams;
      }
    }
    for (const control of controls) {
      assert.ok(sent["3d min"].has(keyOf(control.id)), `${control.id} is sent`);
    }

    // One step beyond each end, in the units sent; the step scales as the value does. The A is
    // left out: the page itself takes an A outside its range as 440.
    const post = (query) => fetch(`${session.valix.url}render?${query}`, { method: "POST", body: track });
    for (const { id, min, max, step } of controls.filter((c) => c.id !== "laIn")) {
      const low = +sent["3d min"].get(id);
      const high = +sent["3d max"].get(id);
      const sentStep = (step * (high - low)) / (max - min);
      for (const value of [tidy(low - sentStep), tidy(high + sentStep)]) {
        const query = new URLSearchParams(sent["3d min"]);
        query.set(id, String(value));
        const answer = await post(query);
        const body = (await answer.text()).trim();
        const [lo, hi] = LIMITS[id];
        if (value < lo || value > hi) {
          assert.deepEqual([answer.status, body], [400, `réglage invalide : ${id}`], `${id} = ${value}`);
        } else {
          assert.equal(answer.status, 200, `${id} = ${value}: ${body}`);
        }
      }
    }

    // Every option of the selects that go into the request as they are.
    for (const id of ["trajet", "sens", "rate", "lufs"]) {
      const values = await page.$$eval(`#${id} option`, (options) => options.map((o) => o.value));
      for (const value of values) {
        const query = new URLSearchParams(sent["8d min"]);
        query.set(id, value);
        const answer = await post(query);
        assert.equal(answer.status, 200, `${id} = ${value}: ${await answer.text()}`);
      }
    }
    // The loudness target: the console's range, both ends included, refused a step beyond.
    for (const [value, accepted] of [["-30", true], ["-5", true], ["-30.1", false], ["-4.9", false]]) {
      const query = new URLSearchParams(sent["3d min"]);
      query.set("lufs", value);
      const answer = await post(query);
      const body = (await answer.text()).trim();
      if (accepted) assert.equal(answer.status, 200, `lufs = ${value}: ${body}`);
      else assert.deepEqual([answer.status, body], [400, "réglage invalide : lufs"], `lufs = ${value}`);
    }
    await done(page);
  });
});
