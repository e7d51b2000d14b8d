// Framework-internal: the Qt application object, which the layer's root (screen size, timers)
// needs before any window or font exists. Only the framework's own .cpp files include it.
#pragma once

// Creates the Qt application object on first use (the offscreen platform when no display is
// set and none was chosen), so fonts and windows can be used. On the GUI thread it also has
// the event loop drain that thread's home queue (work other threads post for it).
void EnsureQtApplication();
