// Answers in place of the program: a test routes the page's render, mp3, result and activite
// requests to answers of its own, so that it chooses what a finished render hands the page (a result of
// any length, the activity bytes, the check record) and when the answer comes, without waiting
// for a real render. Everything else still goes to the program.

// A silent 16-bit stereo WAV of the given length: the canonical 44-byte header, then zeros.
export function silentWav(seconds, rate) {
  const bytes = 4 * Math.round(seconds * rate);
  const wav = Buffer.alloc(44 + bytes);
  wav.write("RIFF", 0);
  wav.writeUInt32LE(36 + bytes, 4);
  wav.write("WAVEfmt ", 8);
  wav.writeUInt32LE(16, 16);
  wav.writeUInt16LE(1, 20);
  wav.writeUInt16LE(2, 22);
  wav.writeUInt32LE(rate, 24);
  wav.writeUInt32LE(4 * rate, 28);
  wav.writeUInt16LE(4, 32);
  wav.writeUInt16LE(16, 34);
  wav.write("data", 36);
  wav.writeUInt32LE(bytes, 40);
  return wav;
}

const route = (name) => (url) => url.pathname.endsWith("/" + name);

// The result as the program serves it: HEAD with its length, GET whole or by one byte range (the
// player asks for ranges when it seeks).
function serveFile(request, file) {
  const headers = { "Content-Type": "audio/wav", "Accept-Ranges": "bytes" };
  if (request.method() === "HEAD") {
    return { status: 200, headers: { ...headers, "Content-Length": String(file.length) } };
  }
  const range = /^bytes=(\d+)-(\d*)$/.exec(request.headers().range ?? "");
  if (!range) return { status: 200, headers, body: file };
  const start = +range[1];
  const end = range[2] ? Math.min(+range[2], file.length - 1) : file.length - 1;
  return {
    status: 206,
    headers: { ...headers, "Content-Range": `bytes ${start}-${end}/${file.length}` },
    body: file.subarray(start, end + 1),
  };
}

// Answers render, mp3 (the result stays as it is), result and activite for this page from now on. Options: rate of the result
// (Hz) and the source's, seconds of silence in the result, the activity bytes, the check record,
// and held: each render answer then waits until release() is called. The returned record's
// answers can be changed for the next render; unroute() gives the four routes back to the program.
export async function scriptRender(page, { held = false, ...options } = {}) {
  const answers = {
    rate: 8000,
    seconds: 1,
    activity: Buffer.alloc(16),
    check: { la: 0, laConf: 0, tones: null },
    ...options,
  };
  let release = () => {};
  const gate = held ? new Promise((open) => (release = open)) : Promise.resolve();
  // The result and the activity of the last answered render, as the program keeps them.
  let file = Buffer.alloc(0);
  let activity = Buffer.alloc(0);
  const handlers = [
    [route("render"), async (r) => {
      await gate;
      const { rate, source = rate, seconds, check } = answers;
      file = silentWav(seconds, rate);
      activity = Buffer.from(answers.activity);
      await r.fulfill({ status: 200, contentType: "application/json", body: JSON.stringify({ rate, source, check }) });
    }],
    [route("mp3"), (r) => r.fulfill({ status: 204 })],
    // The player drops a download when its source changes: a late answer has nowhere to go.
    [route("result"), (r) => r.fulfill(serveFile(r.request(), file)).catch(() => {})],
    [route("activite"), (r) => r.fulfill({ status: 200, contentType: "application/octet-stream", body: activity })],
  ];
  for (const [match, handler] of handlers) await page.route(match, handler);
  return {
    answers,
    release: () => release(),
    unroute: () => Promise.all(handlers.map(([match, handler]) => page.unroute(match, handler))),
  };
}
