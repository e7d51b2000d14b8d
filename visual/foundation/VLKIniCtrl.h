// Settings storage: named values (section, identifier, value) in an INI file, the registry
// store, an INI file held in memory until Save, or an XML file, chosen by Target.
//
// Scrambled strings (Encoded) go to every store in the 6-bit text form, so each byte survives
// text files; each such write is read back once and a store that does not give it back raises.
// The scrambling is obfuscation (VLKStrings.h): nothing secret belongs in it.
// ppWindows/ppSystem INI files live in the per-user configuration folder (VLKProcs.h).
#pragma once

#include <memory>

#include "Graphics.h"
#include "IniFiles.h"
#include "PublishedProps.h"
#include "Registry.h"
#include "StringLists.h"
#include "VLKClasses.h"
#include "VLKProcs.h"
#include "VLKXmlUtils.h"

enum TVLKIniTarget { itIniFile, itRegistry, itAuto, itMemIniFile, itXml };
MORVELT_ENUM_NAMES(TVLKIniTarget, u"itIniFile", u"itRegistry", u"itAuto", u"itMemIniFile",
                   u"itXml")
enum TVLKRegRootKey {
  rpClassesRoot,
  rpCurrentUser,
  rpLocalMachine,
  rpUsers,
  rpCurrentConfig,
  rpDynData
};
MORVELT_ENUM_NAMES(TVLKRegRootKey, u"rpClassesRoot", u"rpCurrentUser", u"rpLocalMachine",
                   u"rpUsers", u"rpCurrentConfig", u"rpDynData")
enum TVLKIniCryptMode { icmKey, icmTextKey, icmCustom };
MORVELT_ENUM_NAMES(TVLKIniCryptMode, u"icmKey", u"icmTextKey", u"icmCustom")
enum TVLKIniUse { ioUseLink, ioUseGlobal, ioNone };

inline const String IDS_ROOT = u"#ROOT";
inline const String IDS_COMMON = u"Common";

using TVLKIniCryptEvent = TEvent<void(TObject* Sender, String& Text)>;
using TVLKIniCtrlGetXmlRoot = TEvent<void(TObject* Sender, String& Name)>;

MORVELT_EXCEPTION(EVLKIniError, Exception)

HKEY VLKGetRootKey(TVLKRegRootKey Key);

// The in-memory INI file of the memory target.
class TVLKMemIniFile : public TMemIniFile {
  MORVELT_CLASS(TVLKMemIniFile, TMemIniFile)
public:
  TVLKMemIniFile(const String& FileName, bool Utf8 = false);
  ~TVLKMemIniFile() override;
  void LoadFromStream(TStream* Stream);
  // Cleans every line: "name = value ; note" becomes "name=value" (value trimmed when asked).
  void Normalize(const String& ARemToken, bool TrimValue);
  void RenameSection(const String& OldName, const String& NewName);
  void UpdateFile() override;
  bool Utf8() const { return FUtf8; }

private:
  bool FUtf8;
};

// The registry target: sections are subkeys of a key path, identifiers its values.
class TVLKRegIniFile : public TCustomIniFile {
  MORVELT_CLASS(TVLKRegIniFile, TCustomIniFile)
public:
  TVLKRegIniFile(HKEY Root, bool ReadOnly, const String& Path);
  ~TVLKRegIniFile() override = default;

  bool SectionExists(const String& Section) override;
  bool HasValue(const String& Section, const String& Ident);
  String ReadString(const String& Section, const String& Ident, const String& Default) override;
  void WriteString(const String& Section, const String& Ident, const String& Value) override;
  Integer ReadRegInteger(const String& Section, const String& Ident, Integer Default);
  void WriteRegInteger(const String& Section, const String& Ident, Integer Value);
  void ReadSection(const String& Section, TStrings* Strings) override;
  void ReadSections(TStrings* Strings) override;
  void ReadSectionValues(const String& Section, TStrings* Strings) override;
  void EraseSection(const String& Section) override;
  void DeleteKey(const String& Section, const String& Ident) override;
  void UpdateFile() override {}
  bool LazyWrite() const { return true; }

private:
  String KeyOf(const String& Section) const;
  bool OpenSection(TRegistry& R, const String& Section, bool Create);
  HKEY FRoot;
  bool FReadOnly;
  String FPath;
};

class TVLKIniCtrl : public TVLKCustomComponent {
  MORVELT_CLASS_PROPS(TVLKIniCtrl, TVLKCustomComponent)
public:
  explicit TVLKIniCtrl(TComponent* AOwner);
  ~TVLKIniCtrl() override;
  TVLKPackageID getVLKPackage() override { return vpkIni; }

  // Properties.
  bool AlphaCounter() const { return FAlphaCounter; }
  void SetAlphaCounter(bool Value);
  bool Common() const { return FCommon; }
  void SetCommon(bool Value) { FCommon = Value; }
  const String& IniFile() const { return FIniFile; }
  void SetIniFile(const String& Value);
  bool MemIniUtf8() const { return FMemIniUtf8; }
  void SetMemIniUtf8(bool Value);
  TVLKPathPrefix IniPrefix() const { return FIniPrefix; }
  void SetIniPrefix(TVLKPathPrefix Value) { FIniPrefix = Value; }
  Byte MaxEntries() const { return FMaxEntries; }
  void SetMaxEntries(Byte Value);
  bool NetUser() const { return FNetUser; }
  void SetNetUser(bool Value);
  const String& User() const { return FUser; }
  void SetUser(const String& Value) { FUser = Value; }
  const String& RegPath() const { return FRegPath; }
  void SetRegPath(const String& Value) { FRegPath = Value; }
  TVLKRegRootKey RegRoot() const { return FRootKey; }
  void SetRegRoot(TVLKRegRootKey Value) { FRootKey = Value; }
  const String& XmlFile() const { return FXmlFile; }
  void SetXmlFile(const String& Value);
  TVLKIniTarget Target() const { return FHTarget; }
  void SetTarget(TVLKIniTarget Value);
  TVLKIniTarget EffectiveTarget() const { return FTarget; }
  Word EncKey() const { return FKey; }
  void SetEncKey(Word Value) { FKey = Value; }
  bool Encoded() const { return FCoded; }
  void SetEncoded(bool Value) { FCoded = Value; }
  TVLKIniCryptMode CryptMode() const { return FCryptMode; }
  void SetCryptMode(TVLKIniCryptMode Value) { FCryptMode = Value; }
  MORVELT_EVENT(TVLKIniCryptEvent, OnEncodeString)
  MORVELT_EVENT(TVLKIniCryptEvent, OnDecodeString)
  MORVELT_EVENT(TVLKIniCtrlGetXmlRoot, OnGetXmlRootName)

  TVLKMemIniFile* MemIniFile() const { return FMemIniFile.get(); }
  TVLKXmlDocument* Xml() const { return FXml.get(); }
  // The resolved section name for a request (and the side effect of remembering it).
  void SetSection(const String& Value) { ResolveSection(Value); }
  const String& LastSection() const { return FLastSection; }
  // The file names and the key path in use.
  String IniName() const;
  String XmlName() const;
  String RegPathName() const;

  // Values.
  String ReadString(const String& Section, const String& Ident, const String& Default);
  void WriteString(const String& Section, const String& Ident, const String& Value);
  Integer ReadInteger(const String& Section, const String& Ident, Integer Default);
  void WriteInteger(const String& Section, const String& Ident, Integer Value);
  bool ReadBool(const String& Section, const String& Ident, bool Default);
  void WriteBool(const String& Section, const String& Ident, bool Value);
  double ReadFloat(const String& Section, const String& Ident, double Default);
  void WriteFloat(const String& Section, const String& Ident, double Value);
  TDateTime ReadDate(const String& Section, const String& Ident, TDateTime Default);
  TDateTime ReadDateTime(const String& Section, const String& Ident, TDateTime Default);
  TDateTime ReadTime(const String& Section, const String& Ident, TDateTime Default);
  void WriteDate(const String& Section, const String& Ident, TDateTime Value);
  void WriteDateTime(const String& Section, const String& Ident, TDateTime Value);
  void WriteTime(const String& Section, const String& Ident, TDateTime Value);
  TColor ReadColor(const String& Section, const String& Ident, TColor Default);
  void WriteColor(const String& Section, const String& Ident, TColor Value);
  bool ReadFont(const String& Section, const String& Ident, TFont* Font);
  void WriteFont(const String& Section, const String& Ident, TFont* Font);
  TPoint ReadPoint(const String& Section, const String& Ident, const TPoint& Default);
  void WritePoint(const String& Section, const String& Ident, const TPoint& Value);
  TRect ReadRect(const String& Section, const String& Ident, const TRect& Default);
  void WriteRect(const String& Section, const String& Ident, const TRect& Value);

  // Sections, lists and objects.
  void ReadSection(const String& Section, TStrings* List);
  void ReadSections(TStrings* List);
  void ReadSectionValues(const String& Section, TStrings* List);
  void ReadColorList(const String& Section, TStrings* List);
  void WriteColorList(const String& Section, TStrings* List);
  void ReadStrings(const String& Section, const String& Prefix, TStrings* List);
  void WriteStrings(const String& Section, const String& Prefix, TStrings* List);
  void ReadStringsExt(const String& Section, const String& Prefix, Integer Count, TStrings* List);
  void WriteStringsExt(const String& Section, const String& Prefix, Integer Count, TStrings* List);
  void EraseSection(const String& Section);
  void DeleteKey(const String& Section, const String& Ident);
  // Existence tests never create anything.
  bool SectionExists(const String& Section);
  bool ValueExists(const String& Section, const String& Ident);
  void ReadObject(const String& Section, TObject* Obj);
  void WriteObject(const String& Section, TObject* Obj);
  void Save();
  void Load();
  void Clear();

protected:
  virtual String GetNetUserName();
  virtual String DoEncode(const String& S);
  virtual String DoDecode(const String& S);
  virtual String DoGetXmlRoot();

private:
  String ResolveSection(const String& S);
  String EntryIdent(const String& Prefix, Integer i) const;
  void RebuildMemIni();
  void RebuildXml();
  String RawRead(const String& Sec, const String& Ident, const String& Default, bool& Found);
  void RawWrite(const String& Sec, const String& Ident, const String& Value);
  void WriteEncoded(const String& Sec, const String& Ident, const String& Value);
  void RawErase(const String& Sec);
  TVLKXmlNode* XmlSection(const String& Sec, bool Create);
  TDateTime ReadDateKind(const String& Section, const String& Ident, TDateTime Default, int Kind);
  template <class Fn>
  auto WithIni(bool ReadOnly, Fn&& F);

  bool FAlphaCounter = false;
  bool FCommon = true;
  String FIniFile;
  bool FMemIniUtf8 = false;
  TVLKPathPrefix FIniPrefix = ppWindows;
  Byte FMaxEntries = 16;
  bool FNetUser = false;
  String FUser;
  String FRegPath;
  TVLKRegRootKey FRootKey = rpCurrentUser;
  String FXmlFile;
  TVLKIniTarget FHTarget = itAuto;
  TVLKIniTarget FTarget = itRegistry;
  Word FKey = 40172;
  bool FCoded = false;
  TVLKIniCryptMode FCryptMode = icmKey;
  TVLKIniCryptEvent FOnEncodeString, FOnDecodeString;
  TVLKIniCtrlGetXmlRoot FOnGetXmlRootName;
  String FLastSection;
  std::unique_ptr<TVLKMemIniFile> FMemIniFile;
  IVLKXmlDocument FXml;
  String FRemoteComputer;
};

// The published properties of an object (PublishedProps.h) to and from an INI-style file or an
// XML document. Written are the stored ones (IsStoredProp); read are all that are not read-only,
// each keeping its value when the store has none. Ordinals (enumerations and sets too) are
// kept as numbers; read-only and class properties take no part.
void VLKSaveObjectProperties(TCustomIniFile* Ini, const String& Section, TObject* Obj);
void VLKLoadObjectProperties(TCustomIniFile* Ini, const String& Section, TObject* Obj);
void VLKSaveObjectProperties(TVLKXmlDocument* Doc, const String& Section, TObject* Obj);
void VLKLoadObjectProperties(TVLKXmlDocument* Doc, const String& Section, TObject* Obj);
// Finds (and, with Create, makes) the section element under the root, or a value element
// under a section element.
TVLKXmlNode* GetXmlElem(TVLKXmlNode* Parent, const String& Name, bool Create = true);
bool TryGetXmlElem(TVLKXmlNode* Parent, const String& Name, TVLKXmlNode*& Elem);
void EraseXmlSection(TVLKXmlNode* Elem);
