// ---------------------------------------------------------------- requests to the program

// Every request of the page goes through here: a lost connection or a refusal becomes an error
// carrying the program's own message, and no body is read before its status has been checked.
async function fetchOk(address, init) {
  let answer;
  try {
    answer = await fetch(address, init);
  } catch {
    throw new Error("Valix ne répond plus : fermez la fenêtre et relancez le programme.");
  }
  if (!answer.ok) throw new Error((await answer.text()).trim() || "réponse " + answer.status);
  return answer;
}
