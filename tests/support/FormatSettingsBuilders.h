// Format settings tests pin, built in one place: a test never depends on the machine's locale.
//   InvariantFormat()  "." decimals, "," thousands, d.M.yyyy, h:mm:ss, English names
//   CzechFormat()      "," decimals, no-break space thousands, "Kč" after the amount
//   PinnedFormatSettings  sets the process-wide FormatSettings for a scope (or a fixture's
//                         life) and puts the old ones back
#pragma once

#include "FormatSettings.h"

namespace testsupport {

inline TFormatSettings InvariantFormat() { return TFormatSettings::Invariant(); }

inline TFormatSettings CzechFormat() {
  TFormatSettings Fs = TFormatSettings::Invariant();
  Fs.DecimalSeparator = u',';
  Fs.ThousandSeparator = u'\u00A0';
  Fs.CurrencyString = u"Kč";
  Fs.CurrencyFormat = 3;  // 1 Kč
  Fs.NegCurrFormat = 8;   // -1 Kč
  Fs.CurrencyDecimals = 2;
  return Fs;
}

class PinnedFormatSettings {
public:
  explicit PinnedFormatSettings(const TFormatSettings& Pinned = InvariantFormat())
      : FSaved(FormatSettings) {
    FormatSettings = Pinned;
  }
  ~PinnedFormatSettings() { FormatSettings = FSaved; }
  PinnedFormatSettings(const PinnedFormatSettings&) = delete;
  PinnedFormatSettings& operator=(const PinnedFormatSettings&) = delete;

private:
  TFormatSettings FSaved;
};

}  // namespace testsupport
