// The visual library's component classes in the platform's class registry, from every floor of
// the library (foundation, themes, faces and controls): a stored form names each component by
// its class, and the stream reader makes a component it does not hold yet by the factory
// registered for that class name. Setting objects and the parts a component makes for itself
// (a bar's timer, a group's buttons, a face controller's state objects) are never stored as
// components and are not listed; the entries of the containers are, as their containers'
// children.
//
// The unit registers them when the units start. The library's link options name
// MorveltVisualClasses (visual/controls/CMakeLists.txt), so every program that links the
// controls links this source and, with it, the classes it names.
#include "Units.h"
#include "VLKBitmapList.h"
#include "VLKBrowseDlg.h"
#include "VLKContainer.h"
#include "VLKContainers.h"
#include "VLKFaceController.h"
#include "VLKGroupBox.h"
#include "VLKImageLists.h"
#include "VLKIniCtrl.h"
#include "VLKLabels.h"
#include "VLKMapi.h"
#include "VLKRadioGroup.h"
#include "VLKSpeedButton.h"
#include "VLKStatusBar.h"
#include "VLKStyleManager.h"
#include "VLKTimerPool.h"
#include "VLKUnicodeDialogs.h"
#include "VLKVistaDialogs.h"

extern "C" void MorveltVisualClasses();

namespace {

void RegisterVisualClasses() {
  // Foundation: the non-visual components.
  RegisterComponentClass<TVLKIniCtrl>();
  RegisterComponentClass<TVLKTimerPool>();
  RegisterComponentClass<TVLKBrowseDlg>();
  RegisterComponentClass<TVLKMapiSendMail>();
  RegisterComponentClass<TVLKOpenDialog>();
  RegisterComponentClass<TVLKFileOpenDialog>();
  // Themes: the image lists and the containers with their entries.
  RegisterComponentClass<TVLKImageList>();
  RegisterComponentClass<TVLKBitmapList>();
  RegisterComponentClass<TVLKContainer>();
  RegisterComponentClass<TVLKStringList>();
  RegisterComponentClass<TVLKWaveList>();
  RegisterComponentClass<TVLKImageListItem>();
  RegisterComponentClass<TVLKBitmapListItem>();
  RegisterComponentClass<TVLKStringListItem>();
  RegisterComponentClass<TVLKWaveListItem>();
  // Faces.
  RegisterComponentClass<TVLKFaceController>();
  RegisterComponentClass<TVLKStyleManager>();
  // Controls.
  RegisterComponentClass<TVLKSimpleLabel>();
  RegisterComponentClass<TVLKGlyphLabel>();
  RegisterComponentClass<TVLKGroupBox>();
  RegisterComponentClass<TVLKRadioGroup>();
  RegisterComponentClass<TVLKRadioButton>();
  RegisterComponentClass<TVLKSpeedButton>();
  RegisterComponentClass<TVLKCustomStatusBar>();
  RegisterComponentClass<TVLKStatusCustomPanel>();
}

TUnitRegistration ClassesUnit{"VLKRegisteredClasses", {}, &RegisterVisualClasses, nullptr};

}  // namespace

// The symbol the library's link options name; it does nothing.
extern "C" void MorveltVisualClasses() {}
