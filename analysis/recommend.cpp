/*
 * Turns an analysis's measured bass, treble, channel correlation, crest factor and tempo into
 * recommended control values for the 3D and 8D pages, with a French note for each choice.
 * recommend starts both tables from the headphone defaults, then each measure outside its usual
 * range overrides a few entries and adds a note. The HRTF advice always adds a note. turnSeconds
 * paces the 8D turn on the tempo.
 */
#include "analysis/recommend.h"

#include <cmath>
#include <cstdio>

#include "analysis/analyze.h"

namespace valix {

namespace {

// Headphone defaults of the page's controls.
const settingTable defaults3D = {{"dosage", 80},    {"retard", 10}, {"angle", 60}, {"hauteur", 10},
                                 {"distance", 2.5}, {"piece", 40},  {"salle", 30}};
const settingTable defaults8D = {{"tour", 12},      {"dose8", 85},     {"ecart", 50},
                                 {"elevation", 40}, {"contraste", 60}, {"graves", 120},
                                 {"salle", 18}};

constexpr double beatsPerTurn = 16;
constexpr double shortestTurnSeconds = 8;
constexpr double longestTurnSeconds = 20;
// Below this confidence the tempo is not trusted to pace the turns.
constexpr double tempoConfidenceFloor = 0.1;

}  // namespace

// Doubling or halving keeps the turn a whole power of two of 16 beats; the 8 … 20 s window is
// wider than a factor of two, so exactly one such length fits. Example: 200 BPM gives 4.8 s,
// doubled to 9.6 s; 60 BPM gives 16 s, kept.
double turnSeconds(double tempoBpm) {
  double period = 60 * beatsPerTurn / tempoBpm;
  while (period < shortestTurnSeconds) {
    period *= 2;
  }
  while (period > longestTurnSeconds) {
    period /= 2;
  }
  return std::round(period * 10) / 10;
}

void analysis::recommend() {
  // Both tables are reset first, so every override below applies to the defaults, not to an
  // earlier recommendation.
  D3 = defaults3D;
  D8 = defaults8D;

  if (Bass > 0.4) {
    D8["graves"] = 170;
    Notes.emplace_back("Beaucoup de graves : ils restent davantage au centre.");
  } else if (Bass < 0.08) {
    D8["graves"] = 70;
    Notes.emplace_back("Peu de graves : presque tout le son se déplace.");
  }

  // Treble carries the front/back cues, so little of it asks for more contrast.
  if (Treble < 0.03) {
    D8["contraste"] = 85;
    Notes.emplace_back(
        "Peu d'aigus, or ils servent à distinguer l'avant de l'arrière : contraste renforcé.");
  } else if (Treble > 0.2) {
    D8["contraste"] = 45;
    Notes.emplace_back("Son riche en aigus : contraste avant/arrière modéré.");
  }

  if (Correlation < 0.4) {
    D3["dosage"] = 70;
    D3["angle"] = 45;
    D8["ecart"] = 30;
    Notes.emplace_back("Stéréo déjà large : élargissement réduit.");
  } else if (Correlation > 0.95) {
    D3["angle"] = 75;
    D8["ecart"] = 70;
    Notes.emplace_back("Son presque mono : sources virtuelles plus écartées.");
  }

  if (Crest < 9) {
    D3["salle"] = 22;
    D3["piece"] = 30;
    D8["salle"] = 12;
    Notes.emplace_back("Son très compressé ou dense : moins de réverbération pour rester lisible.");
  } else if (Crest > 18) {
    D3["salle"] = 40;
    D3["piece"] = 55;
    D3["distance"] = 3.2;
    Notes.emplace_back("Son très dynamique : pièce plus grande, source plus lointaine.");
  }

  // Nearly unrelated channels may already be spatialised; a second HRTF pass would blur them.
  HRTF = Correlation >= 0.15;
  Notes.emplace_back(
      HRTF ? "HRTF conseillé : il aide à situer le son devant, derrière, en haut et en bas."
           : "HRTF déconseillé : les deux canaux sont très différents (son peut-être déjà "
             "spatialisé), un second filtrage risque de le brouiller.");

  // Tempo must also be positive, since turnSeconds divides by it.
  if (TempoConf > tempoConfidenceFloor && Tempo > 0) {
    D8["tour"] = turnSeconds(Tempo);
    // snprintf truncates the note to fit these 96 bytes rather than overrun them.
    char note[96];
    std::snprintf(note, sizeof note, "Tempo estimé %.0f BPM : un tour est calé sur la mesure.",
                  Tempo);
    Notes.emplace_back(note);
  }
}

}  // namespace valix
