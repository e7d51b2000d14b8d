// Where test programs find the source tree (MORVELT_SOURCE_DIR) and the build folder
// (MORVELT_BINARY_DIR), as std::string values. The folders are compiled into the shared main
// only: no test source's compile command names the checkout's folder, so the compiler cache
// serves every test source to a clone in another folder. Included into every test source
// (through the precompiled header, or forced without it).
#pragma once

#include <string>

const char* MorveltTestSourceDir();
const char* MorveltTestBinaryDir();

#define MORVELT_SOURCE_DIR std::string(MorveltTestSourceDir())
#define MORVELT_BINARY_DIR std::string(MorveltTestBinaryDir())
