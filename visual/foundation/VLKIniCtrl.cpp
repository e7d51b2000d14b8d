/*
 * Keeps a form's settings in one of four stores chosen by Target: an INI file opened per call, an
 * in-memory INI file kept between calls, the registry, or an XML document kept between calls. Each
 * typed Read/Write method first resolves the section name through ResolveSection, then turns the
 * value into text (or a registry integer), optionally scrambles it through DoEncode/DoDecode, and
 * reaches the store through RawRead/RawWrite, WithIni or the XML node helpers. The kept memory INI
 * and XML objects are rebuilt whenever the target or their options change. Save writes them to
 * disk, and Load rebuilds them from disk. TVLKMemIniFile adds a UTF-8 file form, and
 * TVLKRegIniFile shows registry subkeys as INI sections. Published objects are stored property by
 * property through runtime type information.
 */
#include "VLKIniCtrl.h"

#include "CodePages.h"
#include "ColorNames.h"
#include "DateUtils.h"
#include "Files.h"
#include "FormatSettings.h"
#include "SysUtils.h"
#include "VLKApplication.h"
#include "VLKIniCtrlConsts.h"
#include "VLKStrings.h"
#include "VLKSysIn.h"

// The settings a form stores, in the order of the store's description.
MORVELT_PUBLISHED(
    TVLKIniCtrl,
    Published<&TVLKIniCtrl::AlphaCounter, &TVLKIniCtrl::SetAlphaCounter>(u"AlphaCounter", u"Boolean")
        .Default(false),
    Published<&TVLKIniCtrl::Common, &TVLKIniCtrl::SetCommon>(u"Common", u"Boolean")
        .Default(true),
    Published<&TVLKIniCtrl::IniFile, &TVLKIniCtrl::SetIniFile>(u"IniFile", u"String"),
    Published<&TVLKIniCtrl::MemIniUtf8, &TVLKIniCtrl::SetMemIniUtf8>(u"MemIniUtf8", u"Boolean")
        .Default(false),
    Published<&TVLKIniCtrl::IniPrefix, &TVLKIniCtrl::SetIniPrefix>(u"IniPrefix", u"TVLKPathPrefix")
        .Default(ppWindows),
    Published<&TVLKIniCtrl::MaxEntries, &TVLKIniCtrl::SetMaxEntries>(u"MaxEntries", u"Byte")
        .Default(16),
    Published<&TVLKIniCtrl::NetUser, &TVLKIniCtrl::SetNetUser>(u"NetUser", u"Boolean")
        .Default(false),
    Published<&TVLKIniCtrl::User, &TVLKIniCtrl::SetUser>(u"User", u"String"),
    Published<&TVLKIniCtrl::RegPath, &TVLKIniCtrl::SetRegPath>(u"RegPath", u"String"),
    Published<&TVLKIniCtrl::RegRoot, &TVLKIniCtrl::SetRegRoot>(u"RegRoot", u"TVLKRegRootKey")
        .Default(rpCurrentUser),
    Published<&TVLKIniCtrl::XmlFile, &TVLKIniCtrl::SetXmlFile>(u"XmlFile", u"String"),
    Published<&TVLKIniCtrl::Target, &TVLKIniCtrl::SetTarget>(u"Target", u"TVLKIniTarget")
        .Default(itAuto),
    Published<&TVLKIniCtrl::EncKey, &TVLKIniCtrl::SetEncKey>(u"EncKey", u"Word")
        .Default(40172),
    Published<&TVLKIniCtrl::Encoded, &TVLKIniCtrl::SetEncoded>(u"Encoded", u"Boolean")
        .Default(false),
    Published<&TVLKIniCtrl::CryptMode, &TVLKIniCtrl::SetCryptMode>(u"CryptMode", u"TVLKIniCryptMode")
        .Default(icmKey))

HKEY VLKGetRootKey(TVLKRegRootKey Key) {
  // Maps each root-key choice to the handle TRegistry opens keys under.
  switch (Key) {
    case rpClassesRoot: return 0x80000000u;
    case rpCurrentUser: return 0x80000001u;
    case rpLocalMachine: return 0x80000002u;
    case rpUsers: return 0x80000003u;
    case rpCurrentConfig: return 0x80000005u;
    case rpDynData: return 0x80000006u;
  }
  // A value outside the listed cases gets the same handle as rpCurrentUser.
  return 0x80000001u;
}

// ---------------------------------------------------------------------------------------------
TVLKMemIniFile::TVLKMemIniFile(const String& FileName, bool Utf8)
    : TMemIniFile(FileName), FUtf8(Utf8) {
  // In UTF-8 mode the text loaded by the base class is replaced by the file's bytes read as UTF-8.
  // Without the file, or if reading fails, the base class contents stay.
  if (FUtf8 && FileExists(FileName)) {
    std::string Bytes;
    if (ReadFileBytes(ResolvePath(FileName), Bytes)) {
      // A three-byte prefix is dropped before decoding. UpdateFile writes the same prefix back in
      // UTF-8 mode.
      if (Bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) Bytes.erase(0, 3);
      TStringList L;
      L.SetText(Utf8ToString(Bytes));
      SetStrings(&L);
    }
  }
}

TVLKMemIniFile::~TVLKMemIniFile() { Clear(); }

void TVLKMemIniFile::LoadFromStream(TStream* Stream) {
  // Clearing first means sections that are missing from the stream do not survive from the earlier
  // contents.
  Clear();
  TStringList L;
  L.LoadFromStream(Stream);
  SetStrings(&L);
}

// Rewrites every line. On a line with '=', the name is trimmed and the value is cut before
// ARemToken and trimmed if TrimValue is set. Example with token ";": "a = 1 ;x" gives Eq 3, value
// " 1 ;x", cut to " 1 ", trimmed to "1", so the line becomes "a=1". An empty token turns cutting
// off.
void TVLKMemIniFile::Normalize(const String& ARemToken, bool TrimValue) {
  TStringList L;
  GetStrings(&L);
  for (Integer i = 0; i < L.Count(); ++i) {
    String S = L.Strings(i);
    Integer Eq = Pos(u'=', S);
    if (Eq == 0) {
      // On lines without '=', such as section headers, the token is searched in the whole line. A
      // token in the first column leaves an empty line.
      Integer T = ARemToken.empty() ? 0 : Pos(ARemToken, S);
      if (T > 0) L.SetStrings(i, Trim(Copy(S, 1, T - 1)));
      continue;
    }
    String Value = Copy(S, Eq + 1);
    Integer T = ARemToken.empty() ? 0 : Pos(ARemToken, Value);
    if (T > 0) Value = Copy(Value, 1, T - 1);
    if (TrimValue) Value = Trim(Value);
    L.SetStrings(i, Trim(Copy(S, 1, Eq - 1)) + u"=" + Value);
  }
  SetStrings(&L);
}

// Only the first header that matches is renamed. The match ignores case and the spaces around the
// header. If no header matches, nothing changes.
void TVLKMemIniFile::RenameSection(const String& OldName, const String& NewName) {
  TStringList L;
  GetStrings(&L);
  for (Integer i = 0; i < L.Count(); ++i)
    if (AnsiSameText(Trim(L.Strings(i)), u"[" + OldName + u"]")) {
      L.SetStrings(i, u"[" + NewName + u"]");
      SetStrings(&L);
      return;
    }
}

// Without UTF-8 the base class writes the file. Otherwise every line is written followed by CR LF,
// after the three-byte prefix.
void TVLKMemIniFile::UpdateFile() {
  if (!FUtf8) {
    TMemIniFile::UpdateFile();
    return;
  }
  TStringList L;
  GetStrings(&L);
  String Text;
  for (Integer i = 0; i < L.Count(); ++i) Text += L.Strings(i) + u"\r\n";
  // fmCreate replaces the whole file, so the stored text must be complete before this point.
  TFileStream F(FileName(), fmCreate);
  std::string Bytes = "\xEF\xBB\xBF" + StringToUtf8(Text);
  F.WriteBuffer(Bytes.data(), static_cast<Int64>(Bytes.size()));
}

// ---------------------------------------------------------------------------------------------
TVLKRegIniFile::TVLKRegIniFile(HKEY Root, bool ReadOnly, const String& Path)
    : TCustomIniFile(Path),
      FRoot(Root),
      FReadOnly(ReadOnly),
      FPath(ExcludeTrailingBackslash(Path)) {
  // Only a writable instance creates the key path, and it does so up front. It raises if the path
  // cannot be created. A read-only instance never creates keys.
  if (!FReadOnly) {
    TRegistry R(KEY_ALL_ACCESS);
    R.SetRootKey(FRoot);
    if (!FPath.empty() && !R.OpenKey(FPath, true))
      throw ERegistryException(Format(SVLKRegCreateFailed, {FPath}));
  }
}

// FPath has no trailing backslash, so exactly one separator goes between the parts. Example: FPath
// "Software\App" and Section "Grid" give "Software\App\Grid". An empty section means the base path
// itself.
String TVLKRegIniFile::KeyOf(const String& Section) const {
  if (Section.empty()) return FPath;
  return FPath.empty() ? Section : FPath + u"\\" + Section;
}

// The key is created (or an exception is raised) only when asked and the instance is writable.
// Otherwise it opens read-only and returns false for a missing key, which every reader turns into
// "use the default".
bool TVLKRegIniFile::OpenSection(TRegistry& R, const String& Section, bool Create) {
  R.SetRootKey(FRoot);
  if (Create && !FReadOnly) {
    if (!R.OpenKey(KeyOf(Section), true))
      throw ERegistryException(Format(SVLKRegCreateFailed, {KeyOf(Section)}));
    return true;
  }
  return R.OpenKeyReadOnly(KeyOf(Section));
}

bool TVLKRegIniFile::SectionExists(const String& Section) {
  TRegistry R(KEY_READ);
  R.SetRootKey(FRoot);
  return R.KeyExists(KeyOf(Section));
}

bool TVLKRegIniFile::HasValue(const String& Section, const String& Ident) {
  TRegistry R(KEY_READ);
  return OpenSection(R, Section, false) && R.ValueExists(Ident);
}

String TVLKRegIniFile::ReadString(const String& Section, const String& Ident,
                                  const String& Default) {
  TRegistry R(KEY_READ);
  if (!OpenSection(R, Section, false) || !R.ValueExists(Ident)) return Default;
  // Integer values are handed out as decimal text, so string reads also see values that
  // WriteRegInteger stored.
  if (R.GetDataType(Ident) == rdInteger) return IntToStr(R.ReadInteger(Ident));
  return R.ReadString(Ident);
}

void TVLKRegIniFile::WriteString(const String& Section, const String& Ident, const String& Value) {
  TRegistry R(KEY_ALL_ACCESS);
  OpenSection(R, Section, true);
  R.WriteString(Ident, Value);
}

Integer TVLKRegIniFile::ReadRegInteger(const String& Section, const String& Ident,
                                       Integer Default) {
  TRegistry R(KEY_READ);
  if (!OpenSection(R, Section, false) || !R.ValueExists(Ident)) return Default;
  if (R.GetDataType(Ident) == rdInteger) return R.ReadInteger(Ident);
  // String values are parsed as well. Text that is not a number yields Default.
  return StrToIntDef(R.ReadString(Ident), Default);
}

void TVLKRegIniFile::WriteRegInteger(const String& Section, const String& Ident, Integer Value) {
  TRegistry R(KEY_ALL_ACCESS);
  OpenSection(R, Section, true);
  R.WriteInteger(Ident, Value);
}

void TVLKRegIniFile::ReadSection(const String& Section, TStrings* Strings) {
  Strings->Clear();
  TRegistry R(KEY_READ);
  // The value names of the section key stand for the idents. A missing key leaves Strings empty.
  if (OpenSection(R, Section, false)) R.GetValueNames(Strings);
}

void TVLKRegIniFile::ReadSections(TStrings* Strings) {
  Strings->Clear();
  TRegistry R(KEY_READ);
  // Sections are the subkeys of the base path.
  if (OpenSection(R, String(), false)) R.GetKeyNames(Strings);
}

void TVLKRegIniFile::ReadSectionValues(const String& Section, TStrings* Strings) {
  Strings->Clear();
  TRegistry R(KEY_READ);
  if (!OpenSection(R, Section, false)) return;
  // Each value becomes "name=value". Integer values are converted to text, as in ReadString.
  for (const String& N : R.ValueNames())
    Strings->Add(N + u"=" +
                 (R.GetDataType(N) == rdInteger ? IntToStr(R.ReadInteger(N)) : R.ReadString(N)));
}

void TVLKRegIniFile::EraseSection(const String& Section) {
  TRegistry R(KEY_ALL_ACCESS);
  R.SetRootKey(FRoot);
  R.DeleteKey(KeyOf(Section));
}

// The read-only open checks that the section exists. The writable reopen passes false for create,
// so deleting from a missing section never creates it.
void TVLKRegIniFile::DeleteKey(const String& Section, const String& Ident) {
  TRegistry R(KEY_ALL_ACCESS);
  if (OpenSection(R, Section, false)) {
    R.CloseKey();
    R.SetRootKey(FRoot);
    if (R.OpenKey(KeyOf(Section), false)) R.DeleteValue(Ident);
  }
}

// ---------------------------------------------------------------------------------------------
TVLKIniCtrl::TVLKIniCtrl(TComponent* AOwner) : TVLKCustomComponent(AOwner) {}

TVLKIniCtrl::~TVLKIniCtrl() {
  if (FMemIniFile) FMemIniFile->Clear();
}

// Letter counters reach only 'A'..'Z', so MaxEntries is capped at 26 while AlphaCounter is on.
void TVLKIniCtrl::SetAlphaCounter(bool Value) {
  FAlphaCounter = Value;
  if (FAlphaCounter && FMaxEntries > 26) FMaxEntries = 26;
}

void TVLKIniCtrl::SetMaxEntries(Byte Value) {
  // A larger value is ignored while letter counters are on, and the old count stays.
  if (FAlphaCounter && Value > 26) return;
  FMaxEntries = Value;
}

void TVLKIniCtrl::SetNetUser(bool Value) {
  FNetUser = Value;
  // The user name is taken once, when the flag is set. A later change of the network user is not
  // picked up until the flag is set again.
  if (Value) FUser = GetNetUserName();
}

// A name without an extension gets ".ini": "settings" becomes "settings.ini". An empty name falls
// back to the executable's name in IniName.
void TVLKIniCtrl::SetIniFile(const String& Value) {
  if (Value.empty())
    FIniFile.clear();
  else if (VLKEmpty(ExtractFileExt(Value)))
    FIniFile = Value + u".ini";
  else
    FIniFile = Value;
  // The kept memory file takes the new name without being reloaded, so the next Save writes the
  // current contents under the new name.
  if (FTarget == itMemIniFile && FMemIniFile) FMemIniFile->Rename(IniName(), false);
}

void TVLKIniCtrl::SetXmlFile(const String& Value) {
  if (Value.empty())
    FXmlFile.clear();
  else if (VLKEmpty(ExtractFileExt(Value)))
    FXmlFile = Value + u".xml";
  else
    FXmlFile = Value;
}

void TVLKIniCtrl::SetMemIniUtf8(bool Value) {
  if (Value == FMemIniUtf8) return;
  FMemIniUtf8 = Value;
  RebuildMemIni();
}

// FHTarget keeps the requested target, including itAuto, and FTarget keeps the store actually
// used. itAuto always means the registry. Both rebuilds run so that only the object for the new
// store exists.
void TVLKIniCtrl::SetTarget(TVLKIniTarget Value) {
  if (Value == FHTarget) return;
  FHTarget = Value;
  FTarget = Value == itAuto ? itRegistry : Value;
  RebuildMemIni();
  RebuildXml();
}

// Without an explicit file the executable name with ".ini" is used. Any prefix other than ppFixed
// keeps only the file name and puts it under the prefix path: "C:\a\b.ini" becomes the prefix path
// + "b.ini".
String TVLKIniCtrl::IniName() const {
  String N = FIniFile.empty() ? ChangeFileExt(ExeName(), u".ini") : FIniFile;
  if (FIniPrefix != ppFixed) N = VLKCreatePathPrefix(FIniPrefix, true) + ExtractFileName(N);
  return N;
}

String TVLKIniCtrl::XmlName() const {
  return FXmlFile.empty() ? ChangeFileExt(ExeName(), u".xml") : FXmlFile;
}

// An explicit path is passed through VLKSlashAdd. Otherwise the application's default path is
// used, or "Software\" when there is no application object.
String TVLKIniCtrl::RegPathName() const {
  if (!VLKEmpty(FRegPath)) return VLKSlashAdd(FRegPath);
  return VLKApplication ? VLKApplication->GetDefaultRegPath() : String(u"Software\\");
}

// The old object is cleared and dropped without being saved, so unsaved changes are lost. A new
// one is built, loading from IniName(), only for the memory target.
void TVLKIniCtrl::RebuildMemIni() {
  if (FMemIniFile) {
    FMemIniFile->Clear();
    FMemIniFile.reset();
  }
  if (FTarget == itMemIniFile)
    FMemIniFile = std::make_unique<TVLKMemIniFile>(IniName(), FMemIniUtf8);
}

// For the XML target an existing file is loaded, or a new document is created. A loaded document
// without a root element gets one, because every XML path reaches DocumentElement() without a null
// check.
void TVLKIniCtrl::RebuildXml() {
  FXml.reset();
  if (FTarget != itXml) return;
  if (FileExists(XmlName()))
    LoadXmlDocument(XmlName(), FXml);
  else
    CreateXmlDocument(DoGetXmlRoot(), FXml);
  if (!FXml->DocumentElement()) FXml->CreateRoot(DoGetXmlRoot());
}

// The OnGetXmlRootName handler may replace the default root name "root". It is asked each time a
// document is created or cleared.
String TVLKIniCtrl::DoGetXmlRoot() {
  String Name = u"root";
  if (FOnGetXmlRootName) FOnGetXmlRootName(this, Name);
  return Name;
}

String TVLKIniCtrl::GetNetUserName() { return VLKSIUserName(); }

// An empty section reuses the last resolved name as it is (it is not prefixed again), or
// IDS_COMMON before any other call. In the registry IDS_ROOT becomes the base key itself.
// Otherwise, unless Common is set, the section is prefixed with the user: user "u1" and section
// "Grid" give "u1.Grid".
String TVLKIniCtrl::ResolveSection(const String& S) {
  if (VLKEmpty(S)) return FLastSection.empty() ? IDS_COMMON : FLastSection;
  String R;
  if (FTarget == itRegistry)
    R = S == IDS_ROOT ? String() : S;
  else if (FCommon)
    R = S;
  else if (FNetUser)
    R = GetNetUserName() + u"." + S;
  else
    R = FUser + u"." + S;
  FLastSection = R;
  return R;
}

// Scrambled text goes to the stores in the 6-bit form so that every byte survives them; values
// written by older versions in the raw scrambled form are still read.
String TVLKIniCtrl::DoEncode(const String& S) {
  // Both key modes write the same 6-bit text form. They differ only when reading.
  switch (FCryptMode) {
    case icmKey:
    case icmTextKey: return AnsiToString(VLKAnsiEncode64(VLKAnsiEncode(StringToAnsi(S), FKey)));
    case icmCustom: {
      String T = S;
      // Without a handler, custom mode stores the text unchanged.
      if (FOnEncodeString) FOnEncodeString(this, T);
      return T;
    }
  }
  return S;
}

namespace {
// Tests for the 6-bit form: one or more digits, a colon, then data whose length is a multiple of 4
// and whose characters all lie in '0'..'o'. Example: "12:0abc" has its colon at 3, the digits "12"
// and the data "0abc" (4 characters, all in range), so it passes.
bool LooksLikeText64(const String& S) {
  Integer C = Pos(u':', S);
  // Pos is 1-based, so C < 2 covers a missing colon (0) and a colon in the first place (1), which
  // leaves no digits.
  if (C < 2) return false;
  for (Integer i = 1; i < C; ++i)
    if (S[i - 1] < u'0' || S[i - 1] > u'9') return false;
  String Data = Copy(S, C + 1);
  if (Data.size() % 4) return false;
  for (Char X : Data)
    if (X < u'0' || X > u'o') return false;
  return true;
}
}  // namespace

String TVLKIniCtrl::DoDecode(const String& S) {
  switch (FCryptMode) {
    case icmKey:
      // Text not in the 6-bit form is read as the raw scrambled form. Text in that form falls
      // through to the same decoding as icmTextKey.
      if (!LooksLikeText64(S)) return VLKDecode(S, FKey);
      [[fallthrough]];
    case icmTextKey: return AnsiToString(VLKAnsiDecode(VLKAnsiDecode64(StringToAnsi(S)), FKey));
    case icmCustom: {
      String T = S;
      if (FOnDecodeString) FOnDecodeString(this, T);
      return T;
    }
  }
  return S;
}

template <class Fn>
auto TVLKIniCtrl::WithIni(bool ReadOnly, Fn&& F) {
  if (FTarget == itIniFile) {
    TIniFile Ini(IniName());
    return F(static_cast<TCustomIniFile&>(Ini));
  }
  if (FTarget == itMemIniFile) return F(static_cast<TCustomIniFile&>(*FMemIniFile));
  // ReadOnly is passed on so that readers never create the key path.
  TVLKRegIniFile Reg(VLKGetRootKey(FRootKey), ReadOnly, RegPathName());
  return F(static_cast<TCustomIniFile&>(Reg));
}

// Needs the document that RebuildXml built. With Create set, a missing section element is added.
TVLKXmlNode* TVLKIniCtrl::XmlSection(const String& Sec, bool Create) {
  TVLKXmlNode* Root = FXml->DocumentElement();
  return Create ? GetXmlElem(Root, Sec, true) : Root->FindChild(Sec);
}

String TVLKIniCtrl::RawRead(const String& Sec, const String& Ident, const String& Default,
                            bool& Found) {
  if (FTarget == itXml) {
    TVLKXmlNode* S = XmlSection(Sec, false);
    TVLKXmlNode* V = S ? S->FindChild(Ident) : nullptr;
    Found = V != nullptr;
    return V ? V->Text() : Default;
  }
  // The INI and registry stores cannot tell a missing value from the default, so Found is always
  // true for them.
  Found = true;
  return WithIni(true, [&](TCustomIniFile& I) { return I.ReadString(Sec, Ident, Default); });
}

void TVLKIniCtrl::RawWrite(const String& Sec, const String& Ident, const String& Value) {
  if (FTarget == itXml) {
    GetXmlElem(XmlSection(Sec, true), Ident, true)->SetText(Value);
    return;
  }
  WithIni(false, [&](TCustomIniFile& I) { I.WriteString(Sec, Ident, Value); });
}

// Unscrambled reads return the stored text or Default.
String TVLKIniCtrl::ReadString(const String& Section, const String& Ident, const String& Default) {
  String Sec = ResolveSection(Section);
  bool Found;
  if (!FCoded) return RawRead(Sec, Ident, Default, Found);
  if (FTarget == itXml) {
    String V = RawRead(Sec, Ident, Default, Found);
    return Found ? DoDecode(V) : Default;
  }
  // The default is scrambled before the lookup, so that a missing value decodes back to Default
  // itself.
  return DoDecode(RawRead(Sec, Ident, DoEncode(Default), Found));
}

void TVLKIniCtrl::WriteString(const String& Section, const String& Ident, const String& Value) {
  String Sec = ResolveSection(Section);
  if (!FCoded) {
    RawWrite(Sec, Ident, Value);
    return;
  }
  WriteEncoded(Sec, Ident, Value);
}

void TVLKIniCtrl::WriteEncoded(const String& Sec, const String& Ident, const String& Value) {
  String Stored = DoEncode(Value);
  RawWrite(Sec, Ident, Stored);
  // Read the scrambled value back once: a store that alters it would lose the setting.
  bool Found;
  if (RawRead(Sec, Ident, String(), Found) != Stored)
    throw EVLKIniError(Format(SVLKIniReadBackFailed, {Ident}));
}

// The registry reads through ReadRegInteger, which accepts both integer and text values. INI
// targets use the store's own integer parsing.
Integer TVLKIniCtrl::ReadInteger(const String& Section, const String& Ident, Integer Default) {
  String Sec = ResolveSection(Section);
  if (FTarget == itXml) {
    bool Found;
    String V = RawRead(Sec, Ident, String(), Found);
    // An existing XML element must hold integer text. A missing one gives Default.
    return Found ? StrToInt(Trim(V)) : Default;
  }
  if (FTarget == itRegistry) {
    TVLKRegIniFile Reg(VLKGetRootKey(FRootKey), true, RegPathName());
    return Reg.ReadRegInteger(Sec, Ident, Default);
  }
  return WithIni(true, [&](TCustomIniFile& I) { return I.ReadInteger(Sec, Ident, Default); });
}

void TVLKIniCtrl::WriteInteger(const String& Section, const String& Ident, Integer Value) {
  String Sec = ResolveSection(Section);
  if (FTarget == itRegistry) {
    TVLKRegIniFile Reg(VLKGetRootKey(FRootKey), false, RegPathName());
    Reg.WriteRegInteger(Sec, Ident, Value);
    return;
  }
  RawWrite(Sec, Ident, IntToStr(Value));
}

// The registry keeps booleans as integers, and any non-zero value reads as true.
bool TVLKIniCtrl::ReadBool(const String& Section, const String& Ident, bool Default) {
  String Sec = ResolveSection(Section);
  if (FTarget == itXml) {
    bool Found;
    String V = RawRead(Sec, Ident, String(), Found);
    return Found ? StrToBool(Trim(V)) : Default;
  }
  if (FTarget == itRegistry) {
    TVLKRegIniFile Reg(VLKGetRootKey(FRootKey), true, RegPathName());
    return Reg.ReadRegInteger(Sec, Ident, Default ? 1 : 0) != 0;
  }
  return WithIni(true, [&](TCustomIniFile& I) { return I.ReadBool(Sec, Ident, Default); });
}

// Each store gets its own form: "True"/"False" in XML, 1/0 as a registry integer, and "1"/"0" in
// INI files.
void TVLKIniCtrl::WriteBool(const String& Section, const String& Ident, bool Value) {
  String Sec = ResolveSection(Section);
  if (FTarget == itXml) {
    RawWrite(Sec, Ident, Value ? u"True" : u"False");
    return;
  }
  if (FTarget == itRegistry) {
    TVLKRegIniFile Reg(VLKGetRootKey(FRootKey), false, RegPathName());
    Reg.WriteRegInteger(Sec, Ident, Value ? 1 : 0);
    return;
  }
  RawWrite(Sec, Ident, Value ? u"1" : u"0");
}

// Goes through ReadString, so floats are scrambled like text when Encoded is set. The default
// travels in the same FloatToXml form that WriteFloat stores.
double TVLKIniCtrl::ReadFloat(const String& Section, const String& Ident, double Default) {
  String S = ReadString(Section, Ident, FloatToXml(Default));
  return static_cast<double>(XmlToFloat(S));
}

void TVLKIniCtrl::WriteFloat(const String& Section, const String& Ident, double Value) {
  WriteString(Section, Ident, FloatToXml(Value));
}

// Kind 0 reads a date, 1 a date and time, and 2 a time. The default is formatted the same way as
// the matching Write method, so a missing value parses back to it.
TDateTime TVLKIniCtrl::ReadDateKind(const String& Section, const String& Ident, TDateTime Default,
                                    int Kind) {
  String Def = Kind == 0   ? DateToStr(Default)
               : Kind == 1 ? DateTimeToStr(Default)
                           : TimeToStr(Default);
  String S = ReadString(Section, Ident, Def);
  if (Kind == 2) return StrToTime(S);
  // Text stored under another date separator is adapted. If the current separator is '.' and the
  // text holds none, each '-' or '/' becomes '.' before parsing.
  if (Pos(FormatSettings.DateSeparator, S) == 0)
    for (Char& C : S)
      if (C == u'-' || C == u'.' || C == u'/') C = FormatSettings.DateSeparator;
  return Kind == 0 ? StrToDate(S) : StrToDateTime(S);
}

TDateTime TVLKIniCtrl::ReadDate(const String& Section, const String& Ident, TDateTime Default) {
  return ReadDateKind(Section, Ident, Default, 0);
}
TDateTime TVLKIniCtrl::ReadDateTime(const String& Section, const String& Ident, TDateTime Default) {
  return ReadDateKind(Section, Ident, Default, 1);
}
TDateTime TVLKIniCtrl::ReadTime(const String& Section, const String& Ident, TDateTime Default) {
  return ReadDateKind(Section, Ident, Default, 2);
}
void TVLKIniCtrl::WriteDate(const String& Section, const String& Ident, TDateTime Value) {
  WriteString(Section, Ident, DateToStr(Value));
}
void TVLKIniCtrl::WriteDateTime(const String& Section, const String& Ident, TDateTime Value) {
  WriteString(Section, Ident, DateTimeToStr(Value));
}
void TVLKIniCtrl::WriteTime(const String& Section, const String& Ident, TDateTime Value) {
  WriteString(Section, Ident, TimeToStr(Value));
}

TColor TVLKIniCtrl::ReadColor(const String& Section, const String& Ident, TColor Default) {
  return StringToColor(ReadString(Section, Ident, ColorToString(Default)));
}
void TVLKIniCtrl::WriteColor(const String& Section, const String& Ident, TColor Value) {
  WriteString(Section, Ident, ColorToString(Value));
}

// An empty or missing entry leaves Font untouched and returns false.
bool TVLKIniCtrl::ReadFont(const String& Section, const String& Ident, TFont* Font) {
  String S = ReadString(Section, Ident, String());
  if (S.empty()) return false;
  VLKStringToFont(S, Font);
  return true;
}
void TVLKIniCtrl::WriteFont(const String& Section, const String& Ident, TFont* Font) {
  WriteString(Section, Ident, VLKFontToString(Font));
}

TPoint TVLKIniCtrl::ReadPoint(const String& Section, const String& Ident, const TPoint& Default) {
  return VLKStringToPoint(ReadString(Section, Ident, VLKPointToString(Default)));
}
void TVLKIniCtrl::WritePoint(const String& Section, const String& Ident, const TPoint& Value) {
  WriteString(Section, Ident, VLKPointToString(Value));
}
TRect TVLKIniCtrl::ReadRect(const String& Section, const String& Ident, const TRect& Default) {
  return VLKStringToRect(ReadString(Section, Ident, VLKRectToString(Default)));
}
void TVLKIniCtrl::WriteRect(const String& Section, const String& Ident, const TRect& Value) {
  WriteString(Section, Ident, VLKRectToString(Value));
}

// ---------------------------------------------------------------------------------------------
void TVLKIniCtrl::ReadSection(const String& Section, TStrings* List) {
  String Sec = ResolveSection(Section);
  if (FTarget == itXml) {
    List->Clear();
    if (TVLKXmlNode* S = XmlSection(Sec, false))
      for (Integer i = 0; i < S->ChildCount(); ++i) List->Add(S->Child(i)->NodeName());
    return;
  }
  WithIni(true, [&](TCustomIniFile& I) { I.ReadSection(Sec, List); });
}

void TVLKIniCtrl::ReadSections(TStrings* List) {
  if (FTarget == itXml) {
    List->Clear();
    TVLKXmlNode* Root = FXml->DocumentElement();
    for (Integer i = 0; i < Root->ChildCount(); ++i) List->Add(Root->Child(i)->NodeName());
    return;
  }
  WithIni(true, [&](TCustomIniFile& I) { I.ReadSections(List); });
}

void TVLKIniCtrl::ReadSectionValues(const String& Section, TStrings* List) {
  String Sec = ResolveSection(Section);
  if (FTarget == itXml) {
    List->Clear();
    if (TVLKXmlNode* S = XmlSection(Sec, false))
      for (Integer i = 0; i < S->ChildCount(); ++i)
        List->SetValues(S->Child(i)->NodeName(), S->Child(i)->Text());
    return;
  }
  WithIni(true, [&](TCustomIniFile& I) { I.ReadSectionValues(Sec, List); });
}

// Reads the section as "name=value" lines through the same path as ReadSectionValues.
void TVLKIniCtrl::ReadColorList(const String& Section, TStrings* List) {
  List->Clear();
  ReadSectionValues(Section, List);
}

// Each "name=value" line becomes one entry, written without scrambling even when Encoded is set.
// Lines without a name are skipped.
void TVLKIniCtrl::WriteColorList(const String& Section, TStrings* List) {
  String Sec = ResolveSection(Section);
  for (Integer i = 0; i < List->Count(); ++i) {
    String N = List->Names(i);
    if (!N.empty()) RawWrite(Sec, N, List->ValueFromIndex(i));
  }
}

// Builds the ident of list entry i. With letter counters, 65 + i gives 'A' for 0 and 'Z' for 25,
// so "File" and 2 give "FileC". Otherwise the result is "File2".
String TVLKIniCtrl::EntryIdent(const String& Prefix, Integer i) const {
  return FAlphaCounter ? Prefix + static_cast<Char>(65 + i) : Prefix + IntToStr(i);
}

// In XML the section element is created if needed and then emptied, so it stays present without
// children.
void TVLKIniCtrl::RawErase(const String& Sec) {
  if (FTarget == itXml) {
    EraseXmlSection(XmlSection(Sec, true));
    return;
  }
  WithIni(false, [&](TCustomIniFile& I) { I.EraseSection(Sec); });
}

void TVLKIniCtrl::ReadStrings(const String& Section, const String& Prefix, TStrings* List) {
  ReadStringsExt(Section, Prefix, FMaxEntries, List);
}

void TVLKIniCtrl::WriteStrings(const String& Section, const String& Prefix, TStrings* List) {
  WriteStringsExt(Section, Prefix, FMaxEntries, List);
}

// Reads at most Count entries, stopping early at the first empty one.
void TVLKIniCtrl::ReadStringsExt(const String& Section, const String& Prefix, Integer Count,
                                 TStrings* List) {
  String Sec = ResolveSection(Section);
  List->Clear();
  for (Integer i = 0; i < Count; ++i) {
    bool Found;
    String V = RawRead(Sec, EntryIdent(Prefix, i), String(), Found);
    // An empty entry ends the list, also when entries are scrambled (its empty text is not
    // a scrambled value and is never decoded).
    if (V.empty()) break;
    if (FCoded) V = DoDecode(V);
    List->Add(V);
  }
}

// The section is erased first, so no entries from a longer earlier list survive behind the new
// ones.
void TVLKIniCtrl::WriteStringsExt(const String& Section, const String& Prefix, Integer Count,
                                  TStrings* List) {
  String Sec = ResolveSection(Section);
  RawErase(Sec);
  // Entries past Count are dropped. A list of 20 with Count 16 writes 16.
  Integer N = std::min(List->Count(), Count);
  for (Integer i = 0; i < N; ++i) {
    if (FCoded)
      WriteEncoded(Sec, EntryIdent(Prefix, i), List->Strings(i));
    else
      RawWrite(Sec, EntryIdent(Prefix, i), List->Strings(i));
  }
}

void TVLKIniCtrl::EraseSection(const String& Section) { RawErase(ResolveSection(Section)); }

// A missing XML section or element is ignored.
void TVLKIniCtrl::DeleteKey(const String& Section, const String& Ident) {
  String Sec = ResolveSection(Section);
  if (FTarget == itXml) {
    if (TVLKXmlNode* S = XmlSection(Sec, false))
      if (TVLKXmlNode* V = S->FindChild(Ident)) S->RemoveChild(V);
    return;
  }
  WithIni(false, [&](TCustomIniFile& I) { I.DeleteKey(Sec, Ident); });
}

bool TVLKIniCtrl::SectionExists(const String& Section) {
  switch (FTarget) {
    case itIniFile: {
      TIniFile I(IniName());
      return I.SectionExists(Section);
    }
    case itMemIniFile: return FMemIniFile->SectionExists(Section);
    case itXml: return false;
    default: {
      // Read-only: asking must not create the key path.
      TVLKRegIniFile R(VLKGetRootKey(FRootKey), true, RegPathName());
      return R.SectionExists(Section);
    }
  }
}

bool TVLKIniCtrl::ValueExists(const String& Section, const String& Ident) {
  String Sec = ResolveSection(Section);
  switch (FTarget) {
    case itIniFile: {
      TIniFile I(IniName());
      return I.ValueExists(Sec, Ident);
    }
    case itMemIniFile: return FMemIniFile->ValueExists(Sec, Ident);
    case itXml: return false;
    default: {
      TVLKRegIniFile R(VLKGetRootKey(FRootKey), true, RegPathName());
      return R.HasValue(Sec, Ident);
    }
  }
}

void TVLKIniCtrl::WriteObject(const String& Section, TObject* Obj) {
  String Sec = ResolveSection(Section);
  if (FTarget == itXml) {
    VLKSaveObjectProperties(FXml.get(), Sec, Obj);
    return;
  }
  WithIni(false, [&](TCustomIniFile& I) { VLKSaveObjectProperties(&I, Sec, Obj); });
}

void TVLKIniCtrl::ReadObject(const String& Section, TObject* Obj) {
  String Sec = ResolveSection(Section);
  if (FTarget == itXml) {
    VLKLoadObjectProperties(FXml.get(), Sec, Obj);
    return;
  }
  WithIni(true, [&](TCustomIniFile& I) { VLKLoadObjectProperties(&I, Sec, Obj); });
}

// Only the memory file and the XML document are held by this object. The other stores are written
// on every call and have nothing to flush.
void TVLKIniCtrl::Save() {
  if (FTarget == itMemIniFile && FMemIniFile) FMemIniFile->UpdateFile();
  if (FTarget == itXml && FXml) FXml->SaveToFile(XmlName());
}

// Discards the held contents and reloads them from disk for the current target.
void TVLKIniCtrl::Load() {
  RebuildMemIni();
  RebuildXml();
}

// Empties the held contents in memory only. XML gets a fresh document with its root. Nothing is
// written until Save.
void TVLKIniCtrl::Clear() {
  if (FMemIniFile) FMemIniFile->Clear();
  if (FXml) CreateXmlDocument(DoGetXmlRoot(), FXml);
}

// ---------------------------------------------------------------------------------------------
TVLKXmlNode* GetXmlElem(TVLKXmlNode* Parent, const String& Name, bool Create) {
  TVLKXmlNode* E = Parent->FindChild(Name);
  if (!E && Create) E = Parent->AddChild(Name);
  return E;
}

// Unlike GetXmlElem, this accepts a null parent, so lookups can be chained over a missing section.
bool TryGetXmlElem(TVLKXmlNode* Parent, const String& Name, TVLKXmlNode*& Elem) {
  Elem = Parent ? Parent->FindChild(Name) : nullptr;
  return Elem != nullptr;
}

// Keeps the element and removes its children. A null element is ignored.
void EraseXmlSection(TVLKXmlNode* Elem) {
  if (Elem) Elem->ClearChildren();
}

namespace {

// Read-only and class properties have no place in settings.
bool TakesPart(const TPropInfo* P) { return !P->IsReadOnly() && P->Kind != tkClass; }

// Whether a property is written: the runtime's rule (stored condition, then not the declared
// default), and a floating value of 0 or an empty string is never written either, so that
// reading the settings back leaves such properties of the target as they are.
bool Written(TObject* Obj, const TPropInfo* P) {
  if (!IsStoredProp(Obj, P)) return false;
  if (P->Kind == tkFloat) return GetFloatProp(Obj, P) != 0;
  if (P->Kind == tkString) return !GetStrProp(Obj, P).empty();
  return true;
}

// The object's properties that take part: every one for reading, those written for writing.
template <class Fn>
void ForEachProp(TObject* Obj, bool WrittenOnly, Fn&& F) {
  // A null object takes part with no properties.
  if (!Obj) return;
  for (const TPropInfo* P : GetPropList(Obj->ClassType()))
    if (TakesPart(P) && (!WrittenOnly || Written(Obj, P))) F(P);
}

// An ordinal read back from a store. A value the property cannot hold (an enumeration value
// without a name, set bits without elements) leaves the property as it was, as unreadable text
// does: an edited or older settings file must not put an invalid value into the object.
void LoadOrd(TObject* Obj, const TPropInfo* P, Int64 Value) {
  // Example: an enumeration with 3 names rejects 3. A set of 4 elements rejects 16 (16 >> 4 is 1)
  // but accepts 15.
  if (P->Kind == tkEnumeration && (Value < 0 || Value >= static_cast<Int64>(P->Names().size())))
    return;
  if (P->Kind == tkSet) {
    const std::size_t Count = P->Names().size();
    // With 64 or more elements every bit pattern is accepted. The Count < 64 guard also keeps the
    // shift below the 64-bit width.
    if (Count < 64 && (Value < 0 || (Value >> Count) != 0)) return;
  }
  SetOrdProp(Obj, P, Value);
}

}  // namespace

void VLKSaveObjectProperties(TCustomIniFile* Ini, const String& Section, TObject* Obj) {
  ForEachProp(Obj, true, [&](const TPropInfo* P) {
    // Int64 and set values go out as text, because WriteInteger takes only an Integer. Other
    // ordinals are narrowed to Integer.
    if (P->Kind == tkFloat)
      Ini->WriteFloat(Section, P->Name, static_cast<double>(GetFloatProp(Obj, P)));
    else if (P->Kind == tkString)
      Ini->WriteString(Section, P->Name, GetStrProp(Obj, P));
    else if (P->Kind == tkInt64 || P->Kind == tkSet)  // wider than an Integer
      Ini->WriteString(Section, P->Name, IntToStr(GetOrdProp(Obj, P)));
    else
      Ini->WriteInteger(Section, P->Name, static_cast<Integer>(GetOrdProp(Obj, P)));
  });
}

// Floats, strings and narrow ordinals are read with the property's current value as the default,
// so a missing entry leaves the property as it is. Ordinals are still checked by LoadOrd.
void VLKLoadObjectProperties(TCustomIniFile* Ini, const String& Section, TObject* Obj) {
  ForEachProp(Obj, false, [&](const TPropInfo* P) {
    if (P->Kind == tkFloat) {
      SetFloatProp(Obj, P,
                   Ini->ReadFloat(Section, P->Name, static_cast<double>(GetFloatProp(Obj, P))));
    } else if (P->Kind == tkString) {
      SetStrProp(Obj, P, Ini->ReadString(Section, P->Name, GetStrProp(Obj, P)));
    } else if (P->Kind == tkInt64 || P->Kind == tkSet) {
      Int64 V;
      // Missing or unparsable text leaves the property unchanged.
      if (TryStrToInt64(Trim(Ini->ReadString(Section, P->Name, String())), V)) LoadOrd(Obj, P, V);
    } else {
      LoadOrd(Obj, P, Ini->ReadInteger(Section, P->Name, static_cast<Integer>(GetOrdProp(Obj, P))));
    }
  });
}

// The section element is created even when no property is written. Every ordinal, including Int64
// and sets, is stored as decimal text.
void VLKSaveObjectProperties(TVLKXmlDocument* Doc, const String& Section, TObject* Obj) {
  TVLKXmlNode* Sec = GetXmlElem(Doc->DocumentElement(), Section, true);
  ForEachProp(Obj, true, [&](const TPropInfo* P) {
    TVLKXmlNode* V = GetXmlElem(Sec, P->Name, true);
    if (P->Kind == tkFloat)
      V->SetText(FloatToXml(GetFloatProp(Obj, P)));
    else if (P->Kind == tkString)
      V->SetText(GetStrProp(Obj, P));
    else
      V->SetText(IntToStr(GetOrdProp(Obj, P)));
  });
}

// A missing section leaves the whole object unchanged.
void VLKLoadObjectProperties(TVLKXmlDocument* Doc, const String& Section, TObject* Obj) {
  TVLKXmlNode* Sec;
  if (!TryGetXmlElem(Doc->DocumentElement(), Section, Sec)) return;
  ForEachProp(Obj, false, [&](const TPropInfo* P) {
    TVLKXmlNode* V;
    // A missing element leaves that property unchanged.
    if (!TryGetXmlElem(Sec, P->Name, V)) return;
    if (P->Kind == tkFloat)
      SetFloatProp(Obj, P, XmlToFloat(V->Text()));
    else if (P->Kind == tkString)
      SetStrProp(Obj, P, V->Text());
    else
      LoadOrd(Obj, P, StrToInt64(V->Text()));
  });
}
