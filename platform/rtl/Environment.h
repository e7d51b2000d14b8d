// The process environment. Every read and write here holds one process-wide lock, so that
// threads of the program that change the environment do not pull it away under a reader.
#pragma once

#include <vector>

#include "System.h"

// The value of a variable; empty when it is not set.
String GetEnvironmentVariable(const String& Name);
// Sets a variable (an empty value sets it empty). False for an empty name or one with "=".
bool SetEnvironmentVariable(const String& Name, const String& Value);
// Removes a variable. False for an empty name or one with "=".
bool DeleteEnvironmentVariable(const String& Name);
// Every variable as "NAME=value", in the order the environment holds them.
std::vector<String> GetEnvironmentStrings();
