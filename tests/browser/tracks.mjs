// Audio files derived from the demo track with the command-line tools that setup.sh installs,
// made once per test file in a private temporary folder.
import { execFileSync } from "node:child_process";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { demo } from "./valix.mjs";

const run = (tool, args) => execFileSync(tool, args, { stdio: ["ignore", "pipe", "pipe"] }).toString();

// Seconds of a file as sox reads it.
export const seconds = (path) => Number(run("soxi", ["-D", path]));
// One soxi field: -r rate, -b bits, -c channels, -s samples.
export const soxi = (flag, path) => Number(run("soxi", [flag, path]));
export const fileType = (path) => run("file", ["-b", path]);
export const flacTest = (path) => run("flac", ["-t", "-s", path]);

// Makes only what a test file asks for: mp3, flac, long (5 minutes), garbage.
export function makeTracks(kinds) {
  const dir = mkdtempSync(join(tmpdir(), "valix-tracks-"));
  const tracks = { dir, remove: () => rmSync(dir, { recursive: true, force: true }) };
  for (const kind of kinds) {
    if (kind === "mp3") {
      tracks.mp3 = join(dir, "morceau.mp3");
      run("lame", ["--quiet", "-b", "192", demo, tracks.mp3]);
    } else if (kind === "flac") {
      tracks.flac = join(dir, "morceau.flac");
      run("flac", ["--silent", "-o", tracks.flac, demo]);
    } else if (kind === "long") {
      // 38 copies of the 8-second demo, cut to exactly five minutes.
      tracks.long = join(dir, "long.wav");
      run("sox", [demo, tracks.long, "repeat", "37", "trim", "0", "300"]);
    } else if (kind === "veryLong") {
      // 113 copies, cut to exactly fifteen minutes: an 8D render that lasts several of the
      // page's progress requests even on a fast machine.
      tracks.veryLong = join(dir, "tres-long.wav");
      run("sox", [demo, tracks.veryLong, "repeat", "112", "trim", "0", "900"]);
    } else if (kind === "garbage") {
      // Bytes that no decoder takes, once under an unknown extension and once posing as a WAV.
      const bytes = Buffer.from("ceci n'est pas du son\n".repeat(64));
      tracks.badExtension = join(dir, "notes.ogg");
      tracks.badContent = join(dir, "bruit.wav");
      writeFileSync(tracks.badExtension, bytes);
      writeFileSync(tracks.badContent, bytes);
    } else {
      throw new Error(`unknown track kind ${kind}`);
    }
  }
  return tracks;
}
