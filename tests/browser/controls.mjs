// Page helpers shared by the Studio tests: moving controls as a user does, reading them back,
// watching the requests the page sends, and running one transform to its end.
import { join } from "node:path";

// Moves a slider or types into a field: the page listens to input (and change for some controls).
export function slide(page, id, value) {
  return page.evaluate(
    ([id, value]) => {
      const el = document.getElementById(id);
      el.value = value;
      el.dispatchEvent(new Event("input", { bubbles: true }));
      el.dispatchEvent(new Event("change", { bubbles: true }));
    },
    [id, String(value)],
  );
}

// The numeric values of several controls, shown or hidden.
export function numbers(page, ids) {
  return page.evaluate((ids) => Object.fromEntries(ids.map((id) => [id, +document.getElementById(id).value])), ids);
}

export const text = (page, selector) => page.locator(selector).evaluate((el) => el.textContent);

// Every request to one route, as parsed URLs, in the order the page sent them.
export function watchRequests(page, route) {
  const seen = [];
  page.on("request", (request) => {
    const url = new URL(request.url());
    if (url.pathname.endsWith("/" + route)) seen.push(url);
  });
  return seen;
}

// Every text that the element matching selector shows from now on, in order: a watcher in the
// page hands each one to the test as it appears, so that passing states are kept too.
let watchers = 0;
export async function recordTexts(page, selector) {
  const seen = [];
  const binding = `valixTestText${++watchers}`;
  await page.exposeFunction(binding, (text) => seen.push(text));
  await page.locator(selector).evaluate((el, binding) => {
    new MutationObserver(() => window[binding](el.textContent)).observe(el, {
      childList: true,
      characterData: true,
      subtree: true,
    });
  }, binding);
  return seen;
}

// Clicks button and waits for the first text of the status element, from the click on, that
// matches pattern, then for the button to be usable again; returns that text. The watch is set
// before the click, so an ending shown before it is never taken for this one's.
export async function clickUntil(page, button, status, pattern, timeout = 60_000) {
  const watch = await page.locator(status).evaluateHandle((el, source) => {
    const wanted = new RegExp(source);
    const ended = new Promise((resolve) => {
      const observer = new MutationObserver(() => {
        if (!wanted.test(el.textContent)) return;
        observer.disconnect();
        resolve(el.textContent);
      });
      observer.observe(el, { childList: true, characterData: true, subtree: true });
    });
    return { ended };
  }, pattern.source);
  await page.click(button);
  const ended = watch.evaluate((w) => w.ended);
  ended.catch(() => {});
  let timer;
  const late = new Promise((_, reject) => {
    timer = setTimeout(() => reject(new Error(`${status}: nothing matching ${pattern} within ${timeout} ms`)), timeout);
  });
  try {
    const text = await Promise.race([ended, late]);
    await page.waitForFunction((button) => !document.querySelector(button).disabled, button, { timeout });
    return text;
  } finally {
    clearTimeout(timer);
    await watch.dispose();
  }
}

// The status texts that end a click on "Transformer", successful or not.
const settled = /^(Terminé : |Extrait prêt \(30 s\) : |Erreur : |Vérifiez le « La d'origine »)/;

// Clicks "Transformer" and waits until the page has finished with that click; returns the status.
export const transform = (page, timeout) => clickUntil(page, "#go", "#status", settled, timeout);

// Saves the result through its link, as the browser's download would, into dir.
export async function saveResult(page, dir) {
  const [download] = await Promise.all([page.waitForEvent("download"), page.click("#save")]);
  const path = join(dir, download.suggestedFilename());
  await download.saveAs(path);
  return { path, name: download.suggestedFilename() };
}
