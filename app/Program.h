// The program's start and end, for the program's main:
//
//   int main() { return app::RunProgram([] { /* create forms */ Application->Run(); return 0; }); }
//
// The units start first (InitializeUnits); when Body returns (or raises), the units end in
// reverse order, so Application is freed with its forms and data modules in owner order,
// their destroy handlers run and connections close while everything below them still stands,
// before any static object is destroyed.
#pragma once

#include <functional>

namespace app {

// Body's result, or 1 after an exception escaped it (reported on standard error).
int RunProgram(const std::function<int()>& Body);

}  // namespace app
