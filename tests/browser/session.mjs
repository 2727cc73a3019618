// One program, one browser and the derived tracks, shared by the tests of one file; pages are
// opened through the session and closed only after checking that they raised no error.
import { after, before } from "node:test";
import assert from "node:assert/strict";
import { launchBrowser, openPage, startValix } from "./valix.mjs";
import { makeTracks } from "./tracks.mjs";

// Registers the file's hooks; the returned record is filled once they have run, and its open()
// gives a fresh page of the served address (options of openPage).
export function shareSession(trackKinds = []) {
  const session = { open: (options) => openPage(session.browser, session.valix.url, options) };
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

// Checks that the page raised no exception and that its console holds no error but those the
// test provoked on purpose (patterns in expected), then closes it.
export async function closePage(page, { expected = [] } = {}) {
  assert.deepEqual(page.errors, []);
  assert.deepEqual(page.consoleErrors.filter((text) => !expected.some((pattern) => pattern.test(text))), []);
  await page.context().close();
}
