/*
 * Defines the installed-handler pointer and the two fallback exception hooks, and gives the base
 * application handler its bodies: most user-interface services throw EAbstractError, while the
 * update-error, graphic test and exception display answer quietly. DefaultHandleException is the
 * routing point for exceptions. A database error goes to the installed handler's
 * ShowDataException, and any other error goes to DA_OnShowException. What stays unhandled then
 * passes to the handler's ShowException, and after that to DA_ShowExceptionProc or the standard
 * output.
 */
#include "DA_Handlers.h"

#include <cstdio>

TDA_ApplicationHandler* DA_ApplicationHandler = nullptr;
TDA_ShowExceptionEvent DA_OnShowException;
std::function<void(Exception& E)> DA_ShowExceptionProc;

namespace {

// Being [[noreturn]], a call to this ends the value-returning stubs below without a return
// statement after it.
[[noreturn]] void Abstract() { throw EAbstractError(u"Abstract Error"); }

}  // namespace

TDA_ApplicationHandler::TDA_ApplicationHandler(TComponent* AOwner)
    : TComponent(AOwner),
      FEditingColor(DefaultEditingColor),
      FInsertingColor(DefaultInsertingColor),
      FDeletingColor(DefaultDeletingColor),
      FSearchingColor(DefaultSearchingColor),
      FReadOnlyColor(DefaultReadOnlyColor),
      FSelectedColor(DefaultSelectedColor),
      FInvalidColor(DefaultInvalidColor),
      FPreparedColor(DefaultPreparedColor),
      FBrowsingColor(DefaultBrowsingColor),
      FOrderingColor(DefaultOrderingColor),
      FCurrentRowColor(DefaultCurrentRowColor) {}

TDA_ApplicationHandler::~TDA_ApplicationHandler() {
  // The pointer is cleared only when it still names this object, so freeing a handler that another
  // one has since replaced leaves the newer one installed.
  if (DA_ApplicationHandler == this) DA_ApplicationHandler = nullptr;
}

String TDA_ApplicationHandler::GetEXEName() { Abstract(); }
TCursor TDA_ApplicationHandler::GetScreenCursor() { Abstract(); }
void TDA_ApplicationHandler::SetScreenCursor(TCursor) { Abstract(); }
void TDA_ApplicationHandler::HandleUpdateError(TObject*, Exception&, TDA_UpdateKind,
                                               TDA_UpdateAction&, bool, bool) {}
// Unlike its neighbours this answers instead of throwing: the base handler recognises no object as
// a graphic.
bool TDA_ApplicationHandler::IsGraphic(TPersistent*) { return false; }
void TDA_ApplicationHandler::SaveGraphicToStream(TPersistent*, TStream*) { Abstract(); }
void TDA_ApplicationHandler::LoadGraphicFromStream(TPersistent*, TStream*) { Abstract(); }
void TDA_ApplicationHandler::ProcessMessages() { Abstract(); }
bool TDA_ApplicationHandler::IsMainFormAssigned() { Abstract(); }

void TDA_ApplicationHandler::HandleException(TObject* Sender, Exception& E) {
  bool Handled = false;
  ShowException(Sender, E, Handled);
}

void TDA_ApplicationHandler::ShowException(TObject*, Exception&, bool& Handled) { Handled = false; }

void TDA_ApplicationHandler::ShowMessage(const String&) { Abstract(); }
TDA_TimerHandler* TDA_ApplicationHandler::MakeTimer(TComponent*) { Abstract(); }
TDA_FetchHandler* TDA_ApplicationHandler::MakeFetch(TComponent*) { Abstract(); }
void TDA_ApplicationHandler::UpdateDesigner(TObject*) { Abstract(); }
void TDA_ApplicationHandler::DoWakeUp(TObject*) { Abstract(); }
void TDA_ApplicationHandler::ShowDataException(const String&, const String&, const String&) {
  Abstract();
}
void TDA_ApplicationHandler::ShowLoginForm(TComponent*) { Abstract(); }
TModalResult TDA_ApplicationHandler::PromptUser(TObject*, const String&, Integer, bool) {
  Abstract();
}
void TDA_ApplicationHandler::ResetColors() { Abstract(); }

void TDA_ApplicationHandler::DefaultHandleException(TObject* Sender, Exception& E) {
  bool Handled = false;
  auto* ISC = dynamic_cast<EDA_ISCError*>(&E);
  // A database error is shown as data only when a handler is installed; without one it falls
  // through to DA_OnShowException like any other exception.
  if (ISC && DA_ApplicationHandler) {
    Handled = true;
    // A database error without an error-message object shows the exception's own message, with
    // empty SQL message and SQL texts.
    if (ISC->ErrorMessage())
      DA_ApplicationHandler->ShowDataException(ISC->ErrorMessage()->Text(),
                                               ISC->SQLMessage()->Text(), ISC->SQL()->Text());
    else
      DA_ApplicationHandler->ShowDataException(E.Message(), String(), String());
  } else if (DA_OnShowException) {
    DA_OnShowException(Sender, E, Handled);
  }
  // The base ShowException leaves Handled false, so with a base handler installed the exception
  // still reaches the last step.
  if (!Handled && DA_ApplicationHandler) DA_ApplicationHandler->ShowException(Sender, E, Handled);
  if (!Handled) {
    // The standard-output fallback prints E.what() on its own line.
    if (DA_ShowExceptionProc)
      DA_ShowExceptionProc(E);
    else
      std::printf("%s\n", E.what());
  }
}

// Unlike the other fetch-handler setters, which only store a field, this one has no base behaviour
// and throws.
void TDA_FetchHandler::SetWindowStateNormal() { Abstract(); }
