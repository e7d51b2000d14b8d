// Classic edges and frame controls drawn by the layer itself, pixel for pixel: DrawEdge with
// its BDR_/EDGE_ kinds and BF_ flags, Frame3D, and DrawFrameControl's check box, radio button,
// push button, scroll and combo arrows and size grip.
#pragma once

#include "Graphics.h"

constexpr UINT BDR_RAISEDOUTER = 0x0001, BDR_SUNKENOUTER = 0x0002, BDR_RAISEDINNER = 0x0004,
               BDR_SUNKENINNER = 0x0008, BDR_OUTER = 0x0003, BDR_INNER = 0x000C,
               BDR_RAISED = 0x0005, BDR_SUNKEN = 0x000A;
constexpr UINT EDGE_RAISED = BDR_RAISEDOUTER | BDR_RAISEDINNER,
               EDGE_SUNKEN = BDR_SUNKENOUTER | BDR_SUNKENINNER,
               EDGE_ETCHED = BDR_SUNKENOUTER | BDR_RAISEDINNER,
               EDGE_BUMP = BDR_RAISEDOUTER | BDR_SUNKENINNER;
constexpr UINT BF_LEFT = 0x0001, BF_TOP = 0x0002, BF_RIGHT = 0x0004, BF_BOTTOM = 0x0008,
               BF_TOPLEFT = BF_TOP | BF_LEFT, BF_BOTTOMRIGHT = BF_BOTTOM | BF_RIGHT,
               BF_RECT = BF_LEFT | BF_TOP | BF_RIGHT | BF_BOTTOM, BF_MIDDLE = 0x0800,
               BF_SOFT = 0x1000, BF_ADJUST = 0x2000, BF_FLAT = 0x4000, BF_MONO = 0x8000;

constexpr UINT DFC_CAPTION = 1, DFC_MENU = 2, DFC_SCROLL = 3, DFC_BUTTON = 4;
constexpr UINT DFCS_BUTTONCHECK = 0x0000, DFCS_BUTTONRADIOIMAGE = 0x0001,
               DFCS_BUTTONRADIOMASK = 0x0002, DFCS_BUTTONRADIO = 0x0004, DFCS_BUTTON3STATE = 0x0008,
               DFCS_BUTTONPUSH = 0x0010, DFCS_SCROLLUP = 0x0000, DFCS_SCROLLDOWN = 0x0001,
               DFCS_SCROLLLEFT = 0x0002, DFCS_SCROLLRIGHT = 0x0003, DFCS_SCROLLCOMBOBOX = 0x0005,
               DFCS_SCROLLSIZEGRIP = 0x0008, DFCS_INACTIVE = 0x0100, DFCS_PUSHED = 0x0200,
               DFCS_CHECKED = 0x0400, DFCS_ADJUSTRECT = 0x2000, DFCS_FLAT = 0x4000,
               DFCS_MONO = 0x8000;

// Draws the edge kinds of Edge on the sides of Flags, outer ring first; top and left in the
// light colour of the kind, bottom and right (with the two corners they share) in the dark one.
// BF_MIDDLE fills the inside with the button face; BF_ADJUST shrinks R by what was drawn.
bool DrawEdge(TCanvas* Canvas, TRect& R, UINT Edge, UINT Flags);
// Width rings: top and left in TopColor, bottom and right in BottomColor; R shrinks by Width.
void Frame3D(TCanvas* Canvas, TRect& R, TColor TopColor, TColor BottomColor, Integer Width);
// A frame control of Type (DFC_) in State (DFCS_) in R; false for an unknown kind.
bool DrawFrameControl(TCanvas* Canvas, TRect& R, UINT Type, UINT State);

// The face of a push button over its client rectangle R: a window-frame ring while it is the
// active (default) button or pressed; pressed, a shadow ring around a flat face, else the raised
// push-button edge around the face.
void DrawButtonFace(TCanvas* Canvas, TRect R, bool Active, bool Pressed);
// A push button's caption centred in R on one line: in the button-text colour, or engraved
// when disabled.
void DrawButtonCaption(TCanvas* Canvas, const String& Caption, TRect R, bool Enabled);
// Disabled text in the classic style: engraved, a highlight copy one pixel down and right under
// the shadow-coloured text.
void DrawDisabledText(TCanvas* Canvas, const String& Text, TRect& R, UINT Flags);
