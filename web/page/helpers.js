// ---------------------------------------------------------------- helpers and number formats

const $ = (id) => document.getElementById(id);

// One decimal and a comma: 432,0.
const num1 = (v) => (+v).toFixed(1).replace(".", ",");
// The number as it is, with a comma: 7,83.
const fr = (v) => String(v).replace(".", ",");
// Signed, two decimals and a comma: +1,85.
const signed2 = (v) => (v > 0 ? "+" : "") + v.toFixed(2).replace(".", ",");
// Whole minutes and rounded seconds: 3 min 05 s.
function mmss(seconds) {
  let minutes = Math.floor(seconds / 60);
  let rest = Math.round(seconds - minutes * 60);
  if (rest === 60) {
    minutes += 1;
    rest = 0;
  }
  return minutes + " min " + String(rest).padStart(2, "0") + " s";
}
// Mebibytes with one decimal and a point: 12.3 Mo.
const sizeMo = (bytes) => (bytes / 1048576).toFixed(1) + " Mo";
// A gain with its sign: +2 dB, -4 dB, 0 dB.
const dB = (v) => (v > 0 ? "+" : "") + v + " dB";
// An output format's name: WAV 24 bits, FLAC 16 bits, MP3 320 kb/s.
function formatName(format) {
  if (format.startsWith("flac")) return "FLAC " + format.slice(4) + " bits";
  if (format.startsWith("wav")) return "WAV " + format.slice(3) + " bits";
  return "MP3 " + format + " kb/s";
}

// Whether a number lies within the limits the control's markup gives it.
const withinLimits = (id, value) => value >= +$(id).min && value <= +$(id).max;
