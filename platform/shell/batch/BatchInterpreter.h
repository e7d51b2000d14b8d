// The batch interpreter: runs the few commands the program writes into its batch files and
// nothing else.
//
// Commands: "@" before a line, "echo off"/"echo on" (and "echo text"), "rem", labels (":..."),
// a drive switch ("c:"; anything but a letter before the colon does nothing), "cd"/"chdir"
// (also "cd\", "cd..", "cd /d"), "del"/"erase" (never asks; reports missing files), "copy"
// (overwrites silently; prints the count line), "pause" (waits for a key only when the input
// is a terminal) and a program call. A program is looked up in the current folder as written,
// then without ".exe", then on PATH; its arguments are split by the platform's command-line
// rules and it starts directly, never through a shell. Unknown commands print the usual
// message and the next line runs.
//
// There is no chaining, piping, redirection or variable expansion: & | < > ^ % are ordinary
// characters, so no value written into a batch line can become a second command.
//
// Batch files are read in the system ANSI code page (1250) with CR LF (or LF) line ends.
// Paths go through the runtime's path resolver (drive map, both separators).
#pragma once

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "System.h"

class TBatchInterpreter {
public:
  // Out receives everything the console shows. Input is the descriptor "pause" reads a key
  // from. SelfPath is the interpreter's own program, for a batch line that calls a batch file.
  TBatchInterpreter(std::FILE* Out, int Input, std::string SelfPath);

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
  // separator is taken on the current drive.
  std::string Resolve(const String& Path) const;
  std::string FindProgram(const String& Name) const;
  int RunProgram(const std::string& Program, const std::vector<std::string>& Args);
  void Print(const char* Format, const std::string& Arg = std::string());

  std::FILE* FOut;
  int FInput;
  std::string FSelfPath;
  bool FEcho = true;
  Char FDrive = 0;                          // current drive letter, 0 before any switch
  std::map<Char, std::string> FDriveDirs;   // remembered current folder per drive
  int FErrorLevel = 0;
};

// Splits the arguments of an internal command as the command processor does: blanks
// separate, quotes group and are removed.
std::vector<String> SplitInternalArguments(const String& Args);
