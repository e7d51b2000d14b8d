/*
 * Keeps the installed style services, broadcasts theme changes and implements the recording fake.
 * StyleServices hands out the installed services, or a static unavailable default when none is
 * installed. BroadcastThemeChange takes a snapshot of Screen's forms and passes each form that is
 * still listed to SendThemeChanged, which recurses through windowed children. It then reaches the
 * AllocateHWnd windows. Each method of TRecordingStyleServices first appends one line to Calls and
 * then answers from its public fields.
 */
#include "StyleServices.h"

#include "Forms.h"
#include "MessageWindows.h"
#include "SysUtils.h"

namespace {
// Null means the default is in use; the installed services are not owned here.
TCustomStyleServices* GServices = nullptr;

// Left, top, right and bottom joined by commas: {0, 0, 10, 10} gives "0,0,10,10".
std::string RectText(const TRect& R) {
  return std::to_string(R.Left) + "," + std::to_string(R.Top) + "," + std::to_string(R.Right) +
         "," + std::to_string(R.Bottom);
}

// Element, part and state numbers joined by spaces: teMenu, part 1, state 2 gives "10 1 2".
std::string DetailsText(const TThemedElementDetails& D) {
  return std::to_string(static_cast<int>(D.Element)) + " " + std::to_string(D.Part) + " " +
         std::to_string(D.State);
}

// Windows are made on demand, so a control may have one while its parent has none: the walk
// goes through every control and tells each one that has a window; none is made for it.
void SendThemeChanged(TWinControl* W) {
  if (W->HandleAllocated()) {
    HWND H = W->Handle();
    W->Perform(WM_THEMECHANGED);
    // The handler destroyed this control (its handle no longer maps to it), so W must not be
    // touched again and its children are skipped.
    if (FindControl(H) != W) return;
  }
  // A copy: a handler may add or remove controls.
  std::vector<TWinControl*> Children;
  for (Integer I = 0; I < W->ControlCount(); ++I)
    if (auto* C = dynamic_cast<TWinControl*>(W->Controls(I))) Children.push_back(C);
  for (TWinControl* C : Children) {
    bool StillThere = false;
    // Children removed by an earlier handler are skipped; children added during the walk are not
    // in the copy and hear nothing.
    for (Integer I = 0; I < W->ControlCount() && !StillThere; ++I) StillThere = W->Controls(I) == C;
    if (StillThere) SendThemeChanged(C);
  }
}
}  // namespace

// The base only broadcasts; an override updates its own state and then calls this, as the
// recording fake does.
void TCustomStyleServices::ApplyThemeChange() { BroadcastThemeChange(); }

TCustomStyleServices* StyleServices() {
  static TUnavailableStyleServices Default;
  return GServices ? GServices : &Default;
}

TCustomStyleServices* SetStyleServices(TCustomStyleServices* Services) {
  // Old is never null: with nothing installed it is the static default, and installing that
  // pointer back behaves like nullptr.
  TCustomStyleServices* Old = StyleServices();
  GServices = Services;
  return Old;
}

void BroadcastThemeChange() {
  std::vector<TCustomForm*> Forms;
  // Snapshot: a handler may close or create forms, so each form is checked against Screen again
  // before it is visited.
  for (Integer I = 0; I < Screen->FormCount(); ++I) Forms.push_back(Screen->Forms(I));
  for (TCustomForm* F : Forms) {
    bool Alive = false;
    for (Integer I = 0; I < Screen->FormCount() && !Alive; ++I) Alive = Screen->Forms(I) == F;
    if (Alive) SendThemeChanged(F);
  }
  // The hidden windows come after every form and its controls.
  SendToMessageWindows(WM_THEMECHANGED);
}

// ---------------------------------------------------------------------------------------------

bool TRecordingStyleServices::Enabled() const {
  Calls.push_back("Enabled");
  return IsEnabled;
}

bool TRecordingStyleServices::Available() const {
  Calls.push_back("Available");
  return IsAvailable;
}

bool TRecordingStyleServices::IsSystemStyle() const {
  Calls.push_back("IsSystemStyle");
  return false;
}

TThemedElementDetails TRecordingStyleServices::GetElementDetails(TThemedElement Element,
                                                                 Integer Part,
                                                                 Integer State) const {
  TThemedElementDetails D{Element, Part, State};
  Calls.push_back("GetElementDetails " + DetailsText(D));
  return D;
}

HTHEME TRecordingStyleServices::GetTheme(TThemedElement Element) const {
  Calls.push_back("GetTheme " + std::to_string(static_cast<int>(Element)));
  // Adding 1 keeps the handle off 0, which means "none": teButton gives 1.
  return 1 + static_cast<HTHEME>(Element);
}

bool TRecordingStyleServices::DrawElement(TCanvas*, const TThemedElementDetails& D, const TRect& R,
                                          const TRect* Clip) {
  Calls.push_back("DrawElement " + DetailsText(D) + " " + RectText(R) +
                  (Clip ? " clip " + RectText(*Clip) : std::string()));
  return DrawSucceeds;
}

bool TRecordingStyleServices::GetElementColor(const TThemedElementDetails& D,
                                              TElementColor ElementColor, TColor& Color) const {
  Calls.push_back("GetElementColor " + DetailsText(D) + " " +
                  std::to_string(static_cast<int>(ElementColor)));
  auto It = Colors.find(ElementColor);
  if (It == Colors.end()) return false;
  Color = It->second;
  return true;
}

bool TRecordingStyleServices::GetElementSize(TCanvas*, const TThemedElementDetails& D,
                                             TElementSize ElementSize, TSize& Size) const {
  Calls.push_back("GetElementSize " + DetailsText(D) + " " +
                  std::to_string(static_cast<int>(ElementSize)));
  auto It = Sizes.find(ElementSize);
  if (It == Sizes.end()) return false;
  Size = It->second;
  return true;
}

bool TRecordingStyleServices::GetElementContentRect(TCanvas*, const TThemedElementDetails& D,
                                                    const TRect& Bounds, TRect& ContentRect) const {
  Calls.push_back("GetElementContentRect " + DetailsText(D) + " " + RectText(Bounds));
  ContentRect = Bounds;
  // A positive inset shrinks each side: Bounds 0,0,10,10 with ContentInset 2 gives 2,2,8,8.
  InflateRect(ContentRect, -ContentInset, -ContentInset);
  return true;
}

bool TRecordingStyleServices::GetTextExtent(TCanvas* Canvas, const TThemedElementDetails& D,
                                            const String& Text, UINT Flags,
                                            TRect& ExtentRect) const {
  Calls.push_back("GetTextExtent " + DetailsText(D) + " " + StringToUtf8(Text) + " " +
                  std::to_string(Flags));
  // Without a canvas the extent is empty, but the call still reports success.
  ExtentRect = {0, 0, Canvas ? Canvas->TextWidth(Text) : 0, Canvas ? Canvas->TextHeight(Text) : 0};
  return true;
}

bool TRecordingStyleServices::DrawText(TCanvas*, const TThemedElementDetails& D, const String& Text,
                                       TRect& R, UINT Flags) {
  Calls.push_back("DrawText " + DetailsText(D) + " " + StringToUtf8(Text) + " " + RectText(R) +
                  " " + std::to_string(Flags));
  return DrawSucceeds;
}

TColor TRecordingStyleServices::GetStyleColor(TStyleColor Color) const {
  Calls.push_back("GetStyleColor " + std::to_string(static_cast<int>(Color)));
  // The fake has no style colours of its own.
  return clNone;
}

TColor TRecordingStyleServices::GetSystemColor(TColor Color) const {
  Calls.push_back("GetSystemColor " + std::to_string(static_cast<long long>(Color)));
  // The system colour is answered unchanged.
  return Color;
}

bool TRecordingStyleServices::DrawParentBackground(HWND Wnd, TCanvas*, const TRect* R) {
  Calls.push_back("DrawParentBackground " + std::to_string(static_cast<long long>(Wnd)) +
                  (R ? " " + RectText(*R) : std::string()));
  return DrawSucceeds;
}

void TRecordingStyleServices::ApplyThemeChange() {
  Calls.push_back("ApplyThemeChange");
  // The call is recorded before the broadcast, so it comes ahead of anything the broadcast's
  // handlers record.
  TCustomStyleServices::ApplyThemeChange();
}
