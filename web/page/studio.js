// ---------------------------------------------------------------- 2. Écoute

const speakers = () => studio.profile === "hp";

function showDeviceNote() {
  $("deviceNote").textContent = speakers() ? HPNOTE : "";
}

// The profile's chip, note and gear list.
function showProfile() {
  for (const button of $("profiles").children) {
    button.setAttribute("aria-pressed", button.dataset.profile === studio.profile);
  }
  showDeviceNote();
  $("materiel").replaceChildren(...GEAR[studio.profile].map(([name], i) => new Option(name, i)));
}

// Each profile keeps its own effect settings, HRTF, gear, tone and preset: the one left is
// stored, the other one comes back as it was left, or at its starting values the first time.
function switchProfile(name) {
  if (name === studio.profile) return;
  const { values } = studio;
  const mode = values.mode;
  const modeIds = Object.keys(modeStarts(studio.profile)[mode]);
  studio.kept[mode] = Object.fromEntries(modeIds.map((id) => [id, +values[id]]));
  studio.saved[studio.profile] = {
    kept: structuredClone(studio.kept),
    values: Object.fromEntries(CONTROLS.filter(perProfile).map(({ id }) => [id, values[id]])),
  };
  studio.profile = name;
  const record = studio.saved[name] ?? { kept: modeStarts(name), values: profileStarts(name) };
  studio.kept = structuredClone(record.kept);
  showProfile();
  put({ ...studio.kept["3d"], ...studio.kept["8d"], salle: studio.kept[mode].salle, ...record.values });
}
for (const button of $("profiles").children) {
  button.addEventListener("click", () => switchProfile(button.dataset.profile));
}

function gearChosen() {
  const [, bass, treble] = GEAR[studio.profile][studio.values.materiel];
  put({ eqg: bass, eqa: treble });
}

$("testLR").addEventListener("click", () => {
  const context = new AudioContext();
  const gain = new GainNode(context, { gain: 0.15 });
  const panner = new StereoPannerNode(context);
  gain.connect(panner).connect(context.destination);
  const start = context.currentTime;
  for (const [pan, delay, side] of [[-1, 0, "gauche"], [1, 0.9, "droite"]]) {
    const oscillator = new OscillatorNode(context, { type: "sine", frequency: 500 });
    oscillator.connect(gain);
    panner.pan.setValueAtTime(pan, start + delay);
    oscillator.start(start + delay);
    oscillator.stop(start + delay + 0.6);
    setTimeout(() => ($("deviceNote").textContent = "Son à " + side), delay * 1000);
  }
  setTimeout(() => {
    showDeviceNote();
    context.close();
  }, 1900);
});

// ---------------------------------------------------------------- 3. Effet

// The reverberation slider is the one control that both modes share: each mode keeps its own.
function modeChanged(before) {
  studio.kept[before].salle = +studio.values.salle;
  put({ salle: studio.kept[studio.values.mode].salle });
}

function showMode() {
  const mode = studio.values.mode;
  for (const row of document.querySelectorAll(".d3")) row.hidden = mode !== "3d";
  for (const row of document.querySelectorAll(".d8")) row.hidden = mode !== "8d";
}

$("reset").addEventListener("click", () => {
  const mode = studio.values.mode;
  const values = modeStarts(studio.profile)[mode];
  studio.kept[mode] = { ...values };
  const choices = mode === "3d" ? { preset: "equilibre" } : { trajet: "sphere", sens: "1" };
  put({ hrtf: profileStarts(studio.profile).hrtf, ...values, ...choices });
});

function presetChosen() {
  put({ ...modeStarts(studio.profile)["3d"], ...PRESETS[studio.values.preset] });
}
