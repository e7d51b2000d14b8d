#include "ProgramBody.h"

#include "FileDialogs.h"
#include "Forms.h"
#include "Program.h"
#include "ProgramInstance.h"
#include "VOredir.h"
#include "VOredirDm.h"

namespace app {

int ProgramBody() {
  InstallEndSignals();
  Application->Initialize();
  Application->SetMainFormOnTaskBar(true);
  Application->SetTitle(u"Morvelt");
  // A Czech program: the toolkit's standard dialogs (file dialog, folder browser) speak Czech
  // too, through the toolkit's own translations (without them installed they stay English).
  LoadToolkitTranslations(u"cs");
  const String Job = ArgumentUlohy();
  TProgramInstance Instance;
  if (Instance.IsLater()) {
    Instance.AskFirstAndExplain(Job);
    return ExitCode::AlreadyRunning;
  }
  Instance.Listen();
  auto* Dm = new TDmRidero(Application);
  // A job needs its settings: the database's message said that the job did not run, and the
  // program ends with it instead of waiting in a window that cannot do the job.
  if (!Job.empty() && !Dm->Otevrena()) return ExitCode::NoDatabase;
  Application->CreateForm(FrVOredir);
  Application->Run();
  return Job.empty() ? ExitCode::Done : VysledekUlohy;
}

}  // namespace app
