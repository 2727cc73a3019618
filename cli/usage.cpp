/*
 * Builds the three informative texts that the console prints instead of rendering: the French
 * usage, the versions of the linked libraries, and the Dream Machine catalogue through
 * programmeList. infoText is the single way in, since scan hands it every argument that begins
 * with "-" before looking that argument up in its option table, and a match ends the scan with the
 * text. The usage is one fixed literal. The version text mixes compile-time macros from each
 * library's headers with values read at run time from libebur128, libmysofa and LAME.
 */
#include "cli/usage.h"

#include <FLAC/format.h>
#include <ebur128.h>
#include <httplib.h>
#include <lame/lame.h>
#include <mysofa.h>
#include <taglib/taglib.h>

#include <nlohmann/json.hpp>

#include "cli/programmes.h"

namespace valix {

namespace {

// libebur128 reports the version it was built as.
std::string ebur128Version() {
  // The library call fills the three out-parameters, and std::to_string then writes each part in
  // plain decimal with no padding, joined as major.minor.patch.
  int major = 0, minor = 0, patch = 0;
  ebur128_get_version(&major, &minor, &patch);
  return "libebur128 " + std::to_string(major) + "." + std::to_string(minor) + "." +
         std::to_string(patch);
}

// So does libmysofa.
std::string mysofaVersion() {
  // This has the same shape as ebur128Version, using libmysofa's own call; both helpers stay in
  // the anonymous namespace because only versionText uses them.
  int major = 0, minor = 0, patch = 0;
  mysofa_getversion(&major, &minor, &patch);
  return "libmysofa " + std::to_string(major) + "." + std::to_string(minor) + "." +
         std::to_string(patch);
}

}  // namespace

// The compiler joins the adjacent pieces into one literal, so the text costs nothing to build at
// run time. Nothing ties it to the option table in scan.cpp. Every range written here has to be
// kept in step by hand with that table's setters and with the checks done after the scan, or the
// help will disagree with what the scan accepts.
std::string usageText() {
  // The switch list below must name exactly the options whose table entry takes no value. These
  // are now the eight entries marked false in scan.cpp, so a new switch added there needs its name
  // here too.
  return "Utilisation : valix [options] fichier...\n"
         "              valix\n"
         "\n"
         "Avec des fichiers WAV, MP3 ou FLAC, Valix les rend pour l'écoute au casque\n"
         "(3D puis 8D) et écrit des WAV 24 bits à côté de chacun (nom_3d.wav, nom_8d.wav),\n"
         "avec les étiquettes du fichier (titre, artiste, album, numéros, pochette...).\n"
         "Sans argument, il ouvre sa fenêtre dans un navigateur : un serveur local sur\n"
         "127.0.0.1 affiche son adresse et s'arrête peu après la fermeture de la page.\n"
         "\n"
         "Options (avec une valeur, sauf -r, --hrtf-off, --extrait, --json, --sonie,\n"
         "--programme-432, --programme-sans-duree, --programme-sans-fond) :\n"
         "  --mode 3d|8d    un seul mode (défaut : les deux, 3d puis 8d)\n"
         "  -o sortie.wav   nom du résultat, avec un seul fichier et --mode\n"
         "                  (défaut : nom_3d.wav ou nom_8d.wav à côté du fichier)\n"
         "  --ir-g g.wav    réponses du haut-parleur gauche en 3D (canal 1 : oreille\n"
         "                  gauche, canal 2 : oreille droite), avec --ir-d\n"
         "  --ir-d d.wav    de même pour le haut-parleur droit, avec --ir-g\n"
         "                  (défaut : la pièce virtuelle)\n"
         "  --hrtf f.sofa   jeu HRTF mesuré (fichier SOFA, SimpleFreeFieldHRIR) au lieu\n"
         "                  du KEMAR intégré, en 3D comme en 8D ; sans effet en 3D avec\n"
         "                  --ir-g et --ir-d, qui remplacent la pièce et ses HRTF\n"
         "  --dosage 0..1   part du son spatialisé en 3D (défaut : 0.8)\n"
         "  --retard ms     retard du son direct en 3D, 0 ou plus (défaut : 10)\n"
         "  --salle 0..1    quantité de pièce ; négatif : défaut du mode\n"
         "                  (défaut : 0.3 en 3D, 0.18 en 8D)\n"
         "  --tour s        durée d'un tour en 8D, plus de 0 (défaut : 12)\n"
         "\n"
         "Rendu 3D (valeurs de la fenêtre) :\n"
         "  --distance m    distance des haut-parleurs, 1 à 6 (défaut : 2.5)\n"
         "  --ouverture deg angle de chaque haut-parleur, 10 à 130 (défaut : 60)\n"
         "  --hauteur deg   hauteur des haut-parleurs, -30 à 60 (défaut : 10)\n"
         "  --piece 0..1    taille de la pièce (défaut : 0.4)\n"
         "  --hrtf-off      modèle de tête simple au lieu des mesures HRTF (3D et 8D)\n"
         "Rendu 8D :\n"
         "  --trajet t      sphere, cercle, huit ou vertical (défaut : sphere)\n"
         "  --sens -1..1    1 : sens horaire, -1 : inverse (défaut : 1)\n"
         "  --ecart deg     écart entre les deux sources, 0 à 150 (défaut : 50)\n"
         "  --elevation deg montée et descente, 0 à 80 (défaut : 40)\n"
         "  --contraste 0..1  contraste avant/arrière (défaut : 0.6)\n"
         "  --graves Hz     graves gardés au centre, 0 à 300 (défaut : 120)\n"
         "  --dose8 0..1    part du son en mouvement (défaut : 0.85)\n"
         "Accord, durée et son :\n"
         "  --accord f      432 ou La=432 (le La), Do=528 (le Do), solfeggio=528 ;\n"
         "                  le La d'origine est mesuré sur chaque fichier\n"
         "  --la-origine Hz La d'origine imposé, 415 à 466\n"
         "  --ratio r       décalage de hauteur et de vitesse, 0.8 à 1.25\n"
         "  --duree s       durée du résultat, 30 à 7800 secondes\n"
         "  --extrait       30 secondes seulement, prises au tiers du morceau\n"
         "  --graves-db dB  correction des graves, -9 à 9\n"
         "  --aigus-db dB   correction des aigus, -9 à 9\n"
         "  --battements p,e,n  battements binauraux : porteuse 50 à 1000 Hz,\n"
         "                  écart 0.5 à 40 Hz, niveau 0 à 0.3 (ex. 216,10,0.05)\n"
         "  --fond f,n      fréquence de fond : 20 à 2000 Hz, niveau 0 à 0.3\n"
         "Programmes Dream Machine :\n"
         "  --programme nom applique le programme comme l'onglet Dream Machine : effet,\n"
         "                  HRTF, battements sur 216 Hz, tonalité, fond sonore, durée\n"
         "                  de la séance, format du fichier (FLAC, WAV, sinon MP3 320) ;\n"
         "                  résultat nom_DM_Programme ; une option donnée en plus\n"
         "                  remplace la valeur du programme (--extrait : 30 s)\n"
         "  --programme-432 avec --programme : mesure le La et accorde à 432 Hz\n"
         "  --programme-sans-duree  avec --programme : garde la durée du morceau\n"
         "  --programme-sans-fond   avec --programme : sans fond sonore\n"
         "  --programmes    liste les 81 programmes par catégorie\n"
         "Fichier produit :\n"
         "  --format f      wav, flac ou mp3 (défaut : l'extension de -o, sinon wav)\n"
         "  --frequence Hz  44100, 48000 ou 96000 (défaut : celle du fichier ;\n"
         "                  en MP3 : 44100 ou 48000)\n"
         "  --bits n        16 ou 24 pour WAV et FLAC (défaut : 24)\n"
         "  --debit kb/s    débit MP3 : 320, 256, 192 ou 128 (défaut : 320)\n"
         "  --lufs -30..-5  amène chaque résultat à cette sonie intégrée (-14 pour le\n"
         "                  streaming) sans que sa crête vraie dépasse -1 dBTP, et y\n"
         "                  écrit les étiquettes ReplayGain (défaut : crête à 0.89)\n"
         "  --sonie         affiche la sonie de chaque résultat : LUFS intégrés,\n"
         "                  plage en LU, crête vraie en dBTP\n"
         "Dossiers :\n"
         "  dossier         tous ses fichiers WAV, MP3 et FLAC, l'un après l'autre ;\n"
         "                  un fichier en erreur n'arrête pas les autres\n"
         "  -r              avec les sous-dossiers\n"
         "  --sortie dos    résultats dans ce dossier, sous-dossiers reproduits\n"
         "Analyse :\n"
         "  --analyse f     niveau, tempo, accord et réglages conseillés du fichier f\n"
         "  --json          avec --analyse : le même résultat en JSON\n"
         "\n"
         "  -h, --help      affiche cette aide\n"
         "  --version       affiche la version de Valix et de ses bibliothèques\n"
         "\n"
         "Exemple :\n"
         "  valix --mode 8d --tour 8 chanson.mp3    écrit chanson_8d.wav\n"
         "  valix --mode 3d --accord 432 --format flac -r --sortie rendus musique/\n"
         "  valix --programme \"Day Dream\" --programme-432 chanson.flac\n"
         "\n"
         "Environnement : VALIX_BROWSER nomme le navigateur de la fenêtre (none : aucun).\n"
         "État de sortie : 0 après un succès, 1 après une erreur (dans un dossier :\n"
         "après au moins un fichier en erreur).\n";
}

// VALIX_VERSION must expand to a string literal, because it is joined to its neighbours by
// adjacent-literal concatenation; the same holds for VALIX_MPG123_VERSION and CPPHTTPLIB_VERSION.
// Each library gets one line, its name then its version, ending with a newline.
std::string versionText() {
  // The opening run of literals is a plain character array, so the first + needs a std::string on
  // its right, which is why the libFLAC string is wrapped in std::string. From there every +
  // extends a std::string, and later runs of literals can be added freely. Joining two plain
  // literals with + would not compile.
  return "Valix " VALIX_VERSION
         "\n"
         "libFLAC " +
         std::string(FLAC__VERSION_STRING) +
         "\n"
         // libmpg123 1.31 has no call that reports its version: this is the one built against.
         "mpg123 " VALIX_MPG123_VERSION
         "\n"
         "cpp-httplib " CPPHTTPLIB_VERSION
         "\n"
         "nlohmann::json " +
         std::to_string(NLOHMANN_JSON_VERSION_MAJOR) + "." +
         std::to_string(NLOHMANN_JSON_VERSION_MINOR) + "." +
         std::to_string(NLOHMANN_JSON_VERSION_PATCH) + "\n" + "LAME " + get_lame_version() + "\n" +
         "TagLib " + std::to_string(TAGLIB_MAJOR_VERSION) + "." +
         std::to_string(TAGLIB_MINOR_VERSION) + "." + std::to_string(TAGLIB_PATCH_VERSION) + "\n" +
         ebur128Version() + "\n" + mysofaVersion() + "\n";
}

// The comparison is exact and case-sensitive, so any other spelling falls through to the option
// table and is refused there as unknown. A text is built only on a match, so an ordinary option
// costs just a few string comparisons.
std::optional<std::string> infoText(std::string_view option) {
  if (option == "--help" || option == "-h") return usageText();
  if (option == "--version") return versionText();
  // The catalogue text comes from programmes.h. Like the other two texts, it is returned whole and
  // printed in place of any rendering.
  if (option == "--programmes") return programmeList();
  return std::nullopt;
}

}  // namespace valix
