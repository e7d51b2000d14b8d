// Encrypting and decrypting 100 MB with RideroCmd (sign, then encrypt; decrypt, then verify)
// against `openssl cms -encrypt -binary` and `openssl cms -decrypt` on the same data, the same
// cipher (AES-256-CBC) and the same RSA-3072 recipient, in one run. Each side runs three times;
// the best time counts. Prints the times and the ratios (tool / openssl).
//
//   bench_ridero [megabytes]
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace {

double TimeCommand(const std::string& cmd) {
  auto start = std::chrono::steady_clock::now();
  int rc = std::system(cmd.c_str());
  double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (rc != 0) {
    std::fprintf(stderr, "command failed (%d): %s\n", rc, cmd.c_str());
    std::exit(1);
  }
  return s;
}

double Best(const std::string& cmd, int runs = 3) {
  double best = 1e9;
  for (int i = 0; i < runs; ++i) best = std::min(best, TimeCommand(cmd));
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  long mb = argc > 1 ? std::atol(argv[1]) : 100;
  char tmpl[] = "/tmp/morvelt-ridero-bench-XXXXXX";
  std::string dir = ::mkdtemp(tmpl);
  std::string tool = dir + "/tool", in = dir + "/in", out = dir + "/out";
  std::filesystem::create_directories(tool);
  std::filesystem::create_directories(in);
  std::filesystem::create_directories(out);
  std::string env = "MORVELT_RIDERO_HOME='" + tool + "' ";
  std::string ridero = env + "'" RIDERO_CMD "'";
  TimeCommand(ridero + " genkey sender '!bench-sender' >/dev/null");
  TimeCommand(ridero + " genkey post '!bench-post' >/dev/null");
  std::string work = tool + "/_data/work/";
  TimeCommand("openssl pkcs12 -in '" + tool + "/_data/keys/post.profile' -nocerts -nodes -passin pass:bench-post -out '" +
              dir + "/post.key' 2>/dev/null");

  {
    std::mt19937_64 rng(42);
    std::ofstream f(in + "/data.txt", std::ios::binary);
    std::string block(1 << 20, '\0');
    for (long i = 0; i < mb; ++i) {
      for (std::size_t j = 0; j < block.size(); j += 8) {
        std::uint64_t v = rng();
        std::copy_n(reinterpret_cast<const char*>(&v), 8, &block[j]);
      }
      f.write(block.data(), std::streamsize(block.size()));
    }
  }

  double toolEnc = Best(ridero + " e sender '" + in + "/*.txt' '" + dir + "/tool.enc' post '!bench-sender' >/dev/null");
  double sslEnc = Best("openssl cms -encrypt -binary -aes256 -outform DER -in '" + in + "/data.txt' -out '" + dir +
                       "/ssl.enc' '" + work + "post.crt'");
  double toolDec = Best(ridero + " d post '" + dir + "/tool.enc' '" + out + "' '!bench-post' >/dev/null");
  double sslDec = Best("openssl cms -decrypt -binary -inform DER -in '" + dir + "/ssl.enc' -inkey '" + dir +
                       "/post.key' -out '" + dir + "/ssl.out'");
  bool same = std::system(("cmp -s '" + in + "/data.txt' '" + out + "/data.txt' && cmp -s '" + in + "/data.txt' '" +
                           dir + "/ssl.out'").c_str()) == 0;

  std::printf("input: %ld MB\n", mb);
  std::printf("encrypt  RideroCmd %.3f s   openssl cms %.3f s   ratio %.2f\n", toolEnc, sslEnc, toolEnc / sslEnc);
  std::printf("decrypt  RideroCmd %.3f s   openssl cms %.3f s   ratio %.2f\n", toolDec, sslDec, toolDec / sslDec);
  std::printf("total    RideroCmd %.3f s   openssl cms %.3f s   ratio %.2f\n", toolEnc + toolDec, sslEnc + sslDec,
              (toolEnc + toolDec) / (sslEnc + sslDec));
  std::printf("round trip byte-equal: %s\n", same ? "yes" : "NO");
  std::filesystem::remove_all(dir);
  return same ? 0 : 1;
}
