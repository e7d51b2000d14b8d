// Fuzz target: the search words of free text, SoundEx and metaphone keys on arbitrary text.
// Besides memory errors it checks that the words respect the maximum word length and that the
// keys stay in their ranges.
#include "Classes.h"
#include "DA_ParseWords.h"
#include "FuzzInput.h"
#include "SysUtils.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  // Long inputs matter here: word generation once grew with a high power of a word's special
  // characters, which only texts of many kilobytes showed (scripts/fuzz runs this target with a
  // maximum length of 128 KB).
  if (Size < 1 || Size > 256 * 1024) return 0;
  const Integer maxLen = Data[0] % 40;  // 0 = no limit
  const String text = FuzzText(Data + 1, Size - 1);

  static TDA_ParseWordList words;
  words.SetMaxWordLen(maxLen);
  words.SetNumber_First(u"FIRST");
  TStringList list;
  words.Execute(text, &list);
  for (Integer i = 0; i < list.Count(); ++i) {
    FUZZ_CHECK(!list.Strings(i).empty());
    if (maxLen > 0) FUZZ_CHECK(Length(list.Strings(i)) <= maxLen);
  }
  FUZZ_CHECK(words.WordList() == nullptr);

  const RawByteString bytes(reinterpret_cast<const char*>(Data + 1), Size - 1);
  const Integer key = TC_SoundEx(bytes);
  const Integer top = TC_SoundExMax(bytes);
  if (bytes.empty()) FUZZ_CHECK(key == 0 && top == 0);
  FUZZ_CHECK(top >= key);
  FUZZ_CHECK(Length(metaph(text, maxLen)) <= maxLen + 1);
  return 0;
}
