// ---------------------------------------------------------------- render progress

// While a render runs, the program's own account of its phase and share, asked every 300 ms
// and also handed to `seen` when given; a lost answer just leaves the bar where it was. Returns
// the function that ends it.
function followProgress(seen) {
  const box = $("progression");
  const showBar = (percent, phase) => {
    $("barre").style.width = percent + "%";
    box.querySelector(".barre").setAttribute("aria-valuenow", percent);
    $("pourcent").textContent = percent + " %";
    $("phase").textContent = phase;
  };
  showBar(0, "");
  box.hidden = false;
  let asking = false;
  const timer = setInterval(async () => {
    if (asking) return;
    asking = true;
    try {
      const now = await (await fetchOk("progres", { cache: "no-store" })).json();
      if (now.actif && !box.hidden) {
        showBar(now.pourcent, now.phase);
        seen?.(now);
      }
    } catch {
      // The next tick asks again.
    }
    asking = false;
  }, 300);
  return () => {
    clearInterval(timer);
    box.hidden = true;
  };
}
