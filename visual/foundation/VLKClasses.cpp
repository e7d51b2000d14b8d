/*
 * Implements the library base: equality of interface identifiers, change notification for setting
 * objects, components and controllers with their links, interface queries by dynamic_cast, and the
 * background routines a transparent control uses to find what lies under it. A control's
 * background comes first from a non-visual component on its parent form that supports
 * IVLKBackground, else from its parent when that supports it. A controller keeps its links in a
 * vector that may hold one link more than once.
 */
#include "VLKClasses.h"

#include <algorithm>
#include <cstring>

#include "Forms.h"
#include "PublishedProps.h"

// D4 is eight plain bytes, so memcmp compares them exactly; the other fields are compared one by
// one.
bool TGUID::operator==(const TGUID& O) const {
  return D1 == O.D1 && D2 == O.D2 && D3 == O.D3 && std::memcmp(D4, O.D4, sizeof(D4)) == 0;
}

const TGUID IVLKComponent::IID = {
    0x42DEE038, 0x9F98, 0x4CA3, {0x97, 0x34, 0xF7, 0x70, 0x48, 0x3E, 0x97, 0xFF}};
const TGUID IVLKBackground::IID = {
    0x0068598D, 0xC5C6, 0x488F, {0x8E, 0x00, 0xD8, 0x13, 0x52, 0x5C, 0x91, 0x63}};
const TGUID IVLKControlPosSize::IID = {
    0xEE3AFF62, 0xE73A, 0x41F2, {0xB0, 0x4D, 0xD2, 0x47, 0x10, 0x37, 0x7E, 0xBD}};

// ---------------------------------------------------------------------------------------------
TVLKObject::TVLKObject(TPersistent* AOwner) : FOwner(AOwner) {}

void TVLKObject::EndUpdate(bool aValue) {
  // The mark is cleared outright, so the first EndUpdate ends any number of nested BeginUpdate
  // calls.
  FUpdate = 0;
  if (aValue) Change();
}

void TVLKObject::GetChange(TObject*) { Change(); }

void TVLKObject::Change() {
  // Only a mark of exactly 1 holds back the event; BeginUpdate sets no other value.
  if (FUpdate != 1 && FOnChange) FOnChange(this);
}

// ---------------------------------------------------------------------------------------------
MORVELT_PUBLISHED(TVLKCustomComponent,
                  Published<&TVLKCustomComponent::About, &TVLKCustomComponent::SetAbout>(
                      u"About", u"TVLKAboutVar")
                      .Stored<&TVLKCustomComponent::StoreAbout>())

TVLKCustomComponent::TVLKCustomComponent(TComponent* AOwner) : TComponent(AOwner) {}

void TVLKCustomComponent::EndUpdate(bool aValue) {
  // The guard keeps an unmatched EndUpdate from wrapping the Word counter. Example: Begin, Begin,
  // EndUpdate(true) leaves 1 and fires nothing; a second EndUpdate(true) reaches 0 and calls
  // Change.
  if (FUpdateCount > 0) --FUpdateCount;
  if (FUpdateCount == 0 && aValue) Change();
}

void TVLKCustomComponent::GetChange(TObject*) { Change(); }

void TVLKCustomComponent::Change() {
  if (!IsUpdating() && FOnChange) FOnChange(this);
}

// ---------------------------------------------------------------------------------------------
TVLKChangeLink::~TVLKChangeLink() {
  // A link registered more than once keeps its sender until its last entry is gone.
  while (FSender) FSender->UnRegisterChanges(this);
}

void TVLKChangeLink::Change() {
  if (FOnChange) FOnChange(FSender);
}

TVLKBaseController::TVLKBaseController(TComponent* AOwner) : TVLKCustomComponent(AOwner) {
  // A controller placed on a form is not inherited into derived forms.
  FComponentStyle.Exclude(csInheritable);
}

TVLKBaseController::~TVLKBaseController() {
  while (!FClients.empty()) UnRegisterChanges(FClients.back());
}

void TVLKBaseController::RegisterChanges(TVLKChangeLink* Value) {
  if (!Value) return;
  // Nothing checks for duplicates: a link registered twice gets two entries and is told twice per
  // change.
  Value->FSender = this;
  FClients.push_back(Value);
}

void TVLKBaseController::UnRegisterChanges(TVLKChangeLink* Value) {
  // Only the first matching entry is removed.
  auto It = std::find(FClients.begin(), FClients.end(), Value);
  if (It == FClients.end()) return;
  // A link registered twice still has an entry left; it stays bound until that one goes too.
  FClients.erase(It);
  if (std::find(FClients.begin(), FClients.end(), Value) == FClients.end())
    Value->FSender = nullptr;
}

void TVLKBaseController::Change() {
  // Links hear nothing while a batch is open or the component is loading; the component's own
  // OnChange runs before any link.
  if (IsUpdating() || ComponentState().Contains(csLoading)) return;
  TVLKCustomComponent::Change();
  // A handler may unregister links; walk a copy and skip those that left.
  std::vector<TVLKChangeLink*> Links = FClients;
  for (TVLKChangeLink* L : Links)
    if (std::find(FClients.begin(), FClients.end(), L) != FClients.end()) L->Change();
}

// ---------------------------------------------------------------------------------------------
bool VLKSupports(TObject* Instance, const TGUID& IID, IVLKInterface*& Intf) {
  // Cleared first so a false result never leaves an old pointer; an identifier other than the
  // three below also gives false.
  Intf = nullptr;
  if (!Instance) return false;
  if (IID == IVLKComponent::IID)
    Intf = dynamic_cast<IVLKComponent*>(Instance);
  else if (IID == IVLKBackground::IID)
    Intf = dynamic_cast<IVLKBackground*>(Instance);
  else if (IID == IVLKControlPosSize::IID)
    Intf = dynamic_cast<IVLKControlPosSize*>(Instance);
  return Intf != nullptr;
}

namespace {

bool ParentIsForm(TControl* Control, TCustomForm*& Form) {
  Form = Control && Control->Parent() ? dynamic_cast<TCustomForm*>(Control->Parent()) : nullptr;
  return Form != nullptr;
}

IVLKBackground* ParentBackground(TControl* Control) {
  IVLKBackground* B = nullptr;
  if (Control && Control->Parent()) VLKSupports(Control->Parent(), B);
  return B;
}

}  // namespace

bool VLKCheckForFormBackgroundComponent(TCustomForm* Form, IVLKBackground*& Intf) {
  Intf = nullptr;
  if (!Form) return false;
  for (Integer i = 0; i < Form->ComponentCount(); ++i) {
    TComponent* C = Form->Components(i);
    // Controls are skipped: only non-visual components of the form act as its background, and the
    // first one found is used.
    if (dynamic_cast<TControl*>(C)) continue;
    if (VLKSupports(C, Intf)) return true;
  }
  return false;
}

TBitmap* VLKBackBitmap(TControl* Control) {
  TCustomForm* Form;
  if (ParentIsForm(Control, Form)) {
    IVLKBackground* B;
    if (VLKCheckForFormBackgroundComponent(Form, B)) return B->BackBitmap();
  }
  // Reached also when the parent is a form without a background component; the form itself is then
  // asked.
  if (IVLKBackground* P = ParentBackground(Control)) return P->BackBitmap();
  return nullptr;
}

bool VLKBackBitmapCheck(TControl* Control) {
  IVLKBackground* Self;
  if (!VLKSupports(Control, Self)) return false;
  TCustomForm* Form;
  if (ParentIsForm(Control, Form)) {
    IVLKBackground* B;
    // Under such a form its check decides alone; the control's transparency is asked only of other
    // parents.
    return VLKCheckForFormBackgroundComponent(Form, B) && B->BackBitmapCheck();
  }
  IVLKBackground* P = ParentBackground(Control);
  if (!P || !Self->isTransparentSet()) return false;
  return P->BackBitmapCheck();
}

TPoint VLKBackMapPoint(TControl* Control, const TPoint& P) {
  TPoint R = P;
  TCustomForm* Form;
  if (ParentIsForm(Control, Form)) {
    IVLKBackground* B;
    // The form's bitmap covers the whole form, so the control's position is the offset. Example: a
    // control at (10,5) maps (2,3) to (12,8).
    if (VLKCheckForFormBackgroundComponent(Form, B)) {
      R.X += Control->Left();
      R.Y += Control->Top();
      return R;
    }
  }
  if (IVLKBackground* Parent = ParentBackground(Control)) {
    // The parent maps the control's origin into its own background, which lets nested parents add
    // up their offsets.
    TPoint O = Parent->BackMapPoint({Control->Left(), Control->Top()});
    R.X += O.X;
    R.Y += O.Y;
  }
  return R;
}

HPALETTE VLKBackBitmapPalette(TControl* Control) {
  if (!VLKBackBitmapCheck(Control)) return 0;
  TBitmap* B = VLKBackBitmap(Control);
  return B ? B->Palette() : 0;
}

void VLKBackUpdate(TComponent* notComponent, TControl* aControl) {
  IVLKBackground* B = nullptr;
  // aControl's interface is tried before notComponent's; the one-argument form passes the control
  // as both, so its background children are refreshed but it is not.
  if (!VLKSupports(aControl, B) && !VLKSupports(notComponent, B)) return;
  for (Integer i = 0; i < B->BackControlCount(); ++i) {
    TControl* C = B->BackControl(i);
    IVLKBackground* CB;
    if (C && static_cast<TComponent*>(C) != notComponent && VLKSupports(C, CB)) CB->BackUpdate();
  }
}

void VLKBackUpdate(TControl* aControl) { VLKBackUpdate(aControl, aControl); }

Integer VLKControlSizingHitTest(HWND, const TPoint& P, const TRect& R, Byte Margin) {
  TRect S = {R.Left + Margin, R.Top + Margin, R.Right - Margin, R.Bottom - Margin};
  // The top and bottom bands are tested before the sides, so corners win. Example: R (0,0,100,100)
  // with Margin 4 gives inner bounds 4 to 96; (98,98) is HTBOTTOMRIGHT, (50,2) HTTOP, and (96,50)
  // HTNOWHERE, since comparisons are strict.
  if (P.Y > S.Bottom) {
    if (P.X > S.Right) return HTBOTTOMRIGHT;
    if (P.X < S.Left) return HTBOTTOMLEFT;
    return HTBOTTOM;
  }
  if (P.Y < S.Top) {
    if (P.X > S.Right) return HTTOPRIGHT;
    if (P.X < S.Left) return HTTOPLEFT;
    return HTTOP;
  }
  if (P.X > S.Right) return HTRIGHT;
  if (P.X < S.Left) return HTLEFT;
  return HTNOWHERE;
}
