// ---------------------------------------------------------------- Dream Machine catalogue

// Left ear 216 Hz, the octave below 432 Hz; the right ear adds the programme's beat.
const CARRIER = 216;

// Each family: mode, effect settings in Studio units, beat volume (%), title, card colour,
// tone correction [bass, treble] in dB, background tone [Hz, %] or none.
const FAM = {
  sommeil: {
    mode: "3d", niveau: 5, title: "Sommeil : 3D profonde", color: "#6d7dff", tone: [2, -4], bg: [108, 3],
    fx: { distance: 4.5, angle: 45, piece: 60, salle: 38, dosage: 75, retard: 14, hauteur: 0 },
  },
  detente: {
    mode: "8d", niveau: 6, title: "Détente : 8D lente", color: "#38d6c4", tone: [1, -1], bg: [108, 2], trajet: "sphere",
    fx: { tour: 24, dose8: 72, ecart: 60, elevation: 28, contraste: 55, graves: 150, salle: 24 },
  },
  meditation: {
    mode: "8d", niveau: 7, title: "Méditation : 8D très lente", color: "#8b7bff", tone: [2, -2], bg: [432, 2], trajet: "sphere",
    fx: { tour: 32, dose8: 74, ecart: 70, elevation: 35, contraste: 55, graves: 150, salle: 32 },
  },
  voyage: {
    mode: "8d", niveau: 7, title: "Voyage : 8D en huit", color: "#e07bff", tone: [2, 0], bg: [108, 3], trajet: "huit",
    fx: { tour: 24, dose8: 82, ecart: 70, elevation: 50, contraste: 70, graves: 130, salle: 34 },
  },
  energie: {
    mode: "3d", niveau: 7, title: "Énergie : 3D proche", color: "#ff9f5a", tone: [2, 2], bg: null,
    fx: { distance: 2, angle: 70, piece: 30, salle: 15, dosage: 72, retard: 8, hauteur: 10 },
  },
  focus: {
    mode: "3d", niveau: 6, title: "Concentration : 3D discrète", color: "#ffd45a", tone: [0, 1], bg: null,
    fx: { distance: 1.8, angle: 45, piece: 22, salle: 10, dosage: 55, retard: 8, hauteur: 0 },
  },
  creation: {
    mode: "3d", niveau: 6, title: "Création : 3D enveloppante", color: "#ff7ba8", tone: [1, 1], bg: [432, 2],
    fx: { distance: 2.8, angle: 100, piece: 48, salle: 30, dosage: 82, retard: 10, hauteur: 5 },
  },
  souffle: {
    mode: "3d", niveau: 5, title: "Respiration : 3D ample", color: "#7bd88f", tone: [2, -1], bg: [108, 2],
    fx: { distance: 3.2, angle: 80, piece: 55, salle: 30, dosage: 70, retard: 12, hauteur: 5 },
  },
};
const FEEL = {
  sommeil: "Son éloigné et enveloppant, aigus adoucis.",
  detente: "Le son tourne lentement autour de la tête.",
  meditation: "Rotation très lente, espace large et réverbéré.",
  voyage: "Le son dessine un huit, avec beaucoup de relief.",
  energie: "Son proche, ouvert et brillant, sans rotation.",
  focus: "Effet léger et stable, pour ne pas distraire.",
  creation: "Les enceintes virtuelles vous entourent sur les côtés.",
  souffle: "Espace ample et profond, sans rotation.",
};
const TRAJET = { sphere: "sphère (tour avec relief)", huit: "huit", cercle: "cercle horizontal", vertical: "boucle verticale" };
const SHORT = {
  sphere: "8D sphère", huit: "8D huit",
  sommeil: "3D profonde", energie: "3D proche", focus: "3D discrète", creation: "3D enveloppante", souffle: "3D ample",
};
const ORIGIN = { F: "fabricant", B: "bande", P: "proposition" };
const NOTE = {
  "Pure Waves 5 Theta Long": "La lumière descend de 7 à 4 Hz : le battement reste fixe à 5,5 Hz.",
  "Convergence": "10 Hz correspond au début de la séance seulement.",
  "Pure Waves 1 Gamma": "À cette fréquence, le battement est peu perceptible.",
  "Gamma": "À cette fréquence, le battement est peu perceptible.",
  "Gamma Training": "À cette fréquence, le battement est peu perceptible.",
};

// One programme per line: name | length | family | beat (Hz) | source of the beat | 1 when the
// device's programme comes with its own audio.
const PROGRAMS = [
  ["Relaxation", `
Pure Waves 3 Alpha|20 min|detente|10|F
Pure Waves 4 Theta|20 min|meditation|5.5|F
Pure Waves 5 Theta Long|30 min|meditation|5.5|F
Pure Waves 6 Delta|20 min|sommeil|3|F
Deep Relax|15 min|meditation|7|F
Alpha Waves|36 min|detente|10|B
Breath Of Life|20 min 10|souffle|10|B
Inner Peace|8 min|detente|10|B
Green Reverie|20 min|detente|12|B
Stress reduction|15 min|meditation|8|B
Theta|23 min|meditation|6|B
Infinity|60 min|meditation|6|B
Destination Theta|30 min 18|meditation|6|B|1
Découverte guidée|11 min 26|detente|10|P|1
Calm|6 min 50|detente|10|P|1
Day Dream|30 min|voyage|8|P|1
Balade Nocturne|12 min|meditation|8|P|1
Dream|15 min|meditation|6|P
Emotional release|12 min|meditation|8|P
Falling asleep|13 min|sommeil|4|P
Good Mood|10 min|detente|10|P
Intuitions|16 min|meditation|7|P
Katmandou|14 min 10|meditation|8|P
Letting go|70 min|meditation|6|P
Mind expansion|15 min|voyage|7|P
Mindfulness|18 min|detente|10|P
Mindfulness Long|35 min|detente|10|P
Mindful Escape|31 min|voyage|8|P
Odyssee|45 min|voyage|7|P
Pause|5 min|detente|10|P
Peacefull|18 min|detente|10|P
Peacefull Presence|20 min|detente|10|P
Self-love|20 min|detente|8|P
Self-confidence|12 min|detente|10|P
Sadhana|3 min 40|meditation|7|P
Réduction du stress (Psychonaute)|9 min 15|meditation|8|P
`],
  ["Sommeil", `
Sieste régénérante|20 min|sommeil|6|P|1
Évacuer le stress et les tensions|27 min|sommeil|8|P
Cheminer vers le sommeil|30 min|sommeil|4|P|1
S'endormir (Psychonaute)|11 min|sommeil|3.5|P
`],
  ["Exploration", `
Convergence|7 min 18|creation|10|F
#1 Tuto First contact|3 min 35|focus|15|B|1
#2 Tuto Deeper Dive|4 min 45|creation|10|B
#3 Discovery|2 min 30|voyage|8|P
#4 Discovery La Ciotat|5 min|voyage|8|P
Abondance|23 min 15|voyage|8|B|1
Appalachia|9 min 56|energie|15|B
Aya|6 min 30|voyage|6|P|1
Neuro Harmony|33 min|voyage|8|P
Quick Delight|7 min 20|voyage|10|P
Silent Retreat|6 min|voyage|6|P
The Shaman's Way|40 min|voyage|6|B|1
Se libérer du passé ou d'une émotion|11 min 15|voyage|7|P
`],
  ["Stimulation", `
Pure Waves 1 Gamma|20 min|focus|36|F
Pure Waves 2 Beta|20 min|focus|15|F
Gamma|35 min|focus|36|B
Gamma Training|15 min|focus|36|B
Awakening|10 min|energie|14|P
Cafeine|10 min|energie|15|P
Body and Presence|10 min|energie|12|P
Flow|13 min|focus|12|P
Full power|15 min|energie|18|P
Into the Mind|15 min|focus|12|P
Mantra Sacré|11 min 13|creation|10|P|1
Pleasure|10 min|creation|10|P
Psychedelic journey|10 min|voyage|7|P
Live Session|variable|focus|10|P|1
Booster d'énergie (Psychonaute)|6 min|energie|16|P
Concentration (Psychonaute)|8 min 20|focus|14|P
Confiance (Psychonaute)|10 min 50|energie|12|P
Le flow (Psychonaute)|8 min 35|focus|12|P
S'éveiller (Psychonaute)|6 min|energie|14|P
`],
  ["Créativité", `
Alpha Waves (créativité)|12 min|creation|10|B
Creative Cognition|9 min|creation|10|P
Divergent thinking|12 min|creation|8|P
Do it|20 min|energie|15|P
Fire|16 min|energie|15|P
`],
  ["Breathwork", `
Introduction|3 min 25|souffle|10|P|1
Envol|12 min 16|souffle|10|P|1
Décollage|22 min 02|souffle|8|P|1
Élévation|23 min 56|souffle|8|P|1
`],
];
const ITEMS = PROGRAMS.flatMap(([category, text]) =>
  text.trim().split("\n").map((line) => {
    const [name, length, family, beat, source, own] = line.split("|");
    return { category, name, length, family, beat: +beat, source, own: own === "1" };
  }),
);
