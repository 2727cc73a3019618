// A measured set of one's own in section 3: chosen as a SOFA file, named under the HRTF box,
// carried by the renders and named in their summary, kept when a bad file follows, and left for
// the built-in KEMAR with one button.
import { describe, test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { chooseFile, root, shotPath } from "./valix.mjs";
import { saveResult, text, transform, watchRequests } from "./controls.mjs";
import { closePage as done, shareSession } from "./session.mjs";

const session = shareSession(["second"]);

// A spherical head on a coarse grid at 48 kHz, written by the C++ tests' generator (Debian's
// python3-h5py); its number of directions as the file itself declares it.
function makeSet(dir) {
  const path = join(dir, "tete.sofa");
  execFileSync("/usr/bin/python3", [join(root, "tests/spatial/makeSOFA.py"), path, "--az-step", "30", "--el-step", "30"]);
  const count = execFileSync("/usr/bin/python3", [
    "-c",
    "import sys, h5py; print(h5py.File(sys.argv[1], 'r')['SourcePosition'].shape[0])",
    path,
  ]);
  return { path, label: `tete.sofa (${+count} directions, 48000 Hz)` };
}
let h5py = true;
try {
  execFileSync("/usr/bin/python3", ["-c", "import h5py"], { stdio: "ignore" });
} catch {
  h5py = false;
}
const skip = h5py ? false : "python3-h5py absent: no SOFA file can be written";

const builtIn = "Jeu HRTF utilisé : KEMAR intégré";
const used = (page) => text(page, "#hrtfUsed");
const backDisabled = (page) => page.locator("#hrtfBack").isDisabled();

// Chooses a SOFA file and waits until the page has the program's answer.
async function chooseSet(page, path) {
  await page.setInputFiles("#hrtfFile", path);
  await page.waitForFunction(() => !document.getElementById("hrtfFile").disabled && !/^Lecture/.test(document.getElementById("hrtfInfo").textContent));
}

// The keys of the last render request that concern the HRTF.
const hrtfKeys = (renders) => {
  const query = renders.at(-1).searchParams;
  return { hrtf: query.get("hrtf"), jeu: query.get("jeu") };
};

describe("a measured set of one's own", { skip }, () => {
  test("is named, carried by the render and named in the summary; the button goes back to KEMAR", async () => {
    const set = makeSet(session.tracks.dir);
    const page = await session.open();
    const renders = watchRequests(page, "render");
    const uploads = watchRequests(page, "hrtf");
    await chooseFile(page, session.tracks.second);
    assert.equal(await used(page), builtIn);
    assert.equal(await backDisabled(page), true);

    await chooseSet(page, set.path);
    assert.equal(uploads.length, 1);
    assert.equal(uploads[0].searchParams.get("nom"), "tete.sofa");
    assert.equal(await used(page), "Jeu HRTF utilisé : " + set.label);
    assert.equal(await text(page, "#hrtfInfo"), "");
    assert.equal(await backDisabled(page), false);
    await page.locator("#hrtfPick").scrollIntoViewIfNeeded();
    await page.locator("fieldset:has(#hrtf)").screenshot({ path: shotPath("hrtf-jeu-personnel") });

    assert.equal(await transform(page), "Terminé : seconde_3d.wav");
    assert.deepEqual(hrtfKeys(renders), { hrtf: "1", jeu: "1" });
    assert.match(await text(page, "#used"), new RegExp(`, HRTF activé, jeu HRTF ${set.label.replace(/[()]/g, "\\$&")}, profil écouteurs : `));
    const own = readFileSync((await saveResult(page, session.tracks.dir)).path);

    // The box off: the set is not heard, so neither sent nor named.
    await page.uncheck("#hrtf");
    assert.equal(await transform(page), "Terminé : seconde_3d.wav");
    assert.deepEqual(hrtfKeys(renders), { hrtf: "0", jeu: null });
    assert.match(await text(page, "#used"), /, HRTF désactivé, profil écouteurs : /);
    await page.check("#hrtf");

    await page.click("#hrtfBack");
    assert.equal(await used(page), builtIn);
    assert.equal(await backDisabled(page), true);
    assert.equal(await transform(page), "Terminé : seconde_3d.wav");
    assert.deepEqual(hrtfKeys(renders), { hrtf: "1", jeu: null });
    assert.match(await text(page, "#used"), /, HRTF activé, profil écouteurs : /);
    const kemar = readFileSync((await saveResult(page, session.tracks.dir)).path);
    assert.equal(own.length, kemar.length);
    assert.ok(!own.equals(kemar), "the two heads give two different results");
    assert.equal(uploads.length, 1, "the set was sent once");
    await done(page);
  });

  test("a refused file says why and keeps the set in use, in a wide and a narrow window", async () => {
    const set = makeSet(session.tracks.dir);
    const bad = join(session.tracks.dir, "abime.sofa");
    writeFileSync(bad, Buffer.from("ceci n'est pas un fichier SOFA\n".repeat(16)));
    for (const width of [1320, 420]) {
      const page = await session.open({ width, height: 900 });
      const renders = watchRequests(page, "render");
      await chooseFile(page, session.tracks.second);
      await chooseSet(page, set.path);
      await chooseSet(page, bad);
      assert.equal(await text(page, "#hrtfInfo"), "Erreur : jeu HRTF illisible : ce n'est pas un fichier SOFA (HDF5)");
      assert.equal(await used(page), "Jeu HRTF utilisé : " + set.label);
      const boxes = await page.evaluate(() =>
        ["hrtfPick", "hrtfUsed", "hrtfInfo", "hrtfBack"].map((id) => {
          const el = document.getElementById(id);
          return { id, box: el.getBoundingClientRect().toJSON(), scroll: el.scrollWidth, client: el.clientWidth };
        }),
      );
      const section = await page.locator("fieldset:has(#hrtf)").evaluate((el) => el.getBoundingClientRect().toJSON());
      for (const { id, box, scroll, client } of boxes) {
        assert.ok(box.left >= section.left && box.right <= section.right, `${id} inside its section at ${width} px`);
        assert.ok(scroll <= client, `${id} cut at ${width} px`);
      }
      assert.ok(
        (await page.evaluate(() => document.documentElement.scrollWidth)) <= width,
        `no sideways scrolling at ${width} px`,
      );
      await page.locator("#hrtfPick").scrollIntoViewIfNeeded();
      await page.locator("fieldset:has(#hrtf)").screenshot({ path: shotPath(`hrtf-refus-${width}`) });

      assert.equal(await transform(page), "Terminé : seconde_3d.wav");
      assert.deepEqual(hrtfKeys(renders), { hrtf: "1", jeu: "1" });
      await done(page, { expected: [/status of 400 \(Bad Request\) .*\/hrtf\?/] });
    }
  });
});
