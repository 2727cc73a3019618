// ---------------------------------------------------------------- Dream Machine catalogue

// The catalogue comes from the file that the executable carries too (CATALOGUE, put into the
// page when it is built), so that the page and the console apply the same programmes.

// Left ear 216 Hz, the octave below 432 Hz; the right ear adds the programme's beat.
const CARRIER = CATALOGUE.carrierHz;

// Each family: mode, effect settings in Studio units, beat volume (%), title, card colour,
// tone correction [bass, treble] in dB, background tone [Hz, %] or null.
const FAM = CATALOGUE.families;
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
const NOTE = CATALOGUE.notes;

// The categories in catalogue order, and every programme with its category.
const CATEGORIES = CATALOGUE.categories.map((category) => category.name);
const ITEMS = CATALOGUE.categories.flatMap(({ name: category, programmes }) =>
  programmes.map(([name, length, family, beat, source, own]) => ({
    category, name, length, family, beat, source, own: own === true,
  })),
);
