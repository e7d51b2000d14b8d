// Hourly log files: timestamped text lines appended to UTF-8 files, one file per named sub-log
// and per hour (the file name is a date-time format, so a new hour means a new file).
#pragma once

#include <functional>

#include "Classes.h"
#include "FileIO.h"
#include "Threads.h"

class TLogFiles;

// Opening modes of FileOpenCreate: access in the two low bits, sharing above them.
inline constexpr Cardinal fmLogOpenRead = 0x0000;
inline constexpr Cardinal fmLogOpenWrite = 0x0001;
inline constexpr Cardinal fmLogOpenReadWrite = 0x0002;
inline constexpr Cardinal fmLogShareDenyWrite = 0x0020;

// Opens the file with the access the mode's two low bits give, creating it when absent; -1 on
// failure. Linux has no sharing modes on ordinary files: other processes may always read,
// which is all the logs ask for.
int FileOpenCreate(const String& FileName, Cardinal Mode);

// One sub-log: the file of the current hour.
class TLogFile : public TObject {
  MORVELT_CLASS(TLogFile, TObject)
public:
  TLogFile(TLogFiles* ALogFiles, const String& ASub);
  ~TLogFile() override;  // closes the file

  // The open file of the current hour, positioned at its end; a new or empty file first gets
  // the UTF-8 byte-order mark.
  int GetFileHandle();
  const String& FileName() const { return FFileName; }
  const String& Sub() const { return FSub; }

private:
  TFileHandle FH;
  String FSub;
  TLogFiles* FLogFiles;
  String FFileName;
};

using TLogFilesExceptionEvent = TEvent<void(TObject* Sender, Exception& E)>;

class TLogFiles : public TObject {
  MORVELT_CLASS(TLogFiles, TObject)
public:
  TLogFiles();
  ~TLogFiles() override;

  const String& LogDir() const { return FLogDir; }
  void SetLogDir(const String& Value);  // a trailing separator is added to a non-empty folder
  const String& LogExt() const { return FLogExt; }
  void SetLogExt(const String& Value);
  const String& LogFmt() const { return FLogFmt; }
  void SetLogFmt(const String& Value);
  const String& ItemFmt() const { return FItemFmt; }
  void SetItemFmt(const String& Value) { FItemFmt = Value; }
  const String& SQLSub() const { return FSQLSub; }
  void SetSQLSub(const String& Value) { FSQLSub = Value; }
  MORVELT_EVENT(TLogFilesExceptionEvent, OnException)

  // Closes every file and forgets the sub-logs.
  void ReleaseFiles();
  TLogFile* GetLogFile(const String& ASub);
  // Appends "stamp text CR LF" to the sub-log's file of the current hour.
  void LogItem(const String& InTran, const String& Sub);
  // For the client trace hook: logs into the SQL sub-log.
  void MonitorOutputItem(TObject* aSender, const String& aStr);

  // The full file name a sub-log uses now.
  String FileNameFor(const String& ASub);

protected:
  // The clock of the file names and stamps.
  virtual TDateTime GetNow();

private:
  friend class TLogFile;
  TCriticalSection CS;
  String FLogDir;
  String FLogExt = u"log";
  String FLogFmt = u"\"LOG\"yyyymmddhh";
  String FItemFmt = u"[ddd hh:nn:ss.zzzz]";
  String FSQLSub = u"SQL";
  TStringList* SL;
  TLogFilesExceptionEvent FOnException;
};
