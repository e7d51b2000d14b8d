// Small questions about files at Linux paths (already resolved), shared by the batch
// interpreter and the encryption tool.
#pragma once

#include <string>
#include <vector>

#include "System.h"

// True for a folder (links followed).
bool IsFolderAt(const std::string& LinuxPath);
// True for a regular file (links followed); the runtime's IsRegularFile (FileIO.h).
bool IsRegularFileAt(const std::string& LinuxPath);
// The process's current folder; "/" when it cannot be told.
std::string CurrentFolder();
// Names of the regular files in Folder that match Mask by the platform's wildcard rules (any
// case, "*.*" also taking names without a dot), sorted bytewise; empty when the folder cannot
// be read.
std::vector<std::string> MatchingFiles(const std::string& Folder, const String& Mask);
