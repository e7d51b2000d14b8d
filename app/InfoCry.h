// The about box: the program's name and version, the maker's name, telephone, postal address,
// web page and e-mail address. The web page opens in the user's browser and the e-mail address
// in the user's mail program, both through the shell's link opener: the box shows no web content
// itself.
#pragma once

#include "ExtCtrls.h"
#include "Forms.h"
#include "StdCtrls.h"

namespace app {

class TFrInfoCry : public TForm {
  MORVELT_CLASS(TFrInfoCry, TForm)
public:
  explicit TFrInfoCry(TComponent* AOwner);

  TLabel *LbNadpis = nullptr, *LbVerze = nullptr, *LbFirma = nullptr, *LbTelefon = nullptr,
         *LbAdresa = nullptr, *LbWWWW = nullptr, *LbEmail = nullptr;
  TImage* ImVesk = nullptr;

  void FormActivate(TObject* Sender);
  void LbWWWWClick(TObject* Sender);
  void LbEmailClick(TObject* Sender);

  // The mail link: the address, then the subject, an empty copy line and the greeting, each
  // value percent-encoded as UTF-8.
  static String MailLink();
};

}  // namespace app
