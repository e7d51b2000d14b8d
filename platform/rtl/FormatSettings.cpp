#include "FormatSettings.h"

// Placeholder until the locale reader lands: the fixed settings.
TFormatSettings TFormatSettings::FromLocale() { return TFormatSettings(); }

TFormatSettings FormatSettings = TFormatSettings::FromLocale();
