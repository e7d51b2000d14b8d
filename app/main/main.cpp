// The program's entry point: the application object, one program per program folder, the end
// signals, the settings data module, the main window (the first form, hence the main window)
// and the message loop.
#include "Files.h"
#include "Forms.h"
#include "Program.h"
#include "ProgramInstance.h"
#include "VOredir.h"
#include "VOredirDm.h"

int main(int argc, char** argv) {
  SetCommandLine(argc, argv);
  return app::RunProgram([] {
    app::InstallEndSignals();
    Application->Initialize();
    Application->SetMainFormOnTaskBar(true);
    Application->SetTitle(u"Morvelt");
    app::TProgramInstance Instance;
    if (Instance.IsLater()) {
      String Job = ParamCount() > 0 ? ParamStr(ParamCount()) : String();
      Instance.AskFirstAndExplain(Job);
      return 0;
    }
    Instance.Listen();
    new app::TDmRidero(Application);
    Application->CreateForm(app::FrVOredir);
    Application->Run();
    return 0;
  });
}
