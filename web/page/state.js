// ---------------------------------------------------------------- the Studio's state

// The Studio's settings in one place: every control's value as the control holds it (a text, or
// whether a box is ticked), the profile, what each mode and each profile keep apart, and the
// source track's A. The controls' handlers write it; the request, the summary, the brain view and
// the Dream Machine read it; leaving the Dream Machine puts back a copy of it.
const studio = {
  values: {},
  profile: "casque",
  // The settings of each mode, remembered while the other mode is shown.
  kept: modeStarts("casque"),
  // Per profile left behind: { kept, values } of the settings each profile keeps apart.
  saved: {},
  // The source track's A has been measured or typed since the file was chosen.
  measured: false,
  laInfo: "",
  // The measured set that renders use, by the program's label for it; empty: the built-in KEMAR.
  // The program keeps the set itself.
  hrtfSet: "",
};

const read = (el) => (el.type === "checkbox" ? el.checked : el.value);
function write(el, value) {
  if (el.type === "checkbox") el.checked = !!value;
  // Left alone when equal, so that a field being typed in keeps its caret.
  else if (el.value !== String(value)) el.value = value;
}

// Sets controls from the script. Each value goes through its control, so that the state holds
// what the control holds (a slider keeps its value within its range and on its step).
function put(values) {
  for (const id in values) {
    const el = $(id);
    write(el, values[id]);
    studio.values[id] = read(el);
  }
  show();
}

// What a control does when a person changes it, beyond being stored; it gets the value the
// control had before.
const reactions = {
  mode: modeChanged,
  preset: presetChosen,
  materiel: gearChosen,
  tune: tuneChosen,
  laIn: laTyped,
  porteuse: stop,
  battement: stop,
  niveau: stop,
  bin: stop,
};

// Changes a control as a person would (a chip, a programme's mode): what it does follows.
function choose(id, value) {
  const before = studio.values[id];
  put({ [id]: value });
  reactions[id]?.(before);
  show();
}

// A person's change arrives as input, and for a list or a box as change too; what a control does
// gives the same result when done again, so both events may do it.
for (const { id } of CONTROLS) {
  const el = $(id);
  const take = () => {
    const before = studio.values[id];
    studio.values[id] = read(el);
    reactions[id]?.(before);
    show();
  };
  el.addEventListener("input", take);
  el.addEventListener("change", take);
}

// Everything shown from the state beside the controls' own values.
function show() {
  for (const row of CONTROLS) {
    if (row.unit) $(row.id).nextElementSibling.textContent = studio.values[row.id] + row.unit;
  }
  showMode();
  showHrtfSet();
  showTuning();
  showBeats();
}

// Shows the whole state again: after it has been replaced, every control and display follows.
function showAll() {
  showProfile();
  for (const { id } of CONTROLS) write($(id), studio.values[id]);
  show();
}

// Reads what the markup starts with into the state.
function readControls() {
  for (const { id } of CONTROLS) studio.values[id] = read($(id));
}

// The settings the brain view draws: numbers, texts (mode, path) and ticks; an empty field counts
// as the markup's own starting value.
function drawnSettings(values) {
  const drawn = {};
  for (const { id } of CONTROLS.filter((row) => row.drawn)) {
    const value = values[id];
    const text = typeof value === "boolean" || Number.isNaN(Number(value));
    drawn[id] = text ? value : Number(value === "" ? $(id).defaultValue : value);
  }
  return drawn;
}
