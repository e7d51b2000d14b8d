#include "InfoCry.h"

#include <string>

#include "InfoCryConsts.h"
#include "Program.h"
#include "ShellOpen.h"
#include "SysUtils.h"

namespace app {

namespace {
TLabel* NewLabel(TFrInfoCry* Owner, const String& Name, const String& Caption, Integer Top,
                 Integer Height, TColor Color, Integer FontHeight) {
  auto* L = new TLabel(Owner);
  L->SetName(Name);
  L->SetParent(Owner);
  L->SetAutoSize(false);
  L->SetAlignment(taCenter);
  L->SetBounds(0, Top, 322, Height);
  L->Font()->SetColor(Color);
  L->Font()->SetHeight(-FontHeight);
  L->SetCaption(Caption);
  return L;
}

// The program's own picture, drawn here (it comes from no file): a maroon seal with a cream
// ring, as the main window's headings, and a golden padlock for the encryption the program
// drives. On the box's face colour, so it sits in the box as if cut out.
void KresliObrazek(TBitmap* B) {
  constexpr Integer S = 168;
  B->SetSize(S, S);
  TCanvas* C = B->Canvas();
  C->Brush()->SetStyle(bsSolid);
  C->Brush()->SetColor(clBtnFace);
  C->FillRect({0, 0, S, S});
  C->Pen()->SetStyle(psClear);
  C->Brush()->SetColor(static_cast<TColor>(0x909090));  // the seal's shadow
  C->Ellipse(10, 12, S - 2, S);
  // The seal, lighter towards its middle.
  for (Integer I = 0; I < 8; ++I) {
    const Integer Red = 0x60 + I * 0x0A, Blue = I * 0x06;
    C->Brush()->SetColor(static_cast<TColor>(Blue << 16 | Blue << 8 | Red));
    C->Ellipse(4 + 2 * I, 4 + 2 * I, S - 8 - 2 * I, S - 8 - 2 * I);
  }
  C->Pen()->SetStyle(psSolid);
  C->Brush()->SetStyle(bsClear);
  C->Pen()->SetColor(static_cast<TColor>(0xE8FAFF));
  C->Pen()->SetWidth(3);
  C->Ellipse(17, 17, S - 21, S - 21);
  // The padlock: its shackle, then the body over the shackle's lower half.
  C->Pen()->SetColor(static_cast<TColor>(0x1870A8));
  C->Pen()->SetWidth(9);
  C->Ellipse(58, 36, 102, 92);
  C->Pen()->SetColor(static_cast<TColor>(0x0C5078));
  C->Pen()->SetWidth(2);
  C->Brush()->SetStyle(bsSolid);
  C->Brush()->SetColor(static_cast<TColor>(0x30B0E0));
  C->Rectangle(44, 70, 116, 128);
  C->Pen()->SetStyle(psClear);
  C->Brush()->SetColor(static_cast<TColor>(0x90E0FF));
  C->Rectangle(48, 74, 112, 80);
  C->Brush()->SetColor(static_cast<TColor>(0x000040));
  C->Ellipse(74, 88, 87, 101);
  C->Polygon({{77, 97}, {84, 97}, {83, 116}, {78, 116}});
  C->Pen()->SetStyle(psSolid);
  C->Pen()->SetWidth(1);
}

// RFC 3986 unreserved characters stay; every other byte of the UTF-8 form becomes %XX.
String PercentEncoded(const String& Value) {
  static const char Hex[] = "0123456789ABCDEF";
  String Out;
  for (unsigned char B : StringToUtf8(Value)) {
    if ((B >= 'A' && B <= 'Z') || (B >= 'a' && B <= 'z') || (B >= '0' && B <= '9') || B == '-' ||
        B == '.' || B == '_' || B == '~') {
      Out += static_cast<Char>(B);
    } else {
      Out += u'%';
      Out += static_cast<Char>(Hex[B >> 4]);
      Out += static_cast<Char>(Hex[B & 15]);
    }
  }
  return Out;
}
}  // namespace

TFrInfoCry::TFrInfoCry(TComponent* AOwner) : TForm(AOwner) {
  SetName(u"FrInfoCry");
  SetCaption(SInfoCryCaption);
  SetBorderStyle(bsDialog);
  SetClientWidth(322);
  SetClientHeight(486);
  LbNadpis = NewLabel(this, u"LbNadpis", SInfoCryTitle, 16, 52, clMaroon, 40);
  LbNadpis->Font()->SetStyle({fsBold});
  LbVerze = NewLabel(this, u"LbVerze", String(), 72, 24, clMaroon, 16);
  ImVesk = new TImage(this);
  ImVesk->SetName(u"ImVesk");
  ImVesk->SetParent(this);
  ImVesk->SetCenter(true);
  ImVesk->SetBounds(0, 104, 322, 200);
  KresliObrazek(ImVesk->Picture()->Bitmap());
  LbFirma = NewLabel(this, u"LbFirma", SMakerName, 316, 22, clBlack, 15);
  LbFirma->Font()->SetStyle({fsBold});
  LbTelefon = NewLabel(this, u"LbTelefon", SMakerPhone, 342, 20, clBlack, 13);
  LbAdresa = NewLabel(this, u"LbAdresa", SMakerAddress, 366, 20, clBlack, 13);
  LbWWWW = NewLabel(this, u"LbWWWW", SMakerWeb, 396, 20, clBlue, 13);
  LbWWWW->Font()->SetStyle({fsUnderline});
  LbWWWW->SetCursor(crHandPoint);
  LbWWWW->SetOnClick([this](TObject* S) { LbWWWWClick(S); });
  LbEmail = NewLabel(this, u"LbEmail", String(SMailLabel) + SMakerMail, 420, 20, clBlue, 13);
  LbEmail->SetCursor(crHandPoint);
  LbEmail->SetOnClick([this](TObject* S) { LbEmailClick(S); });
  SetOnActivate([this](TObject* S) { FormActivate(S); });
  // The box has no button: Escape and Enter close it, as they close every other dialog.
  SetKeyPreview(true);
  SetOnKeyDown([this](TObject*, Word& Key, TShiftState) {
    if (Key != VK_ESCAPE && Key != VK_RETURN) return;
    Key = 0;
    SetModalResult(mrCancel);
  });
}

void TFrInfoCry::FormActivate(TObject*) {
  LbVerze->SetCaption(SInfoCryVersion);
  SetHeight(520);
  SetWidth(330);
}

// The browser and the mail program are programs of their own: they start with the end signals
// open. The web page opens in the desktop's browser rather than in a page inside an enlarged
// box: showing it there would need a web engine in the program, one more large part to keep
// up to date with the web's security fixes, while the user's own browser already is.
void TFrInfoCry::LbWWWWClick(TObject*) {
  TEndSignalsForChild Open;
  ShellOpen(String(), SMakerWebLink);
}

void TFrInfoCry::LbEmailClick(TObject*) {
  TEndSignalsForChild Open;
  ShellOpen(String(), MailLink());
}

String TFrInfoCry::MailLink() {
  return String(u"mailto:") + SMakerMail + u"?subject=" + PercentEncoded(SMailSubject) +
         u"&cc=&body=" + PercentEncoded(SMailBody);
}

}  // namespace app
