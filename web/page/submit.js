// ---------------------------------------------------------------- Transformer: request and result

// Keeps the program alive while this page is open; the browser reconnects by itself.
new EventSource("alive");

// Read by the brain view: the result's activity bytes and settings, and the controls' settings.
window.activity = null;
window.rendered = null;
window.settings = () => drawnSettings(studio.values);

// Address of the result shown: the program's result route, dated so that no copy is reused.
let url = "";
// A render or a measurement of the A is running: one at a time.
let busy = false;

// The buttons that start work, in the Studio and in the Dream Machine.
function showButtons() {
  $("go").disabled = busy || !chosenFile();
  dmShow();
}
function setBusy(on) {
  busy = on;
  showButtons();
}

// The status line, mirrored in the Dream Machine's with its note; a finished render shown
// from the Dream Machine is brought into view, smoothly unless the user asked for less motion.
const calm = matchMedia("(prefers-reduced-motion: reduce)");
function showStatus(text) {
  $("status").textContent = text;
  $("dmStatus").textContent = text + (dmNote && inDm() ? " " + dmNote : "");
  if (inDm() && !$("result").hidden && /^(Terminé|Extrait prêt)/.test(text)) {
    $("result").scrollIntoView({ behavior: calm.matches ? "instant" : "smooth", block: "center" });
  }
}

// The render request's keys for an output format.
const outputKeys = (format) => ({
  bits: format.endsWith("24") ? 24 : 16,
  flac: format.startsWith("flac") ? 1 : 0,
  mp3: format.startsWith("wav") || format.startsWith("flac") ? 0 : 1,
});

// The render request's keys for the HRTF: the box, and the measured set when it is heard.
const hrtfKeys = ({ values, hrtfSet }) => ({ hrtf: +values.hrtf, ...(values.hrtf && hrtfSet ? { jeu: 1 } : {}) });

// The query of a render order, row by row of the controls' table.
function renderQuery(order) {
  const { values } = order;
  const query = new URLSearchParams({ ext: extension(order.file.name) });
  for (const row of CONTROLS) {
    if (row.under && !values[row.under]) continue;
    if (row.send) {
      for (const [key, value] of Object.entries(row.send(order))) query.set(key, value);
    } else if (row.scale) {
      const value = values[row.id];
      query.set(row.id, typeof value === "boolean" ? +value : row.scale === 1 ? value : +value / row.scale);
    }
  }
  if (order.seconds) query.set("duree", order.seconds);
  if (order.excerpt) query.set("extrait", 1);
  return query;
}

// The name the result is saved under: the file's, the programme or the mode, the excerpt.
function resultName(order) {
  const { format, mode } = order.values;
  const ext = format.startsWith("flac") ? ".flac" : format.startsWith("wav") ? ".wav" : ".mp3";
  const base = order.file.name.replace(/\.[^.]*$/, "");
  return base + "_" + (order.tag || mode) + (order.excerpt ? "_extrait" : "") + ext;
}

// The summary's words for a control: its row's label and its value as shown, in lower case.
function describe(id, values) {
  const el = $(id);
  const label = el.closest("label").firstElementChild.textContent.toLowerCase();
  if (el.tagName !== "SELECT") return label + " " + values[id] + CONTROLS.find((row) => row.id === id).unit;
  return label + " " + [...el.options].find((option) => option.value === values[id]).text.toLowerCase();
}
const pagePlace = (a, b) => (a.compareDocumentPosition(b) & Node.DOCUMENT_POSITION_FOLLOWING ? -1 : 1);

// What the result was made with, in the words of the page.
function summary(order, answer, size) {
  const { values, tune, seconds } = order;
  const mode = values.mode;
  const settings = CONTROLS.filter((row) => row.mode === mode && row.scale)
    .map((row) => $(row.id))
    .sort(pagePlace)
    .map((el) => describe(el.id, values));
  let extras = "";
  if (values.bin) {
    extras +=
      ", battements binauraux " + values.porteuse + " Hz / écart " + values.battement +
      " Hz à " + values.niveau + " %";
  }
  if (values.ton) extras += ", fond " + values.tonf + " Hz à " + values.tonn + " %";
  if (seconds) extras += ", durée adaptée à la séance (" + mmss(seconds) + ")";
  const { bits, flac, mp3 } = outputKeys(values.format);
  const wav = !flac && !mp3;
  const gear = GEAR[order.profile][values.materiel][0];
  const level = values.lufs ? ", niveau " + [...$("lufs").options].find((o) => o.value === values.lufs).text : "";
  return (
    mode.toUpperCase() + " : " + settings.join(", ") +
    ", réverbération " + values.salle + " %, " + tune.text + extras +
    ", HRTF " + (values.hrtf ? "activé" : "désactivé") +
    (answer.jeu ? ", jeu HRTF " + answer.jeu : "") + ", " +
    (order.profile === "hp" ? "profil enceintes : " : "profil écouteurs : ") + gear.toLowerCase() +
    " (graves " + values.eqg + " dB, aigus " + values.eqa + " dB). Sortie : " + formatName(values.format) + level +
    (wav ? ", " + Math.round((answer.rate * 2 * bits) / 1000) + " kb/s" : "") +
    ", " + answer.rate / 1000 + " kHz (original : " + answer.source / 1000 + " kHz), " + sizeMo(size) + "."
  );
}

// The lines that compare the file made with what was asked, and its loudness.
function checkLines(order, check, sonie) {
  const lines = [];
  if (order.values.tune) {
    const { base, tune } = order;
    lines.push("La d'origine utilisé : " + num1(base) + " Hz, décalage " + num1((tune.ratio - 1) * 100) + " %.");
    lines.push(
      check.laConf > 0
        ? "Fichier produit mesuré : La = " + num1(check.la) + " Hz (attendu " + num1(base * tune.ratio) + " Hz)."
        : "Fichier produit : accord non mesurable de façon fiable sur ce son.",
    );
  }
  for (const tone of check.tones ?? []) {
    lines.push(
      tone.name + " : " + num1(tone.measured) + " Hz mesuré (demandé " + num1(tone.expected) +
        " Hz), niveau " + Math.round(tone.db) + " dB.",
    );
  }
  if (sonie) lines.push(sonie.texte);
  return lines.length ? "Vérification du fichier produit :\n" + lines.join("\n") : "";
}

// Sends the order and fetches what its result needs: the address to play, its size and the
// activity bytes.
async function requestRender(order) {
  const endProgress = followProgress();
  const answer = await fetchOk("render?" + renderQuery(order), { method: "POST", body: order.file })
    .then((reply) => reply.json())
    .finally(endProgress);
  if (outputKeys(order.values.format).mp3) await toMp3(+order.values.format);
  url = "result?" + Date.now();
  const head = await fetchOk("result", { method: "HEAD", cache: "no-store" });
  const size = +head.headers.get("Content-Length");
  const bytes = await fetchOk("activite", { cache: "no-store" });
  window.activity = new Uint8Array(await bytes.arrayBuffer());
  return { answer, size };
}

function showResult(order, { answer, size }) {
  const name = resultName(order);
  $("player").src = url;
  $("save").href = url;
  $("save").download = name;
  $("used").textContent = summary(order, answer, size);
  window.rendered = drawnSettings(order.values);
  $("check").textContent = checkLines(order, answer.check, answer.sonie);
  $("result").hidden = false;
  showStatus((order.excerpt ? "Extrait prêt (30 s) : " : "Terminé : ") + name);
}

// Renders the chosen file with the Studio's settings: the whole track, or 30 s of it.
async function submit(excerpt) {
  const file = chosenFile();
  if (!file || busy) return;
  setBusy(true);
  let tune;
  try {
    // A tuning needs the source track's A: the first click only measures it, for the person to
    // check before clicking again.
    if (studio.values.tune && !studio.measured) {
      showStatus("Mesure de l'accord du morceau original…");
      await measure(file, true);
      showStatus("Vérifiez le « La d'origine » dans la section Accordage, puis cliquez à nouveau.");
      setBusy(false);
      return;
    }
    tune = tuning();
  } catch (e) {
    showStatus("Erreur : " + e.message);
    setBusy(false);
    return;
  }
  // Everything that describes the result is taken now, as it is sent.
  const order = {
    file,
    values: structuredClone(studio.values),
    profile: studio.profile,
    hrtfSet: studio.hrtfSet,
    tune,
    base: laBase(),
    seconds: excerpt ? 0 : dmSeconds(),
    excerpt,
    tag: dmTag(),
  };
  stop();
  window.activity = null;
  // Nothing plays the old result, and the player's download of it, which keeps the program's
  // other routes waiting, is abandoned.
  const player = $("player");
  player.removeAttribute("src");
  player.load();
  $("result").hidden = true;
  showStatus("Traitement en cours. Pour un fichier long, comptez plusieurs minutes et gardez la fenêtre ouverte…");
  try {
    showResult(order, await requestRender(order));
  } catch (e) {
    window.activity = null;
    $("result").hidden = true;
    showStatus("Erreur : " + e.message);
  }
  setBusy(false);
}
$("go").addEventListener("click", () => submit(false));
$("preview").addEventListener("click", () => submit(true));
