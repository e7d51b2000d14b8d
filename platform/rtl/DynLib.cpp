/*
 * Wraps the dynamic loader behind the names LoadLibrary, GetProcAddress and FreeLibrary, and maps
 * modules and addresses back to file names. Each wrapper clears the loader's pending error before
 * its call. On failure it stores the loader's text, or a fixed fallback when the loader has none,
 * in a per-thread string that LastLoadError returns.
 */
#include "DynLib.h"

#include <dlfcn.h>
#include <link.h>

#include "Files.h"

namespace {

// Per thread, so one thread's failure never overwrites the reason another thread is about to read.
thread_local String LastError;

void RecordError(const char* Fallback) {
  const char* E = ::dlerror();
  LastError = Utf8ToString(E ? E : Fallback);
}

bool HasFolder(const String& Name) {
  // Example: "libz.so" matches none of the three tests and goes to dlopen unresolved, so the
  // system search finds it; "D:x.so" matches by the colon at index 1.
  return Name.find(u'/') != String::npos || Name.find(u'\\') != String::npos ||
         (Name.size() >= 2 && Name[1] == u':');
}

}  // namespace

HMODULE LoadLibrary(const String& FileName) {
  if (FileName.empty()) {
    LastError = u"empty library name";
    return nullptr;
  }
  std::string Name = HasFolder(FileName) ? ResolvePath(FileName) : StringToUtf8(FileName);
  ::dlerror();
  void* H = ::dlopen(Name.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!H) RecordError("cannot load library");
  return H;
}

void* GetProcAddress(HMODULE Module, const char* ProcName) {
  if (!Module || !ProcName) {
    LastError = u"no library or no symbol name";
    return nullptr;
  }
  ::dlerror();
  void* P = ::dlsym(Module, ProcName);
  if (!P) RecordError("symbol not found");
  return P;
}

bool FreeLibrary(HMODULE Module) {
  if (!Module) {
    LastError = u"no library";
    return false;
  }
  ::dlerror();
  if (::dlclose(Module) != 0) {
    RecordError("cannot unload library");
    return false;
  }
  return true;
}

String GetModuleFileName(HMODULE Module) {
  if (!Module) return ExeName();
  struct link_map* Map = nullptr;
  if (::dlinfo(Module, RTLD_DI_LINKMAP, &Map) != 0 || !Map) return String();
  // The program itself has an empty name in the map.
  if (!Map->l_name || !*Map->l_name) return ExeName();
  return Utf8ToString(Map->l_name);
}

String GetModuleFileNameOfSymbol(const void* Addr) {
  Dl_info Info{};
  struct link_map* Map = nullptr;
  if (!Addr || ::dladdr1(Addr, &Info, reinterpret_cast<void**>(&Map), RTLD_DL_LINKMAP) == 0)
    return String();
  // The program itself has an empty name in the map; dladdr would give the name it was
  // started by, which need not be a full path.
  if (Map && (!Map->l_name || !*Map->l_name)) return ExeName();
  return Info.dli_fname ? Utf8ToString(Info.dli_fname) : String();
}

String LastLoadError() { return LastError; }
