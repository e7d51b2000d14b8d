// Password jumbling: an obfuscation, not encryption. Passwords kept outside the server (a
// connection's saved password, the passwords of pooled connections) are XOR-ed with a key and
// written as upper-case hexadecimal text behind the marker JumblePrefix_v01. The format is a
// stored one and must stay as it is; it only keeps a password from being read at a glance.
//
// Keys, by level: 0 no key (texts stay plain); 1 the marker text; 2 and higher a random
// 16-character key kept in the registry store. All are read from the store at
// JumbleRegKey\JumbleRegPath:
//   "Level"      the level, decimal text (written on first use)
//   "JumbleKey"  the random key of levels 2 and higher (written on first use)
//   "PoolKey"    the key of the connection pool's passwords; when missing or empty, "Vukq"
// Keys are turned into bytes through the system ANSI code page, as the texts are (the pool
// jumbles the UTF-8 bytes of its passwords, so that every character counts).
#pragma once

#include "Registry.h"
#include "System.h"

class TRegistry;

inline constexpr const Char* JumblePrefix_v01 = u".KnOtTe.07.";
inline constexpr const Char* JumbleRegPath = u"Software\\VUV\\ZOZ\\Security";
inline constexpr const Char* JumbleKeyLevel = u"Level";
inline constexpr const Char* JumbleKeyName = u"JumbleKey";
inline constexpr const Char* JumblePoolKeyName = u"PoolKey";
// The default of the pool key, once fixed in the code.
inline constexpr const Char* JumbleDefaultPoolKey = u"Vukq";
// The root of the key store; a process may move it before the first use.
extern HKEY JumbleRegKey;

// The key of the stored level. Without a registry object the shared one is used; its root and
// access are restored afterwards, also on failure, and callers sharing it across threads
// serialise around the call. When the store has no level yet, Level is written with a new
// random key. An empty result: level 0, or a store that could not be opened or created. A
// "Level" that is not a number raises EConvertError.
RawByteString GetJumbleKey(TRegistry* Reg, Integer Level);
// The key of the connection pool's passwords.
RawByteString GetConnectionPoolJumbleKey();

// The marker and the hexadecimal form of the XOR-ed bytes. The text stays unchanged unless the
// key is not empty, Algorithm is 1 and the text is not jumbled already. An empty text stays
// empty: the bare marker would later be taken for the password itself.
String JumbleString(const String& S, const RawByteString& Key, Integer Algorithm);
// The plain text of a jumbled one; a text without the marker, the bare marker, or any text
// with an empty key is returned unchanged.
String UnJumbleString(const String& S, const RawByteString& Key);
