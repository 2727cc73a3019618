#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <csignal>
#include <thread>

#include <array>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <numbers>

#include "audio/read.h"
#include "audio/writeWAV.h"
#include "consoleRun.h"

extern char** environ;

namespace valix {

namespace fs = std::filesystem;

namespace {

class consoleRoad : public consoleFolder {
 protected:
  // Half a second of a 440 Hz tone on the left and 660 Hz on the right.
  void writeTone(const std::string& name, int rateHz = 16000) {
    stereo x;
    for (int c = 0; c < 2; ++c) {
      x.ch[c].resize(rateHz / 2);
      for (std::size_t i = 0; i < x.ch[c].size(); ++i)
        x.ch[c][i] = static_cast<float>(0.5 * std::sin(2 * std::numbers::pi * (440 + 220 * c) *
                                                       static_cast<double>(i) / rateHz));
    }
    ASSERT_TRUE(writeWAVFile((dir / name).string(), rateHz, 16, x));
  }
};

TEST_F(consoleRoad, droppedFileRendersBothModesAndWaits) {
  writeTone("song.wav");
  const auto c = runValix(dir, "song.wav");
  EXPECT_EQ(
      c.out,
      "Traitement 3d : song.wav\nCréé : song_3d.wav\nTraitement 8d : song.wav\nCréé : song_8d.wav\n"
      "\nAppuyez sur Entrée pour fermer.");
  EXPECT_EQ(c.status, 0);
  for (const char* name : {"song_3d.wav", "song_8d.wav"}) {
    const auto track = read((dir / name).string());
    ASSERT_TRUE(track) << name;
    EXPECT_EQ(track->rateHz, 16000);
    EXPECT_EQ(bytesOf(dir / name).substr(34, 2), std::string("\x18\x00", 2)) << "24 bits";
    double peak = 0;
    for (const auto& ch : track->x.ch)
      for (double v : ch) peak = std::max(peak, std::abs(v));
    EXPECT_NEAR(peak, 0.89, 1e-6) << name;
  }
}

TEST_F(consoleRoad, optionsSuppressThePromptAndNameOutputsPerFile) {
  writeTone("a.wav");
  writeTone("b.wav");
  const auto c = runValix(dir, "--mode 8d a.wav --tour 4 b.wav");
  EXPECT_EQ(c.out,
            "Traitement 8d : a.wav\nCréé : a_8d.wav\nTraitement 8d : b.wav\nCréé : b_8d.wav\n");
  EXPECT_EQ(c.status, 0);
  EXPECT_TRUE(fs::exists(dir / "a_8d.wav"));
  EXPECT_FALSE(fs::exists(dir / "a_3d.wav"));
}

TEST_F(consoleRoad, refusesToOverwriteTheInputUnderAnySpelling) {
  writeTone("a.wav");
  fs::create_directories(dir / "sub");
  const std::string before = bytesOf(dir / "a.wav");
  for (const char* args : {"--mode 3d -o a.wav a.wav", "--mode 3d -o ./sub/../a.wav a.wav"}) {
    const auto c = runValix(dir, args);
    EXPECT_EQ(c.out, "Traitement 3d : a.wav\nErreur : la sortie écraserait le fichier d'entrée\n")
        << args;
    EXPECT_EQ(c.status, 1);
    EXPECT_EQ(bytesOf(dir / "a.wav"), before);
  }
}

TEST_F(consoleRoad, anErrorStopsTheRunAfterEarlierResults) {
  writeTone("a.wav");
  const auto c = runValix(dir, "a.wav missing.wav");
  EXPECT_EQ(
      c.out.rfind("Traitement 3d : a.wav\nCréé : a_3d.wav\nTraitement 8d : a.wav\nCréé : a_8d.wav\n"
                  "Traitement 3d : missing.wav\nErreur : missing.wav: ",
                  0),
      0u)
      << c.out;
  EXPECT_TRUE(c.out.ends_with("\n\nAppuyez sur Entrée pour fermer.")) << c.out;
  EXPECT_EQ(c.status, 1);
  EXPECT_TRUE(fs::exists(dir / "a_8d.wav"));
}

TEST_F(consoleRoad, validationErrorsWriteNothing) {
  writeTone("a.wav");
  const auto c = runValix(dir, "-o out.wav a.wav");
  EXPECT_EQ(c.out, "Erreur : -o demande un seul fichier et --mode\n");
  EXPECT_EQ(c.status, 1);
  EXPECT_FALSE(fs::exists(dir / "out.wav"));
}

// A measured set is read once, named, and used for every file and mode; a set that cannot be used
// stops the run before anything is rendered.
TEST_F(consoleRoad, hrtfSetIsReadOnceBeforeAnyRendering) {
  const fs::path kemar = "/usr/share/libmysofa/MIT_KEMAR_normal_pinna.sofa";
  if (!fs::exists(kemar)) GTEST_SKIP() << "MIT KEMAR measurements absent: " << kemar;
  writeTone("a.wav");
  writeTone("b.wav");
  const auto c = runValix(dir, "--hrtf " + kemar.string() + " a.wav b.wav");
  EXPECT_EQ(c.out,
            "Jeu HRTF : MIT_KEMAR_normal_pinna.sofa (710 directions, 44100 Hz)\n"
            "Traitement 3d : a.wav\nCréé : a_3d.wav\nTraitement 8d : a.wav\nCréé : a_8d.wav\n"
            "Traitement 3d : b.wav\nCréé : b_3d.wav\nTraitement 8d : b.wav\nCréé : b_8d.wav\n");
  EXPECT_EQ(c.status, 0);

  { std::ofstream(dir / "notes.sofa") << "pas du HDF5"; }
  const struct {
    const char* args;
    const char* out;
  } refused[] = {
      {"--hrtf notes.sofa a.wav",
       "Erreur : jeu HRTF illisible : ce n'est pas un fichier SOFA (HDF5)\n"},
      {"--mode 8d --hrtf absent.sofa b.wav",
       "Erreur : jeu HRTF illisible : absent.sofa: No such file or directory\n"},
  };
  for (const auto& r : refused) {
    for (const char* name : {"a_3d.wav", "a_8d.wav", "b_8d.wav"}) fs::remove(dir / name);
    const auto bad = runValix(dir, r.args);
    EXPECT_EQ(bad.out, r.out) << r.args;
    EXPECT_EQ(bad.status, 1) << r.args;
    for (const char* name : {"a_3d.wav", "a_8d.wav", "b_8d.wav"})
      EXPECT_FALSE(fs::exists(dir / name)) << r.args << ": " << name;
  }
}

// Far below the usual rates, bringing the HRTF set to the track's rate would take gigabytes and
// minutes: such a file is refused after reading, before any rendering.
TEST_F(consoleRoad, refusesRatesOutsideTheEnginesRange) {
  writeTone("low.wav", 7999);
  const auto c = runValix(dir, "--mode 8d low.wav");
  EXPECT_EQ(c.out,
            "Traitement 8d : low.wav\nErreur : fréquence d'échantillonnage non prise en charge : "
            "7999 Hz\n");
  EXPECT_EQ(c.status, 1);
  EXPECT_FALSE(fs::exists(dir / "low_8d.wav"));
}

// A 64-bit float file whose samples no 32-bit sample can hold is refused, as an overflowing room
// level is, instead of being rendered as silence with status 0.
TEST_F(consoleRoad, float64SamplesBeyondThe32BitRangeAreRefused) {
  const std::vector<double> samples = {0.5, -0.5, 1e300, 0.25};  // two stereo frames
  std::string file = "RIFF";
  auto le = [&file](std::uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) file += static_cast<char>((v >> (8 * i)) & 0xff);
  };
  le(36 + 8 * samples.size(), 4);
  file += "WAVEfmt ";
  le(16, 4);          // "fmt " body size
  le(3, 2);           // IEEE float
  le(2, 2);           // channels
  le(16000, 4);       // Hz
  le(16000 * 16, 4);  // bytes per second
  le(16, 2);          // bytes per frame
  le(64, 2);          // bits per sample
  file += "data";
  le(8 * samples.size(), 4);
  for (double v : samples) le(std::bit_cast<std::uint64_t>(v), 8);
  { std::ofstream(dir / "huge.wav", std::ios::binary) << file; }
  const auto c = runValix(dir, "--mode 8d huge.wav");
  EXPECT_EQ(
      c.out,
      "Traitement 8d : huge.wav\nErreur : rendu impossible : valeurs trop grandes (réglage ou "
      "fichier hors limites)\n");
  EXPECT_EQ(c.status, 1);
  EXPECT_FALSE(fs::exists(dir / "huge_8d.wav"));
}

TEST_F(consoleRoad, impulseResponseFilesDriveThe3DMode) {
  writeTone("a.wav");
  // Identity responses: left loudspeaker to the left ear only, right to the right ear only.
  stereo g, d;
  g.ch = {channelData{1.0f}, channelData{0.0f}};
  d.ch = {channelData{0.0f}, channelData{1.0f}};
  ASSERT_TRUE(writeWAVFile((dir / "g.wav").string(), 16000, 24, g));
  ASSERT_TRUE(writeWAVFile((dir / "d.wav").string(), 16000, 24, d));
  const auto c = runValix(dir, "--mode 3d --ir-g g.wav --ir-d d.wav --dosage 1 -o out.wav a.wav");
  ASSERT_EQ(c.status, 0) << c.out;
  const auto in = read((dir / "a.wav").string());
  const auto out = read((dir / "out.wav").string());
  ASSERT_TRUE(in && out);
  ASSERT_GE(out->x.frames(), in->x.frames());
  // With the spatialised share at 1 the output is the input scaled to a peak of 0.89: the
  // ratio of left samples is constant (up to 24-bit and 16-bit rounding).
  double peak = 0;
  for (const auto& ch : in->x.ch)
    for (double v : ch) peak = std::max(peak, std::abs(v));
  const double scale = 0.89 / peak;
  for (std::size_t i = 100; i < in->x.frames(); i += 97)
    for (int ch = 0; ch < 2; ++ch)
      EXPECT_NEAR(out->x.ch[ch][i], in->x.ch[ch][i] * scale, 2e-4) << i;

  const auto missing = runValix(dir, "--mode 3d --ir-g g.wav --ir-d nope.wav -o out2.wav a.wav");
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.out.find("Erreur : nope.wav: "), std::string::npos) << missing.out;
  EXPECT_FALSE(fs::exists(dir / "out2.wav"));
}

}  // namespace

// A disk that fills up during the write (a 256 KiB file-size limit, SIGXFSZ ignored, so the
// write fails with EFBIG): the error is reported and the earlier file of that name stays whole.
TEST_F(consoleRoad, failedWriteKeepsTheEarlierOutput) {
  writeTone("a.wav", 44100);
  const std::string earlier = "an earlier result";
  { std::ofstream(dir / "out.wav") << earlier; }
  const auto c = runValix(dir, "--mode 8d -o out.wav a.wav", "&1", "ulimit -f 512; trap '' XFSZ;");
  EXPECT_EQ(c.out,
            std::string("Traitement 8d : a.wav\nErreur : out.wav: ") + std::strerror(EFBIG) + "\n");
  EXPECT_EQ(c.status, 1);
  EXPECT_EQ(bytesOf(dir / "out.wav"), earlier);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), {}), 2)
      << "a temporary file was left behind";
}

// A full disk (/dev/full fails every write with ENOSPC) is told in French.
TEST_F(consoleRoad, fullDiskIsToldInFrench) {
  writeTone("a.wav");
  const auto c = runValix(dir, "--mode 3d -o /dev/full a.wav");
  EXPECT_EQ(c.out,
            "Traitement 3d : a.wav\nErreur : plus de place sur le disque pour le résultat\n");
  EXPECT_EQ(c.status, 1);
}

// Ctrl-C, SIGTERM or SIGHUP as soon as the output starts to be written: the run ends with
// status 128 + signal and the earlier file of that name stays whole, with nothing beside it.
TEST_F(consoleRoad, signalDuringTheWriteKeepsTheEarlierOutput) {
  // 30 s at 48 kHz: 8.6 MB to write, with identity responses so that the render is quick.
  const int rateHz = 48000;
  stereo x, g, d;
  for (auto& ch : x.ch) ch.assign(30 * rateHz, 0.25f);
  g.ch = {channelData{1.0f}, channelData{0.0f}};
  d.ch = {channelData{0.0f}, channelData{1.0f}};
  ASSERT_TRUE(writeWAVFile((dir / "a.wav").string(), rateHz, 16, x));
  ASSERT_TRUE(writeWAVFile((dir / "g.wav").string(), rateHz, 24, g));
  ASSERT_TRUE(writeWAVFile((dir / "d.wav").string(), rateHz, 24, d));
  const std::string earlier = "an earlier result";
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    {
      std::ofstream(dir / "out.wav") << earlier;
    }
    const auto before = std::distance(fs::directory_iterator(dir), {});
    const std::string exe = VALIX_EXE;
    std::vector<std::string> args = {exe,      "--mode", "3d", "--ir-g",  "g.wav",
                                     "--ir-d", "d.wav",  "-o", "out.wav", "a.wav"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addchdir_np(&files, dir.c_str());
    posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    ASSERT_EQ(posix_spawn(&pid, exe.c_str(), &files, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&files);
    // The write has begun once a file appears or out.wav changes.
    int waitStatus = 0;
    bool ended = false;
    while (!ended) {
      std::error_code ec;
      if (std::distance(fs::directory_iterator(dir), {}) != before ||
          fs::file_size(dir / "out.wav", ec) != earlier.size())
        break;
      ended = waitpid(pid, &waitStatus, WNOHANG) == pid;
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    ASSERT_FALSE(ended) << "the run ended before writing";
    kill(pid, signal);
    ASSERT_EQ(waitpid(pid, &waitStatus, 0), pid);
    EXPECT_TRUE(WIFEXITED(waitStatus) && WEXITSTATUS(waitStatus) == 128 + signal)
        << strsignal(signal) << " " << waitStatus;
    EXPECT_EQ(bytesOf(dir / "out.wav"), earlier) << strsignal(signal);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), {}), before) << strsignal(signal);
  }
}

// An output that would replace another input of the run, or an earlier output of the same run,
// is refused before anything is read or written.
TEST_F(consoleRoad, refusesOutputsThatReplaceInputsOrEarlierOutputs) {
  writeTone("e.wav");
  writeTone("e_3d.wav");
  writeTone("c.wav");
  { std::ofstream(dir / "c.flac") << "not read"; }
  writeTone("g.wav");
  writeTone("d.wav");
  const auto before = std::distance(fs::directory_iterator(dir), {});
  const std::string kept = bytesOf(dir / "e_3d.wav") + bytesOf(dir / "d.wav");
  struct row {
    const char* args;
    const char* message;
  } rows[] = {
      {"--mode 3d e.wav e_3d.wav", "la sortie e_3d.wav écraserait un fichier d'entrée"},
      {"--mode 3d e.wav ./sub/../e_3d.wav", "la sortie e_3d.wav écraserait un fichier d'entrée"},
      {"--mode 3d --ir-g g.wav --ir-d d.wav -o ./d.wav e.wav",
       "la sortie ./d.wav écraserait un fichier d'entrée"},
      {"--mode 3d c.wav c.flac", "la sortie c_3d.wav écraserait une sortie précédente"},
      {"--mode 8d e.wav ./e.wav", "la sortie ./e_8d.wav écraserait une sortie précédente"},
  };
  fs::create_directories(dir / "sub");
  for (const row& r : rows) {
    const auto c = runValix(dir, r.args);
    EXPECT_EQ(c.out, std::string("Erreur : ") + r.message + "\n") << r.args;
    EXPECT_EQ(c.status, 1) << r.args;
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), {}), before + 1) << r.args;
    EXPECT_EQ(bytesOf(dir / "e_3d.wav") + bytesOf(dir / "d.wav"), kept) << r.args;
  }
}

// Inputs that never end, or that are larger than any track the decoders accept: the extension
// is checked before a byte is read, and reading stops with a message instead of exhausting
// memory (an address-space cap of 1.5 GiB stands for a small machine).
TEST_F(consoleRoad, endlessOrHugeInputsStopWithAMessage) {
  fs::create_symlink("/dev/zero", dir / "zero.wav");
  fs::create_symlink("/dev/zero", dir / "zero.ogg");
  { std::ofstream(dir / "huge.wav"); }
  fs::resize_file(dir / "huge.wav", (std::uint64_t{1} << 32) + (2 << 20));  // sparse: no disk used
  struct row {
    const char* file;
    std::string message;
  } rows[] = {
      {"zero.ogg", "seuls les fichiers .wav, .mp3 et .flac sont acceptés"},
      {"/dev/zero", "seuls les fichiers .wav, .mp3 et .flac sont acceptés"},
      {"huge.wav", "huge.wav: fichier trop gros pour une piste audio"},
      {"zero.wav", "zero.wav: mémoire insuffisante pour lire ce fichier"},
  };
  for (const row& r : rows) {
    const auto c = runValix(dir, std::string("--mode 3d ") + r.file, "&1", "ulimit -v 1572864;");
    EXPECT_EQ(c.out, "Traitement 3d : " + std::string(r.file) + "\nErreur : " + r.message + "\n")
        << r.file;
    EXPECT_EQ(c.status, 1) << r.file;
  }
}

// The wait for Enter drops what it reads: 300 MB without a line feed need no memory.
TEST_F(consoleRoad, waitForEnterKeepsNoLine) {
  const std::string command = "cd '" + dir.string() +
                              "' && head -c 300000000 /dev/zero | (ulimit -v 262144; '" VALIX_EXE
                              "' missing.wav) >/dev/null 2>&1";
  const int raw = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(raw));
  EXPECT_EQ(WEXITSTATUS(raw), 1);
}

}  // namespace valix
