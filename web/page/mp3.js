// ---------------------------------------------------------------- MP3 export

// Has the program encode its 16-bit WAV result as an MP3 of kbps, with the song's tags; the MP3
// then is the result that the player and the save link fetch. The share done comes from the
// program's progress, as for a render.
async function toMp3(kbps) {
  showStatus("Encodage MP3…");
  const endProgress = followProgress((now) => {
    if (now.phase === "encodage MP3") showStatus("Encodage MP3… " + now.pourcent + " %");
  });
  try {
    await fetchOk("mp3?debit=" + kbps, { method: "POST" });
  } finally {
    endProgress();
  }
}
