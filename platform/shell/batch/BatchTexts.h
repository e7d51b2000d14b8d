// What the batch interpreter says in its console: the texts the command processor of the
// platform prints, kept word for word so the console looks as the users know it.
#pragma once

namespace BatchTexts {
inline constexpr const char* NotRecognized =
    "'%s' is not recognized as an internal or external command,\n"
    "operable program or batch file.\n";
inline constexpr const char* CouldNotFind = "Could Not Find %s\n";
inline constexpr const char* FileNotFound = "The system cannot find the file specified.\n";
inline constexpr const char* PathNotFound = "The system cannot find the path specified.\n";
inline constexpr const char* FilesCopied = "        %d file(s) copied.\n";
inline constexpr const char* CopyOntoItself = "The file cannot be copied onto itself.\n";
inline constexpr const char* SyntaxIncorrect = "The syntax of the command is incorrect.\n";
inline constexpr const char* AccessDenied = "Access is denied.\n";
inline constexpr const char* PressAnyKey = "Press any key to continue . . . ";
inline constexpr const char* EchoIsOn = "ECHO is on.\n";
inline constexpr const char* EchoIsOff = "ECHO is off.\n";
inline constexpr const char* BatchRecursion =
    "******  B A T C H   R E C U R S I O N  exceeds STACK limits ******\n"
    "Recursion Count=%d, Stack Usage=90 percent\n"
    "******  B A T C H   PROCESSING IS   A B O R T E D  ******\n";
inline constexpr const char* CannotOpenBatch = "The batch file cannot be found.\n";
}  // namespace BatchTexts
