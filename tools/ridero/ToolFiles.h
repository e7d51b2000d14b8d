// The tool's own file handling: its temporaries, putting results into place, and clearing away
// what a killed run left behind. Everything that creates, renames or removes a file is here.
//
// Temporaries are named ".ridero-XXXXXX" (six random letters or digits) and live in the folder
// their result is meant for, so a rename puts the result into place. Encryption uses a file,
// decryption a folder. A run holds an exclusive lock (flock) on each temporary for as long as
// it lives; a temporary that is nobody's (its lock can be taken) belongs to a run that was
// killed, and the next run into that folder removes it. Temporaries are owner-only (files 0600,
// folders 0700), and so are the encrypted output and the decrypted files in their final place,
// whatever the umask: they hold payment data.
//
// A decryption folder holds:
//   n/     the decrypted files, under their own names (so any name the file system allows fits)
//   o/     files of the destination that a new file replaced, kept until the run is over
//   list   the journal: per file of n/, in package order, its name and the identity it will
//          have in the destination (device, inode, size, modification time), each ended by a
//          NUL byte. It exists until every file is in place, so any later run into the
//          destination rolls a killed delivery back from it alone (no password needed): a
//          file that left n/ is taken back only while it is still the very file that was moved
//          (a file the user changed or put there since stays), and what it replaced goes back
//          only where the name is free.
// While the files move, SIGHUP, SIGINT and SIGTERM wait: the set is finished (or rolled back)
// first, then the signal takes effect. Only SIGKILL (or a crash) can stop a delivery half-way,
// and the journal covers that.
#pragma once

#include <signal.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace ToolFiles {

// Faults for the tests, built in only where RIDERO_TEST_HOOKS is defined (the test build):
// the environment variable MORVELT_RIDERO_FAULT names one, as "<point>:<count>":
//   write:N       writes of an encryption's output, or of a decryption's files (counted
//                 together), fail with ENOSPC after N bytes
//   rename:0      putting a finished output into place fails with EROFS
//   kill-move:N   SIGKILL right after the Nth file of a decryption moved into place
//   term-move:N   SIGTERM right after the Nth file of a decryption moved into place
// The count of the fault named, -1 when none is (always -1 without RIDERO_TEST_HOOKS).
long FaultCount(const char* Point);

// Reads up to Size bytes, again after interruptions; the count read, -1 on failure. (Writing
// goes through the runtime's WriteAll in FileIO.h.)
long ReadSome(int Fd, void* Data, std::size_t Size);

// Removes the temporaries of killed runs from a folder (Linux path), taking back any delivery
// a kill left unfinished; quietly does nothing when the folder cannot be read. Returns how many
// unfinished deliveries were taken back.
std::size_t RemoveStaleTemporaries(const std::string& Folder);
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
  // Writes all of Data; false on failure, and Error() tells why.
  bool Write(const void* Data, std::size_t Size);
  // The errno of the first write, flush or rename that failed; 0 while none has.
  int Error() const { return FError; }
  // Starts writing what has been written so far to disk, in large steps, so that the final
  // flush has little left to do and the disk works while the data is still being produced.
  void StartWriteBack();
  // Flushes the file to disk, renames it to Target (in the same folder), replacing what was
  // there, and leaves it owner-only (0600) when OwnerOnly, else gives it ordinary permissions;
  // false on failure (a temporary not yet renamed is then removed by the destructor).
  bool Commit(const std::string& Target, bool OwnerOnly = false);

private:
  std::string FFolder, FPath;
  int FFd = -1;
  int FError = 0;
  std::int64_t FStarted = 0;
  std::int64_t FWritten = 0;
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
  // Writes all of Data into a file created by CreateFile; false on failure, errno telling why.
  bool Write(int Fd, const void* Data, std::size_t Size);
  // Finishes a file created by CreateFile: owner-only (0600) whatever the umask, closed, listed
  // for delivery.
  bool FinishFile(int Fd, const std::string& Name);
  // Flushes everything to disk and moves every file into the destination, in package order,
  // replacing files of the same name; termination signals wait until the set is complete or
  // taken back (the destructor lets them through). Delivered holds the names moved, in order,
  // once all are in place. On failure every file already moved is taken back and what it
  // replaced is put back; FailedName tells which file could not be moved and Reason why. True
  // when all files are in place.
  bool Deliver(std::vector<std::string>& Delivered, std::string& FailedName, std::string& Reason);

private:
  int FDest = -1, FDir = -1, FNew = -1, FOld = -1;
  std::string FName;
  std::FILE* FList = nullptr;
  std::int64_t FWritten = 0;
  bool FSignalsHeld = false;
  sigset_t FSignalMask{};
};

}  // namespace ToolFiles
