// The MP3 export: the program encodes the result, the page follows it with "Encodage MP3… N %",
// and the saved file carries the song's tags and cover; then the time a five-minute result takes.
import { test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { statSync } from "node:fs";
import { join } from "node:path";
import { chooseFile, demo, shotPath } from "./valix.mjs";
import { recordTexts, saveResult, text, transform } from "./controls.mjs";
import { seconds } from "./tracks.mjs";
import { closePage as done, shareSession } from "./session.mjs";

const session = shareSession();
const run = (tool, args) => execFileSync(tool, args, { stdio: ["ignore", "pipe", "pipe"] }).toString();

const tags = {
  TITLE: "Été indien",
  ARTIST: "Joe Dassin",
  ALBUM: "Le Costume blanc",
  ALBUMARTIST: "Joe Dassin et ses musiciens",
  DATE: "1975-06-01",
  GENRE: "Chanson française",
  COMMENT: "Prise d'essai n° 2",
  TRACKNUMBER: "3",
  TRACKTOTAL: "12",
  DISCNUMBER: "1",
  DISCTOTAL: "2",
};

// The demo as a FLAC with Vorbis comments and a front cover, made by flac, metaflac and ffmpeg.
function taggedFlac(dir) {
  const cover = join(dir, "pochette.png");
  run("ffmpeg", ["-v", "error", "-f", "lavfi", "-i", "color=c=green:s=16x16", "-frames:v", "1", cover]);
  const flac = join(dir, "chanson.flac");
  run("flac", ["--silent", "-o", flac, demo]);
  run("metaflac", [...Object.entries(tags).map(([key, value]) => `--set-tag=${key}=${value}`), `--import-picture-from=3|image/png|||${cover}`, flac]);
  return { flac, coverBytes: statSync(cover).size };
}

// What ffprobe reads of a file: its format tags (keys in lower case) and its streams.
function probe(path) {
  const out = JSON.parse(run("ffprobe", ["-v", "error", "-show_format", "-show_streams", "-of", "json", path]));
  const found = Object.fromEntries(Object.entries(out.format.tags ?? {}).map(([k, v]) => [k.toLowerCase(), v]));
  return { tags: found, streams: out.streams };
}

// Decodes an MP3 into a WAV beside it with ffmpeg, which trims the encoder's delay and padding
// from LAME's information tag and must find nothing to complain about; returns its seconds.
function decodedSeconds(path) {
  const wav = path + ".wav";
  assert.equal(run("ffmpeg", ["-v", "error", "-y", "-i", path, wav]), "");
  return seconds(wav);
}

// Status texts shown while the program encoded, as percentages; none may be anything else.
function encodingShares(log) {
  const shown = log.filter((s) => s.startsWith("Encodage MP3…"));
  for (const s of shown) assert.match(s, /^Encodage MP3…( \d+ %)?$/);
  return shown.map((s) => s.match(/ (\d+) %$/)?.[1]).filter(Boolean).map(Number);
}

test("a tagged FLAC exported as MP3 128: the saved file carries its tags and cover and decodes cleanly", async () => {
  const { flac, coverBytes } = taggedFlac(session.tracks.dir);
  const page = await session.open();
  const log = await recordTexts(page, "#status");
  await chooseFile(page, flac);
  await page.selectOption("#format", "128");
  assert.equal(await transform(page, 120_000), "Terminé : chanson_3d.mp3");
  assert.ok(log.includes("Encodage MP3…"), log.join(" | "));
  encodingShares(log);
  await page.screenshot({ path: shotPath("mp3-export") });

  const saved = await saveResult(page, session.tracks.dir);
  assert.equal(saved.name, "chanson_3d.mp3");
  const { tags: found, streams } = probe(saved.path);
  assert.deepEqual(
    [found.title, found.artist, found.album, found.album_artist, found.date, found.genre, found.comment, found.track, found.disc],
    [tags.TITLE, tags.ARTIST, tags.ALBUM, tags.ALBUMARTIST, tags.DATE, tags.GENRE, tags.COMMENT, "3/12", "1/2"],
  );
  const audio = streams.find((s) => s.codec_type === "audio");
  assert.deepEqual([audio.codec_name, audio.sample_rate, audio.bit_rate, audio.channels], ["mp3", "44100", "128000", 2]);
  const picture = streams.find((s) => s.disposition?.attached_pic === 1);
  assert.equal(picture?.codec_name, "png", "the front cover travels as the attached picture");
  // The cover's own bytes are in the tag.
  assert.ok(statSync(saved.path).size > coverBytes);
  // The render adds its reverberation tail (about a second).
  const length = decodedSeconds(saved.path);
  assert.ok(length >= seconds(demo) && length <= seconds(demo) + 2, `${length} s`);
  const size = (statSync(saved.path).size / 1048576).toFixed(1);
  assert.match(await text(page, "#used"), new RegExp(`MP3 128 kb/s, 44\\.1 kHz \\(original : 44\\.1 kHz\\), ${size.replace(".", "\\.")} Mo\\.$`));
  await done(page);
});

// Times are reported, not asserted: they belong to the machine.
test("a five-minute 8D result exported as MP3 128: its progress, and the time the export takes", async (t) => {
  const long = join(session.tracks.dir, "cinq-minutes.wav");
  run("sox", [demo, long, "repeat", "37", "trim", "0", "300"]);
  const page = await session.open();
  const log = await recordTexts(page, "#status");
  const stamps = [];
  await page.exposeFunction("valixTestStamp", (status) => stamps.push({ status, at: Date.now() }));
  await page.locator("#status").evaluate((el) => {
    new MutationObserver(() => window.valixTestStamp(el.textContent)).observe(el, { childList: true, characterData: true, subtree: true });
  });
  const tasks = [];
  await page.exposeFunction("valixTestTasks", (durations) => tasks.push(...durations));
  await page.evaluate(() => {
    new PerformanceObserver((list) => window.valixTestTasks(list.getEntries().map((e) => e.duration))).observe({ type: "longtask" });
  });
  await chooseFile(page, long);
  await page.selectOption("#mode", "8d");
  await page.selectOption("#format", "128");
  const settled = transform(page, 600_000);
  // The page while the program encodes: the bar with its phase, the status with its share.
  await page.waitForFunction(() => /^Encodage MP3… \d+ %$/.test(document.getElementById("status").textContent), null, { timeout: 600_000 });
  await page.locator("#progression").scrollIntoViewIfNeeded();
  await page.screenshot({ path: shotPath("mp3-encodage") });
  assert.equal(await settled, "Terminé : cinq-minutes_8d.mp3");

  const shares = encodingShares(log);
  assert.ok(shares.length >= 1, log.join(" | "));
  assert.deepEqual([...shares].sort((a, b) => a - b), shares);
  assert.ok(shares.at(-1) <= 100);
  const start = stamps.find((s) => s.status === "Encodage MP3…").at;
  const end = stamps.find((s) => s.status.startsWith("Terminé")).at;
  const exportSeconds = ((end - start) / 1000).toFixed(1);
  const longest = Math.round(Math.max(0, ...tasks));
  t.diagnostic(`MP3 128 export of a five-minute 8D result: ${exportSeconds} s; longest task ${longest} ms`);
  console.log(`export MP3 128 d'un résultat 8D de cinq minutes : ${exportSeconds} s ; tâche la plus longue ${longest} ms`);

  const saved = await saveResult(page, session.tracks.dir);
  const length = decodedSeconds(saved.path);
  assert.ok(length >= 300 && length <= 302, `${length} s`);
  await done(page);
});
