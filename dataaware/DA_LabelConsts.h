// Texts of the data-aware labels.
#pragma once

#include "SysUtils.h"

// Shown while designing by a label that has neither a text nor a name.
inline const String SDALabelDesignText = u"(Label)";
