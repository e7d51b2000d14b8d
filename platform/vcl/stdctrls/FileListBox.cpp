/*
 * Fills the owned string list with the names a folder holds that match the mask. Each setter
 * stores its value and calls Update at once, so every change rereads the folder. Update splits the
 * mask at ';', searches each pattern, keeps folders (in brackets) or files as FileType allows,
 * then sorts without case.
 */
#include "FileListBox.h"

#include <algorithm>

#include "Files.h"
#include "SysUtils.h"

TFileListBox::TFileListBox(TComponent* AOwner) : TComponent(AOwner), FItems(new TStringList) {}

TFileListBox::~TFileListBox() = default;

void TFileListBox::SetDirectory(const String& Value) {
  FDirectory = Value;
  Update();
}

void TFileListBox::SetMask(const String& Value) {
  FMask = Value.empty() ? String(u"*.*") : Value;
  Update();
}

void TFileListBox::SetFileType(TFileType Value) {
  FFileType = Value;
  Update();
}

void TFileListBox::Update() {
  FItems->Clear();
  // No folder set leaves the list empty.
  if (FDirectory.empty()) return;
  String Dir = IncludeTrailingPathDelimiter(FDirectory);
  Integer Attr = 0;
  // The search attributes are built from FileType, so hidden and system entries are asked for only
  // when FileType names them.
  if (FFileType.Contains(ftDirectory)) Attr |= faDirectory;
  if (FFileType.Contains(ftHidden)) Attr |= faHidden;
  if (FFileType.Contains(ftSystem)) Attr |= faSysFile;
  std::vector<String> Names;
  // Each pattern of the mask; a name matched by two patterns is listed once.
  String Rest = FMask;
  while (!Rest.empty()) {
    auto Semi = Rest.find(u';');
    String Pattern = Trim(Rest.substr(0, Semi));
    Rest = Semi == String::npos ? String() : Rest.substr(Semi + 1);
    if (Pattern.empty()) continue;
    for (const TSearchRec& R : FindSorted(Dir + Pattern, Attr)) {
      bool IsDir = (R.Attr & faDirectory) != 0;
      // A folder is kept only when ftDirectory is in FileType, any other entry only when ftNormal
      // is.
      if (IsDir ? !FFileType.Contains(ftDirectory) : !FFileType.Contains(ftNormal)) continue;
      Names.push_back(IsDir ? u"[" + R.Name + u"]" : R.Name);
    }
  }
  std::stable_sort(Names.begin(), Names.end(),
                   [](const String& A, const String& B) { return AnsiCompareText(A, B) < 0; });
  // Removes exact repeats that the sort placed side by side.
  Names.erase(std::unique(Names.begin(), Names.end()), Names.end());
  for (const String& N : Names) FItems->Add(N);
}
