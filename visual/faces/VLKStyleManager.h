// The style manager: named styles (sets of property values) applied to components through their
// published properties. A style "A|B" inherits from "A", every style from "(Default)"; "Name.Class"
// is a class variant of Name; a name with a state suffix (".hot", ".focused", ...) is a state style
// the face controller adds for a control's current state. The styles live as sections of an
// in-memory INI store (the settings storage component with the memory target), which starts
// with the program's own settings file ("<program>.ini" beside the program) when one exists.
// Each change tells the registered change links.
#pragma once

#include <memory>

#include "Streams.h"
#include "StringLists.h"
#include "VLKClasses.h"
#include "VLKIniCtrl.h"

// What a component offers to be set in one batch while a style is applied: the control base
// implements it (the style manager stands below the controls and cannot name their class).
class IVLKStyleBatch : public virtual IVLKInterface {
public:
  virtual void StyleBeginUpdate() = 0;
  // Ends the batch; with Notify the component repaints or notifies once.
  virtual void StyleEndUpdate(bool Notify) = 0;
};

inline constexpr const Char* VLKDefaultStyleName = u"(Default)";
inline constexpr const Char* VLKTempStyleName = u"...Temp";
inline constexpr const Char* VLKStyleKindKey = u"_StyleKind:Integer";

class TVLKStyleManager : public TVLKBaseController {
  MORVELT_CLASS(TVLKStyleManager, TVLKBaseController)
public:
  explicit TVLKStyleManager(TComponent* AOwner);
  ~TVLKStyleManager() override;
  TVLKPackageID getVLKPackage() override { return vpkStyles; }

  // A nesting count of its own: reaching zero again notifies once. It does not hold back the
  // notifications of the other operations.
  void BeginUpdate() { ++FUpdateCount; }
  void EndUpdate();
  virtual void TriggerChange();

  void ApplyStyle(TPersistent* AComponent, const String& AStyleNameQualifier,
                  const String& AStateStyleName, bool ACascadeStyles);
  void DoApplyStyle(TPersistent* AComponent, const String& StyleName);

  void WritePropValue(const String& AStyleName, const String& APropName, Integer AValue,
                      const String& ATypeName);
  void WritePropValue(const String& AStyleName, const String& APropName, double AValue,
                      const String& ATypeName);
  void WritePropValue(const String& AStyleName, const String& APropName, const String& AValue,
                      const String& ATypeName);
  void WritePropValue(const String& AStyleName, const String& APropName, TStream* AValue,
                      const String& ATypeName);
  void ReadPropValue(const String& AStyleName, const String& APropName, double& AValue,
                     const String& ATypeName);
  void ReadPropValue(const String& AStyleName, const String& APropName, Integer& AValue,
                     const String& ATypeName);
  void ReadPropValue(const String& AStyleName, const String& APropName, TMemoryStream* AValue,
                     const String& ATypeName);
  void ReadPropValue(const String& AStyleName, const String& APropName, String& AValue,
                     const String& ATypeName);
  bool PropValueExists(const String& AStyleName, const String& APropName, const String& ATypeName);
  void EraseProperty(const String& AStyleName, const String& APropName, const String& ATypeName);

  // Erase or rename a style with its descendants, variants and state styles: the sections named
  // exactly AName or AName followed by "." or "|" ("(Default)" is never touched).
  void EraseStyle(const String& AStyleName);
  void RenameStyle(const String& AOldName, const String& ANewName);
  void GetStyleNames(TStrings* SL);
  void GetProperties(const String& AStyleName, TStrings* APropNames);
  static bool IsStateStyle(const String& AStyleName);
  static bool IsValidStyleName(const String& AStyleName);
  void Clear();

  void SaveToStream(TStream* Stream);
  void LoadFromStream(TStream* Stream);
  void SaveToFile(const String& FileName);
  void LoadFromFile(const String& FileName);

  // The style names (no state styles), as of the last notification.
  TStringList* StyleNames() const { return FStyleNames.get(); }
  TVLKIniCtrl* Styles() const { return FStyles; }
  void AssignTo(TPersistent* Dest) override;
  void Loaded() override;

protected:
  void DefineProperties(TFiler* Filer) override;

private:
  // The style-name list from the store's sections (state styles left out).
  void ReadStyleNames();
  TVLKMemIniFile* Store() const { return FStyles->MemIniFile(); }
  void CopyStyleInfo(const String& CopyFrom, const String& CopyTo);
  // The sections an erase or rename of AName takes along.
  bool Belongs(const String& Section, const String& AName) const;
  void ApplyValue(TObject* Obj, const TPropInfo* Prop, const String& Section, const String& Key);
  std::unique_ptr<TStringList> FStyleNames;
  TVLKIniCtrl* FStyles;
  Integer FUpdateCount = 0;
  std::unique_ptr<TStringList> FUsesList;
  std::unique_ptr<TStringList> FValues;
};
