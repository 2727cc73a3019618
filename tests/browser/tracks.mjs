// Audio files derived from the demo track with the command-line tools that setup.sh installs,
// made once per test file in a private temporary folder.
import { execFileSync } from "node:child_process";
import { existsSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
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

// Makes only what a test file asks for: mp3, flac, second (the demo's first second), minute (one
// minute), garbage; tracks.silent(seconds) makes a silent track of any length on demand.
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
    } else if (kind === "second") {
      tracks.second = join(dir, "seconde.wav");
      run("sox", [demo, tracks.second, "trim", "0", "1"]);
    } else if (kind === "minute") {
      // Eight copies of the 8-second demo, cut to exactly one minute.
      tracks.minute = join(dir, "minute.wav");
      run("sox", [demo, tracks.minute, "repeat", "7", "trim", "0", "60"]);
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
  // Small files for tests where only the length counts, or nothing of the sound: 8 kHz, mono,
  // 16 bits.
  tracks.silent = (seconds) => {
    const path = join(dir, `silence-${seconds}.wav`);
    if (!existsSync(path)) run("sox", ["-n", "-r", "8000", "-c", "1", "-b", "16", path, "trim", "0", String(seconds)]);
    return path;
  };
  return tracks;
}
