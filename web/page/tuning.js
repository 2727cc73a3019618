// ---------------------------------------------------------------- 4. Accordage

// The render route's limits for the pitch ratio.
const RATIO_MIN = 0.8;
const RATIO_MAX = 1.25;

// The source track's A in use: the field's value when it lies within the field's limits.
function laBase() {
  const la = +studio.values.laIn;
  return withinLimits("laIn", la) ? la : 440;
}

function nearest(hz) {
  const k = Math.round(12 * Math.log2(hz / 440));
  return { name: NOTES[((k % 12) + 12) % 12], ref: 440 * 2 ** (k / 12) };
}

// The pitch ratio of the chosen tuning, relative to the source track's A, and its words.
function tuning() {
  const { tune, hz: free } = studio.values;
  if (!tune) return { ratio: 1, text: "hauteur originale" };
  const base = laBase();
  if (tune[0] === "S") {
    const hz = +tune.slice(1);
    const note = nearest(hz);
    return { ratio: ((hz / note.ref) * 440) / base, text: "solfeggio " + hz + " Hz (sur le " + note.name + ")" };
  }
  const hz = tune.length > 1 ? +tune.slice(1) : +free;
  const ref = ((tune[0] === "A" ? 440 : 523.251) * base) / 440;
  const ratio = hz / ref;
  if (!(ratio >= RATIO_MIN && ratio <= RATIO_MAX)) {
    throw new Error(
      "fréquence hors limites : entre " + Math.ceil(ref * RATIO_MIN) + " et " + Math.floor(ref * RATIO_MAX) + " Hz",
    );
  }
  return { ratio, text: (tune[0] === "A" ? "La = " : "Do = ") + hz + " Hz" };
}

function tuningNote() {
  try {
    const { ratio } = tuning();
    const percent = (ratio - 1) * 100;
    if (ratio === 1) return "";
    if (Math.abs(percent) < 0.005) return "Aucun changement : le morceau est déjà à cette hauteur.";
    return "Hauteur et vitesse : " + signed2(percent) + " %";
  } catch (e) {
    return e.message;
  }
}

function showTuning() {
  const { tune } = studio.values;
  $("originRow").hidden = !tune;
  $("freeRow").hidden = !(tune === "A" || tune === "C");
  $("laInfo").textContent = studio.laInfo;
  $("tuneInfo").textContent = tuningNote();
}

for (const hz of SOL) $("solTune").append(new Option(hz + " Hz (sur le " + nearest(hz).name + ")", "S" + hz));

// A free tuning starts from the usual reference of its note.
function tuneChosen() {
  const { tune } = studio.values;
  if (tune === "A" || tune === "C") put({ hz: tune === "A" ? 432 : 528 });
}

function laTyped() {
  studio.measured = true;
  studio.laInfo = "Valeur saisie à la main.";
}

// Posts the file to the analysis route: the A only, or the whole analysis with its A. The A
// measured becomes the tuning's starting point.
async function measure(file, onlyA) {
  const query = new URLSearchParams({ ext: extension(file.name) });
  if (onlyA) query.set("only", "la");
  const answer = await (await fetchOk("analyze?" + query, { method: "POST", body: file })).json();
  if (chosenFile() !== file) throw new Error("le fichier a changé, recommencez");
  useRef(onlyA ? answer : answer.ref);
  return answer;
}

function useRef(ref) {
  const weak = ref.level === "faible";
  let text;
  if (weak) {
    text = "Mesure peu fiable";
    if (ref.hz !== 0) text += " (valeur indicative : " + num1(ref.la) + " Hz)";
    text += " : 440 Hz proposé par défaut. Saisissez une autre valeur si vous le souhaitez.";
  } else {
    text =
      "Mesuré : La = " + num1(ref.la) + " Hz, fiabilité " + ref.level +
      " (note repère " + num1(ref.hz) + " Hz, présente " + Math.round(ref.presence * 100) + " % du temps).";
    if (ref.varies) {
      text += " Attention : l'accord change selon les passages, un seul réglage ne conviendra pas partout.";
    }
  }
  studio.measured = true;
  studio.laInfo = text;
  put({ laIn: weak ? 440 : ref.la.toFixed(1) });
}

$("measureLa").addEventListener("click", async () => {
  const file = chosenFile();
  const say = (text) => {
    studio.laInfo = text;
    show();
  };
  if (!file) {
    say("Choisissez d'abord un fichier.");
    return;
  }
  $("measureLa").disabled = true;
  say("Mesure en cours…");
  try {
    await measure(file, true);
  } catch (e) {
    say("Erreur : " + e.message);
  }
  $("measureLa").disabled = false;
});
