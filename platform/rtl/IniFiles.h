// INI files: sections of "key=value" entries.
//
// The rules every reader here follows:
// - Section and key names are matched without regard to case; where a name occurs twice, the
//   first occurrence counts for reading and writing.
// - An entry is any line inside a section that is not blank and not a comment (";" as its
//   first non-blank character). Its key is the text before the first "=", trimmed; a line
//   without "=" is all key; "=value" has a blank key, which keeps its place like any other.
//   Values are trimmed.
// - Files are read in the system ANSI code page unless they start with a UTF-8 byte-order mark
//   (or a UTF-16 one); they are written back in the encoding they were read in (new files in
//   the ANSI page) with CR LF line ends. Lines the program does not change (comments, blank
//   lines, entries) are written back as they were.
// - File names go through the path resolver ("C:\prog\data\Vesk.set" works).
// - A file is never written in place: the new text goes to a temporary file in the same folder,
//   is flushed to disk and renamed over the old one (keeping its permission bits; through a
//   symbolic link the link's target is replaced), so a reader, a kill or a full disk never
//   sees or leaves half a file. Every read-modify-write holds an exclusive advisory lock on
//   the file itself (taken again on the new file when a save replaced it meanwhile) and every
//   read a shared one, so processes sharing a file (the program and its companion) lose none
//   of each other's keys, and no lock file is left beside it.
// - A name or value that would change the file's structure is refused with EIniFileException
//   "The parameter is incorrect.": CR or LF anywhere, "=" in a key, "]" in a section, and a key
//   starting with "[" (it would read back as a section header).
//
// TIniFile reads the file again whenever it changed on disk and writes every change at once;
// TMemIniFile reads the file when created and writes it only in UpdateFile.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Exceptions.h"
#include "Objects.h"
#include "System.h"

class TStrings;

// The lines of one INI text, as read; private to IniFiles.cpp.
class TIniDocument;

class TCustomIniFile : public TObject {
  MORVELT_CLASS(TCustomIniFile, TObject)
public:
  explicit TCustomIniFile(const String& FileName);
  ~TCustomIniFile() override;

  const String& FileName() const { return FFileName; }

  // True when the section has at least one entry.
  virtual bool SectionExists(const String& Section);
  bool ValueExists(const String& Section, const String& Ident);

  virtual String ReadString(const String& Section, const String& Ident, const String& Default) = 0;
  virtual void WriteString(const String& Section, const String& Ident, const String& Value) = 0;
  // Decimal, or hexadecimal written "0x..."/"$..."; Default when missing or not a number.
  Integer ReadInteger(const String& Section, const String& Ident, Integer Default);
  void WriteInteger(const String& Section, const String& Ident, Integer Value);
  // A number: 0 is false, anything else true ("1"/"0" written).
  bool ReadBool(const String& Section, const String& Ident, bool Default);
  void WriteBool(const String& Section, const String& Ident, bool Value);
  // Through the current format settings; Default when missing or unreadable.
  double ReadFloat(const String& Section, const String& Ident, double Default);
  void WriteFloat(const String& Section, const String& Ident, double Value);
  TDateTime ReadDate(const String& Section, const String& Ident, TDateTime Default);
  void WriteDate(const String& Section, const String& Ident, TDateTime Value);

  // Key names of the section in file order (the list is cleared first).
  virtual void ReadSection(const String& Section, TStrings* Strings) = 0;
  // Section names in file order, each once.
  virtual void ReadSections(TStrings* Strings) = 0;
  // The section's entries as "key=value" lines in file order, duplicates kept; a line without
  // "=" comes as it stands.
  virtual void ReadSectionValues(const String& Section, TStrings* Strings) = 0;
  virtual void EraseSection(const String& Section) = 0;
  virtual void DeleteKey(const String& Section, const String& Ident) = 0;
  virtual void UpdateFile() = 0;

protected:
  // Raises EIniFileException when a name or value would add lines, sections or keys.
  static void CheckNames(const String& Section, const String& Ident, const String& Value);

  String FFileName;
};

class TIniFile : public TCustomIniFile {
  MORVELT_CLASS(TIniFile, TCustomIniFile)
public:
  explicit TIniFile(const String& FileName);
  ~TIniFile() override;

  String ReadString(const String& Section, const String& Ident, const String& Default) override;
  // Raises EIniFileException "Unable to write to <file>" when the file cannot be written.
  void WriteString(const String& Section, const String& Ident, const String& Value) override;
  void ReadSection(const String& Section, TStrings* Strings) override;
  void ReadSections(TStrings* Strings) override;
  void ReadSectionValues(const String& Section, TStrings* Strings) override;
  void EraseSection(const String& Section) override;
  void DeleteKey(const String& Section, const String& Ident) override;
  void UpdateFile() override {}  // every change is already in the file

private:
  TIniDocument& Current();
  template <class Fn>
  void Change(Fn&& Edit);

  std::unique_ptr<TIniDocument> FDoc;
  std::string FSignature;
};

class TMemIniFile : public TCustomIniFile {
  MORVELT_CLASS(TMemIniFile, TCustomIniFile)
public:
  explicit TMemIniFile(const String& FileName);
  ~TMemIniFile() override;

  // True when the section's header is there, even with no entries.
  bool SectionExists(const String& Section) override;
  String ReadString(const String& Section, const String& Ident, const String& Default) override;
  void WriteString(const String& Section, const String& Ident, const String& Value) override;
  void ReadSection(const String& Section, TStrings* Strings) override;
  void ReadSections(TStrings* Strings) override;
  void ReadSectionValues(const String& Section, TStrings* Strings) override;
  void EraseSection(const String& Section) override;
  void DeleteKey(const String& Section, const String& Ident) override;
  // Writes the contents to the file; raises EIniFileException "Unable to write to <file>".
  void UpdateFile() override;

  // Drops every section.
  void Clear();
  // The whole text as lines / replaced by lines.
  void GetStrings(TStrings* List);
  void SetStrings(TStrings* List);
  // Another file name; with Reload the contents are read from it.
  void Rename(const String& FileName, bool Reload);

private:
  std::unique_ptr<TIniDocument> FDoc;
};
