// Files dropped from the desktop's file manager. A window registered with DragAcceptFiles gets
// WM_DROPFILES (WParam: the drop's handle) when files are dropped on it or on a control inside
// it; the handle gives the number of files, each full name (never cut to a buffer) and the
// point of the drop. The drop is finished (freed) by DragFinish or, at the latest, when the
// WM_DROPFILES handling returns. Only local files are passed on.
#pragma once

#include <vector>

#include "Controls.h"

using HDROP = std::intptr_t;
constexpr Cardinal WM_DROPFILES = 0x0233;

// Registers (or unregisters) a window for file drops; the window's form accepts drops from
// then on.
void DragAcceptFiles(HWND Wnd, bool Accept);
bool DragAcceptsFiles(HWND Wnd);
UINT DragQueryFileCount(HDROP Drop);
// The full name of file Index; empty for an unknown drop or index.
String DragQueryFileName(HDROP Drop, UINT Index);
// Where the files were dropped, in the client coordinates of the window that got the message.
TPoint DragQueryPoint(HDROP Drop);
void DragFinish(HDROP Drop);

// Drops Files at P (form client coordinates) on Form, as the file manager does: the registered
// window under P (or the nearest registered parent of the control there) gets WM_DROPFILES.
// True when a window took the drop. The Qt drop events of the form's window come here too.
bool DropFilesOnForm(TCustomForm* Form, TPoint P, const std::vector<String>& Files);
