// Files, folders and paths.
//
// The program builds its paths the way it always did: "\" between folder and file, drive
// letters in front ("C:\data\base\vesk.gdb"). Every call in this unit that touches the file
// system passes its path through ResolvePath, the one place where such a path becomes a Linux
// path. Both "\" and "/" separate folders, so Linux paths ("/opt/morvelt/data\Vesk.set") work
// as well. The string helpers (ExtractFilePath, ChangeFileExt, ...) work on either form and
// never touch the disk.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "FileIO.h"
#include "System.h"

// The separator the program writes between folder and file.
inline constexpr Char PathDelim = u'\\';
inline constexpr Char DriveDelim = u':';
inline constexpr Char PathSep = u';';

// File attributes as the platform reports them in TSearchRec::Attr and takes in FindFirst.
inline constexpr Integer faReadOnly = 0x00000001;
inline constexpr Integer faHidden = 0x00000002;    // names that start with "."
inline constexpr Integer faSysFile = 0x00000004;   // devices, sockets, pipes
inline constexpr Integer faVolumeID = 0x00000008;  // never reported
inline constexpr Integer faDirectory = 0x00000010;
inline constexpr Integer faArchive = 0x00000020;  // every regular file
inline constexpr Integer faNormal = 0x00000080;
inline constexpr Integer faSymLink = 0x00000400;  // a symbolic link (attributes are the target's)
inline constexpr Integer faAnyFile = 0x000001FF;

// Results of FindFirst/FindNext other than 0 (found).
inline constexpr Integer ERROR_FILE_NOT_FOUND = 2;
inline constexpr Integer ERROR_PATH_NOT_FOUND = 3;
inline constexpr Integer ERROR_ACCESS_DENIED = 5;
inline constexpr Integer ERROR_NO_MORE_FILES = 18;

// ---- The path resolver ------------------------------------------------------------------

// Turns a path of the program into a UTF-8 Linux path:
//  - "\" and "/" both separate folders; runs of separators collapse to one "/";
//  - a leading drive "X:" (any letter, either case) is replaced by the folder the drive map
//    gives for that letter; "X:" without a separator after it means the drive's root too; a
//    letter the map does not give resolves to the empty string (no such drive: nothing is
//    found there, as the platform answers "path not found");
//  - a path starting with a separator and no drive is a Linux absolute path;
//  - any other path is relative to the current folder (the result is absolute).
// After a drive, "." and ".." are folded by text and ".." at the drive's root stays at the root
// (as on the platform), so a drive path never leaves the folder its drive is mapped to. A
// relative path taken from a current folder inside a mapped drive's folder is a path on that
// drive and is folded the same way, so "..\x" at the drive's root stays inside it too. In
// other paths "." and ".." are left to the kernel. The empty path resolves to the empty string.
std::string ResolvePath(const String& Path);

// The drive map: HKEY_CURRENT_USER "Software\Morvelt\Drives", one string value per drive,
// named by its upper-case letter ("C" = "/home/u/win-c"). A map that names no folder maps
// every letter to "/" (a machine nobody set up). Once it names one, a letter without a value
// (or with an empty one, or one of another type) is not mapped. The map is read once and
// cached; it is read again when the registry store was changed since, and ReloadDriveMap
// forces a fresh read.
void ReloadDriveMap();
// The Linux folder a drive letter maps to ("/" without a map); empty for a letter the map does
// not give. A character outside A-Z: "/".
std::string DriveRoot(Char Letter);
// The folder of the mapped drive that holds LinuxPath (absolute, without "." and ".."), the
// innermost when folders nest; empty when no drive holds it. Without a map "/" holds every path.
std::string MappedDriveFolder(const std::string& LinuxPath);

// ---- Files and folders ------------------------------------------------------------------

bool FileExists(const String& FileName);  // an existing entry that is not a folder
bool DirectoryExists(const String& Directory);
bool CreateDir(const String& Dir);         // one level; false when it fails
bool ForceDirectories(const String& Dir);  // every missing level; true when it exists
bool RemoveDir(const String& Dir);         // an empty folder
bool DeleteFile(const String& FileName);
bool RenameFile(const String& OldName, const String& NewName);  // false when NewName exists
// Copies contents and permission bits. With FailIfExists an existing target makes it fail;
// without, the target is replaced. False on any failure (errno tells why).
bool CopyFile(const String& ExistingFileName, const String& NewFileName, bool FailIfExists);
Int64 FileSize(const String& FileName);  // -1 when missing or a folder
// Last modification as local date and time; -1 when the file is missing.
TDateTime FileAge(const String& FileName);
bool FileAge(const String& FileName, TDateTime& FileDateTime);
bool FileSetDate(const String& FileName, TDateTime Age);  // Age in local time

// The packed date and time of the platform's file records (bits: year-1980 7, month 4,
// day 5, hour 5, minute 6, seconds/2 5), as TSearchRec::Time holds it.
Integer DateTimeToFileDate(TDateTime DateTime);
TDateTime FileDateToDateTime(Integer FileDate);

// The current folder as a Linux path, without trailing separator.
String GetCurrentDir();
bool SetCurrentDir(const String& Dir);

// A full path with "." and ".." folded away, by text only. A path with a drive keeps its drive
// and gets "\" separators ("c:\a\..\b" -> "c:\b"); any other path becomes an absolute Linux
// path with "/" separators, relative ones taken from the current folder.
String ExpandFileName(const String& FileName);

// ---- Path text --------------------------------------------------------------------------
// "\" and "/" both count as separators, ":" ends a drive.

String ExtractFilePath(const String& FileName);  // folder with its trailing separator
String ExtractFileDir(const String& FileName);   // folder without trailing separator (but "C:\")
String ExtractFileName(const String& FileName);
String ExtractFileExt(const String& FileName);    // ".txt", empty when none
String ExtractFileDrive(const String& FileName);  // "C:", "\\server\share" or empty
String ChangeFileExt(const String& FileName, const String& Extension);
// Adds a separator unless the text already ends with one. The separator added is "\", except
// for a path that has "/" separators and no "\" one (a Linux path), which gets "/".
String IncludeTrailingPathDelimiter(const String& S);
String IncludeTrailingBackslash(const String& S);
String ExcludeTrailingPathDelimiter(const String& S);  // removes one trailing separator
String ExcludeTrailingBackslash(const String& S);
bool IsPathDelimiter(const String& S, Integer Index);  // 1-based

// ---- Whole files at a Linux path ---------------------------------------------------------
// ReadFileBytes, WriteFileBytes, FileChangeSignature, AtomicWriteFile and the descriptor type
// live in FileIO.h (included here).

// ---- Searching folders ------------------------------------------------------------------

struct TFindState;  // the open search, private to Files.cpp

struct TSearchRec {
  Integer Time = 0;  // packed date and time (DateTimeToFileDate) of the last change
  Int64 Size = 0;
  Integer Attr = 0;
  String Name;
  Integer ExcludeAttr = 0;
  TDateTime TimeStamp = 0;  // the same moment as a TDateTime, local time
  std::shared_ptr<TFindState> FindHandle;
};

// The platform's wildcard rules, case-insensitive: "*" any run of characters, "?" exactly
// one, everything else literally. "*.*" and "*" match every name; a pattern ending in ".*"
// also matches the same name without a dot ("sc*.*" matches "SC01"); a pattern ending in "."
// matches only names without a dot ("*." = names without an extension).
bool MatchesWildcard(const String& Name, const String& Pattern);

// Path is a folder and a wildcard pattern ("C:\in\*.dss"). Attr adds faDirectory, faHidden
// and faSysFile entries to the ordinary files, which are always reported. Returns 0 when an
// entry was found (it is in F), otherwise ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND or
// ERROR_NO_MORE_FILES. Entries come in the order the folder gives them.
Integer FindFirst(const String& Path, Integer Attr, TSearchRec& F);
Integer FindNext(TSearchRec& F);
void FindClose(TSearchRec& F);

// The same search as FindFirst/FindNext, collected and sorted by name without regard to case
// (for list boxes). "." and ".." are left out.
std::vector<TSearchRec> FindSorted(const String& Path, Integer Attr);

// ---- The program and its surroundings ---------------------------------------------------

// The folder for temporary files ($TMPDIR, else "/tmp"), with trailing separator.
String GetTempDir();

// Records the command line; main calls it first thing. ParamStr(0) is always the running
// program file (from /proc/self/exe), whatever argv[0] says.
void SetCommandLine(int argc, const char* const* argv);
Integer ParamCount();
String ParamStr(Integer Index);  // empty when out of range
String ExeName();                // ParamStr(0)
String ExeFolder();              // ExtractFilePath(ExeName()), with trailing separator
