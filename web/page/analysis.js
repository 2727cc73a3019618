// ---------------------------------------------------------------- 3. Effet: deep analysis

$("analyse").addEventListener("click", async () => {
  const report = $("report");
  $("analyse").disabled = true;
  report.textContent = "Analyse en cours…";
  try {
    const answer = await measure(chosenFile(), false);
    const d3 = { ...answer.d3 };
    const d8 = { ...answer.d8 };
    // On loudspeakers the effect stays at most where the loudspeaker profile starts.
    if (speakers()) {
      const limit = modeStarts("hp");
      d3.dosage = Math.min(d3.dosage, limit["3d"].dosage);
      d3.salle = Math.min(d3.salle, limit["3d"].salle);
      d8.dose8 = limit["8d"].dose8;
      d8.salle = limit["8d"].salle;
    }
    const starts = modeStarts("casque");
    studio.kept["3d"] = { ...starts["3d"], ...d3 };
    studio.kept["8d"] = { ...starts["8d"], ...d8 };
    put({
      hrtf: answer.hrtf && !speakers(),
      ...d3,
      ...d8,
      salle: studio.kept[studio.values.mode].salle,
      preset: "equilibre",
    });
    const share = (v) => Math.round(v * 100) + " %";
    const lines = [
      "Niveau " + num1(answer.level) + " dB, dynamique " + num1(answer.crest) + " dB, graves " +
        share(answer.bass) + ", aigus " + share(answer.treble) + ".",
      ...(answer.sonie ? [answer.sonie.texte] : []),
      answer.tempoConf > 0.1 ? "Tempo estimé : " + Math.round(answer.tempo) + " BPM." : "Tempo non détecté.",
      answer.ref.level !== "faible"
        ? "Accord estimé : La = " + num1(answer.la) + " Hz (fiabilité " + answer.ref.level + ")."
        : "Accord non détecté de façon fiable.",
      ...answer.notes,
      "Réglages 3D et 8D mis à jour pour : " + (speakers() ? "enceintes" : "écouteurs") +
        " (estimations à ajuster à l'oreille).",
    ];
    report.textContent = lines.join("\n");
  } catch (e) {
    report.textContent = "Erreur : " + e.message;
  }
  $("analyse").disabled = !chosenFile();
});
