// The file list: the names in a folder that match a mask, sorted without regard to case, as a
// list box would show them; not a visible control. Directory and Mask (several patterns
// separated by ';') are read when set or on Update; FileType picks ordinary files, folders or
// both. The folder is read through the runtime's file search, the process's current folder is
// never changed.
#pragma once

#include <memory>

#include "ComponentBase.h"
#include "StringLists.h"

enum TFileAttr { ftReadOnly, ftHidden, ftSystem, ftVolumeID, ftDirectory, ftArchive, ftNormal };
using TFileType = Set<TFileAttr, 8>;

class TFileListBox : public TComponent {
  MORVELT_CLASS(TFileListBox, TComponent)
public:
  explicit TFileListBox(TComponent* AOwner);
  ~TFileListBox() override;
  const String& Directory() const { return FDirectory; }
  void SetDirectory(const String& Value);
  const String& Mask() const { return FMask; }
  void SetMask(const String& Value);
  TFileType FileType() const { return FFileType; }
  void SetFileType(TFileType Value);
  TStrings* Items() const { return FItems.get(); }
  // Reads the folder again.
  void Update();

private:
  String FDirectory;
  String FMask = u"*.*";
  TFileType FFileType = {ftNormal};
  std::unique_ptr<TStringList> FItems;
};
