// One program, one browser and the derived tracks, shared by the tests of one file; pages are
// closed only after checking that they raised no error.
import { after, before } from "node:test";
import assert from "node:assert/strict";
import { launchBrowser, startValix } from "./valix.mjs";
import { makeTracks } from "./tracks.mjs";

// Registers the file's hooks; the returned record is filled once they have run.
export function shareSession(trackKinds = []) {
  const session = {};
  before(async () => {
    session.tracks = makeTracks(trackKinds);
    session.valix = await startValix();
    session.browser = await launchBrowser();
  });
  after(async () => {
    await session.browser?.close();
    await session.valix?.stop();
    session.tracks?.remove();
  });
  return session;
}

export async function closePage(page) {
  assert.deepEqual(page.errors, []);
  await page.context().close();
}
