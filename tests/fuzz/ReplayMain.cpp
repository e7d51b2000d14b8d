// Replays a fuzz target's corpus without the fuzzing engine: every file in the folders (or the
// files) named on the command line goes once through the target's entry point, in name order.
// The test build carries the address and undefined-behaviour sanitizers, so what the fuzzer
// would report on these inputs stops the run here too.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size);

namespace {

std::vector<uint8_t> ReadBytes(const std::filesystem::path& P) {
  std::ifstream In(P, std::ios::binary);
  return {std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>()};
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::filesystem::path> Inputs;
  for (int i = 1; i < argc; ++i) {
    std::filesystem::path P(argv[i]);
    if (std::filesystem::is_directory(P)) {
      for (const auto& E : std::filesystem::directory_iterator(P))
        if (E.is_regular_file()) Inputs.push_back(E.path());
    } else if (std::filesystem::is_regular_file(P)) {
      Inputs.push_back(P);
    } else {
      std::fprintf(stderr, "no such input: %s\n", argv[i]);
      return 2;
    }
  }
  std::sort(Inputs.begin(), Inputs.end());
  if (Inputs.empty()) {
    std::fprintf(stderr, "no inputs to replay\n");
    return 2;
  }
  static const uint8_t Empty = 0;  // the engine never passes a null pointer, not even for no bytes
  for (const auto& P : Inputs) {
    std::vector<uint8_t> Bytes = ReadBytes(P);
    LLVMFuzzerTestOneInput(Bytes.empty() ? &Empty : Bytes.data(), Bytes.size());
  }
  std::printf("replayed %zu inputs\n", Inputs.size());
  return 0;
}
