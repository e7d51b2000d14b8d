/*
 * Keeps every unit registration in a linked list, starts units depth-first so each runs after the
 * units it names, and ends them in the reverse of that start order. Registration only appends to
 * the list. InitializeUnits and StartUnit walk it through TUnitList::Start, which records each
 * started unit in GOrder. FinalizeUnits, ResetUnits and StartedUnits then read that order. Every
 * public entry takes one recursive mutex, so a procedure run under it may call back into these
 * functions on the same thread.
 */
#include "Units.h"

#include <cstdio>
#include <cstring>
#include <exception>
#include <mutex>
#include <stdexcept>

namespace {
// Constant-initialised, so registrations made while the program loads find them ready.
constinit TUnitRegistration* GHead = nullptr;
constinit std::recursive_mutex* GLockPtr = nullptr;
// Start order of the started units (for the reverse at the end).
constinit std::vector<TUnitRegistration*> GOrder;
}  // namespace

struct TUnitList {
  static std::recursive_mutex& Lock() {
    // Made on the first registration (which runs while the program loads, on one thread) and
    // kept: finalisers at the very end still take it.
    if (!GLockPtr) GLockPtr = new std::recursive_mutex;
    return *GLockPtr;
  }
  static std::vector<TUnitRegistration*>& Order() { return GOrder; }
  static TUnitRegistration* Find(const char* Name) {
    for (TUnitRegistration* U = GHead; U; U = U->FNext)
      if (std::strcmp(U->FName, Name) == 0) return U;
    return nullptr;
  }
  // Depth-first start: Path holds the units on the current chain, so meeting one again means a
  // circle; for example, A uses B uses A raises naming A. Used units reach Order before their
  // user, which is what lets FinalizeUnits end users first.
  static void Start(TUnitRegistration* U, std::vector<TUnitRegistration*>& Path) {
    if (U->FStarted) return;
    for (TUnitRegistration* P : Path)
      if (P == U)
        throw std::logic_error(std::string("units use each other in a circle: ") + U->FName);
    Path.push_back(U);
    for (int i = 0; i < U->FUseCount; ++i) {
      TUnitRegistration* Used = Find(U->FUses[i]);
      if (!Used)
        throw std::logic_error(std::string("unit ") + U->FName + " uses unit " + U->FUses[i] +
                               ", which is not linked in");
      Start(Used, Path);
    }
    Path.pop_back();
    if (U->FInitialize) U->FInitialize();
    // Marked started only after its procedure returns; if the procedure raises, the unit stays
    // unstarted and out of Order, so a later call tries it again.
    U->FStarted = true;
    Order().push_back(U);
  }
};

TUnitRegistration::TUnitRegistration(const char* Name, std::initializer_list<const char*> Uses,
                                     TProc Initialize, TProc Finalize, TProc Reset)
    : FName(Name), FInitialize(Initialize), FFinalize(Finalize), FReset(Reset) {
  // Used names are only stored here and looked up at start, so a unit may name one that registers
  // after it.
  for (const char* U : Uses)
    if (FUseCount < MaxUses) FUses[FUseCount++] = U;
  std::lock_guard<std::recursive_mutex> Guard(TUnitList::Lock());
  // Appended, so units with no order between them start in the order they were linked.
  TUnitRegistration** Slot = &GHead;
  while (*Slot) Slot = &(*Slot)->FNext;
  *Slot = this;
}

void InitializeUnits() {
  std::lock_guard<std::recursive_mutex> Guard(TUnitList::Lock());
  std::vector<TUnitRegistration*> Path;
  for (TUnitRegistration* U = GHead; U; U = U->FNext) TUnitList::Start(U, Path);
}

bool StartUnit(const char* Name) {
  std::lock_guard<std::recursive_mutex> Guard(TUnitList::Lock());
  TUnitRegistration* U = TUnitList::Find(Name);
  if (!U) return false;
  std::vector<TUnitRegistration*> Path;
  TUnitList::Start(U, Path);
  return true;
}

void FinalizeUnits() {
  std::lock_guard<std::recursive_mutex> Guard(TUnitList::Lock());
  std::vector<TUnitRegistration*>& Order = TUnitList::Order();
  while (!Order.empty()) {
    TUnitRegistration* U = Order.back();
    Order.pop_back();
    // Cleared so a later InitializeUnits or StartUnit starts the unit again.
    U->FStarted = false;
    if (!U->FFinalize) continue;
    try {
      U->FFinalize();
    } catch (const std::exception& E) {
      std::fprintf(stderr, "unit %s: error while ending: %s\n", U->FName, E.what());
    } catch (...) {
      std::fprintf(stderr, "unit %s: error while ending\n", U->FName);
    }
  }
}

void ResetUnits() {
  std::lock_guard<std::recursive_mutex> Guard(TUnitList::Lock());
  for (TUnitRegistration* U : TUnitList::Order())
    if (U->FReset) U->FReset();
}

std::vector<std::string> StartedUnits() {
  std::lock_guard<std::recursive_mutex> Guard(TUnitList::Lock());
  std::vector<std::string> Names;
  for (TUnitRegistration* U : TUnitList::Order()) Names.emplace_back(U->FName);
  return Names;
}
