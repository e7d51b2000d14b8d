// The encryption tool against the openssl command line doing the same work on the same input,
// keys and cipher, in one run:
//
//   encrypt: RideroCmd e (sign and encrypt in one pass)
//            against  openssl cms -sign -stream (SHA-256, the signer's certificate included)
//            followed by openssl cms -encrypt -stream (AES-256-CBC, RSA-3072 recipient)
//   decrypt: RideroCmd d (decrypt, verify, unpack)
//            against  openssl cms -decrypt followed by openssl cms -verify
//
// Inputs of 100 MiB and 1 GiB (or of the size given in MiB) are generated in a temporary
// folder. Each side runs several times; the best time counts. Prints the times, the ratio
// (tool / openssl) and the peak resident size of each side's processes (getrusage of the
// children; for openssl the larger of its two processes).
//
//   bench_ridero [MiB]
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

struct TMeasure {
  double Seconds = 1e30;
  long PeakKiB = 0;
};

// Runs a program (no shell) with its output discarded; returns the time and the child's peak.
TMeasure Run(const std::vector<std::string>& Argv) {
  std::vector<char*> argv;
  for (const auto& a : Argv) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  auto start = std::chrono::steady_clock::now();
  pid_t pid;
  int rc = ::posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) {
    std::fprintf(stderr, "cannot start %s\n", argv[0]);
    std::exit(1);
  }
  int status = 0;
  struct rusage usage {};
  ::wait4(pid, &status, 0, &usage);
  TMeasure m;
  m.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  m.PeakKiB = usage.ru_maxrss;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::string cmd;
    for (const auto& a : Argv) cmd += a + " ";
    std::fprintf(stderr, "command failed: %s\n", cmd.c_str());
    std::exit(1);
  }
  return m;
}

// Best time and largest peak of several runs of a sequence of commands (times added up).
TMeasure Best(const std::vector<std::vector<std::string>>& Commands, int Runs) {
  TMeasure best;
  for (int i = 0; i < Runs; ++i) {
    double total = 0;
    for (const auto& c : Commands) {
      TMeasure m = Run(c);
      total += m.Seconds;
      best.PeakKiB = std::max(best.PeakKiB, m.PeakKiB);
    }
    best.Seconds = std::min(best.Seconds, total);
  }
  return best;
}

void MakeInput(const std::string& Path, long MiB) {
  std::ofstream f(Path, std::ios::binary);
  std::vector<std::uint64_t> block((1 << 20) / 8);
  std::uint64_t x = 0x9E3779B97F4A7C15ull;
  for (long i = 0; i < MiB; ++i) {
    for (auto& v : block) {
      x ^= x << 13;
      x ^= x >> 7;
      x ^= x << 17;
      v = x;
    }
    f.write(reinterpret_cast<const char*>(block.data()), std::streamsize(block.size() * 8));
  }
}

bool SameFiles(const std::string& A, const std::string& B) {
  std::ifstream a(A, std::ios::binary), b(B, std::ios::binary);
  std::vector<char> x(1 << 20), y(1 << 20);
  for (;;) {
    a.read(x.data(), std::streamsize(x.size()));
    b.read(y.data(), std::streamsize(y.size()));
    if (a.gcount() != b.gcount() || !std::equal(x.begin(), x.begin() + a.gcount(), y.begin()))
      return false;
    if (a.gcount() == 0) return true;
  }
}

double MiBOf(long KiB) { return double(KiB) / 1024.0; }

void Measure(const std::string& Dir, long MiB) {
  const std::string tool = RIDERO_CMD, work = Dir + "/tool/_data/work/";
  const std::string in = Dir + "/in", out = Dir + "/out";
  std::filesystem::create_directories(in);
  MakeInput(in + "/data.txt", MiB);
  const int runs = MiB >= 1024 ? 2 : 3;

  TMeasure toolEnc = Best(
      {{tool, "e", "sender", in + "/*.txt", Dir + "/tool.enc", "post", "!bench-sender"}}, runs);
  TMeasure sslEnc =
      Best({{"openssl", "cms", "-sign", "-stream", "-binary", "-nodetach", "-md", "sha256", "-in",
             in + "/data.txt", "-signer", work + "sender.crt", "-inkey", Dir + "/sender.key",
             "-outform", "DER", "-out", Dir + "/ssl.signed"},
            {"openssl", "cms", "-encrypt", "-stream", "-binary", "-aes256", "-in",
             Dir + "/ssl.signed", "-outform", "DER", "-out", Dir + "/ssl.enc", work + "post.crt"}},
           runs);
  std::filesystem::remove(Dir + "/ssl.signed");

  std::filesystem::create_directories(out);
  TMeasure toolDec = Best({{tool, "d", "post", Dir + "/tool.enc", out, "!bench-post"}}, runs);
  TMeasure sslDec =
      Best({{"openssl", "cms", "-decrypt", "-binary", "-inform", "DER", "-in", Dir + "/ssl.enc",
             "-inkey", Dir + "/post.key", "-recip", work + "post.crt", "-out", Dir + "/ssl.signed"},
            {"openssl", "cms", "-verify", "-binary", "-inform", "DER", "-in", Dir + "/ssl.signed",
             "-CAfile", work + "sender.crt", "-partial_chain", "-purpose", "any", "-out",
             Dir + "/ssl.out"}},
           runs);
  bool same = SameFiles(in + "/data.txt", out + "/data.txt") &&
              SameFiles(in + "/data.txt", Dir + "/ssl.out");

  std::printf("input %ld MiB\n", MiB);
  std::printf(
      "  encrypt  RideroCmd %7.3f s  peak %7.1f MiB | openssl sign+encrypt %7.3f s  peak %7.1f MiB "
      "| time ratio %.2f\n",
      toolEnc.Seconds, MiBOf(toolEnc.PeakKiB), sslEnc.Seconds, MiBOf(sslEnc.PeakKiB),
      toolEnc.Seconds / sslEnc.Seconds);
  std::printf(
      "  decrypt  RideroCmd %7.3f s  peak %7.1f MiB | openssl decrypt+verify %7.3f s  peak %7.1f "
      "MiB | time ratio %.2f\n",
      toolDec.Seconds, MiBOf(toolDec.PeakKiB), sslDec.Seconds, MiBOf(sslDec.PeakKiB),
      toolDec.Seconds / sslDec.Seconds);
  std::printf("  round trip byte-equal: %s\n", same ? "yes" : "NO");
  std::fflush(stdout);
  for (const char* f : {"tool.enc", "ssl.enc", "ssl.signed", "ssl.out"})
    std::filesystem::remove(Dir + "/" + f);
  std::filesystem::remove_all(in);
  std::filesystem::remove_all(out);
  if (!same) std::exit(1);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<long> sizes = {100, 1024};
  if (argc > 1) sizes = {std::atol(argv[1])};
  std::string base =
      std::filesystem::temp_directory_path().string() + "/morvelt-ridero-bench-XXXXXX";
  if (!::mkdtemp(base.data())) return 1;
  const std::string dir = base;
  std::filesystem::create_directories(dir + "/tool");
  ::setenv("MORVELT_RIDERO_HOME", (dir + "/tool").c_str(), 1);
  Run({RIDERO_CMD, "genkey", "sender", "!bench-sender"});
  Run({RIDERO_CMD, "genkey", "post", "!bench-post"});
  for (const char* who : {"sender", "post"})
    Run({"openssl", "pkcs12", "-in", dir + "/tool/_data/keys/" + who + ".profile", "-nocerts",
         "-nodes", "-passin", std::string("pass:bench-") + who, "-out", dir + "/" + who + ".key"});
  for (long mib : sizes) Measure(dir, mib);
  std::filesystem::remove_all(dir);
  return 0;
}
