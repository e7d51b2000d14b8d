// A second instance: finds the first one by name and sends it the text it was given.
// Exit codes: 0 sent and acknowledged, 3 no previous instance, 4 sending failed.
#include "Files.h"
#include "VLKApplication.h"

int main(int argc, char** argv) {
  SetCommandLine(argc, argv);
  if (argc < 3) return 2;
  TVLKApplication App(true, Utf8ToString(argv[1]));
  if (!App.IsPrevRunning()) return 3;
  try {
    std::string Data = argv[2];
    App.SendDataToPrevApp(Data.data(), static_cast<Integer>(Data.size()));
  } catch (const Exception&) {
    return 4;
  }
  return 0;
}
