// ---------------------------------------------------------------- MP3 export

const yieldToBrowser = () => new Promise((resume) => setTimeout(resume, 0));

// Reads a stream a given number of bytes at a time, copying each piece it receives once.
function byteReader(stream) {
  const reader = stream.getReader();
  let held = new Uint8Array(0);
  let at = 0;
  return {
    // Offset in the stream of the next byte to be taken.
    position: 0,
    // The next n bytes; fewer only at the end of the stream.
    async take(n) {
      while (held.length - at < n) {
        const { done, value } = await reader.read();
        if (done) break;
        const joined = new Uint8Array(held.length - at + value.length);
        joined.set(held.subarray(at));
        joined.set(value, held.length - at);
        held = joined;
        at = 0;
      }
      const bytes = held.subarray(at, at + n);
      at += bytes.length;
      this.position += bytes.length;
      return bytes;
    },
  };
}

const ascii = (bytes, at) => String.fromCharCode(...bytes.subarray(at, at + 4));

// Passes the RIFF header and every chunk before the samples, whatever their number and size;
// returns the length in bytes that the "data" chunk declares.
async function dataChunk(wav) {
  const head = await wav.take(12);
  if (head.length < 12 || ascii(head, 0) !== "RIFF" || ascii(head, 8) !== "WAVE") {
    throw new Error("fichier WAV invalide");
  }
  for (;;) {
    const chunk = await wav.take(8);
    if (chunk.length < 8) throw new Error("fichier WAV invalide");
    const size = new DataView(chunk.buffer, chunk.byteOffset, 8).getUint32(4, true);
    if (ascii(chunk, 0) === "data") return size;
    // A chunk of odd length is followed by one byte of padding.
    for (let left = size + (size % 2); left > 0; ) {
      const passed = await wav.take(Math.min(left, 65536));
      if (!passed.length) throw new Error("fichier WAV invalide");
      left -= passed.length;
    }
  }
}

// Encodes the program's 16-bit stereo WAV result to MP3 as it streams in, block by block, and
// gives the browser a turn at least every 50 ms: a slice stays well under 200 ms even when other
// programs slow the machine down, so the page never feels frozen. Only the MP3 pieces are kept.
async function toMp3(rate, kbps) {
  const answer = await fetchOk("result", { cache: "no-store" });
  // Without a length the share done is unknown, and none is shown.
  const total = Number(answer.headers.get("Content-Length"));
  const wav = byteReader(answer.body);
  let left = await dataChunk(wav);
  const encoder = new lamejs.Mp3Encoder(2, rate, kbps);
  const frames = 1152;
  const frameBytes = 4;
  const l = new Int16Array(frames);
  const r = new Int16Array(frames);
  const pieces = [];
  let lastTurn = performance.now();
  for (;;) {
    const bytes = await wav.take(Math.min(frames * frameBytes, left));
    left -= bytes.length;
    const count = Math.floor(bytes.length / frameBytes);
    if (count) {
      const view = new DataView(bytes.buffer, bytes.byteOffset, count * frameBytes);
      for (let i = 0; i < count; i++) {
        l[i] = view.getInt16(frameBytes * i, true);
        r[i] = view.getInt16(frameBytes * i + 2, true);
      }
      const mp3 = encoder.encodeBuffer(l.subarray(0, count), r.subarray(0, count));
      if (mp3.length) pieces.push(mp3.slice());
    }
    if (count < frames) break;
    if (performance.now() - lastTurn >= 50) {
      const share = total > 0 ? " " + Math.round((100 * wav.position) / total) + " %" : "";
      showStatus("Encodage MP3…" + share);
      await yieldToBrowser();
      lastTurn = performance.now();
    }
  }
  const end = encoder.flush();
  if (end.length) pieces.push(end.slice());
  return new Blob(pieces, { type: "audio/mpeg" });
}
