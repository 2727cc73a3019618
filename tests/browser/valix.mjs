// Shared fixtures of the browser tests: the real valix window server started without a window,
// and Debian's Chromium driven by playwright-core.
import { spawn } from "node:child_process";
import { mkdtempSync, mkdirSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";

export const root = join(dirname(fileURLToPath(import.meta.url)), "..", "..");
export const exe = process.env.VALIX_EXE ?? join(root, "build", "valix");
export const demo = join(root, "demo", "demo.wav");

// Screenshots go to one folder that the first test to use it prints, so a person can look.
export const shots = join(root, "build", "screenshots");
let shotsAnnounced = false;
export function shotPath(name) {
  mkdirSync(shots, { recursive: true });
  if (!shotsAnnounced) {
    console.log(`captures d'écran : ${shots}`);
    shotsAnnounced = true;
  }
  return join(shots, `${name}.png`);
}

// Starts the window road with a private temporary folder; resolves once the address is printed.
// A program that ends before stop() says so on the error output, for the tests failing after it.
export function startValix() {
  const tmp = mkdtempSync(join(tmpdir(), "valix-browser-"));
  const proc = spawn(exe, [], {
    env: { ...process.env, VALIX_BROWSER: "none", TMPDIR: tmp },
    stdio: ["ignore", "pipe", "inherit"],
  });
  return new Promise((resolve, reject) => {
    let out = "";
    proc.on("error", reject);
    proc.on("exit", (code) => reject(new Error(`valix ended with status ${code}`)));
    proc.stdout.on("data", (chunk) => {
      out += chunk;
      const end = out.indexOf("\n");
      if (end < 0) return;
      proc.removeAllListeners("exit");
      const url = out.slice(0, end);
      // The tests' own heartbeat, open as long as the program runs: between one page's closing
      // and the next one's opening, a loaded machine can let pass the five seconds after which
      // the program ends when no page is open.
      const heartbeat = new AbortController();
      fetch(url + "alive", { signal: heartbeat.signal })
        .then((answer) => answer.body.pipeTo(new WritableStream()))
        .catch(() => {});
      proc.on("exit", (code, signal) => heartbeat.signal.aborted || console.error(`valix ended early: ${signal ?? code}`));
      resolve({
        url,
        tmp,
        async stop() {
          heartbeat.abort();
          if (proc.exitCode === null) {
            const ended = new Promise((done) => proc.once("exit", done));
            proc.kill("SIGKILL");
            await ended;
          }
          rmSync(tmp, { recursive: true, force: true });
        },
      });
    });
  });
}

// Chromium as root in a container needs no sandbox and no GPU; the background services would
// only knock at the closed network.
export function launchBrowser() {
  return chromium.launch({
    executablePath: process.env.VALIX_CHROMIUM ?? "/usr/bin/chromium",
    args: [
      "--no-sandbox",
      "--disable-gpu",
      "--disable-quic",
      "--no-first-run",
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
      "--autoplay-policy=no-user-gesture-required",
      "--lang=fr-FR",
    ],
  });
}

// A fresh page on the served address, past the welcome screen unless asked otherwise.
export async function openPage(browser, url, { width = 1320, height = 920, welcome = false, reducedMotion } = {}) {
  const context = await browser.newContext({
    viewport: { width, height },
    acceptDownloads: true,
    locale: "fr-FR",
    reducedMotion,
  });
  const page = await context.newPage();
  // Uncaught exceptions of the page's scripts, and what the browser reports as errors in its
  // console (a failed load among them); closePage checks both. The icon that the browser asks for
  // at the server's root, which the page never names, is the one 404 that says nothing of it.
  page.errors = [];
  page.consoleErrors = [];
  page.on("pageerror", (e) => page.errors.push(e));
  page.on("console", (message) => {
    const where = message.location().url;
    if (message.type() !== "error" || new URL(where || "about:blank").pathname === "/favicon.ico") return;
    page.consoleErrors.push(`${message.text()} ${where}`);
  });
  await page.goto(url);
  if (!welcome) await page.click("#start");
  return page;
}

// Selects a file through the file input, as the file chooser would.
export async function chooseFile(page, path) {
  await page.setInputFiles("#file", path);
}
