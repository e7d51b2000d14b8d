// Controls of a form bound to a data source of a data module: the form may be read before the
// module or after it, and either way, once both are read, the controls show the module's open
// query.
#include <gtest/gtest.h>

#include <memory>

#include "ComponentStreams.h"
#include "DA_CheckBox.h"
#include "DA_ComboBox.h"
#include "DA_Edit.h"
#include "DA_Memo.h"
#include "StringPrinting.h"
#include "query_source_fixture.h"

namespace {

class WaitingSourceDbTest : public testsupport::EmbeddedSessionTest {
public:
  static void SetUpTestSuite() {
    CreateDatabase({.Script = "CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY,"
                              " NAME VARCHAR(20));"
                              "INSERT INTO T VALUES (1, 'alpha');"
                              "INSERT INTO T VALUES (2, 'beta');"});
  }
  void SetUp() override {
    EmbeddedSessionTest::SetUp();
    Application->Initialize();
  }
  // A session that stores what is active, named as a stored module's root.
  // Form and module are found by name among the components of the program's owner.
  std::unique_ptr<TDA_Session> NewModule(TComponent* App, const Char* Name) {
    auto S = std::make_unique<TDA_Session>(App);
    S->SetName(Name);
    S->SetClientLib(&Lib());
    S->SetStoreActive(true);
    return S;
  }
  static std::unique_ptr<TMemoryStream> Store(TComponent* Root) {
    auto S = std::make_unique<TMemoryStream>();
    TWriter(S.get()).WriteRootComponent(Root);
    S->SetPosition(0);
    return S;
  }
  // Module1: a connection, a transaction, an open query over T and a data source on it; Form1:
  // an edit, a memo, a grid, a check box and a combo box on the module's data source, or on a
  // data source of the form's own over the module's query; both written.
  void Write(bool SourceInForm) {
    TComponent App(nullptr);
    auto Module = NewModule(&App, u"Module1");
    auto* Cn = NewConnection<TDA_Connection>({.Connect = false, .Owner = Module.get()});
    Cn->SetName(u"Cn");
    Cn->SetPasswordStorage(psParams);
    Cn->Connect();
    auto* Tr = new TDA_Transaction(Module.get());
    Tr->SetName(u"Tr");
    Tr->SetDA_Connection(Cn);
    auto* Q = new TDA_Query(Module.get());
    Q->SetName(u"Q");
    Q->SetConnection(Cn);
    Q->SetTransaction(Tr);
    Q->SetSQLText(u"SELECT ID, NAME FROM T ORDER BY ID");
    Q->KeyLinks()->SetText(u"T.ID");
    auto* DS = new TDA_DataSource(Module.get());
    DS->SetName(u"DS");
    DS->SetDataset(Q);
    Q->Open();
    ASSERT_TRUE(Q->Active());
    auto Form = std::make_unique<TForm>(&App);
    Form->SetName(u"Form1");
    Form->SetBounds(0, 0, 640, 480);
    if (SourceInForm) {
      DS = new TDA_DataSource(Form.get());
      DS->SetName(u"FS");
      DS->SetDataset(Q);
    }
    auto* E = new TDA_Edit(Form.get());
    E->SetName(u"E");
    E->SetParent(Form.get());
    E->SetBounds(10, 10, 100, 21);
    E->SetDataField(u"NAME");
    E->SetDataSource(DS);
    auto* M = new TDA_Memo(Form.get());
    M->SetName(u"M");
    M->SetParent(Form.get());
    M->SetBounds(10, 40, 200, 80);
    M->SetDataField(u"NAME");
    M->SetDataSource(DS);
    auto* G = new TDA_Grid(Form.get());
    G->SetName(u"G");
    G->SetParent(Form.get());
    G->SetBounds(10, 130, 400, 200);
    G->SetDataSource(DS);
    // A check box that stands for "the name is alpha", and a combo box showing the name.
    auto* B = new TDA_CheckBox(Form.get());
    B->SetName(u"B");
    B->SetParent(Form.get());
    B->SetBounds(420, 10, 100, 21);
    B->SetCustomValChecked(u"alpha");
    B->SetCustomValUnchecked(u"-");
    B->SetDataField(u"NAME");
    B->SetDataSource(DS);
    auto* C = new TDA_ComboBox(Form.get());
    C->SetName(u"C");
    C->SetParent(Form.get());
    C->SetBounds(420, 40, 100, 21);
    C->SetDataField(u"NAME");
    C->SetDataSource(DS);
    ASSERT_EQ(E->Text(), u"alpha");
    ASSERT_EQ(B->State(), cbChecked);
    ASSERT_EQ(C->Text(), u"alpha");
    FormStream = Store(Form.get());
    ModuleStream = Store(Module.get());
    Q->Close();
  }
  std::unique_ptr<TMemoryStream> FormStream, ModuleStream;
};

TEST_F(WaitingSourceDbTest, ControlsShowTheModulesRowWhicheverIsReadFirst) {
  struct TCase {
    const char* What;
    bool FormFirst, SourceInForm;
  } Cases[] = {{"the module read first", false, false},
               {"the form read first", true, false},
               {"the form's own data source, the module read first", false, true},
               {"the form's own data source, the form read first", true, true}};
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.What);
    Write(C.SourceInForm);
    FormStream->SetPosition(0);
    ModuleStream->SetPosition(0);
    TComponent App(nullptr);
    auto Form = std::make_unique<TForm>(&App);
    Form->SetName(u"Form1");
    // The module is made when it is read: a Module1 there without DS would leave the form's
    // reference resolved to nothing.
    if (C.FormFirst) EXPECT_NO_THROW(TReader(FormStream.get()).ReadRootComponent(Form.get()));
    auto Module = NewModule(&App, u"Module1");
    EXPECT_NO_THROW(TReader(ModuleStream.get()).ReadRootComponent(Module.get()));
    if (!C.FormFirst) EXPECT_NO_THROW(TReader(FormStream.get()).ReadRootComponent(Form.get()));
    auto* Q = dynamic_cast<TDA_Query*>(Module->FindComponent(u"Q"));
    auto* DS = dynamic_cast<TDA_DataSource*>(C.SourceInForm ? Form->FindComponent(u"FS")
                                                            : Module->FindComponent(u"DS"));
    auto* E = dynamic_cast<TDA_Edit*>(Form->FindComponent(u"E"));
    auto* M = dynamic_cast<TDA_Memo*>(Form->FindComponent(u"M"));
    auto* G = dynamic_cast<TDA_Grid*>(Form->FindComponent(u"G"));
    auto* B = dynamic_cast<TDA_CheckBox*>(Form->FindComponent(u"B"));
    auto* Cb = dynamic_cast<TDA_ComboBox*>(Form->FindComponent(u"C"));
    ASSERT_TRUE(Q && DS && E && M && G && B && Cb);
    ASSERT_TRUE(Q->Active());
    EXPECT_EQ(DS->Dataset(), Q);
    EXPECT_EQ(E->DataSource(), DS);
    EXPECT_EQ(E->Text(), u"alpha");
    EXPECT_EQ(M->Text(), u"alpha");
    EXPECT_EQ(B->State(), cbChecked);
    EXPECT_EQ(Cb->Text(), u"alpha");
    Integer Col = -1;
    for (Integer I = 0; I < G->GetGridFieldCount(); ++I)
      if (G->GetGridFields(I)->FieldName() == u"NAME") Col = G->GetGridCol(I);
    ASSERT_GE(Col, 0);
    EXPECT_EQ(G->GetCellDisplayText(Col, 1), u"alpha");
    // The next row reaches every control.
    Q->Next();
    EXPECT_EQ(E->Text(), u"beta");
    EXPECT_EQ(B->State(), cbGrayed);
    EXPECT_EQ(Cb->Text(), u"beta");
    Q->Close();
    Form.reset();
    Module.reset();
  }
}

}  // namespace
