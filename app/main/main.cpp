// The program's entry point: the application object, the settings data module, the main
// window (the first form, hence the main window) and the message loop.
#include "Files.h"
#include "Forms.h"
#include "Program.h"
#include "VOredir.h"
#include "VOredirDm.h"

int main(int argc, char** argv) {
  SetCommandLine(argc, argv);
  return app::RunProgram([] {
    Application->Initialize();
    Application->SetMainFormOnTaskBar(true);
    Application->SetTitle(u"Morvelt");
    new app::TDmRidero(Application);
    Application->CreateForm(app::FrVOredir);
    Application->Run();
    return 0;
  });
}
