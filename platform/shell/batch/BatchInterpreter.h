// The batch interpreter: runs the few commands the program writes into its batch files and
// nothing else.
//
// Commands: "@" before a line, "echo off"/"echo on" (and "echo text"), "rem", labels (":..."),
// a drive switch ("c:"; anything but a letter before the colon does nothing), "cd"/"chdir"
// (also "cd\", "cd..", "cd /d"), "del"/"erase" (never asks; reports missing files), "copy"
// (overwrites silently; prints the count line), "pause" (waits for a key only when the input
// is a terminal), a batch file named in a line (it runs in place of this one, nested at most
// MaxBatchNesting deep) and a program call.
//
// The only programs it runs are the encryption tool's ("RideroCmd" and "cryptacmd", with or
// without ".exe", in any case), named bare and found in the current folder, where the batch has
// moved to the tool's folder; never through PATH and never by a name with a folder or drive.
// Any other program line prints the "not recognized" message and nothing runs. Arguments are
// split by the platform's command-line rules and the program starts directly, never through a
// shell.
//
// The program writes no control character and no quote of its own into a value, and closes
// every quote it opens. A line with a control character (tab aside) or an odd number of double
// quotes is therefore the piece of a value that a smuggled line break cut off: it prints "The
// syntax of the command is incorrect." and the batch stops there, so nothing a value carries
// after a line break runs.
//
// "del" and "copy" split their arguments as the platform's command processor does: blanks,
// tabs, "," ";" and "=" separate outside double quotes, quotes group and are removed. "del"
// takes exactly one target and "copy" one source and at most one destination; more is a
// syntax error and nothing is deleted or copied, so a value can never add a target.
//
// A "del" or "copy" that fails for any file (not found, refused, onto itself, a syntax error)
// sets ERRORLEVEL to 1, and a later success of either does not clear it: the batch's exit code
// tells the caller that some file was not deleted or copied. "move" and "ren" are no commands
// here: they are "not recognized" (ERRORLEVEL 9009) and touch nothing.
//
// The tool's password never goes on a command line, where every local user can read it: the
// secret argument of a "RideroCmd" call (the last one of "e", "d" and "genkey", written
// !"<password>") is left out of the tool's arguments and handed over, as written, through
// descriptor SecretDescriptor of an anonymous in-memory file; the tool's arguments start with
// "--secret-fd <n>" instead. Nothing of it goes into the environment. A program gets no other
// descriptor than the standard ones and that one.
//
// A decryption ("RideroCmd d") that a signal ended may have put part of its files into place:
// the interpreter at once runs the tool again as "RideroCmd --roll-back d <the same arguments
// but the secret>", which takes that part back, so whoever reads the folder after the batch
// never finds half a set. ERRORLEVEL stays the killed run's.
//
// There is no chaining, piping, redirection or variable expansion: & | < > ^ % are ordinary
// characters, so no value written into a batch line can become a second command.
//
// Batch files are read in the system ANSI code page (1250) with CR LF (or LF) line ends.
// Paths go through the runtime's path resolver (drive map, both separators); ".." at a drive's
// root stays at the root, relative paths included. A drive the map does not give, and any path
// that would lie outside every mapped drive's folder (a "\..." before a drive switch that names
// the real root), is "The system cannot find the path specified.": nothing is touched there.
#pragma once

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "System.h"

class TBatchInterpreter {
public:
  // How deep batch files may hand over to batch files (a file that names itself would
  // otherwise run for ever).
  static constexpr int MaxBatchNesting = 16;
  // The descriptor the tool reads its secret argument from.
  static constexpr int SecretDescriptor = 3;

  // Out receives everything the console shows. Input is the descriptor "pause" reads a key
  // from.
  TBatchInterpreter(std::FILE* Out, int Input);

  // Runs a batch file (a Linux path). Returns the exit code of the last program called, or 0.
  int RunFile(const std::string& FileName);
  // Runs decoded lines in order.
  int RunLines(const std::vector<String>& Lines);
  // Decodes the bytes of a batch file into lines.
  static std::vector<String> DecodeLines(const std::string& Bytes);

private:
  // Returns false when the batch file is left (a batch file called another one).
  bool RunLine(String Line);
  void DoDrive(Char Letter);
  void DoCd(const String& Args);
  void DoDel(const String& Args);
  void DoCopy(const String& Args);
  void DoPause();
  void DoEcho(const String& Args);
  bool DoProgram(const String& Name, const String& Rest);

  // The absolute Linux form of a path written in a batch line; a path starting with a
  // separator is taken on the current drive, a relative one from the current drive's root.
  // Empty for a drive that is not mapped and for a path outside every mapped drive.
  std::string Resolve(const String& Path) const;
  std::string FindProgram(const String& Name) const;
  // Runs a program; a Secret (empty or not) goes to it through SecretDescriptor. Killed
  // tells whether a signal ended it.
  int RunProgram(const std::string& Program, const std::vector<std::string>& Args,
                 const std::string* Secret = nullptr, bool* Killed = nullptr);
  // A file command failed for some file.
  void Failed() { FErrorLevel = 1; }
  void Print(const char* Format, const std::string& Arg = std::string());

  std::FILE* FOut;
  int FInput;
  bool FEcho = true;
  Char FDrive = 0;                         // current drive letter, 0 before any switch
  std::map<Char, std::string> FDriveDirs;  // remembered current folder per drive
  int FErrorLevel = 0;
  int FNesting = 0;  // batch files running, this one included
};

// Splits the arguments of an internal command as the command processor does: blanks, tabs,
// "," ";" and "=" separate outside quotes, quotes group and are removed.
std::vector<String> SplitInternalArguments(const String& Args);
// True for the encryption tool's programs, the only programs a batch line may call.
bool IsToolProgramName(const String& Name);
// True when the tool's program Name takes its last argument as a secret: "RideroCmd" with "e",
// "d" or "genkey" and at least one more argument (the tool's own rule for its password).
bool TakesSecretArgument(const String& Name, const std::vector<std::string>& Args);
// False for a line the program's batch writer cannot have written: a control character other
// than a tab, or an odd number of double quotes.
bool IsWellFormedLine(const String& Line);
