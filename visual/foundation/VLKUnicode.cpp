/*
 * Cases text one UTF-16 code unit at a time through two 65536-entry lookups built once from the
 * case table. Lowering maps a record's Source to its Target[0], and raising maps Target[0] back to
 * Source. Only common, simple and Turkic records are indexed, and where several records share a
 * key the first in table order wins.
 */
#include "VLKUnicode.h"

#include <memory>
#include <mutex>
#include <vector>

namespace {

const TVLKCaseRecord CaseTable[] = {
#include "VLKUnicodeTable.inc"
};

// Record number + 1 of the first usable record per code unit, 0 for none.
struct TCaseIndex {
  std::vector<Word> Lower, Upper;
};

const TCaseIndex& Index() {
  static std::once_flag Once;
  static std::unique_ptr<TCaseIndex> I;
  std::call_once(Once, [] {
    I = std::make_unique<TCaseIndex>();
    I->Lower.assign(65536, 0);
    I->Upper.assign(65536, 0);
    for (std::size_t n = 0; n < std::size(CaseTable); ++n) {
      const TVLKCaseRecord& R = CaseTable[n];
      if (!(R.Status & (VLKCaseCommon | VLKCaseSimple | VLKCaseTurkic))) continue;
      // Stored as record number plus 1 so that 0 can mean no mapping.
      if (!I->Lower[R.Source]) I->Lower[R.Source] = static_cast<Word>(n + 1);
      if (!I->Upper[R.Target[0]]) I->Upper[R.Target[0]] = static_cast<Word>(n + 1);
    }
  });
  return *I;
}

}  // namespace

const TVLKCaseRecord* VLKCaseTable() { return CaseTable; }
Integer VLKCaseTableCount() { return static_cast<Integer>(std::size(CaseTable)); }

String VLKUnicodeLower(const String& S) {
  String R = S;
  if (R.empty()) return R;
  const auto& L = Index().Lower;
  for (Char& C : R)
    if (Word n = L[C]) C = CaseTable[n - 1].Target[0];
  return R;
}

String VLKUnicodeUpper(const String& S) {
  String R = S;
  if (R.empty()) return R;
  const auto& U = Index().Upper;
  for (Char& C : R)
    if (Word n = U[C]) C = CaseTable[n - 1].Source;
  return R;
}

// A Count of 0 or less writes nothing.
void VLKFillUnicodeChar(Char* Dest, Integer Count, Char Ch) {
  for (Integer i = 0; i < Count; ++i) Dest[i] = Ch;
}
