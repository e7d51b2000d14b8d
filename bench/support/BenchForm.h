// A form of the given client size holding one control of type C that fills it: the setup of
// every window-framework benchmark.
#pragma once

#include "Forms.h"

// The application object is initialised before any form is made.
struct TBenchApplication {
  TBenchApplication() { Application->Initialize(); }
};

template <class C>
struct TBenchForm : private TBenchApplication {
  TBenchForm(Integer Width, Integer Height) {
    F.SetClientSize(Width, Height);
    Control = new C(&F);
    Control->SetParent(&F);
    Control->SetBounds(0, 0, Width, Height);
  }
  // Shows the form and paints it once, outside the timed part.
  void ShowPainted() {
    F.Show();
    F.FlushPaint();
  }

  TForm F{nullptr};
  C* Control = nullptr;  // owned by the form
};
