/*
 * Hourly log writer. TLogFiles keeps one TLogFile per sub-log name in a string list that owns
 * them, guarded by a critical section. LogItem stamps the text, asks the sub-log for its handle,
 * and writes UTF-8 bytes. Each handle request recomputes the file name from the clock, so a new
 * hour switches the sub-log to a new file. Changing the folder, extension or name format drops
 * every sub-log.
 */
#include "DA_LogFiles.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <mutex>

#include "DA_Handlers.h"
#include "DA_LogFilesConsts.h"
#include "DateUtils.h"
#include "ExceptionBoundary.h"
#include "Files.h"

// Only the two low bits choose access, so 2 and 3 both mean read-write; sharing bits are ignored.
// Without O_APPEND, writes land at the current offset.
int FileOpenCreate(const String& FileName, Cardinal Mode) {
  int Flags = O_CREAT;
  switch (Mode & 3) {
    case fmLogOpenRead: Flags |= O_RDONLY; break;
    case fmLogOpenWrite: Flags |= O_WRONLY; break;
    default: Flags |= O_RDWR; break;
  }
  std::string Path = ResolvePath(FileName);
  if (Path.empty()) return -1;
  return TFileHandle::Open(Path, Flags, 0644).Release();
}

// ---------------------------------------------------------------------------------------------
TLogFile::TLogFile(TLogFiles* ALogFiles, const String& ASub) : FSub(ASub), FLogFiles(ALogFiles) {}

TLogFile::~TLogFile() = default;

int TLogFile::GetFileHandle() {
  String Name = FLogFiles->FileNameFor(FSub);
  if (Name != FFileName) {
    if (!FLogFiles->FLogDir.empty() && !DirectoryExists(FLogFiles->FLogDir))
      throw Exception(SDA_InvalidLogDirectory + FLogFiles->FLogDir);
    // The old file is closed and its name forgotten before opening, so a failed open retries on
    // the next call.
    FH.Reset();
    FFileName.clear();
    FH.Reset(FileOpenCreate(Name, fmLogOpenWrite | fmLogShareDenyWrite));
    if (!FH) throw Exception(SDA_UnableToOpenLogFile + Name);
    FFileName = Name;
  }
  // Needed on each call because the file is not opened for appending.
  off_t End = ::lseek(FH.Get(), 0, SEEK_END);
  if (End == 0) WriteAll(FH.Get(), "\xEF\xBB\xBF");
  return FH.Get();
}

// ---------------------------------------------------------------------------------------------
TLogFiles::TLogFiles() : SL(new TStringList()) {}

TLogFiles::~TLogFiles() {
  try {
    ReleaseFiles();
  } catch (...) {
    ReportSwallowedException(u"TLogFiles destructor");
  }
  delete SL;
}

void TLogFiles::SetLogDir(const String& Value) {
  String V = Value;
  // A missing separator becomes a backslash; a trailing '/' is kept.
  if (!V.empty() && V.back() != u'\\' && V.back() != u'/') V += u'\\';
  if (V == FLogDir) return;
  ReleaseFiles();
  FLogDir = V;
}

void TLogFiles::SetLogExt(const String& Value) {
  if (Value == FLogExt) return;
  ReleaseFiles();
  FLogExt = Value;
}

void TLogFiles::SetLogFmt(const String& Value) {
  if (Value == FLogFmt) return;
  ReleaseFiles();
  FLogFmt = Value;
}

// Deleting each TLogFile closes its file; pointers from GetLogFile are invalid afterwards.
void TLogFiles::ReleaseFiles() {
  std::lock_guard<TCriticalSection> Lock(CS);
  for (Integer I = 0; I < SL->Count(); ++I) delete SL->Objects(I);
  SL->Clear();
}

TLogFile* TLogFiles::GetLogFile(const String& ASub) {
  std::lock_guard<TCriticalSection> Lock(CS);
  for (Integer I = 0; I < SL->Count(); ++I)
    if (SL->Strings(I) == ASub) return static_cast<TLogFile*>(SL->Objects(I));
  auto* F = new TLogFile(this, ASub);
  SL->AddObject(ASub, F);
  return F;
}

TDateTime TLogFiles::GetNow() { return Now(); }

// Order is formatted time, "_" plus sub, folder prefix, then "." plus extension.
String TLogFiles::FileNameFor(const String& ASub) {
  String Name = FormatDateTime(FLogFmt, GetNow());
  if (!ASub.empty()) Name += u"_" + ASub;
  if (!FLogDir.empty()) Name = IncludeTrailingPathDelimiter(FLogDir) + Name;
  if (!FLogExt.empty()) Name += u"." + FLogExt;
  return ExpandFileName(Name);
}

void TLogFiles::LogItem(const String& InTran, const String& Sub) {
  // GetLogFile locks CS again inside this lock, so this relies on CS being re-entrant.
  std::lock_guard<TCriticalSection> Lock(CS);
  try {
    String Stamp = FItemFmt.empty() ? String() : FormatDateTime(FItemFmt, GetNow());
    std::string Entry = StringToUtf8(Stamp + InTran + u"\r\n");
    int FH = GetLogFile(Sub)->GetFileHandle();
    WriteAll(FH, Entry);
  } catch (Exception& E) {
    if (FOnException)
      FOnException(this, E);
    else if (DA_ShowExceptionProc)
      DA_ShowExceptionProc(E);
    else
      std::printf("%s\n", E.what());
  }
}

void TLogFiles::MonitorOutputItem(TObject* aSender, const String& aStr) {
  (void)aSender;
  LogItem(aStr, FSQLSub);
}
