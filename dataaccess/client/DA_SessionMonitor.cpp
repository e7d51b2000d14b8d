// The process-wide monitor hooks, all empty until a tracing tool installs them.
#include "DA_Session.h"
#include "DA_TraceSecrets.h"
#include "Units.h"

TDA_MonitorTextProc monitor_ClientTrace;
TDA_MonitorTextProc monitor_Profile;
Tmon_interprete monitor_interprete;

#define DA_MONITOR_HOOK_DEF(hook, etype) Tmon_##hook monitor_##hook;
DA_MONITOR_HOOKS(DA_MONITOR_HOOK_DEF)
#undef DA_MONITOR_HOOK_DEF

namespace {
// Every hook back to empty, as a fresh start leaves them (ResetUnits).
void ResetMonitorHooks() {
  monitor_ClientTrace = nullptr;
  monitor_Profile = nullptr;
  monitor_interprete = nullptr;
#define DA_MONITOR_HOOK_RESET(hook, etype) monitor_##hook = nullptr;
  DA_MONITOR_HOOKS(DA_MONITOR_HOOK_RESET)
#undef DA_MONITOR_HOOK_RESET
}

TUnitRegistration Unit{"DA_SessionMonitor", {}, nullptr, nullptr, &ResetMonitorHooks};
}  // namespace

bool TDA_SessionBase::ClientMonitorHooksIn() { return static_cast<bool>(monitor_ClientTrace); }

void TDA_SessionBase::OutputToMonitor(const String& AString) {
  // Every monitor text passes here: SQL texts in it (an immediate command, the SQL of an error)
  // lose their password literals.
  if (monitor_ClientTrace) monitor_ClientTrace(MaskPasswordLiterals(AString));
}

void TDA_SessionBase::ProfileToMonitor(const String& AComment) {
  if (monitor_Profile) monitor_Profile(AComment);
}

void TDA_SessionBase::monitor_client_trace_method(const String& AString) {
  OutputToMonitor(AString);
}

void TDA_SessionBase::monitor_profile_method(const String& AComment) { ProfileToMonitor(AComment); }
