/*
 * Scans UTF-16 code units left to right with one shared blank test (space and tab only).
 * SplitCommandLine uses SplitProgramName for the first item and SplitCommandArguments for the
 * rest. QuoteCommandArgument writes text that the argument splitter reads back as one argument.
 */
#include "CommandLine.h"

namespace {

bool IsBlank(Char c) { return c == u' ' || c == u'\t'; }

}  // namespace

std::vector<String> SplitCommandArguments(const String& Arguments) {
  std::vector<String> result;
  const std::size_t n = Arguments.size();
  std::size_t i = 0;
  // Each pass skips blanks and then builds one argument. The argument is pushed even when it ends
  // up empty, so "" gives one empty argument.
  for (;;) {
    while (i < n && IsBlank(Arguments[i])) ++i;
    if (i >= n) break;
    String arg;
    bool quoted = false;
    while (i < n) {
      Char c = Arguments[i];
      if (!quoted && IsBlank(c)) break;
      if (c == u'\\') {
        std::size_t backslashes = 0;
        while (i < n && Arguments[i] == u'\\') {
          ++backslashes;
          ++i;
        }
        if (i < n && Arguments[i] == u'"') {
          // For example, three backslashes and a quote give one backslash and a literal quote,
          // while four backslashes and a quote give two backslashes and a toggle.
          arg.append(backslashes / 2, u'\\');
          if (backslashes % 2 == 1) {
            arg += u'"';
            ++i;
          }
          // An even count leaves the quote to the quote rule below.
        } else {
          arg.append(backslashes, u'\\');
        }
        // The even case does not step past the quote, so the next pass treats it as a quote.
        continue;
      }
      if (c == u'"') {
        // Only inside a quoted run does "" mean one literal quote; outside one, the run opens and
        // closes at once.
        if (quoted && i + 1 < n && Arguments[i + 1] == u'"') {
          arg += u'"';
          i += 2;
          continue;
        }
        quoted = !quoted;
        ++i;
        continue;
      }
      arg += c;
      ++i;
    }
    result.push_back(std::move(arg));
  }
  return result;
}

bool SplitProgramName(const String& CommandLine, String& Name, String& Rest) {
  const std::size_t n = CommandLine.size();
  std::size_t i = 0;
  while (i < n && IsBlank(CommandLine[i])) ++i;
  if (i >= n) {
    Name.clear();
    Rest.clear();
    return false;
  }
  Name.clear();
  if (CommandLine[i] == u'"') {
    ++i;
    while (i < n && CommandLine[i] != u'"') Name += CommandLine[i++];
    if (i < n) ++i;  // the closing quote
  } else {
    while (i < n && !IsBlank(CommandLine[i])) Name += CommandLine[i++];
  }
  while (i < n && IsBlank(CommandLine[i])) ++i;
  // Rest is left unsplit, with its quotes and backslashes intact, for SplitCommandArguments.
  Rest = CommandLine.substr(i);
  return true;
}

std::vector<String> SplitCommandLine(const String& CommandLine) {
  String name, rest;
  if (!SplitProgramName(CommandLine, name, rest)) return {};
  std::vector<String> result{name};
  for (auto& a : SplitCommandArguments(rest)) result.push_back(std::move(a));
  return result;
}

String QuoteCommandArgument(const String& Argument) {
  // An empty argument has to be quoted, or it would disappear among the blanks.
  bool needs = Argument.empty();
  for (Char c : Argument)
    if (IsBlank(c) || c == u'"') needs = true;
  if (!needs) return Argument;
  String out = u"\"";
  std::size_t backslashes = 0;
  for (Char c : Argument) {
    if (c == u'\\') {
      ++backslashes;
      continue;
    }
    if (c == u'"') {
      // Backslashes before a quote are doubled and one more is added to escape it, so a\"b becomes
      // "a\\\"b".
      out.append(backslashes * 2 + 1, u'\\');
      out += u'"';
    } else {
      out.append(backslashes, u'\\');
      out += c;
    }
    backslashes = 0;
  }
  out.append(backslashes * 2, u'\\');  // they stand before the closing quote
  out += u'"';
  return out;
}
