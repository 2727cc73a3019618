// ---------------------------------------------------------------- 3. Effet: the measured set

// The line under the HRTF box names the set in use; the way back is open once another is used.
function showHrtfSet() {
  $("hrtfUsed").textContent = "Jeu HRTF utilisé : " + (studio.hrtfSet || "KEMAR intégré");
  $("hrtfBack").disabled = !studio.hrtfSet;
}

// A SOFA file goes once to the program, which reads it and keeps it for the session; renders
// then ask for it. A file it refuses leaves the set in use as it was.
async function hrtfChosen() {
  const input = $("hrtfFile");
  const file = input.files[0];
  if (!file) return;
  input.disabled = true;
  $("hrtfInfo").textContent = "Lecture de " + file.name + "…";
  try {
    const reply = await fetchOk("hrtf?" + new URLSearchParams({ nom: file.name }), { method: "POST", body: file });
    studio.hrtfSet = (await reply.json()).libelle;
    $("hrtfInfo").textContent = "";
  } catch (e) {
    $("hrtfInfo").textContent = "Erreur : " + e.message;
  }
  // Emptied, so that choosing the same file again (after going back) sends it again.
  input.value = "";
  input.disabled = false;
  showHrtfSet();
}
$("hrtfFile").addEventListener("change", hrtfChosen);

$("hrtfBack").addEventListener("click", () => {
  studio.hrtfSet = "";
  $("hrtfInfo").textContent = "";
  showHrtfSet();
});
