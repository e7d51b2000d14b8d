// The library's button vocabulary and the painter of button faces: styles, states and face flags,
// the themed and classic faces, the drop-down triangle, the old style names of stored buttons and
// the TrueType test of a canvas font.
#pragma once

#include "ComponentStreams.h"
#include "Graphics.h"
#include "PublishedProps.h"
#include "VLKApplication.h"

enum TVLKUserButtonStyle {
  ubsWin31,
  ubsWin40,
  ubsDelphi,
  ubsDelphiFlat,
  ubsFlat,
  ubsFlatUnColored,
  ubsNavigator,
  ubsExplorer,
  ubsExplorerColored,
  ubsIntegrated,
  ubsCombo,
  ubsOffice,
  ubsOfficeTransp,
  ubsWin40Ext
};
MORVELT_ENUM_NAMES(TVLKUserButtonStyle, u"ubsWin31", u"ubsWin40", u"ubsDelphi", u"ubsDelphiFlat",
                   u"ubsFlat", u"ubsFlatUnColored", u"ubsNavigator", u"ubsExplorer",
                   u"ubsExplorerColored", u"ubsIntegrated", u"ubsCombo", u"ubsOffice",
                   u"ubsOfficeTransp", u"ubsWin40Ext")

enum TVLKButtonState {
  bsUp,
  bsDisabledUp,
  bsMouseOver,
  bsOptionSet,
  bsDown,
  bsDragOver,
  bsDropDownOpen,
  bsDisabledDown,
  bsDefaultEd
};

constexpr Word BDF_ROUNDED = 1, BDF_FOCUSED = 2, BDF_SPEEDBUTTON = 4, BDF_EXTDOWNSTYLE = 8,
               BDF_MIDDLE = 16, BDF_DEFAULT = 32, BDF_MOUSEOVER = 64, BDF_SPLIT = 128,
               BDF_SPLITPARTTWO = 256, BDF_CTLXP = 512;

constexpr Integer VLKBTNTIMERBORDER = 0, VLKBTNTIMERREPEATED = 1;

// The pressed states (bsOptionSet, bsDown, bsDropDownOpen, bsDisabledDown) and the disabled ones.
bool VLKButtonIsPressed(TVLKButtonState State);
bool VLKButtonIsDisabled(TVLKButtonState State);

// Draws a face themed (with BDF_CTLXP and a theme mode other than ttmNone, through the style
// services), in the Office styles, or classic; dRect returns the content rectangle. True when
// drawn themed or classic, false for the Office styles. aControl is not used.
bool VLKDrawBtnFaceExt(TControl* aControl, TCanvas* aCanvas, bool MouseIsOver, TRect& dRect,
                       TVLKUserButtonStyle Style, TVLKButtonState State, Word flags, TColor aColor,
                       TVLKThemeMode aTheme);
// The classic faces; dRect returns the content rectangle.
bool VLKDrawBtnFace(TCanvas* aCanvas, bool MouseIsOver, TRect& dRect, TVLKUserButtonStyle Style,
                    TVLKButtonState State, Word flags, TColor aColor);
bool VLKDrawBtnIsFlat(TVLKUserButtonStyle Style);
bool VLKIsXPToolButton(TVLKUserButtonStyle Value);
Integer VLKGetButtonBevel(TVLKUserButtonStyle Style, TVLKButtonState State);
// Reads a stored style identifier: the old names ("ubsWinXP", "ubsWinXPCombo", "ubsWinXPTool")
// set the style and switch aXP on; a style name sets the style and leaves aXP alone. Another
// identifier raises EReadError (the reader gets no style from it).
void VLKButtonReadExtStyle(TReader* Reader, TVLKUserButtonStyle& aExtStyle, bool& aXP);
// A drop-down (Down) or upward triangle of Size 2..15 at (x, y).
void VLKDrawTriangle(TCanvas* aCanvas, Integer x, Integer y, Integer size, TColor Col, bool Down,
                     bool Enabled);
// Whether the canvas font is a TrueType (outline) face. Every face the window layer draws with
// is an outline face, so a canvas with a font answers true.
bool VLKIsTrueTypeFontCheck(TCanvas* aCanvas);
