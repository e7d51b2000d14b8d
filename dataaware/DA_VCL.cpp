// The user-interface services for the window layer, the timer and fetch handlers, the colour
// helpers, the update-conflict question and the unit that installs the handler.
#include "DA_VCL.h"

#include <cstdio>
#include <vector>

#include "BitmapFormats.h"
#include "DAD_DialogsConsts.h"
#include "DAD_Error.h"
#include "DAD_Login.h"
#include "DA_BDataset.h"
#include "DA_Connection.h"
#include "DA_VCLConsts.h"
#include "DA_Dataset.h"
#include "DA_ParseSQL.h"
#include "Forms.h"
#include "Guards.h"
#include "ThreadQueue.h"
#include "Threads.h"
#include "Units.h"

TDA_ApplicationHandler_VCL* VCL_ApplicationHandler = nullptr;
bool SetAppHandleExcept = false;

namespace {

const String LineBreak = u"\r\n";

// ---- A message dialog with any set of buttons -------------------------------------------------

enum TDlgKind { dkWarning, dkError, dkConfirmation };
enum TDlgButton { dbYes, dbNo, dbOK, dbCancel, dbAbort, dbRetry, dbIgnore };

TModalResult ResultOf(TDlgButton B) {
  static constexpr TModalResult Results[] = {mrYes, mrNo, mrOk, mrCancel, mrAbort, mrRetry,
                                             mrIgnore};
  return Results[B];
}

const Char* CaptionOf(TDlgButton B) {
  static constexpr const Char* Captions[] = {SDABtnYes,   SDABtnNo,    SDABtnOK,    SDABtnCancel,
                                             SDABtnAbort, SDABtnRetry, SDABtnIgnore};
  return Captions[B];
}

// The framework's message box offers only fixed button sets; the update-conflict question needs
// others (Yes, Abort and Retry, for example), so it is built here the same way.
TModalResult MessageDlg(const String& Text, TDlgKind Kind, std::vector<TDlgButton> Buttons) {
  std::unique_ptr<TForm> F(new TForm(Application));
  F->SetBorderStyle(bsDialog);
  F->SetCaption(Kind == dkWarning ? SDAWarning : Kind == dkError ? SDAError : SDAConfirm);
  F->Font()->Assign(Screen->MessageFont());
  const Integer Margin = 12, BtnW = 75, BtnH = 23, Gap = 6;
  auto* Img = new TImage(F.get());
  Img->SetParent(F.get());
  Img->SetBounds(Margin, Margin, 32, 32);
  Img->Picture()->Icon()->SetHandle(LoadIcon(
      0, Kind == dkWarning ? IDI_EXCLAMATION : Kind == dkError ? IDI_HAND : IDI_QUESTION));
  const Integer TextLeft = 2 * Margin + 32;
  auto* L = new TLabel(F.get());
  L->SetName(u"Message");
  L->SetParent(F.get());
  L->SetShowAccelChar(false);
  TRect R{0, 0, Screen->Width() / 2, 0};
  F->Canvas()->SetFont(F->Font());
  DrawText(F->Canvas(), Text, -1, R, DT_CALCRECT | DT_WORDBREAK | DT_EXPANDTABS | DT_NOPREFIX);
  L->SetWordWrap(true);
  L->SetCaption(Text);
  L->SetBounds(TextLeft, Margin, R.Width(), R.Height());
  const Integer TextBottom = Margin + std::max<Integer>(R.Height(), 32);
  const auto N = static_cast<Integer>(Buttons.size());
  const Integer GroupW = N * BtnW + (N - 1) * Gap;
  const Integer ClientW = std::max(TextLeft + R.Width() + Margin, GroupW + 2 * Margin);
  F->SetClientSize(ClientW, TextBottom + Margin + BtnH + Margin);
  Integer X = (ClientW - GroupW) / 2;
  for (std::size_t I = 0; I < Buttons.size(); ++I) {
    auto* B = new TButton(F.get());
    B->SetParent(F.get());
    B->SetCaption(CaptionOf(Buttons[I]));
    B->SetModalResult(ResultOf(Buttons[I]));
    B->SetDefault(I == 0);
    B->SetCancel(Buttons[I] == dbCancel);
    B->SetBounds(X, TextBottom + Margin, BtnW, BtnH);
    X += BtnW + Gap;
  }
  F->SetPosition(poMainFormCenter);
  return F->ShowModal();
}

// ---- The update-conflict question -------------------------------------------------------------

enum TErrorClass { ecOther, ecAborted, ecDeadlock, ecDSQL, ecKeyViolation };

TErrorClass Classify(Exception& E) {
  if (dynamic_cast<EAbort*>(&E)) return ecAborted;
  if (auto* ISC = dynamic_cast<EDA_ISCError*>(&E)) {
    switch (ISC->ErrCode()) {
      case 335544336: return ecDeadlock;
      case 335544569: return ecDSQL;
      case 335544665: return ecKeyViolation;
      default: break;
    }
  }
  return ecOther;
}

String TrimTrailingBreaks(const String& S) {
  std::size_t End = S.size();
  while (End > 0 && (S[End - 1] == u' ' || S[End - 1] == u'\r' || S[End - 1] == u'\n')) --End;
  return S.substr(0, End);
}

String ConflictReport(TDA_Dataset* D, bool ColumnsAreBlock, bool ShowLiveData) {
  String Report;
  bool Deleted = true;
  TDA_Row* Row = D->Fields();
  // The server's current row is read into a row node (a buffered dataset's). A row without one
  // has no current values to compare: reporting every column as changed, or the row as
  // deleted, would be saying what nobody knows.
  if (!Row || !Row->RowNode()) return Report;
  for (Integer I = 0; Row && I < Row->ColumnCount(); ++I) {
    TDA_Column* C = Row->ColumnAt(I);
    if (C->CurIsAbsent()) break;
    if (C->CurIsNotNull()) Deleted = false;
    if (C->Computed()) continue;
    TDA_ConflictColumn Info;
    Info.FullSQLName = C->FullSQLName();
    Info.BlobOrArray = C->IsBlob() || C->IsArray();
    Info.OldIsNull = C->OldIsNull();
    Info.CurIsNull = C->CurIsNull();
    Info.NewIsNull = C->IsNull();
    if (Info.BlobOrArray) {
      Info.OldValue = C->OldAsBlobOrArrayID();
      Info.CurValue = C->CurAsBlobOrArrayID();
      Info.NewValue = C->AsBlobOrArrayID();
    } else {
      Info.OldValue = C->OldAsString();
      Info.CurValue = C->CurAsString();
      Info.NewValue = C->AsString();
    }
    Info.Modified = C->IsModified();
    Report += DA_ConflictColumnLine(Info, ColumnsAreBlock, ShowLiveData) + LineBreak + LineBreak;
  }
  if (Deleted) Report = SDARecordDeleted;
  return Report;
}

// A key column's value. Only the buffered dataset fills its key row with the row's key; for any
// other dataset the field column the key column stands for holds the value.
String KeyValueOf(TDA_Dataset* D, bool Buffered, TDA_Column* K) {
  TDA_Row* Row = D->Fields();
  if (Buffered || !Row || K->Row() == Row) return K->AsString();
  TDA_Column* F = nullptr;
  if (K->KeyLinksFieldNo() < 0 || !Row->GetBySQLNo(K->KeyLinksFieldNo(), F) || !F)
    Row->GetByName(K->FullFieldName(), F);
  return F ? F->AsString() : K->AsString();
}

}  // namespace

// ---- Colour helpers ---------------------------------------------------------------------------

void DecodeColors(TColor Color, Byte& R, Byte& G, Byte& B) {
  const Integer C = ColorToRGB(Color);
  R = static_cast<Byte>(C & 0xFF);
  G = static_cast<Byte>((C >> 8) & 0xFF);
  B = static_cast<Byte>((C >> 16) & 0xFF);
}

TColor EncodeColors(Byte R, Byte G, Byte B) { return R + G * 256 + B * 65536; }

Integer GetColorBrightness(TColor Color) {
  Byte R = 0, G = 0, B = 0;
  DecodeColors(Color, R, G, B);
  return (R * 299 + G * 587 + B * 114) / 1000;
}

// ---- Conflict report pieces -------------------------------------------------------------------

String DA_ConflictValueText(bool IsNull, const String& Value) {
  if (IsNull) return SDANullValue;
  if (Value.size() >= 21) return Value.substr(0, 20) + SDAValueCut;
  return Value;
}

String DA_ConflictColumnLine(const TDA_ConflictColumn& C, bool ColumnsAreBlock,
                             bool ShowLiveData) {
  const bool OldDiffers = C.OldValue != C.CurValue || C.OldIsNull != C.CurIsNull;
  const bool NewDiffers = C.NewValue != C.CurValue || C.NewIsNull != C.CurIsNull;
  const Char* Said = nullptr;
  if (OldDiffers)
    Said = SDAChangedByAnotherUser;
  else if (ColumnsAreBlock && NewDiffers)
    Said = SDAOverwrittenIfIgnored;
  if (!Said) return String();
  // A blob or array shows no values: its IDs say nothing to the user.
  if (C.BlobOrArray) return C.FullSQLName + Said + u".";
  String Line = C.FullSQLName + Said;
  if (!ShowLiveData) return Line + u".";
  Line += u":" + LineBreak;
  Line += LineBreak + SDAOriginalValue + DA_ConflictValueText(C.OldIsNull, C.OldValue);
  Line += LineBreak + SDACurrentValue + DA_ConflictValueText(C.CurIsNull, C.CurValue);
  Line += LineBreak + (C.Modified ? SDAPendingChange : SDAPendingValue) +
          DA_ConflictValueText(C.NewIsNull, C.NewValue);
  return Line;
}

// ---- TDA_ApplicationHandler_VCL ---------------------------------------------------------------

TDA_ApplicationHandler_VCL::TDA_ApplicationHandler_VCL(TComponent* AOwner)
    : TDA_ApplicationHandler(AOwner) {
  ResetColors();
}

void TDA_ApplicationHandler_VCL::ResetColors() {
  SetBrowsingColor(clWindow);
  SetInvalidColor(clNone);
  if (GetColorBrightness(clWindow) > GetColorBrightness(clGray)) {
    SetSearchingColor(EncodeColors(200, 240, 240));
    SetInsertingColor(EncodeColors(200, 240, 200));
    SetEditingColor(EncodeColors(240, 240, 160));
    SetDeletingColor(EncodeColors(240, 180, 180));
    SetOrderingColor(clInfoBk);
    SetCurrentRowColor(clInfoBk);
    SetReadOnlyColor(EncodeColors(192, 192, 192));
  } else {
    SetSearchingColor(EncodeColors(40, 40, 80));
    SetInsertingColor(EncodeColors(20, 60, 20));
    SetEditingColor(EncodeColors(80, 80, 40));
    SetDeletingColor(EncodeColors(80, 40, 40));
    SetOrderingColor(EncodeColors(60, 60, 30));
    SetCurrentRowColor(EncodeColors(40, 40, 20));
    SetReadOnlyColor(EncodeColors(64, 64, 64));
  }
}

String TDA_ApplicationHandler_VCL::GetEXEName() {
  return Application ? Application->ExeName() : String();
}

TCursor TDA_ApplicationHandler_VCL::GetScreenCursor() { return Screen ? Screen->Cursor() : 0; }

void TDA_ApplicationHandler_VCL::SetScreenCursor(TCursor Value) {
  if (Screen) Screen->SetCursor(Value);
}

bool TDA_ApplicationHandler_VCL::IsGraphic(TPersistent* aGraphic) {
  return dynamic_cast<TGraphic*>(aGraphic) || dynamic_cast<TPicture*>(aGraphic);
}

namespace {

// The class a graphic that cannot be stored is reported by ("nil" for none).
String GraphicKind(TPersistent* aGraphic) {
  return aGraphic ? String(aGraphic->ClassName()) : String(u"nil");
}

// An icon file starts with its directory header: reserved 0, type 1.
bool StreamHoldsIcon(TStream* aStream) {
  Byte Head[4] = {};
  const Int64 At = aStream->Position();
  if (aStream->Size() - At < 4) return false;
  aStream->ReadBuffer(Head, 4);
  aStream->Seek(At, soBeginning);
  return Head[0] == 0 && Head[1] == 0 && Head[2] == 1 && Head[3] == 0;
}

}  // namespace

void TDA_ApplicationHandler_VCL::SaveGraphicToStream(TPersistent* aGraphic, TStream* aStream) {
  TGraphic* G = dynamic_cast<TGraphic*>(aGraphic);
  if (auto* P = dynamic_cast<TPicture*>(aGraphic)) G = P->Graphic() ? P->Graphic() : P->Bitmap();
  if (auto* B = dynamic_cast<TBitmap*>(G)) return B->SaveToStream(aStream);
  if (auto* I = dynamic_cast<TIcon*>(G)) return I->SaveToStream(aStream);
  // Anything else would be written as nothing and read back as an empty picture.
  throw EInvalidGraphic(Format(SDAGraphicNotStored, {GraphicKind(G ? G : aGraphic)}));
}

void TDA_ApplicationHandler_VCL::LoadGraphicFromStream(TPersistent* aGraphic, TStream* aStream) {
  TGraphic* G = dynamic_cast<TGraphic*>(aGraphic);
  if (auto* P = dynamic_cast<TPicture*>(aGraphic)) {
    G = P->Graphic();
    // A picture that holds nothing yet takes the kind the stream holds, so that a stored icon
    // comes back as an icon and not as an unreadable bitmap.
    if (!G) G = StreamHoldsIcon(aStream) ? static_cast<TGraphic*>(P->Icon()) : P->Bitmap();
  }
  if (auto* B = dynamic_cast<TBitmap*>(G)) return B->LoadFromStream(aStream);
  if (auto* I = dynamic_cast<TIcon*>(G)) return I->LoadFromStream(aStream);
  throw EInvalidGraphic(Format(SDAGraphicNotLoaded, {GraphicKind(G ? G : aGraphic)}));
}

void TDA_ApplicationHandler_VCL::ProcessMessages() {
  if (Application) Application->ProcessMessages();
}

bool TDA_ApplicationHandler_VCL::IsMainFormAssigned() {
  return Application && Application->MainForm();
}

void TDA_ApplicationHandler_VCL::HandleException(TObject* Sender, Exception& E) {
  bool Ignored = false;
  ShowException(Sender, E, Ignored);
}

void TDA_ApplicationHandler_VCL::ShowException(TObject*, Exception& E, bool& Handled) {
  if (Application)
    Application->ShowException(&E);
  else
    std::printf("%s\n", E.what());
  Handled = true;
}

void TDA_ApplicationHandler_VCL::ShowMessage(const String& aMsg) {
  if (Application) Application->MessageBox(aMsg, Application->Title(), MB_OK);
}

TDA_TimerHandler* TDA_ApplicationHandler_VCL::MakeTimer(TComponent* aUser) {
  auto* T = new TDA_TimerHandler_VCL(this);
  if (aUser) T->FreeNotification(aUser);
  return T;
}

TDA_FetchHandler* TDA_ApplicationHandler_VCL::MakeFetch(TComponent* aUser) {
  auto* F = new TDA_FetchHandler_VCL(this);
  if (aUser) F->FreeNotification(aUser);
  return F;
}

void TDA_ApplicationHandler_VCL::UpdateDesigner(TObject*) {}

void TDA_ApplicationHandler_VCL::DoWakeUp(TObject*) {
  if (!Application) return;
  if (IsMainThread()) {
    PostMessage(Application->Handle(), WM_ENTERIDLE, 0, 0);
    return;
  }
  // The application window is made on first use, and its handle belongs to the GUI thread's
  // handle table: another thread hands the post to the GUI thread (which wakes its loop as well)
  // rather than asking for the handle itself.
  PostToThread(MainThreadID, [] {
    if (Application) PostMessage(Application->Handle(), WM_ENTERIDLE, 0, 0);
  });
}

void TDA_ApplicationHandler_VCL::ShowDataException(const String& aErrorMessage,
                                                   const String& aSQLMessage,
                                                   const String& aSQL) {
  std::unique_ptr<TdlgError> Dlg(new TdlgError(nullptr));
  Dlg->InitializeDialog(aErrorMessage, aSQLMessage, aSQL);
  Dlg->ShowModal();
}

void TDA_ApplicationHandler_VCL::ShowLoginForm(TComponent* aCon) {
  std::unique_ptr<TdlgLogin> Dlg(new TdlgLogin(nullptr));
  auto* Con = dynamic_cast<TDA_Connection*>(aCon);
  if (Con) {
    if (!Con->LoginCaption().empty()) Dlg->SetCaption(Con->LoginCaption());
    Dlg->SetDatabaseReadOnly(Con->LoginDBReadOnly());
    Dlg->edDatabase->SetText(Con->Database());
    Dlg->edUserName->SetText(Con->GetLoginUsername());
    Dlg->cbSQLRole->SetText(Con->GetLoginSQLRole());
    // The stored password goes only into the masked edit (which refuses copying it out).
    Dlg->edPassword->SetText(Con->Password());
    if (Con->LoginHelpContext() != 0) {
      Dlg->HelpBtn->SetHelpContext(static_cast<Integer>(Con->LoginHelpContext()));
      Dlg->HelpBtn->SetVisible(true);
    }
    ExtractFieldsIntoList(Con->LoginSQLRoleList(), Dlg->cbSQLRole->Items(), false);
  }
  const TModalResult R = Dlg->ShowModal();
  if (!Con) return;
  if (R == mrCancel) {
    Con->SetLoginAborted(true);
    return;
  }
  Con->SetDatabase(Dlg->edDatabase->Text());
  Con->SetLoginUsername(Dlg->edUserName->Text());
  Con->SetPassword(Dlg->edPassword->Text());
  Con->SetLoginSQLRole(Dlg->cbSQLRole->Text());
}

TModalResult TDA_ApplicationHandler_VCL::PromptUser(TObject*, const String& aMessage,
                                                    Integer aPromptKind, bool AllowCancel) {
  if (aPromptKind != 0 && aPromptKind != 1) return mrAbort;
  std::vector<TDlgButton> Buttons;
  if (AllowCancel)
    Buttons = {dbYes, dbNo, dbCancel};
  else
    Buttons = {dbOK, dbCancel};
  return MessageDlg(aMessage, aPromptKind == 0 ? dkConfirmation : dkWarning, Buttons);
}

void TDA_ApplicationHandler_VCL::HandleUpdateError(TObject* Sender, Exception& E,
                                                   TDA_UpdateKind aUpdateKind,
                                                   TDA_UpdateAction& aUpdateAction,
                                                   bool aAllowIgnore, bool aShowLiveData) {
  auto* D = dynamic_cast<TDA_Dataset*>(Sender);
  if (!D) return;
  auto* B = dynamic_cast<TDA_BDataset*>(D);
  const TErrorClass Class = Classify(E);
  const bool RowKind = aUpdateKind == ukiModify || aUpdateKind == ukiInsert ||
                       aUpdateKind == ukiDelete || aUpdateKind == ukiLock;
  String Report;
  if (Class != ecDeadlock && Class != ecDSQL && Class != ecAborted && RowKind) {
    bool Block = false;
    if (B && D->State() == dssEdit) {
      const TDA_UpdateMode Mode =
          B->CachedUpdates() ? D->CachedUpdatesUpdateModeEdit() : D->UpdateModeEdit();
      Block = Mode == umAllWhereAll || Mode == umAllCursorPos;
    }
    Report = ConflictReport(D, Block, aShowLiveData);
  }
  String Msg;
  bool OfferRetry = false, OfferIgnore = false;
  switch (Class) {
    case ecAborted: Msg = SDAOperationAborted; break;
    case ecDSQL: Msg = SDADSQLErrorWhile; break;
    case ecDeadlock:
      Msg = SDALockViolationWhile;
      OfferRetry = true;
      break;
    case ecKeyViolation:
      Msg = SDAKeyViolationWhile;
      OfferIgnore = aShowLiveData && aAllowIgnore;
      break;
    default:
      Msg = SDAConflictWhile;
      OfferIgnore = aShowLiveData && aAllowIgnore;
      break;
  }
  switch (aUpdateKind) {
    case ukiModify: Msg += SDAUpdating; break;
    case ukiInsert: Msg += SDAInserting; break;
    case ukiDelete: Msg += SDADeleting; break;
    case ukiLock: Msg += SDALocking; break;
    default: break;
  }
  Msg += SDARecord;
  if (aShowLiveData) {
    Msg += u":" + LineBreak;
    if (TDA_Row* Keys = D->GetKeyFields())
      for (Integer I = 0; I < Keys->ColumnCount(); ++I) {
        TDA_Column* K = Keys->ColumnAt(I);
        Msg += LineBreak + K->FullSQLName() + u": " + KeyValueOf(D, B != nullptr, K);
      }
    Msg = TrimTrailingBreaks(Msg) + LineBreak + LineBreak + Trim(Report);
    Msg = TrimTrailingBreaks(Msg);
  } else {
    Msg += u".";
  }
  if (B && B->CachedUpdates()) {
    std::vector<TDlgButton> Buttons{dbYes, dbAbort};
    if (OfferRetry) Buttons.push_back(dbRetry);
    if (OfferIgnore) Buttons.push_back(dbIgnore);
    switch (MessageDlg(Msg + LineBreak + LineBreak + SDASkipRecord, dkWarning, Buttons)) {
      case mrAbort: aUpdateAction = uacAbort; break;
      case mrRetry: aUpdateAction = uacRetry; break;
      case mrIgnore: aUpdateAction = uacIgnore; break;
      case mrYes: aUpdateAction = uacSkip; break;
      default: break;
    }
  } else {
    std::vector<TDlgButton> Buttons{dbOK};
    if (OfferRetry) Buttons.push_back(dbRetry);
    if (OfferIgnore) Buttons.push_back(dbIgnore);
    switch (MessageDlg(Msg, dkError, Buttons)) {
      case mrOk: aUpdateAction = uacAbort; break;
      case mrRetry: aUpdateAction = uacRetry; break;
      case mrIgnore: aUpdateAction = uacIgnore; break;
      default: break;
    }
  }
}

// ---- TDA_TimerHandler_VCL ---------------------------------------------------------------------

TDA_TimerHandler_VCL::TDA_TimerHandler_VCL(TComponent* AOwner)
    : TDA_TimerHandler(AOwner), FTimer(new TTimer(nullptr)) {}

TDA_TimerHandler_VCL::~TDA_TimerHandler_VCL() {
  FTimer->SetEnabled(false);
  delete FTimer;
}

// ---- TDA_FetchHandler_VCL ---------------------------------------------------------------------

TDA_FetchHandler_VCL::TDA_FetchHandler_VCL(TComponent* AOwner) : TDA_FetchHandler(AOwner) {}

TDA_FetchHandler_VCL::~TDA_FetchHandler_VCL() {
  // The dialog goes with the handler that made it (its query frees the handler): left to its
  // owner, the application handler, a progress window whose query is gone would stay on top of
  // the program, and every query that once fetched long would leave a hidden one behind.
  if (TdlgCancelQuery* D = dlgCancelQuery) {
    dlgCancelQuery = nullptr;
    D->RemoveFreeNotification(this);
    delete D;
  }
}

void TDA_FetchHandler_VCL::Notification(TComponent* AComponent, TOperation Operation) {
  TDA_FetchHandler::Notification(AComponent, Operation);
  if (Operation == opRemove && AComponent == dlgCancelQuery) dlgCancelQuery = nullptr;
}

void TDA_FetchHandler_VCL::SetCaption(const String& Value) {
  TDA_FetchHandler::SetCaption(Value);
  if (dlgCancelQuery)
    dlgCancelQuery->SetCaption(Value.empty() && Application ? Application->Title() : Value);
}

void TDA_FetchHandler_VCL::SetVisible(bool Value) {
  TDA_FetchHandler::SetVisible(Value);
  if (FVisible && !dlgCancelQuery) {
    dlgCancelQuery = new TdlgCancelQuery(Owner());
    dlgCancelQuery->FreeNotification(this);
    if (dynamic_cast<TDA_Dataset*>(Owner())) dlgCancelQuery->SetDatasetToAbort(Owner());
    SetCaption(FCaption);
    SetWindowStateNormal();
  }
  if (dlgCancelQuery) dlgCancelQuery->SetVisible(Value);
}

void TDA_FetchHandler_VCL::SetWindowStateNormal() {
  if (dlgCancelQuery) dlgCancelQuery->SetWindowState(wsNormal);
}

void TDA_FetchHandler_VCL::SetDatasetToAbort(TComponent* Value) {
  TDA_FetchHandler::SetDatasetToAbort(Value);
  if (dlgCancelQuery) dlgCancelQuery->SetDatasetToAbort(Value);
}

void TDA_FetchHandler_VCL::SetRowNum(Int64 Value) {
  TDA_FetchHandler::SetRowNum(Value);
  if (dlgCancelQuery)
    dlgCancelQuery->lbRowNum->SetCaption(Format(SDARowNumberFmt, {FRowNum}));
}

// ---- The unit ---------------------------------------------------------------------------------

namespace {

void DefaultExceptionEvent(TObject* Sender, Exception* E) {
  TDA_ApplicationHandler::DefaultHandleException(Sender, *E);
}

// The window framework's own error box: what the core's failures that no caller sees (a log
// write, an unhandled exception nobody took) show once the windows run.
void ShowExceptionInBox(Exception& E) {
  if (Application)
    Application->ShowException(&E);
  else
    std::printf("%s\n", E.what());
}

// Whether the display above is ours to take back at the end.
bool SetShowExceptionProc = false;
// Whether the start made this unit's handler the process-wide one.
bool SetAppHandler = false;

}  // namespace

void DA_VCLInitialize() {
  SetAppHandleExcept = false;
  // A display the program registered before this unit stays.
  SetShowExceptionProc = !DA_ShowExceptionProc;
  if (SetShowExceptionProc) DA_ShowExceptionProc = &ShowExceptionInBox;
  VCL_ApplicationHandler = new TDA_ApplicationHandler_VCL(nullptr);
  SetAppHandler = false;
  // A handler installed before this unit (the program's own) stays; ours is then unused.
  if (DA_ApplicationHandler) return;
  DA_ApplicationHandler = VCL_ApplicationHandler;
  SetAppHandler = true;
  if (Application && !Application->OnException()) {
    SetAppHandleExcept = true;
    Application->SetOnException(&DefaultExceptionEvent);
  }
}

void DA_VCLFinalize() {
  if (DA_ApplicationHandler == VCL_ApplicationHandler) DA_ApplicationHandler = nullptr;
  SetAppHandler = false;
  if (Application && SetAppHandleExcept) Application->SetOnException(nullptr);
  SetAppHandleExcept = false;
  if (SetShowExceptionProc) DA_ShowExceptionProc = nullptr;
  SetShowExceptionProc = false;
  delete VCL_ApplicationHandler;
  VCL_ApplicationHandler = nullptr;
}

void DA_VCLReset() {
  if (SetAppHandler) DA_ApplicationHandler = VCL_ApplicationHandler;
  if (Application && SetAppHandleExcept) Application->SetOnException(&DefaultExceptionEvent);
  if (SetShowExceptionProc) DA_ShowExceptionProc = &ShowExceptionInBox;
}

namespace {

TUnitRegistration Unit{"DA_VCL", {"Forms"}, &DA_VCLInitialize, &DA_VCLFinalize, &DA_VCLReset};

}  // namespace
