// One program per program folder. Two programs on one folder would share its batch files and
// its settings database, which the embedded engine lets only one process open: the first
// holds the previous-instance channel of the folder and, when a later one asks, brings its
// main window back; a later one asks, tells the user and ends.
#pragma once

#include <memory>

#include "System.h"

class TVLKInstanceChannel;

namespace app {

class TProgramInstance {
public:
  // Takes the channel of the folder (ProgramFolder() when empty).
  explicit TProgramInstance(const String& Folder = String());
  ~TProgramInstance();
  TProgramInstance(const TProgramInstance&) = delete;
  TProgramInstance& operator=(const TProgramInstance&) = delete;

  // True when another program runs on the folder.
  bool IsLater() const;
  // The first instance: listens for the later ones' requests.
  void Listen();
  // A later instance: asks the first to show its window and tells the user, once, that the
  // program already runs (and that a job given to this one did not run).
  void AskFirstAndExplain(const String& Job);

private:
  std::unique_ptr<TVLKInstanceChannel> FChannel;
};

// The channel's name for a folder: the program's name and a digest of the folder's path.
String InstanceName(const String& Folder);

}  // namespace app
