// ---------------------------------------------------------------- the Studio's controls

// One row per control of the Studio, in the order the render request lists its keys.
//   unit      written after a slider's value in the box beside it
//   scale     the request sends the value divided by it (a ticked box as 1 or 0); a row without
//             scale is not sent as it stands, and `send` gives its keys if any
//   under     the box that must be ticked for the row to be sent
//   mode      the effect mode whose settings it belongs to (the summary names them)
//   start     starting values [headphones, loudspeakers], kept apart by each profile; per mode,
//             for the settings that each mode also keeps apart
//   drawn     the brain view draws it, and the shown result keeps it
const CONTROLS = [
  { id: "mode", scale: 1, drawn: true },
  { id: "dosage", unit: " %", scale: 100, mode: "3d", start: { "3d": [80, 55] } },
  { id: "salle", unit: " %", scale: 100, start: { "3d": [30, 15], "8d": [18, 10] } },
  { id: "dose8", unit: " %", scale: 100, mode: "8d", start: { "8d": [85, 60] } },
  { id: "piece", unit: " %", scale: 100, mode: "3d", start: { "3d": [40, 25] } },
  { id: "contraste", unit: " %", scale: 100, mode: "8d", start: { "8d": [60, 60] } },
  { id: "retard", unit: " ms", scale: 1, mode: "3d", start: { "3d": [10, 10] } },
  { id: "tour", unit: " s", scale: 1, mode: "8d", start: { "8d": [12, 12] }, drawn: true },
  { id: "graves", unit: " Hz", scale: 1, mode: "8d", start: { "8d": [120, 150] } },
  { id: "angle", unit: "°", scale: 1, mode: "3d", start: { "3d": [60, 45] }, drawn: true },
  { id: "hauteur", unit: "°", scale: 1, mode: "3d", start: { "3d": [10, 0] }, drawn: true },
  { id: "distance", unit: " m", scale: 1, mode: "3d", start: { "3d": [2.5, 2] }, drawn: true },
  { id: "ecart", unit: "°", scale: 1, mode: "8d", start: { "8d": [50, 60] }, drawn: true },
  { id: "elevation", unit: "°", scale: 1, mode: "8d", start: { "8d": [40, 30] }, drawn: true },
  { id: "rate", scale: 1 },
  { id: "sens", scale: 1, mode: "8d", drawn: true },
  { id: "trajet", scale: 1, mode: "8d", drawn: true },
  { id: "format", send: (order) => outputKeys(order.values.format) },
  { id: "tune", send: (order) => ({ ratio: order.tune.ratio }) },
  { id: "hrtf", start: [true, false], send: (order) => hrtfKeys(order) },
  { id: "eqg", unit: " dB", scale: 1, start: [0, 0] },
  { id: "eqa", unit: " dB", scale: 1, start: [0, 0] },
  { id: "bin", scale: 1, under: "bin", drawn: true },
  { id: "porteuse", scale: 1, under: "bin", drawn: true },
  { id: "battement", scale: 1, under: "bin", drawn: true },
  { id: "niveau", unit: " %", scale: 100, under: "bin" },
  { id: "ton", scale: 1, under: "ton", drawn: true },
  { id: "tonf", scale: 1, under: "ton", drawn: true },
  { id: "tonn", unit: " %", scale: 100, under: "ton" },
  { id: "lufs", send: (order) => (order.values.lufs ? { lufs: order.values.lufs } : {}) },
  { id: "preset", mode: "3d", start: ["equilibre", "equilibre"] },
  { id: "materiel", start: ["0", "0"] },
  { id: "hz" },
  { id: "laIn" },
];

const PROFILES = ["casque", "hp"];
const perMode = (row) => row.start && !Array.isArray(row.start);
const perProfile = (row) => Array.isArray(row.start);

// The settings each mode keeps apart, at a profile's starting values: { "3d": {...}, "8d": {...} }.
function modeStarts(profile) {
  const which = PROFILES.indexOf(profile);
  const starts = { "3d": {}, "8d": {} };
  for (const row of CONTROLS.filter(perMode)) {
    for (const mode in row.start) starts[mode][row.id] = row.start[mode][which];
  }
  return starts;
}

// The settings each profile keeps apart, at the profile's starting values.
function profileStarts(profile) {
  const which = PROFILES.indexOf(profile);
  return Object.fromEntries(CONTROLS.filter(perProfile).map((row) => [row.id, row.start[which]]));
}

// 3D presets, over the profile's 3D starting values.
const PRESETS = {
  equilibre: {},
  profondeur: { distance: 4.5, angle: 40, piece: 60, salle: 42, dosage: 85 },
  enveloppement: { distance: 2.2, angle: 100, piece: 45, salle: 35, dosage: 85 },
};
// Name, bass and treble corrections in dB, per kind of device.
const GEAR = {
  casque: [
    ["Casque fermé (neutre)", 0, 0],
    ["Casque ouvert", -1, 0],
    ["Intra-auriculaires", -2, -2],
    ["Écouteurs boutons", 4, 0],
    ["Casque à basses renforcées", -4, 1],
  ],
  hp: [
    ["Enceintes stéréo", 0, 0],
    ["Petites enceintes ou portable", 4, 0],
    ["Enceintes avec caisson de basses", -3, 0],
  ],
};
const HPNOTE =
  "Sur enceintes, chaque oreille entend les deux côtés : le relief 3D/8D est bien plus faible qu'au casque et les battements binauraux ne se forment pas dans les oreilles.";
const SOL = [174, 285, 396, 417, 528, 639, 741, 852, 963];
const NOTES = ["La", "La♯", "Si", "Do", "Do♯", "Ré", "Ré♯", "Mi", "Fa", "Fa♯", "Sol", "Sol♯"];
const BANDS = [
  ["Delta", 2, "0,5 à 4 Hz : bande des ondes cérébrales du sommeil profond."],
  ["Thêta", 6, "4 à 8 Hz : bande observée en somnolence et en méditation."],
  ["Alpha", 10, "8 à 13 Hz : bande de l'éveil calme."],
  ["Bêta", 18, "13 à 30 Hz : bande de l'éveil actif."],
  ["Gamma", 40, "Autour de 40 Hz : bande étudiée pour l'attention."],
  ["Schumann", 7.83, "7,83 Hz : résonance électromagnétique de la Terre, reprise par des pratiques de bien-être."],
];
