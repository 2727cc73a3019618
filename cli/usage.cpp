#include "cli/usage.h"

#include <FLAC/format.h>
#include <httplib.h>
#include <mysofa.h>
#include <openssl/crypto.h>

#include <nlohmann/json.hpp>

namespace valix {

namespace {

std::string mysofaVersion() {
  int major = 0, minor = 0, patch = 0;
  mysofa_getversion(&major, &minor, &patch);
  return std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
}

}  // namespace

std::string usageText() {
  return "Utilisation : valix [options] fichier...\n"
         "              valix\n"
         "\n"
         "Avec des fichiers WAV, MP3 ou FLAC, Valix les rend pour l'écoute au casque\n"
         "(3D puis 8D) et écrit des WAV 24 bits à côté de chacun (nom_3d.wav, nom_8d.wav).\n"
         "Sans argument, il ouvre sa fenêtre dans un navigateur : un serveur local sur\n"
         "127.0.0.1 affiche son adresse et s'arrête peu après la fermeture de la page.\n"
         "\n"
         "Options (chacune suivie de sa valeur) :\n"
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
         "  -h, --help      affiche cette aide\n"
         "  --version       affiche la version de Valix et de ses bibliothèques\n"
         "\n"
         "Exemple :\n"
         "  valix --mode 8d --tour 8 chanson.mp3    écrit chanson_8d.wav\n"
         "\n"
         "Environnement : VALIX_BROWSER nomme le navigateur de la fenêtre (none : aucun).\n"
         "État de sortie : 0 après un succès, 1 après une erreur.\n";
}

std::string versionText() {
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
         std::to_string(NLOHMANN_JSON_VERSION_PATCH) +
         "\n"
         "OpenSSL " +
         OpenSSL_version(OPENSSL_VERSION_STRING) + "\n" + "libmysofa " + mysofaVersion() + "\n";
}

std::optional<std::string> infoText(std::string_view option) {
  if (option == "--help" || option == "-h") return usageText();
  if (option == "--version") return versionText();
  return std::nullopt;
}

}  // namespace valix
