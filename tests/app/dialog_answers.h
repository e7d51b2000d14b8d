// Answers the program's message dialogs from the dialog's own loop and records what they said.
// Header only: the programs that include it link the dialog unit, the others stay without it.
#pragma once

#include <QTimer>

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "Prompt.h"

class TDialogs {
public:
  TDialogs();
  // Answers for the next questions, in order; an unlisted question is answered Yes.
  std::deque<bool> Answers;
  // "caption: line | line", one entry per dialog.
  std::vector<std::string> Seen;
  // Called with each dialog's entry while the dialog is still up, before it is answered.
  std::function<void(const std::string&)> WhileUp;

private:
  QTimer FTimer;
  void Poll();
};

inline TDialogs::TDialogs() {
  FTimer.setInterval(5);
  QObject::connect(&FTimer, &QTimer::timeout, [this] { Poll(); });
  FTimer.start();
}

inline void TDialogs::Poll() {
  auto* F = dynamic_cast<app::TMessageForm*>(Screen->ActiveForm());
  if (!F || F->ModalResult() != 0) return;
  String Text;
  bool Question = false;
  for (Integer I = 0; I < F->ComponentCount(); ++I) {
    TComponent* C = F->Components(I);
    if (C->Name() == u"Message") Text = static_cast<TLabel*>(C)->Caption();
    if (C->Name() == u"Yes") Question = true;
  }
  std::string Lines;
  std::size_t Start = 0;
  while (Start <= Text.size()) {
    std::size_t End = Text.find(u"\r\n", Start);
    if (End == String::npos) End = Text.size();
    Lines += (Lines.empty() ? "" : " | ") + StringToUtf8(Trim(Text.substr(Start, End - Start)));
    Start = End + 2;
  }
  Seen.push_back(StringToUtf8(F->Caption()) + ": " + Lines);
  if (WhileUp) WhileUp(Seen.back());
  bool Yes = true;
  if (Question && !Answers.empty()) {
    Yes = Answers.front();
    Answers.pop_front();
  }
  F->SetModalResult(Question ? (Yes ? mrYes : mrNo) : mrOk);
}
