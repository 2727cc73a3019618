// ---------------------------------------------------------------- 5. Fréquence en fond, 6. Battements binauraux

function chip(text, click) {
  const button = document.createElement("button");
  button.type = "button";
  button.textContent = text;
  button.addEventListener("click", click);
  return button;
}

// Chip rows bound to a field: one chip per value listed in the row's markup.
const boundChips = [...document.querySelectorAll(".chips[data-for]")].flatMap((row) =>
  row.dataset.v.split(",").map((value) => {
    const button = chip(fr(value) + " Hz", () => choose(row.dataset.for, value));
    row.append(button);
    return { button, id: row.dataset.for, value: +value };
  }),
);
const bandChips = BANDS.map(([name, beat]) => {
  const button = chip(name + " " + fr(beat) + " Hz", () => choose("battement", beat));
  $("bands").append(button);
  return button;
});

function showBeats() {
  const { values } = studio;
  $("tonRows").hidden = !values.ton;
  $("binRows").hidden = !values.bin;
  for (const { button, id, value } of boundChips) button.setAttribute("aria-pressed", +values[id] === value);
  const carrier = +values.porteuse;
  const beat = +values.battement;
  const hz = (v) => fr(+v.toFixed(2)) + " Hz";
  $("earL").textContent = hz(carrier);
  $("earR").textContent = hz(carrier + beat);
  let info = "Réglage libre.";
  BANDS.forEach(([, bandBeat, text], i) => {
    bandChips[i].setAttribute("aria-pressed", beat === bandBeat);
    if (beat === bandBeat) info = text + " Le nom décrit la bande, pas un effet garanti.";
  });
  $("bandInfo").textContent = info;
}

// The beats alone, through the browser's own oscillators: the carrier left, carrier + beat right.
let previewContext = null;
let oscillators = null;
function stop() {
  if (!oscillators) return;
  for (const oscillator of oscillators) oscillator.stop();
  oscillators = null;
  $("listen").textContent = "Pré-écouter les battements seuls";
}
$("listen").addEventListener("click", () => {
  if (oscillators) {
    stop();
    return;
  }
  const carrier = +studio.values.porteuse;
  const beat = +studio.values.battement;
  if (!withinLimits("porteuse", carrier) || !withinLimits("battement", beat)) return;
  previewContext ??= new AudioContext();
  previewContext.resume();
  const merger = new ChannelMergerNode(previewContext, { numberOfInputs: 2 });
  const gain = new GainNode(previewContext, { gain: +studio.values.niveau / 100 });
  merger.connect(gain).connect(previewContext.destination);
  oscillators = [carrier, carrier + beat].map((frequency, ear) => {
    const oscillator = new OscillatorNode(previewContext, { type: "sine", frequency });
    oscillator.connect(merger, 0, ear);
    oscillator.start();
    return oscillator;
  });
  $("listen").textContent = "Arrêter la pré-écoute";
});
