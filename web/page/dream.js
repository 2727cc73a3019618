// ---------------------------------------------------------------- Dream Machine tab

let dmChosen = null;
let dmCat = "Tous";
// The Studio's state and file when the tab was entered, put back when it is left.
let dmEntered = null;
// The headphones' bass and treble corrections when the tab was entered.
let dmBase = [0, 0];
// Added after the status text (the 432 Hz fallback).
let dmNote = "";

const inDm = () => !$("dm").hidden;
function seconds(entry) {
  const match = /(\d+) min(?: (\d+))?/.exec(entry.length);
  return match ? +match[1] * 60 + +(match[2] ?? 0) : 0;
}
// The programme's length, when the music is to be fitted to it.
const dmSeconds = () => (inDm() && dmChosen && $("dmFit").checked ? seconds(dmChosen) : 0);
function dmFormat() {
  const value = $("dmFormat").value;
  if (value !== "auto") return value;
  const name = (chosenFile()?.name ?? "").toLowerCase();
  return name.endsWith(".flac") ? "flac24" : name.endsWith(".wav") ? "wav24" : "320";
}
// The tab's level list offers the Studio's choices; a target is named after the output format.
$("dmLufs").innerHTML = $("lufs").innerHTML;
const dmLevelText = () => $("dmLufs").selectedOptions[0].text;
// The programme in the saved file's name.
function dmTag() {
  if (!inDm() || !dmChosen) return "";
  return "DM_" + dmChosen.name.replace(/[^\p{L}\p{N} _-]/gu, "").trim().replace(/ +/g, "-");
}
const plain = (text) => text.normalize("NFD").replace(/[\u0300-\u036f]/g, "").toLowerCase();
const shortMode = (entry) => {
  const family = FAM[entry.family];
  return SHORT[family.mode === "8d" ? family.trajet : entry.family];
};

function dmDescribe(entry) {
  const family = FAM[entry.family];
  const fx = family.fx;
  const lines = [family.title, FEEL[entry.family], ""];
  if (family.mode === "8d") {
    lines.push(
      "Mode 8D, trajectoire " + TRAJET[family.trajet],
      "Un tour en " + fx.tour + " s, sens horaire",
      "Dosage " + fx.dose8 + " %, largeur de la source " + fx.ecart + "°",
      "Relief haut / bas " + fx.elevation + "°, contraste avant / arrière " + fx.contraste + " %",
      "Graves au centre sous " + fx.graves + " Hz, réverbération " + fx.salle + " %",
    );
  } else {
    lines.push(
      "Mode 3D, deux enceintes virtuelles fixes",
      "Distance " + fr(fx.distance) + " m, ouverture " + fx.angle + "°, hauteur " + fx.hauteur + "°",
      "Dosage " + fx.dosage + " %, avance du son traité " + fx.retard + " ms",
      "Taille de la pièce " + fx.piece + " %, réverbération " + fx.salle + " %",
    );
  }
  lines.push("HRTF activé", "");
  lines.push(
    "Binaural : " + CARRIER + " Hz à gauche, " + fr(CARRIER + entry.beat) + " Hz à droite (écart " +
      fr(entry.beat) + " Hz), volume " + family.niveau + " %",
    "Tonalité : graves " + dB(family.tone[0]) + ", aigus " + dB(family.tone[1]),
    family.bg ? "Fond sonore : " + family.bg[0] + " Hz à " + family.bg[1] + " %" : "Fond sonore : aucun",
    "Fréquence : " + ORIGIN[entry.source] + (entry.own ? " · la séance a son propre son" : "") +
      (NOTE[entry.name] ? "\n" + NOTE[entry.name] : ""),
  );
  return lines.join("\n");
}

function dmList() {
  const query = plain($("dmSearch").value.trim());
  const shown = ITEMS.filter((e) => (dmCat === "Tous" || e.category === dmCat) && plain(e.name).includes(query));
  const parts = [];
  for (const category of CATEGORIES) {
    const entries = shown.filter((e) => e.category === category);
    if (!entries.length) continue;
    const heading = document.createElement("h4");
    heading.textContent = category + " · " + entries.length;
    const grid = document.createElement("div");
    grid.className = "grid";
    for (const entry of entries) {
      const card = document.createElement("button");
      card.type = "button";
      card.className = "card";
      card.style.setProperty("--c", FAM[entry.family].color);
      card.setAttribute("aria-pressed", entry === dmChosen);
      card.dataset.tip = dmDescribe(entry);
      const name = document.createElement("b");
      name.textContent = entry.name;
      const beat = document.createElement("span");
      beat.className = "beat";
      beat.textContent = fr(entry.beat) + " Hz";
      const tag = document.createElement("span");
      tag.className = "src " + entry.source;
      tag.textContent = ORIGIN[entry.source];
      beat.append(tag);
      const line = document.createElement("small");
      line.textContent = entry.length + " · " + shortMode(entry) + (entry.own ? " · a son propre son" : "");
      card.append(name, beat, line);
      card.addEventListener("click", () => dmChoose(entry));
      grid.append(card);
    }
    parts.push(heading, grid);
  }
  if (!parts.length) {
    const none = document.createElement("p");
    none.className = "n";
    none.textContent = "Aucun programme trouvé.";
    parts.push(none);
  }
  $("dmList").replaceChildren(...parts);
}

// Sets every Studio setting for the programme, over the headphones' starting values. The
// programme's tone correction is added to the headphones' own; the sliders keep the sums
// within their range.
function dmLoad(entry) {
  const family = FAM[entry.family];
  choose("mode", family.mode);
  put({
    ...modeStarts("casque")[family.mode],
    ...family.fx,
    ...(family.mode === "8d" ? { trajet: family.trajet, sens: "1" } : { preset: "equilibre" }),
    eqg: dmBase[0] + family.tone[0],
    eqa: dmBase[1] + family.tone[1],
    hrtf: true,
    tune: "",
    ton: !!family.bg && $("dmTon").checked,
    ...(family.bg ? { tonf: family.bg[0], tonn: family.bg[1] } : {}),
    bin: true,
    porteuse: CARRIER,
    battement: entry.beat,
    niveau: family.niveau,
    format: dmFormat(),
    rate: "0",
    lufs: $("dmLufs").value,
  });
  stop();
}

// The bar under the catalogue: the buttons, and the chosen programme's settings and length.
function dmShow() {
  const entry = dmChosen;
  const file = chosenFile();
  const ready = !!entry && !!file && !busy;
  $("dmGo").disabled = !ready;
  $("dmPreview").disabled = !ready;
  if (!entry) return;
  const family = FAM[entry.family];
  $("dmTitle").textContent = entry.name + " · " + fr(entry.beat) + " Hz";
  $("dmTon").disabled = !family.bg;
  $("dmTonText").textContent = family.bg
    ? "Fond sonore discret " + family.bg[0] + " Hz (" + family.bg[1] + " %)"
    : "Pas de fond sonore pour ce programme";
  const parts = [
    family.title + (family.mode === "8d" ? " (trajectoire " + TRAJET[family.trajet] + ", " + family.fx.tour + " s par tour)" : ""),
    "binaural " + CARRIER + " Hz à gauche, " + fr(CARRIER + entry.beat) + " Hz à droite, volume " + family.niveau + " %",
    "graves " + dB(family.tone[0]) + ", aigus " + dB(family.tone[1]),
    "sortie " + (file ? formatName(dmFormat()) : "selon votre fichier") + ($("dmLufs").value ? ", niveau " + dmLevelText() : ""),
    "séance : " + entry.length,
  ];
  let info = parts.join(" · ") + ".";
  if (entry.own) info += " Coupez le son de l'application avant de lancer le vôtre.";
  if (NOTE[entry.name]) info += " " + NOTE[entry.name];
  if (!file) info += " Choisissez d'abord votre musique (section 1).";
  $("dmInfo").textContent = info;
  const target = seconds(entry);
  $("dmFit").disabled = !target;
  $("dmFitText").textContent = target
    ? "Adapter à la durée de la séance (" + entry.length + ")"
    : "Durée variable : musique laissée telle quelle";
  const have = fileSeconds;
  const short = $("dmShort");
  short.hidden = !(have > 0 && target && Math.abs(have - target) > 5);
  if (short.hidden) return;
  const shorter = have < target;
  short.textContent =
    "Votre musique (" + mmss(have) + ") " +
    ($("dmFit").checked
      ? (shorter ? "sera répétée en boucle jusqu'à " : "sera arrêtée en fondu à ") + entry.length + "."
      : "est plus " + (shorter ? "courte" : "longue") + " que la séance (" + entry.length + ").");
}

function dmChoose(entry) {
  if (busy) return;
  dmChosen = entry;
  dmNote = "";
  dmLoad(entry);
  dmList();
  dmShow();
}

// Entering the tab keeps a copy of the Studio's state and switches to headphones; leaving it
// puts that copy back. The A measured then comes back only if the file is still the same.
function dmTab(on) {
  if (on === inDm() || busy) return;
  if (on) {
    dmEntered = { studio: structuredClone(studio), file: chosenFile() };
    switchProfile("casque");
    dmBase = [+studio.values.eqg, +studio.values.eqa];
  } else {
    Object.assign(studio, dmEntered.studio);
    if (chosenFile() !== dmEntered.file) {
      studio.measured = false;
      studio.values.laIn = "440";
      studio.laInfo = "";
    }
    stop();
    showAll();
  }
  $("dm").hidden = !on;
  $("studio").hidden = on;
  $("go").hidden = on;
  $("tabDm").setAttribute("aria-selected", on);
  $("tabStudio").setAttribute("aria-selected", !on);
  if (on) {
    if (dmChosen) dmLoad(dmChosen);
    dmList();
    dmShow();
  }
}

// Creates the audio of the chosen programme: the whole session, or 30 s of it.
async function dmRender(short) {
  const file = chosenFile();
  if (!dmChosen || !file || busy) return;
  dmLoad(dmChosen);
  dmNote = "";
  if ($("dm432").checked) {
    setBusy(true);
    $("result").hidden = true;
    showStatus("Mesure de l'accord de votre musique…");
    try {
      const ref = await measure(file, true);
      if (ref.level === "faible") {
        dmNote = "Accord de cette musique non mesurable de façon fiable : hauteur d'origine conservée.";
      } else {
        put({ tune: "A432" });
      }
    } catch (e) {
      showStatus("Erreur : " + e.message);
      setBusy(false);
      return;
    }
    setBusy(false);
  }
  submit(short);
}

for (const category of ["Tous", ...CATEGORIES]) {
  const button = chip(category, () => {
    dmCat = category;
    for (const other of $("dmCats").children) other.setAttribute("aria-pressed", other === button);
    dmList();
  });
  button.setAttribute("aria-pressed", category === dmCat);
  $("dmCats").append(button);
}
$("dmSearch").addEventListener("input", dmList);
$("dmFit").addEventListener("change", dmShow);
$("dmTon").addEventListener("change", () => dmChosen && dmLoad(dmChosen));
for (const id of ["dmFormat", "dmLufs"]) {
  $(id).addEventListener("change", () => {
    if (dmChosen) dmLoad(dmChosen);
    dmShow();
  });
}
$("dmGo").addEventListener("click", () => dmRender(false));
$("dmPreview").addEventListener("click", () => dmRender(true));
$("tabDm").addEventListener("click", () => dmTab(true));
$("tabStudio").addEventListener("click", () => dmTab(false));
