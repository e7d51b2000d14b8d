// The tool's own file handling: its temporaries, putting results into place, and clearing away
// what a killed run left behind. Everything that creates, renames or removes a file is here.
//
// Temporaries are named ".ridero-XXXXXX" (six random letters or digits) and live in the folder
// their result is meant for, so a rename puts the result into place. Encryption uses a file,
// decryption a folder. A run holds an exclusive lock (flock) on each temporary for as long as
// it lives; a temporary that is nobody's (its lock can be taken) belongs to a run that was
// killed, and the next run into that folder removes it. Temporaries are owner-only (files 0600,
// folders 0700) until they take their final place.
//
// A decryption folder holds:
//   n/     the decrypted files, under their own names (so any name the file system allows fits)
//   o/     files of the destination that a new file replaced, kept until the run is over
//   list   the names of n/, each ended by a NUL byte, in package order; it exists until every
//          file is in place, so a killed run can always be rolled back from it
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace ToolFiles {

// Reads up to Size bytes, again after interruptions; the count read, -1 on failure. (Writing
// goes through the runtime's WriteAll in FileIO.h.)
long ReadSome(int Fd, void* Data, std::size_t Size);

// Removes the temporaries of killed runs from a folder (Linux path); quietly does nothing
// when the folder cannot be read.
void RemoveStaleTemporaries(const std::string& Folder);
// True for a name that has the form of a temporary.
bool IsTemporaryName(const std::string& Name);

// The output of an encryption, written to a temporary first.
class TOutputFile {
public:
  TOutputFile() = default;
  ~TOutputFile();  // removes the temporary unless committed
  TOutputFile(const TOutputFile&) = delete;
  TOutputFile& operator=(const TOutputFile&) = delete;

  // Creates the temporary in Folder; false on failure.
  bool Create(const std::string& Folder);
  int Fd() const { return FFd; }
  // Starts writing what has been written so far to disk, in large steps, so that the final
  // flush has little left to do and the disk works while the data is still being produced.
  void StartWriteBack();
  // Flushes the file to disk, renames it to Target (in the same folder), replacing what was
  // there, and gives it ordinary permissions unless OwnerOnly; false on failure (a temporary
  // not yet renamed is then removed by the destructor).
  bool Commit(const std::string& Target, bool OwnerOnly = false);

private:
  std::string FFolder, FPath;
  int FFd = -1;
  std::int64_t FStarted = 0;
};

// The result of a decryption, gathered in a temporary folder beside the destination.
class TDeliveryFolder {
public:
  TDeliveryFolder() = default;
  ~TDeliveryFolder();  // rolls back whatever was not delivered and removes the folder
  TDeliveryFolder(const TDeliveryFolder&) = delete;
  TDeliveryFolder& operator=(const TDeliveryFolder&) = delete;

  // Creates the folder in Destination (a Linux path); false on failure.
  bool Create(const std::string& Destination);
  // Creates the file Name, owner-only, for writing; -1 when it cannot (errno EEXIST: a second
  // file of that name).
  int CreateFile(const std::string& Name);
  // Finishes a file created by CreateFile: ordinary permissions, closed, listed for delivery.
  bool FinishFile(int Fd, const std::string& Name);
  // Flushes everything to disk and moves every file into the destination, in package order,
  // replacing files of the same name. OnMoved is called for each name moved. On failure every
  // file already moved is taken back and what it replaced is put back; FailedName tells which
  // file could not be moved and Reason why. True when all files are in place.
  bool Deliver(void (*OnMoved)(void* Context, const std::string& Name), void* Context,
               std::string& FailedName, std::string& Reason);

private:
  int FDest = -1, FDir = -1, FNew = -1, FOld = -1;
  std::string FName;
  std::FILE* FList = nullptr;
};

}  // namespace ToolFiles
