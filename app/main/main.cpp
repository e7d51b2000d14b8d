// The program's entry point: the command line, then the program's body (ProgramBody.h) between
// the units' start and end (Program.h); its result is the process's exit status.
#include "Files.h"
#include "Program.h"
#include "ProgramBody.h"

int main(int argc, char** argv) {
  SetCommandLine(argc, argv);
  return app::RunProgram(app::ProgramBody);
}
