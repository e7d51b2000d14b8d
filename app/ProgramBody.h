// The program's body, which main runs inside RunProgram (Program.h): the application object,
// one program per program folder, the end signals, the settings data module, the main window
// (the first form, hence the main window) and the message loop. Its result is the program's
// exit status (ExitCode, Program.h), so that a job run by a scheduler says how it went.
#pragma once

namespace app {

int ProgramBody();

}  // namespace app
