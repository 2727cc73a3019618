// ---------------------------------------------------------------- 1. Fichier

// Length of the chosen file in seconds, 0 until the browser has read it.
let fileSeconds = 0;
const chosenFile = () => $("file").files[0];
const extension = (name) => name.split(".").pop();

function fileChosen() {
  const file = chosenFile();
  const info = $("info");
  fileSeconds = 0;
  $("result").hidden = true;
  showStatus("");
  // A new file forgets the A measured on the previous one.
  studio.measured = false;
  studio.laInfo = "";
  put({ laIn: 440 });
  $("report").textContent = "";
  $("analyse").disabled = !file;
  showButtons();
  if (!file) {
    info.textContent = "Votre fichier reste sur cet ordinateur.";
    return;
  }
  const text = file.name + " · " + sizeMo(file.size);
  info.textContent = text;
  const probe = new Audio();
  const address = URL.createObjectURL(file);
  probe.preload = "metadata";
  probe.addEventListener("loadedmetadata", () => {
    const seconds = probe.duration;
    if (chosenFile() === file && Number.isFinite(seconds) && seconds > 0) {
      fileSeconds = seconds;
      dmShow();
      info.textContent =
        text + " · " + mmss(seconds) + " · débit moyen env. " + Math.round((file.size * 8) / seconds / 1000) + " kb/s";
    }
    URL.revokeObjectURL(address);
  });
  probe.addEventListener("error", () => URL.revokeObjectURL(address));
  probe.src = address;
}
$("file").addEventListener("change", fileChosen);

const drop = $("drop");
drop.addEventListener("dragover", (e) => {
  e.preventDefault();
  drop.classList.add("over");
});
for (const type of ["dragleave", "drop"]) {
  drop.addEventListener(type, (e) => {
    e.preventDefault();
    drop.classList.remove("over");
  });
}
drop.addEventListener("drop", (e) => {
  const files = e.dataTransfer.files;
  if (!files.length) return;
  const one = new DataTransfer();
  one.items.add(files[0]);
  $("file").files = one.files;
  fileChosen();
});
// A file dropped beside the zone must not replace the page.
for (const type of ["dragover", "drop"]) addEventListener(type, (e) => e.preventDefault());
