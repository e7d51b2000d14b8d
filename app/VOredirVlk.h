// The visual library's controls that the program's windows place, made behind plain window
// types. The visual library and the data-access library both name enumeration values at global
// scope that clash (a character case, a button state), so no unit sees the headers of both:
// the windows that bind data include this header, and only VOredirVlk.cpp includes the visual
// library's.
#pragma once

#include <vector>

#include "Controls.h"
#include "StringLists.h"

namespace app {

// A group box (caption on its frame) that other controls can be placed on.
TWinControl* NovaSkupina(TComponent* Owner, TWinControl* Parent, const String& Name,
                         const String& Caption, const TRect& Bounds);
// A speed button with a caption.
TControl* NoveTlacitko(TComponent* Owner, TWinControl* Parent, const String& Name,
                       const String& Caption, const TRect& Bounds, TNotifyEvent OnClick);

// A radio group filling Parent: no item checked, buttons aligned centre-left.
TWinControl* NovaVolba(TComponent* Owner, TWinControl* Parent, const String& Name);
// The group's items, checked index (-1: none), one item's button, and its events.
TStrings* VolbaPolozky(TWinControl* Group);
Integer VolbaIndex(TWinControl* Group);
void NastavVolbaIndex(TWinControl* Group, Integer Index);
TControl* VolbaTlacitko(TWinControl* Group, Integer Index);
// The look of the organisation pickers' groups: caption colour, bold 15 px caption at offset
// 60, maroon background, two columns, white bold 16 px items. A maroon caption is drawn raised
// with a light edge, so that it shows on the maroon ground.
void VzhledVolbyOrganizaci(TWinControl* Group, const String& Caption, TColor CaptionColor);

}  // namespace app

namespace app {

// The folder browser with its default settings.
TComponent* NovyVyberSlozky(TComponent* Owner, const String& Name);
// Runs it for a folder of the settings: it starts at Start (a folder in the settings' form,
// "C:\PKB\Vstup"; empty: drive C:), shows the selected folder in that form, and refuses a
// folder outside every mapped drive (OK disabled, the status line says why). True with the
// chosen folder in its drive form when the user confirmed.
bool VyberSlozku(TComponent* Browser, const String& Start, String& Folder);

}  // namespace app
