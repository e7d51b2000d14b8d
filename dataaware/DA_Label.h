// Captions for data-aware controls.
//
// TDA_Label      a label whose focus control is a data-aware control: it shows the caption of
//                the column the control is bound to and turns bold while that column must be
//                filled in.
// TDA_AutoLabel  the layout object a data control owns: it makes a TDA_Label for the control
//                and places it left of or above the control (Kind, RelativePosition, Margin,
//                Spacing, Options), optionally copying the look of a model label.
// TDA_FontShell  a storable font description (the automatic label's Font).
//
// The unit settings below are the defaults of every new automatic label.
#pragma once

#include <vector>

#include "DA_Column.h"
#include "DA_CustomLabel.h"
#include "DA_StringList.h"
#include "PublishedProps.h"

class TDA_AutoLabel;

enum TDA_AutoLabelKind { albNone, albLeft, albLeftCenter, albTop, albTopCenter };
MORVELT_ENUM_NAMES(TDA_AutoLabelKind, u"albNone", u"albLeft", u"albLeftCenter", u"albTop",
                   u"albTopCenter")
enum TDA_AutoLabelOptions {
  albAlignToModel,
  albLowerCase,
  albOnlyFirstCharUpper,
  albBoldIfRequired,
  albDotLeader,
  albSuffixBeforeDots,
  albTrimX,
  albTrimY
};
MORVELT_ENUM_NAMES(TDA_AutoLabelOptions, u"albAlignToModel", u"albLowerCase",
                   u"albOnlyFirstCharUpper", u"albBoldIfRequired", u"albDotLeader",
                   u"albSuffixBeforeDots", u"albTrimX", u"albTrimY")
using TDA_AutoLabelOptionsSet = Set<TDA_AutoLabelOptions, 8>;

// ---- Unit settings ------------------------------------------------------------------------
inline TDA_AutoLabelKind DA_AutoLabel_DefaultKind = albNone;
// Freed with the process: no unit end has to clear it.
inline String DA_AutoLabel_DefaultSuffix;
inline Integer DA_AutoLabel_DefaultMargin = 3;
inline Integer DA_AutoLabel_DefaultSpacing = 3;
inline Integer DA_AutoLabel_DefaultPosition = 0;
inline TDA_AutoLabelOptionsSet DA_AutoLabel_DefaultOptions;
inline bool DA_AutoLabel_IgnoreZeroDefault = true;
inline bool DA_AutoLabel_DefaultTransparent = true;
inline TColor DA_AutoLabel_DefaultColor = clBtnFace;
// Make leaves a label alone whose caption already comes from a column.
inline bool DA_AutoLabel_PreventFlicker = false;
// Pixels per logical inch of the screen (InitPixelsPerInch); every new font shell takes it.
extern Integer DefPixelsPerInch;
void InitPixelsPerInch();

// ---- Routines -------------------------------------------------------------------------------
// The part after the first dot outside double quotes (the whole name without one), unquoted.
String DAFieldNameToDisplay(const String& AFieldName);
// The column's entry in AColStrings, else in AConStrings (by full name, then by domain name and
// by SQL type when the connection's FieldEntryTypes ask for them).
String GetColAttrTxt(TDA_Column* ACol, TDA_StringList* AColStrings, TDA_StringList* AConStrings);
// True while the column's dataset edits or inserts, the column is required and writable and no
// default value fills it (with IgnoreZero a default of "0" fills no column but a boolean one).
bool IsDAColumnMandatory(TDA_Column* ACol, bool IgnoreZero);
// The column behind a control (through CM_GETDATALINK), or none; FldName gets the bound name.
TDA_Column* GetDAControlColumn(TControl* AControl, String& FldName);
// A control that answers no data link but shows a column of its own (the lookup combo) is
// asked through this hook: it answers true when it knows the control.
using TDA_ControlColumnFinder = bool (*)(TControl* AControl, String& FldName, TDA_Column*& Column);
inline TDA_ControlColumnFinder DA_ControlColumnFinder = nullptr;

// ---- TDA_FontShell ------------------------------------------------------------------------
class TDA_FontShell : public TPersistent {
  MORVELT_CLASS_PROPS(TDA_FontShell, TPersistent)
public:
  TDA_FontShell();

  Byte Charset() const { return FCharset; }
  void SetCharset(Byte Value);
  TColor Color() const { return FColor; }
  void SetColor(TColor Value);
  Integer Height() const { return FHeight; }
  void SetHeight(Integer Value);
  const String& Name() const { return FName; }
  // An empty name is ignored.
  void SetName(const String& Value);
  TFontPitch Pitch() const { return FPitch; }
  void SetPitch(TFontPitch Value);
  TFontStyles Style() const { return FStyle; }
  void SetStyle(TFontStyles Value);
  // Points at PixelsPerInch, computed from Height.
  Integer Size() const;
  void SetSize(Integer Value);
  // Size follows from Height, which a form stores.
  bool IsSizeStored() const { return false; }
  Integer PixelsPerInch() const { return FPixelsPerInch; }
  void SetPixelsPerInch(Integer Value) { FPixelsPerInch = Value; }
  MORVELT_EVENT(TNotifyEvent, OnChange)

  // From a font shell or a framework font; any other source copies nothing. OnChange fires
  // afterwards in every case.
  void Assign(TPersistent* Source) override;
  // Only into a framework font.
  void AssignTo(TPersistent* Dest) override;
  // Differs from the framework's default font.
  bool DiffersFromDefault() const;

private:
  void Changed() {
    if (FOnChange) FOnChange(this);
  }
  Byte FCharset = 1;
  TColor FColor = clWindowText;
  Integer FHeight = 0;
  String FName;
  TFontPitch FPitch = fpDefault;
  TFontStyles FStyle;
  Integer FPixelsPerInch = 96;
  TNotifyEvent FOnChange;
};

// ---- TDA_Label ----------------------------------------------------------------------------
class TDA_Label : public TDA_CustomLabel {
  MORVELT_CLASS_PROPS(TDA_Label, TDA_CustomLabel)
public:
  explicit TDA_Label(TComponent* AOwner);
  ~TDA_Label() override;

  // The caption comes from the focus control's column.
  bool UseZOZLabel() const { return FUseZOZLabel; }
  void SetUseZOZLabel(bool Value);
  // Bold while the focus control's column is mandatory.
  bool UseZOZBold() const { return FUseZOZBold; }
  void SetUseZOZBold(bool Value);

  // The automatic label that made this label (none for a label placed by hand).
  TDA_AutoLabel* AutoLabel() const { return FAutoLabel; }

  void Notification(TComponent* AComponent, TOperation Operation) override;
  void Loaded() override;
  void DoGetLabel(String& Text, TFont* Font) override;
  void DoModelPropertyChange() override;

  bool CheckCaptionInitialised();
  void CheckCaptionChanged(const String& CurCaption);
  bool CaptionInitialised() const { return FCaptionInitialised; }
  bool CaptionChanged() const { return FCaptionChanged; }
  const String& LastCaption() const { return FLastCaption; }

  // The automatic labels that copy this label.
  void AddModelRef(TDA_AutoLabel* AutoLabel);
  void RemoveModelRef(TDA_AutoLabel* AutoLabel);
  Integer ModelRefCount() const { return static_cast<Integer>(FModelRefs.size()); }

protected:
  void CMFontChanged(TCMFontChanged& Message) override;

private:
  friend class TDA_AutoLabel;
  bool FUseZOZLabel = true;
  bool FUseZOZBold = true;
  TDA_AutoLabel* FAutoLabel = nullptr;
  std::vector<TDA_AutoLabel*> FModelRefs;
  bool FCaptionInitialised = false;
  bool FCaptionChanged = false;
  String FLastCaption;
};

// ---- TDA_AutoLabel ------------------------------------------------------------------------
class TDA_AutoLabel : public TPersistent {
  MORVELT_CLASS_PROPS(TDA_AutoLabel, TPersistent)
public:
  explicit TDA_AutoLabel(TWinControl* AOwner);
  ~TDA_AutoLabel() override;

  TDA_AutoLabelKind Kind() const { return FKind; }
  void SetKind(TDA_AutoLabelKind Value);
  const String& Caption() const { return FCaption; }
  void SetCaption(const String& Value);
  const String& Suffix() const { return FSuffix; }
  void SetSuffix(const String& Value);
  Integer RelativePosition() const { return FRelativePosition; }
  void SetRelativePosition(Integer Value);
  Integer Margin() const { return FMargin; }
  void SetMargin(Integer Value);
  Integer Spacing() const { return FSpacing; }
  void SetSpacing(Integer Value);
  TControl* Model() const { return FModel; }
  void SetModel(TControl* M);
  TDA_AutoLabelOptionsSet Options() const { return FOptions; }
  void SetOptions(TDA_AutoLabelOptionsSet Value);
  bool Transparent() const { return FTransparent; }
  void SetTransparent(bool Value);
  TColor Color() const { return FColor; }
  void SetColor(TColor Value);
  TDA_FontShell* Font() const { return FFont.get(); }
  void SetFont(TPersistent* Value);
  // From another automatic label: its settings (the model and the font included) through the
  // setters; the label it made stays its own. Any other source copies nothing.
  void Assign(TPersistent* Source) override;

  TWinControl* Owner() const { return FOwner; }
  TDA_Label* theLabel() const { return FLabel; }

  // The owning control calls Make after loading, a binding, position, enabled or state change.
  void Make() { MakeLabel(true); }
  // A model label changed.
  void ModelChanged() { MakeLabel(false); }
  void MakeLabel(bool CheckPreventFlag);
  void CreateLabel();
  void DestroyLabel();
  // The model's label: the model itself when it is a label, the label of a data control's
  // automatic label (made first with MakeIt), else none.
  TCustomLabel* GetModelLabel(bool MakeIt);
  // The label's text rectangle as drawing measures it.
  TRect GetLabelRect();
  const TRect& LastDims() const { return FLastDims; }

  void OnFontChange(TObject* Sender);
  void OnLabelFontChange(TObject* Sender);

  bool IsKindStored() const { return FKind != DA_AutoLabel_DefaultKind; }
  bool IsSuffixStored() const { return FSuffix != DA_AutoLabel_DefaultSuffix; }
  bool IsPositionStored() const { return FRelativePosition != DA_AutoLabel_DefaultPosition; }
  bool IsMarginStored() const { return FMargin != DA_AutoLabel_DefaultMargin; }
  bool IsSpacingStored() const { return FSpacing != DA_AutoLabel_DefaultSpacing; }
  bool IsOptionsStored() const { return FOptions != DA_AutoLabel_DefaultOptions; }
  bool IsTransparentStored() const { return FTransparent != DA_AutoLabel_DefaultTransparent; }
  bool IsColorStored() const { return FColor != DA_AutoLabel_DefaultColor; }
  bool IsFontStored() const { return FFont->DiffersFromDefault(); }
  bool IsCaptionStored() const { return !FCaption.empty(); }
  bool IsModelStored() const { return FModel != nullptr; }

private:
  friend class TDA_Label;
  bool OwnerDesigning() const;
  // A setter's tail: re-made when a label exists or the owner is being designed.
  void Remake();
  // The label announces its font changes here only while this is set.
  bool FWatchLabelFont = false;

  TDA_AutoLabelKind FKind;
  String FCaption, FSuffix;
  Integer FRelativePosition, FMargin, FSpacing;
  TControl* FModel = nullptr;
  TDA_AutoLabelOptionsSet FOptions;
  bool FTransparent;
  TColor FColor;
  std::unique_ptr<TDA_FontShell> FFont;
  TWinControl* FOwner;
  TDA_Label* FLabel = nullptr;
  bool FFontChanged = false, FDimsChanged = false;
  TRect FLastDims{};
};
