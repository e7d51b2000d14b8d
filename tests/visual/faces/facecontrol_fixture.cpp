/*
 * Publishes the counting control's Text so a style manager can write it by name, and adds a named
 * colour setting object to a controller, returning it typed.
 */
#include "facecontrol_fixture.h"

#include "PublishedProps.h"

MORVELT_PUBLISHED(TCountingFaceControl,
                  Published<&TCountingFaceControl::Text, &TCountingFaceControl::SetText>(u"Text",
                                                                                         u"String"))

TVLKColorObject* AddColorObject(TVLKFaceController* FC, TColor C, const String& Name) {
  const Integer i = FC->AddSettingObject(cfcColor);
  auto* O = static_cast<TVLKColorObject*>(FC->SettingObjects()->Items(i));
  O->SetColor(C);
  FC->SettingObjects()->SetObjName(i, Name);
  return O;
}
