#include "ProgramInstance.h"

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "Files.h"
#include "Forms.h"
#include "Prompt.h"
#include "SysUtils.h"
#include "VLKInstance.h"
#include "VOredir.h"

namespace app {

namespace {
const char FrontRequest[] = "front";
const Char* const SRunsCaption = u"Morvelt";
const Char* const SRuns1 = u"Program Morvelt už běží (nad stejnou složkou a databází nastavení).";
const Char* const SRuns2 = u"Přepněte se do jeho okna; toto druhé spuštění končí.";
const Char* const SJobNotRun1 = u"Úlohu ";
const Char* const SJobNotRun2 = u" jsem nespustil. Ukončete běžící program a spusťte ji znovu.";
}  // namespace

String InstanceName(const String& Folder) {
  // The folder as the file system knows it (links, "." and ".." resolved, no trailing
  // separator): the same folder reached through a link is the same program folder, with the
  // same database and batch files. A folder that does not exist keeps its path as written.
  const std::string Cesta = ResolvePath(Folder);
  char Buf[PATH_MAX];
  const std::string Skutecna = ::realpath(Cesta.c_str(), Buf) ? std::string(Buf) : Cesta;
  // FNV-1a over that path: a fixed-length name whatever the path holds.
  std::uint64_t H = 1469598103934665603ull;
  for (unsigned char C : Skutecna) {
    H ^= C;
    H *= 1099511628211ull;
  }
  return u"MORVELT-" + UIntToHex(H, 16);
}

TProgramInstance::TProgramInstance(const String& Folder)
    : FChannel(std::make_unique<TVLKInstanceChannel>(
          InstanceName(Folder.empty() ? ProgramFolder() : Folder))) {}

TProgramInstance::~TProgramInstance() = default;

bool TProgramInstance::IsLater() const { return FChannel->Valid() && FChannel->IsPrevRunning(); }

void TProgramInstance::Listen() {
  if (!FChannel->Valid() || FChannel->IsPrevRunning()) return;
  FChannel->Listen([](const Byte* Data, std::size_t Size) {
    if (Size != std::strlen(FrontRequest) || std::memcmp(Data, FrontRequest, Size) != 0) return;
    TCustomForm* Main = Application ? Application->MainForm() : nullptr;
    if (!Main || !Main->Visible()) return;
    if (Main->WindowState() == wsMinimized) Main->SetWindowState(wsNormal);
    // A modal window of the first keeps the focus where it is.
    if (Main->Enabled() && (!Screen->ActiveForm() || Screen->ActiveForm() == Main))
      Main->SetFocus();
  });
}

void TProgramInstance::AskFirstAndExplain(const String& Job) {
  // The first may be inside a modal window or a batch file's wait: the request is a courtesy,
  // the message is what the user reads.
  FChannel->Send(FrontRequest, std::strlen(FrontRequest), 2000);
  std::vector<String> Radky{SRuns1, SRuns2};
  if (!Job.empty()) Radky.push_back(SJobNotRun1 + Job + SJobNotRun2);
  Info(SRunsCaption, Radky, 3, -1, -1, 0, String());
}

}  // namespace app
