// Byte strings in a code page <-> UTF-16 text.
//
// Code pages are named by the platform's numbers (1250, 852, 65001, ...); iconv does the work.
// Every page the system uses has an entry in one table (code page -> iconv name) that the tests
// open one by one.
//
// Replacement rules, the same for every page:
// - To bytes: a character the page cannot hold becomes "?" (one "?" per character; a surrogate
//   pair counts as one character). No best-fit mapping.
// - To text: a byte (or byte sequence) the page does not define becomes U+FFFD, except that an
//   undefined byte 0x80-0x9F of a single-byte page becomes the C1 control of the same number
//   (0x81 -> U+0081), as the platform's own tables do; those characters convert back to the same
//   byte, so every byte 0x00-0xFF of such a page survives a round trip. In 1250 these are 0x81,
//   0x83, 0x88, 0x90 and 0x98.
// Code page 0 (CP_ACP) stands for the system ANSI code page.
//
// Conversions are thread-safe. Single-byte pages convert through tables built once per page;
// multi-byte pages keep their iconv descriptors per thread; text that is pure ASCII takes a
// short path on every ASCII-compatible page.
#pragma once

#include <vector>

#include "System.h"

constexpr Cardinal CP_ACP = 0;
constexpr Cardinal CP_UTF8 = 65001;

// Bytes in the code page -> text. Raises EConvertError for a page that is not supported.
String CodePageToString(const RawByteString& Bytes, Cardinal CodePage);
// Text -> bytes in the code page. Raises EConvertError for a page that is not supported.
RawByteString StringToCodePage(const String& Text, Cardinal CodePage);

bool IsCodePageSupported(Cardinal CodePage);
// The iconv name a page converts through (nullptr when the page is not in the table).
const char* CodePageIconvName(Cardinal CodePage);
// Every page of the table, ascending.
std::vector<Cardinal> SupportedCodePages();

// The system ANSI code page: a process-wide setting, 1250 unless changed. Setting a page that
// is not supported raises EConvertError.
Cardinal SystemAnsiCodePage();
void SetSystemAnsiCodePage(Cardinal CodePage);

// Through the system ANSI code page.
String AnsiToString(const RawByteString& Bytes);
RawByteString StringToAnsi(const String& Text);
