#include "Program.h"

#include <cstdio>
#include <exception>

#include "Units.h"

namespace app {

int RunProgram(const std::function<int()>& Body) {
  TUnitsScope Units;
  try {
    return Body();
  } catch (const std::exception& E) {
    std::fprintf(stderr, "%s\n", E.what());
  } catch (...) {
    std::fprintf(stderr, "unknown error\n");
  }
  return 1;
}

}  // namespace app
