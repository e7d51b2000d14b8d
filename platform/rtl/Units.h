// The units' start and end, in one ordered place.
//
// A unit (a header and its sources) that needs work done when the program starts or ends
// registers it once, in its own .cpp, at namespace scope:
//
//   static TUnitRegistration Unit{"DA_ClientLib", {"DA_ThreadUtils"},
//                                 &StartClientLib, &EndClientLib, &ResetClientLibHooks};
//
// naming the units it uses. InitializeUnits() starts every registered unit after the units it
// uses; FinalizeUnits() ends them in the reverse order of their start. The program's start
// (RunProgram in the program) and every test program's main call them; nothing else does work
// before main or after it. ResetUnits() puts each unit's process-wide hooks and settings back
// as a fresh start leaves them (for tests; it does not end or restart anything).
//
// Registration itself only links a record into a list (no allocation, no other unit touched),
// so it is safe in any order while the program loads. A unit started by InitializeUnits may
// rely on every unit it named being started; a unit reached before InitializeUnits (a tool's
// main that does not call it) can start itself and what it uses with StartUnit(Name).
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

class TUnitRegistration {
public:
  using TProc = void (*)();
  // Name and Uses must be string literals (kept by pointer). Any procedure may be null.
  TUnitRegistration(const char* Name, std::initializer_list<const char*> Uses, TProc Initialize,
                    TProc Finalize, TProc Reset = nullptr);
  TUnitRegistration(const TUnitRegistration&) = delete;
  TUnitRegistration& operator=(const TUnitRegistration&) = delete;

private:
  friend struct TUnitList;
  friend void InitializeUnits();
  friend void FinalizeUnits();
  friend bool StartUnit(const char* Name);
  friend void ResetUnits();
  friend std::vector<std::string> StartedUnits();
  static constexpr int MaxUses = 8;
  const char* FName;
  const char* FUses[MaxUses] = {};
  int FUseCount = 0;
  TProc FInitialize;
  TProc FFinalize;
  TProc FReset;
  bool FStarted = false;
  TUnitRegistration* FNext = nullptr;
};

// Starts every registered unit not yet started, each after the units it uses. Raises
// std::logic_error naming the unit when a used unit is not registered or units use each other
// in a circle. Calling it again starts only units registered since.
void InitializeUnits();
// Ends every started unit, in the reverse order of their start. A finaliser that raises is
// reported on standard error; the others still run.
void FinalizeUnits();
// Starts one unit (and what it uses) unless it is started; false when no unit has that name.
bool StartUnit(const char* Name);
// Every unit's reset procedure, in start order: hooks and settings as at a fresh start.
void ResetUnits();
// The started units' names in start order (for tests and diagnostics).
std::vector<std::string> StartedUnits();

// InitializeUnits for a scope: the units end when it does (a program's or test program's main).
class TUnitsScope {
public:
  TUnitsScope() { InitializeUnits(); }
  ~TUnitsScope() { FinalizeUnits(); }
  TUnitsScope(const TUnitsScope&) = delete;
  TUnitsScope& operator=(const TUnitsScope&) = delete;
};
