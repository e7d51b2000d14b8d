// Identifier quoting, descriptor values, the alias reader and the connection's helpers for
// statements, columns and search, without a database.
#include <fstream>

#include <gtest/gtest.h>

#include "DA_ColumnText.h"
#include "DA_ConnectionLink.h"
#include "DA_Header.h"
#include "DA_ParseExIdent.h"
#include "DA_ParseWords.h"
#include "DA_SchemaCache.h"
#include "DA_SchemaCursor.h"
#include "ExceptionText.h"
#include "Registry.h"
#include "Streams.h"
#include "TestSandbox.h"

using testsupport::MessageOf;

// Dialect 3 uppercases a name or quotes it; dialect 1 only uppercases. A word in the reserved
// table (matched regardless of case, as "order" shows) is quoted only when Check is true.
TEST(SchemaIdentTest, IdentifiersAreQuotedForTheDialect) {
  // Pinning the count makes any word added to or dropped from the reserved table fail this test.
  EXPECT_EQ(ReservedWordCount(), 517);
  for (const char16_t* W : {u"INNER", u"INOUT", u"ZONE", u"ABS", u"END-EXEC", u"order"})
    EXPECT_TRUE(isSQLQuoteToken(W, false)) << StringToUtf8(W);
  for (const char16_t* W : {u"", u"ABC", u"ZZZ", u"AAA"})
    EXPECT_FALSE(isSQLQuoteToken(W, false)) << StringToUtf8(W);
  struct Case {
    Integer Dialect;
    const char16_t* In;
    bool Check;
    const char16_t* Ident;
    const char16_t* VarIdent;
  };
  // mkIdent uppercases a plain name and quotes one holding a space or a reserved word. mkVARIdent
  // quotes mixed case to keep it. A name already in quotes has them doubled and is wrapped again,
  // so "Done" becomes """Done""". An empty name becomes "" in dialect 3 and stays empty in dialect
  // 1.
  const Case Cases[] = {
      {3, u"MyTable", true, u"MYTABLE", u"\"MyTable\""},
      {3, u"MYTABLE", true, u"MYTABLE", u"MYTABLE"},
      {3, u"My Table", true, u"\"My Table\"", u"\"My Table\""},
      {3, u"ORDER", true, u"\"ORDER\"", u"\"ORDER\""},
      {3, u"ORDER", false, u"ORDER", u"ORDER"},
      {3, u"", true, u"\"\"", u"\"\""},
      {3, u"\"Done\"", true, u"\"Done\"", u"\"\"\"Done\"\"\""},
      {3, u"A$1_", true, u"A$1_", u"A$1_"},
      {1, u"my table", true, u"MY TABLE", u"MY TABLE"},
      {1, u"", true, u"", u""},
  };
  for (const Case& C : Cases) {
    EXPECT_EQ(mkIdent(C.Dialect, C.In, C.Check), C.Ident) << StringToUtf8(C.In);
    EXPECT_EQ(mkVARIdent(C.Dialect, C.In, C.Check), C.VarIdent) << StringToUtf8(C.In);
  }
  // mkFldLst splits on semicolons, trims each name, formats it as mkIdent would and joins the
  // results with ", ".
  EXPECT_EQ(mkFldLst(1, u"A;B;C", true), u"A, B, C");
  EXPECT_EQ(mkFldLst(3, u"a; My Col ;ORDER", true), u"A, \"My Col\", \"ORDER\"");
}

// Each type code has 1 added, setting the low bit that marks a slot as nullable, so the read
// consults the indicator the slot points to.
TEST(SchemaIdentTest, DescriptorSlotsReadAsText) {
  TDA_SQLDAHandle Da(isc_MakeSQLDA(3, SQLDA_VERSION1));
  // Four bytes of text with two trailing blanks: the read drops the blanks and gives "ab".
  char Text[8] = {'a', 'b', ' ', ' ', 0, 0, 0, 0};
  int32_t Int = -5;
  ISC_SHORT Null = -1, NotNull = 0;
  int64_t Big = 7;
  isc_SetSQLVAR(Da.get(), 0, SQL_TEXT + 1, 0, 0, 4, &NotNull, Text);
  isc_SetSQLVAR(Da.get(), 1, SQL_LONG + 1, 0, 0, 4, &NotNull, &Int);
  isc_SetSQLVAR(Da.get(), 2, SQL_INT64 + 1, 0, 0, 8, &NotNull, &Big);
  EXPECT_EQ(GetVarStr(0, Da.get()), u"ab");
  EXPECT_EQ(GetVarStr(1, Da.get()), u"-5");
  // A 64-bit integer slot is not a type this reader turns into text, so it raises instead.
  EXPECT_EQ(MessageOf([&] { GetVarStr(2, Da.get()); }),
            u"Unsupported datatype in schema cache code");
  // With the indicator at -1 the slot reads as empty text, whatever its buffer holds.
  isc_SetSQLVAR(Da.get(), 0, SQL_TEXT + 1, 0, 0, 4, &Null, Text);
  EXPECT_EQ(GetVarStr(0, Da.get()), u"");
  // With an unrecognised descriptor version, the overload taking an output string leaves that
  // string as it was.
  Da->version = 7;
  String Kept = u"kept";
  GetVarStr(1, Da.get(), Kept);
  EXPECT_EQ(Kept, u"kept");
}

namespace {
// Rec ends every record with the same three bytes; Mark puts a zero byte before a section word and
// the given bytes after it.
std::string Rec(const std::string& S) { return S + std::string("\x03\x00\x00", 3); }
std::string Mark(const char* Word, std::initializer_list<int> Tail) {
  std::string S(1, '\0');
  S += Word;
  for (int B : Tail) S += static_cast<char>(B);
  return S;
}

// A configuration with two aliases: SALES (three items) and OTHER (its type only).
std::string TwoAliasFile() {
  std::string File = "\x01\x02";
  File += Rec("HEADER");
  File += Rec(Mark("DATABASES", {0, 1, 0}));
  // SALES gets PATH, an empty SERVER NAME and TYPE; OTHER gets only TYPE, as the expected lists
  // below show.
  File += Rec("SALES");
  File += Rec(Mark("DB INFO", {0, 1, 0}));
  File += Rec("PATH" + std::string("\x00\x04\x00", 3) + "C:\\DATA");
  File += Rec("SERVER NAME");
  File += Rec(Mark("TYPE", {0, 4, 0}) + "STANDARD");
  File += Rec(std::string("\x02\x00\x02\x00", 4));
  File += Rec("OTHER");
  File += Rec(Mark("DB INFO", {0, 1, 0}));
  File += Rec(Mark("TYPE", {0, 4, 0}) + "INTRBASE");
  File += Rec(std::string("\x02\x00\x02\x00\x02\x00", 6));
  return File;
}
}  // namespace

// In ALIAS mode the named alias's entries come back as Name=Value lines, with the name matched
// regardless of case. In TYPES mode the aliases whose TYPE matches come back, or all of them for
// an empty type. Each call replaces the list's contents, and one stream serves every call.
TEST(SchemaAliasTest, TheConfigurationReaderAndNoConfigurationOnThisPlatform) {
  const std::string File = TwoAliasFile();
  TMemoryStream S;
  S.WriteBuffer(File.data(), static_cast<Int64>(File.size()));
  TStringList L;
  ReadBDEAliasInfo(&S, u"ALIAS", u"sales", &L);
  EXPECT_EQ(L.Text(), u"PATH=C:\\DATA\r\nSERVER NAME=\r\nTYPE=STANDARD\r\n");
  ReadBDEAliasInfo(&S, u"TYPES", u"intrbase", &L);
  EXPECT_EQ(L.Text(), u"OTHER\r\n");
  ReadBDEAliasInfo(&S, u"TYPES", u"", &L);
  EXPECT_EQ(L.Text(), u"SALES\r\nOTHER\r\n");

  // No configuration here: empty lists, and looking creates no registry key.
  testsupport::TempDir Dir("morvelt-alias");
  // With the registry redirected to an empty folder, no configuration file is registered.
  testsupport::ScopedEnv Registry("MORVELT_REGISTRY_DIR", Dir.Path());
  // The stale line checks that the list is cleared even when nothing is found.
  L.Add(u"stale");
  GetBDEAliasInfo(u"ALIAS", u"SALES", &L);
  EXPECT_EQ(L.Count(), 0);
  EXPECT_EQ(GetIDAPI(), u"");
  TRegistry Reg;
  Reg.SetRootKey(HKEY_LOCAL_MACHINE);
  EXPECT_FALSE(Reg.KeyExists(u"\\SOFTWARE\\Borland\\Database Engine"));
}

namespace {
// Every connection and link is made with the session as owner, and TearDown deletes only the
// session.
class ConnectionHelpersTest : public ::testing::Test {
protected:
  void SetUp() override {
    Session = new TDA_Session(nullptr);
    Cn = new TDA_Connection(Session);
  }
  void TearDown() override { delete Session; }
  TDA_Session* Session = nullptr;
  TDA_Connection* Cn = nullptr;
};
}  // namespace

// The test writes the two-alias file to disk and registers its path under the registry key that
// SetAliasName reads. Alias names match regardless of case.
TEST_F(ConnectionHelpersTest, AliasParametersComeFromTheRegisteredConfiguration) {
  testsupport::TempDir Dir("morvelt-alias");
  testsupport::ScopedEnv Registry("MORVELT_REGISTRY_DIR", Dir.Path());
  const std::string Path = Dir.Path() + "/alias.cfg";
  {
    const std::string File = TwoAliasFile();
    std::ofstream Out(Path, std::ios::binary);
    Out.write(File.data(), static_cast<std::streamsize>(File.size()));
  }
  TRegistry Reg;
  Reg.SetRootKey(HKEY_LOCAL_MACHINE);
  // Passing true lets OpenKey create the key, because the redirected registry starts empty.
  ASSERT_TRUE(Reg.OpenKey(u"\\SOFTWARE\\Borland\\Database Engine", true));
  Reg.WriteString(u"CONFIGFILE01", Utf8ToString(Path));
  Reg.CloseKey();

  Cn->SetAliasName(u"sales");
  EXPECT_EQ(Cn->AliasParams()->Text(), u"PATH=C:\\DATA\r\nSERVER NAME=\r\nTYPE=STANDARD\r\n");
  EXPECT_EQ(Cn->AliasParams()->Values(u"PATH"), u"C:\\DATA");
  // Another name drops the parameters read for the first one.
  Cn->SetAliasName(u"OTHER");
  EXPECT_EQ(Cn->AliasParams()->Text(), u"TYPE=INTRBASE\r\n");
  // An unknown alias and an empty one both leave no parameters.
  Cn->SetAliasName(u"NONE");
  EXPECT_EQ(Cn->AliasParams()->Count(), 0);
  Cn->SetAliasName(u"");
  EXPECT_EQ(Cn->AliasParams()->Count(), 0);
}

// A begin marker of only blanks falls back to "<", and so does an empty end marker to ">". A
// fallen-back marker is not stored, while "[[" is kept and stored.
TEST_F(ConnectionHelpersTest, MacroMarkersAndIdentifiers) {
  Cn->SetMacroBegin(u"   ");
  EXPECT_EQ(Cn->MacroBegin(), u"<");
  EXPECT_FALSE(Cn->IsMacroBeginStored());
  Cn->SetMacroBegin(u"[[");
  EXPECT_EQ(Cn->MacroBegin(), u"[[");
  EXPECT_TRUE(Cn->IsMacroBeginStored());
  Cn->SetMacroEnd(u"");
  EXPECT_EQ(Cn->MacroEnd(), u">");
  EXPECT_TRUE(Cn->IsSQLBased());
  // The session's reserved-word setting decides; dialect 3 by default.
  EXPECT_EQ(Cn->mkIdent(u"order"), u"ORDER");
  Session->SetCheckForReservedTokens(true);
  EXPECT_EQ(Cn->mkIdent(u"order"), u"\"ORDER\"");
  EXPECT_EQ(Cn->mkVarIdent(u"Mixed"), u"\"Mixed\"");
  EXPECT_EQ(Cn->mkFldLst(u"a;b"), u"A, B");
}

TEST_F(ConnectionHelpersTest, ComparisonsSearchKeysAndBooleans) {
  // Whatever the right side holds, DoCompareStr gives 1 for a lone NUL on the left, even against
  // another lone NUL. DoCompareText puts that NUL below "a".
  EXPECT_EQ(Cn->DoCompareStr(nullptr, String(1, Char(0)), u"zzz"), 1);
  EXPECT_EQ(Cn->DoCompareStr(nullptr, String(1, Char(0)), String(1, Char(0))), 1);
  EXPECT_LT(Cn->DoCompareText(nullptr, String(1, Char(0)), u"a"), 0);
  // DoCompareText ignores case and DoCompareStr does not. Once FOnCustomCompareText is set, its
  // result is returned as is.
  EXPECT_EQ(Cn->DoCompareText(nullptr, u"abc", u"ABC"), 0);
  EXPECT_NE(Cn->DoCompareStr(nullptr, u"abc", u"ABC"), 0);
  Cn->FOnCustomCompareText = [](TDA_Connection*, TDA_Column*, const String&, const String&) {
    return 42;
  };
  EXPECT_EQ(Cn->DoCompareText(nullptr, u"a", u"b"), 42);

  // Robert and Rupert share a soundex code, and GetSoundExMax gives the same name a different
  // string.
  EXPECT_EQ(Cn->GetSoundEx(u"Robert"), Cn->GetSoundEx(u"Rupert"));
  EXPECT_NE(Cn->GetSoundEx(u"Robert"), Cn->GetSoundExMax(u"Robert"));
  Cn->FOnSoundExParse = [](TDA_Connection*, const String& S, String& R) { R = u"#" + S; };
  EXPECT_EQ(Cn->GetSoundExMax(u"x"), u"#x");  // the plain handler stands in for the maximum
  EXPECT_EQ(Cn->GetMetaphone(u"Thomas", 4), metaph(u"Thomas", 4));

  // With no FOnResolveBoolean handler, an unrecognised text raises; once a handler is set, it
  // decides.
  EXPECT_EQ(MessageOf([&] { Cn->DoResolveBoolean(nullptr, u"maybe"); }),
            u"Unexpected Boolean Value");
  Cn->FOnResolveBoolean = [](TDA_Column*, const String& V) { return V == u"ano"; };
  EXPECT_TRUE(Cn->DoResolveBoolean(nullptr, u"ano"));

  bool Default = true;
  String Buffer = u"x", Where;
  // With no handler, DoProcessSearchBuffer leaves Default true. A handler may clear it and write
  // the WHERE text from the buffer.
  Cn->DoProcessSearchBuffer(nullptr, Buffer, Default, nullptr, nullptr, Where);
  EXPECT_TRUE(Default);
  Cn->FOnProcessSearchBuffer = [](TDA_Connection*, TDA_Column*, String& B, bool& D, TStrings*,
                                  TStrings*, String& W) {
    D = false;
    W = u"X = " + B;
  };
  Cn->DoProcessSearchBuffer(nullptr, Buffer, Default, nullptr, nullptr, Where);
  EXPECT_FALSE(Default);
  EXPECT_EQ(Where, u"X = x");
}

TEST_F(ConnectionHelpersTest, FocusAndTheCacheWithoutADatabase) {
  // Announcing focus makes Cn the session's focused connection; SetFocus on another connection
  // moves the focus there.
  Cn->SetAnnounceFocus(true);
  EXPECT_EQ(Session->FocusedConnection(), Cn);
  auto* Other = new TDA_Connection(Session);
  Other->SetFocus();
  EXPECT_EQ(Session->FocusedConnection(), Other);
  // Not connected: the generator read attaches first, and with nothing to attach to that fails.
  EXPECT_EQ(MessageOf([&] { Cn->Gen_ID(u"G", 1, DA_NoTransaction); }),
            u"DatabaseName cannot be blank");
  EXPECT_FALSE(Cn->Connected());
  // The cache folder is trimmed of blanks and its trailing backslashes are dropped.
  Cn->SetSchemaCacheDir(u"  C:\\Cache\\\\ ");
  EXPECT_EQ(Cn->SchemaCacheDir(), u"C:\\Cache");
  // The record-change broadcast can be declined.
  bool Asked = false;
  // The handler receives the key names and clears Process to decline the change.
  Cn->FOnReceiveDMLCache = [&](TDA_Connection*, const String& Names, bool& Process, Integer,
                               const Variant&) {
    Asked = Names == u"ID";
    Process = false;
  };
  Cn->ProcessDMLCacheItem(u"ID", Variant(1), 0);
  EXPECT_TRUE(Asked);
}

TEST_F(ConnectionHelpersTest, LinksFollowTheFocusAndHearOnlyTheirOwnAssignment) {
  auto* Other = new TDA_Connection(Session);
  auto* A = new TDA_ConnectionLink(Session);
  auto* B = new TDA_ConnectionLink(Session);
  std::vector<std::string> Log;
  // Each link's handler hears only the events of its own SetConnection. A logs two events when it
  // is assigned, and B, never assigned, logs none.
  auto Record = [&Log](const char* Who) {
    return [&Log, Who](TDA_ConnectionLink*, TDA_ConnectionEventType E) {
      Log.push_back(std::string(Who) + std::to_string(E));
    };
  };
  A->SetOnProcessEvent(Record("a"));
  B->SetOnProcessEvent(Record("b"));
  A->SetConnection(Cn);
  EXPECT_EQ(Log, (std::vector<std::string>{"a0", "a1"}));
  EXPECT_EQ(Cn->ConnectionLinkCount(), 1);
  EXPECT_EQ(A->ConnectionStatus(), csDisconnected);
  EXPECT_FALSE(A->Connected());

  // Following an announced focus: B switches, A decides through its handler.
  TDA_Connection* Offered = nullptr;
  A->SetOnReceiveFocus([&](TDA_ConnectionLink*, TDA_Connection* C) { Offered = C; });
  A->SetReceiveFocus(true);
  B->SetReceiveFocus(true);
  // When Other announces focus, B, which has no focus handler, switches to it. A's handler is
  // given Other, and A stays on Cn because the handler does not take the offer.
  Other->SetAnnounceFocus(true);
  EXPECT_EQ(B->DA_Connection(), Other);
  EXPECT_EQ(A->DA_Connection(), Cn);
  EXPECT_EQ(Offered, Other);
  delete Other;  // the links forget a connection that goes
  EXPECT_EQ(B->DA_Connection(), nullptr);
  delete A;  // before the log they write to goes
  delete B;
}

// Three databases share the file name sales.fdb: two in different folders and one on a server.
// GetGDBFilename drops the folders and the extension, and for "MY.DB.GDB" keeps only the part
// before the first dot.
TEST_F(ConnectionHelpersTest, TwoDatabasesOfOneFileNameKeepSeparateLocalFiles) {
  auto* A = new TDA_Connection(Session);
  auto* B = new TDA_Connection(Session);
  auto* D = new TDA_Connection(Session);
  A->SetDatabase(u"/data/one/sales.fdb");
  B->SetDatabase(u"/data/two/sales.fdb");
  D->SetDatabase(u"srv:/data/one/sales.fdb");
  // The file name alone is the database's base name; the local folder adds what tells the
  // databases apart.
  EXPECT_EQ(SchemaCacheOf(A)->GetGDBFilename(), u"sales");
  EXPECT_EQ(SchemaCacheOf(B)->GetGDBFilename(), u"sales");
  testsupport::TempDir Dir("morvelt-cache");
  const String Root = Utf8ToString(Dir.Path());
  for (TDA_Connection* C : {A, B, D}) C->SetSchemaCacheDir(Root);
  const String FA = SchemaCacheOf(A)->GetLocalFileName(sciTableNames);
  // Copy is 1-based: the first Root.size()+7 characters are the root, a backslash, "sales" and a
  // hyphen. The path ends with \TableNames.ZOZ, and the part in between tells A, B and D apart.
  EXPECT_EQ(Copy(FA, 1, static_cast<Integer>(Root.size()) + 7), Root + u"\\sales-");
  EXPECT_EQ(Copy(FA, static_cast<Integer>(FA.size()) - 14, 15), u"\\TableNames.ZOZ");
  EXPECT_NE(FA, SchemaCacheOf(B)->GetLocalFileName(sciTableNames));
  EXPECT_NE(FA, SchemaCacheOf(D)->GetLocalFileName(sciTableNames));
  A->SetDatabase(u"C:\\DB\\MY.DB.GDB");
  EXPECT_EQ(SchemaCacheOf(A)->GetGDBFilename(), u"MY");
  EXPECT_EQ(Copy(SchemaCacheOf(A)->GetLocalFileName(sciTableNames), 1,
                 static_cast<Integer>(Root.size()) + 4),
            Root + u"\\MY-");
}

// DoHandleError clears Raise for codes it expects and leaves it set for others. A code it does not
// know raises an exception that names the code.
TEST_F(ConnectionHelpersTest, TheErrorFilterDropsExpectedCodesAndRaisesTheRest) {
  TDA_SchemaCache* C = SchemaCacheOf(Cn);
  auto Handle = [C](ISC_STATUS Code, bool& Raise) {
    // Raise is set again before each call, so a cleared flag can only come from that call.
    Raise = true;
    C->DoHandleError(nullptr, Code, nullptr, nullptr, 0, nullptr, nullptr, Raise);
  };
  bool Raise = true;
  Handle(335544351, Raise);
  EXPECT_FALSE(Raise);
  Handle(335544665, Raise);
  EXPECT_FALSE(Raise);
  // A lost connection is raised as it stands, never taken for an empty answer.
  Handle(335544721, Raise);
  EXPECT_TRUE(Raise);
  EXPECT_EQ(testsupport::MessageOf([&] { Handle(335544580, Raise); }),
            u"Internal SchemaCache ErrCode: 335544580");
}
