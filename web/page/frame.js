// ---------------------------------------------------------------- page frame

const tip = $("tip");

// Shows the tip of the nearest element that has one, above it when there is room, inside the
// window in any case.
function tipFor(target) {
  const el = target instanceof Element ? target.closest("[data-tip]") : null;
  if (!el) {
    tip.hidden = true;
    return;
  }
  tip.textContent = el.dataset.tip;
  tip.classList.toggle("wide", !!el.closest("#dmList"));
  tip.hidden = false;
  const box = el.getBoundingClientRect();
  const size = tip.getBoundingClientRect();
  const width = document.documentElement.clientWidth;
  const height = document.documentElement.clientHeight;
  const left = Math.max(8, Math.min(box.left, width - size.width - 8));
  let top = box.top - size.height - 8;
  if (!(top > 0)) top = box.bottom + 8;
  top = Math.max(8, Math.min(top, height - size.height - 8));
  tip.style.left = left + "px";
  tip.style.top = top + "px";
}
document.addEventListener("pointerover", (e) => tipFor(e.target));
document.addEventListener("focusin", (e) => tipFor(e.target));
// Capture phase, so that scrolling inside the side panel or the dialog hides it too.
for (const type of ["pointerdown", "scroll", "focusout"]) {
  addEventListener(type, () => (tip.hidden = true), true);
}

$("start").addEventListener("click", () => ($("welcome").hidden = true));
for (const button of document.querySelectorAll("[data-about]")) {
  button.addEventListener("click", () => {
    $("about").showModal();
    $("about").querySelector(".dbody").scrollTop = 0;
  });
}
$("aboutClose").addEventListener("click", () => $("about").close());
