// Drawing: fonts, pens, brushes, the canvas with the GDI calls, bitmaps, icons and pictures.
//
// A canvas draws on a surface: a form's backing image (translated and clipped to the control
// that owns the canvas) or a bitmap's own image. Geometry is the GDI's: a rectangle excludes its
// right and bottom edges, LineTo does not draw its end point, Rectangle draws its outline inside
// the rectangle with the pen and fills the rest with the brush.
#pragma once

#include <memory>
#include <vector>

#include "ComponentBase.h"
#include "PublishedProps.h"
#include "WinTypes.h"

class QImage;
class QFont;
class QFontMetrics;
struct TFontCache;
class TSimpleGlyphs;
struct TCanvasPath;

// Text reference alignment and ExtTextOut options.
constexpr UINT TA_NOUPDATECP = 0, TA_UPDATECP = 1, TA_LEFT = 0, TA_RIGHT = 2, TA_CENTER = 6,
               TA_TOP = 0, TA_BOTTOM = 8, TA_BASELINE = 24;
constexpr UINT ETO_OPAQUE = 2, ETO_CLIPPED = 4, ETO_RTLREADING = 0x80;

// The layout generation: a counter bumped by every change that can move or re-clip a canvas's
// surface (bounds, visibility, parent, z-order, the paint state of a control, the size of a
// backing image or bitmap). A canvas computes its surface once and reuses it while the
// generation stays the same, inside a paint and outside one.
UInt64 LayoutGeneration();
void BumpLayoutGeneration();
// How many painters the canvases have begun on images since start (a paint bracket begins one).
UInt64 PaintersBegun();

enum TFontStyle { fsBold, fsItalic, fsUnderline, fsStrikeOut };
MORVELT_ENUM_NAMES(TFontStyle, u"fsBold", u"fsItalic", u"fsUnderline", u"fsStrikeOut")
using TFontStyles = Set<TFontStyle, 8>;
enum TFontPitch { fpDefault, fpVariable, fpFixed };
MORVELT_ENUM_NAMES(TFontPitch, u"fpDefault", u"fpVariable", u"fpFixed")
// How the font's letters are rasterised: the default is the crisp UI look (no antialiasing);
// fqAntialiased and the ClearType kinds smooth the edges.
enum TFontQuality {
  fqDefault,
  fqDraft,
  fqProof,
  fqNonAntialiased,
  fqAntialiased,
  fqClearType,
  fqClearTypeNatural
};
enum TPenStyle { psSolid, psDash, psDot, psDashDot, psDashDotDot, psClear, psInsideFrame };
enum TPenMode {
  pmBlack,
  pmWhite,
  pmNop,
  pmNot,
  pmCopy,
  pmNotCopy,
  pmMergePenNot,
  pmMaskPenNot,
  pmMergeNotPen,
  pmMaskNotPen,
  pmMerge,
  pmNotMerge,
  pmMask,
  pmNotMask,
  pmXor,
  pmNotXor
};
enum TBrushStyle {
  bsSolid,
  bsClear,
  bsHorizontal,
  bsVertical,
  bsFDiagonal,
  bsBDiagonal,
  bsCross,
  bsDiagCross
};

// Base of the drawing tools: a change notification for the canvas or control using them.
class TGraphicsObject : public TPersistent {
  MORVELT_CLASS(TGraphicsObject, TPersistent)
public:
  MORVELT_EVENT(TNotifyEvent, OnChange)

protected:
  void Changed() {
    if (FOnChange) FOnChange(this);
  }
  TNotifyEvent FOnChange;
};

// Published (so that fonts travel through component streams, settings storage and styles):
// Color, Height, Name, Orientation, Pitch, Size (not stored: Height says it) and Style.
class TFont : public TGraphicsObject {
  MORVELT_CLASS_PROPS(TFont, TGraphicsObject)
public:
  TFont();
  ~TFont() override;
  void Assign(TPersistent* Source) override;
  const String& Name() const { return FName; }
  void SetName(const String& Value);
  // Size in points at PixelsPerInch; Height in pixels (negative: character height without the
  // internal leading, the usual form).
  Integer Size() const;
  void SetSize(Integer Value);
  Integer Height() const { return FHeight; }
  void SetHeight(Integer Value);
  TFontStyles Style() const { return FStyle; }
  void SetStyle(TFontStyles Value);
  TColor Color() const { return FColor; }
  void SetColor(TColor Value);
  TFontPitch Pitch() const { return FPitch; }
  void SetPitch(TFontPitch Value);
  TFontQuality Quality() const { return FQuality; }
  void SetQuality(TFontQuality Value);
  // The escapement of the text's base line in tenths of a degree, counter-clockwise (as the
  // platform's logical font); ExtTextOut draws along it.
  Integer Orientation() const { return FOrientation; }
  void SetOrientation(Integer Value);
  Integer PixelsPerInch() const { return ScreenPixelsPerInch; }
  bool IsSizeStored() const { return false; }
  // A handle for this description; setting a handle takes over the description behind it.
  HFONT Handle() const;
  void SetHandle(HFONT Value);
  bool operator==(const TFont& Other) const;

private:
  // The Qt font and its metrics, kept until the description changes.
  friend const QFont& CachedQFont(const TFont* Font);
  friend const QFontMetrics& CachedFontMetrics(const TFont* Font);
  friend TSimpleGlyphs& SimpleGlyphs(const TFont* Font);
  void Changed();
  mutable std::unique_ptr<TFontCache> FCache;
  String FName;
  Integer FHeight;
  TFontStyles FStyle;
  TColor FColor = clWindowText;
  TFontPitch FPitch = fpDefault;
  Integer FOrientation = 0;
  TFontQuality FQuality = fqDefault;
};

class TPen : public TGraphicsObject {
  MORVELT_CLASS(TPen, TGraphicsObject)
public:
  void Assign(TPersistent* Source) override;
  TColor Color() const { return FColor; }
  void SetColor(TColor Value);
  Integer Width() const { return FWidth; }
  void SetWidth(Integer Value);
  TPenStyle Style() const { return FStyle; }
  void SetStyle(TPenStyle Value);
  TPenMode Mode() const { return FMode; }
  void SetMode(TPenMode Value);

private:
  TColor FColor = clBlack;
  Integer FWidth = 1;
  TPenStyle FStyle = psSolid;
  TPenMode FMode = pmCopy;
};

class TBrush : public TGraphicsObject {
  MORVELT_CLASS(TBrush, TGraphicsObject)
public:
  void Assign(TPersistent* Source) override;
  TColor Color() const { return FColor; }
  void SetColor(TColor Value);
  TBrushStyle Style() const { return FStyle; }
  void SetStyle(TBrushStyle Value);

private:
  TColor FColor = clWhite;
  TBrushStyle FStyle = bsSolid;
};

class TGraphic;
class TStream;

// Bitmap pixel formats, palettes and BMP streams (BitmapFormats.cpp).
enum TPixelFormat {
  pfDevice,
  pf1bit,
  pf4bit,
  pf8bit,
  pf15bit,
  pf16bit,
  pf24bit,
  pf32bit,
  pfCustom
};
using HPALETTE = std::intptr_t;

// Where a canvas draws: an image, the origin of the canvas in it and the clip in image
// coordinates, less the excluded rectangles (windows lying on top of the drawing control).
// Image null means "nowhere" (text can still be measured).
struct TCanvasSurface {
  QImage* Image = nullptr;
  TPoint Origin;
  TRect Clip;
  std::vector<TRect> Exclude;
  bool Visible(Integer X, Integer Y) const {
    if (!Clip.Contains({X, Y})) return false;
    for (const TRect& E : Exclude)
      if (E.Contains({X, Y})) return false;
    return true;
  }
};

// How a canvas maps logical coordinates to its device pixels (SetMapMode and the origin and
// extent calls below): device = (logical - WindowOrg) * ViewportExt / WindowExt + ViewportOrg,
// each axis on its own, rounded to nearest.
struct TCanvasMapping {
  Integer Mode = MM_TEXT;
  TPoint WindowOrg, ViewportOrg;
  TSize WindowExt{1, 1}, ViewportExt{1, 1};
  // Whether device and logical coordinates are the same (the usual case: skip the mapping).
  bool Identity() const {
    return WindowOrg.X == ViewportOrg.X && WindowOrg.Y == ViewportOrg.Y &&
           WindowExt.cx == ViewportExt.cx && WindowExt.cy == ViewportExt.cy;
  }
};

class TCanvas : public TPersistent {
  MORVELT_CLASS(TCanvas, TPersistent)
public:
  TCanvas();
  ~TCanvas() override;
  TCanvas(const TCanvas&) = delete;
  TCanvas& operator=(const TCanvas&) = delete;

  TFont* Font() const { return FFont.get(); }
  void SetFont(TFont* Value) { FFont->Assign(Value); }
  TPen* Pen() const { return FPen.get(); }
  TBrush* Brush() const { return FBrush.get(); }
  TPoint PenPos() const { return FPenPos; }
  void SetPenPos(const TPoint& Value) { FPenPos = Value; }

  void MoveTo(Integer X, Integer Y);
  void LineTo(Integer X, Integer Y);
  void Polyline(const std::vector<TPoint>& Points);
  void FillRect(const TRect& R);
  void FrameRect(const TRect& R);
  void Rectangle(Integer X1, Integer Y1, Integer X2, Integer Y2);
  void Rectangle(const TRect& R) { Rectangle(R.Left, R.Top, R.Right, R.Bottom); }
  void Ellipse(Integer X1, Integer Y1, Integer X2, Integer Y2);
  void Polygon(const std::vector<TPoint>& Points);
  // Inverts a dotted frame (drawing it twice removes it).
  void DrawFocusRect(const TRect& R);
  TColor Pixels(Integer X, Integer Y) const;
  void SetPixels(Integer X, Integer Y, TColor Value);

  // The platform's text reference alignment (TA_ flags) and extra pixels after every character
  // (SetTextAlign, SetTextCharacterExtra); ExtTextOut and the measuring of its text honour them.
  UINT TextAlign() const { return FTextAlign; }
  void SetTextAlign(UINT Value) { FTextAlign = Value; }
  Integer TextCharacterExtra() const { return FTextExtra; }
  void SetTextCharacterExtra(Integer Value) { FTextExtra = Value; }
  // Text at the reference point (X, Y), along the font's escapement; ETO_CLIPPED clips to R,
  // ETO_OPAQUE fills R with the brush first.
  void ExtTextOut(Integer X, Integer Y, UINT Options, const TRect* R, const String& Text);
  // The width of Text as ExtTextOut draws it (character extra included).
  Integer ExtTextWidth(const String& Text) const;
  // A path: between BeginPath and EndPath every text drawn on the canvas (ExtTextOut, TextOut,
  // DrawText) becomes outlines of the path instead of pixels; StrokePath draws the outlines with
  // the pen (its colour and width) and forgets the path.
  void BeginPath();
  void EndPath();
  void StrokePath();
  bool PathRecording() const;
  TCanvasPath* Path() const { return FPath.get(); }

  void TextOut(Integer X, Integer Y, const String& Text);
  void TextRect(const TRect& R, Integer X, Integer Y, const String& Text);
  Integer TextWidth(const String& Text) const;
  Integer TextHeight(const String& Text) const;
  TSize TextExtent(const String& Text) const;

  void Draw(Integer X, Integer Y, const TGraphic* Graphic);
  void StretchDraw(const TRect& R, const TGraphic* Graphic);
  // The visible part of the canvas in its own (logical) coordinates.
  TRect ClipRect() const;
  // The canvas's own clip on top of its surface's (logical coordinates, mapped when the call is
  // made and kept in device pixels), as the GDI calls of the
  // same names: ExcludeClipRect takes a rectangle out, IntersectClipRect narrows to one,
  // SelectClipRect replaces the own clip by one rectangle (nullptr: no own clip). Returns
  // NULLREGION (1) when nothing is left, SIMPLEREGION (2) or COMPLEXREGION (3).
  Integer ExcludeClipRect(const TRect& R);
  Integer IntersectClipRect(const TRect& R);
  Integer SelectClipRect(const TRect* R);
  // The own clip as rectangles (logical coordinates; the region calls of Regions.h build on
  // these): SelectClipRects replaces it by the union of Rects (nullptr: no own clip; an empty
  // list: nothing can be drawn) and returns the region kind; GetClipRects gives it, false when
  // the canvas has none. Without a rectangle of its own, the rectangles taken out are taken out
  // of the whole visible canvas.
  Integer SelectClipRects(const std::vector<TRect>* Rects);
  bool GetClipRects(std::vector<TRect>& Rects) const;
  // The bounding box of what can be drawn now (logical coordinates); its region kind.
  Integer GetClipBox(TRect& R) const;
  bool HandleAllocated() const;

  // The mapping of logical coordinates (what every primitive takes) to device pixels (the
  // canvas's own pixels). Texts and pictures are placed by their mapped rectangle and drawn
  // upright and unscaled.
  const TCanvasMapping& Mapping() const { return FMapping; }
  void SetMapping(const TCanvasMapping& Value);
  bool Mapped() const { return FMapped; }
  // Inline for the identity: the paint path pays one test when nothing is mapped.
  TPoint MapPoint(const TPoint& P) const { return FMapped ? MappedPoint(P) : P; }
  TPoint UnmapPoint(const TPoint& P) const { return FMapped ? UnmappedPoint(P) : P; }
  // A rectangle's two edges mapped, normalised (a mirrored [L, R) lands on [W - R, W - L)).
  TRect MapRect(const TRect& R) const { return FMapped ? MappedRect(R) : R; }
  TRect UnmapRect(const TRect& R) const { return FMapped ? UnmappedRect(R) : R; }
  // The device pixel of the logical pixel cell at P (the mapped cell's top-left).
  TPoint MapCell(const TPoint& P) const {
    return FMapped ? MappedRect({P.X, P.Y, P.X + 1, P.Y + 1}).TopLeft() : P;
  }

  // The surface right now (controls move, forms resize). Public for the drawing routines.
  virtual TCanvasSurface Surface() const { return {}; }
  // The surface as the primitives use it: Surface() computed once per layout generation.
  const TCanvasSurface& CurrentSurface() const;
  // The paint bracket: between Lock and the matching Unlock one painter stays open on the
  // surface's image for every primitive (of this canvas and of the others drawing on the same
  // image), instead of one painter per primitive. Brackets nest.
  void Lock();
  void Unlock();
  bool Locked() const { return FLockCount > 0; }
  // Tells the surface's owner that pixels in this image rectangle changed.
  virtual void SurfaceChanged(const TRect& /*ImageRect*/) {}
  // The pixel format of what the canvas draws on: a bitmap's own, else the device's.
  virtual TPixelFormat SurfaceFormat() const { return pfDevice; }

  MORVELT_EVENT(TNotifyEvent, OnChange)

private:
  TNotifyEvent FOnChange;
  Integer ClipKind() const;
  TCanvasMapping FMapping;
  bool FMapped = false;
  TPoint MappedPoint(const TPoint& P) const;
  TPoint UnmappedPoint(const TPoint& P) const;
  TRect MappedRect(const TRect& R) const;
  TRect UnmappedRect(const TRect& R) const;
  mutable TCanvasSurface FSurface;
  mutable UInt64 FSurfaceGeneration = 0;
  // The own clip, canvas coordinates: an optional rectangle and the rectangles taken out.
  bool FHasClipRect = false;
  TRect FClipRect;
  std::vector<TRect> FClipExclude;
  Integer FLockCount = 0;
  UInt64 FPainterTicket = 0;
  UINT FTextAlign = 0;
  Integer FTextExtra = 0;
  std::unique_ptr<TCanvasPath> FPath;
  std::unique_ptr<TFont> FFont;
  std::unique_ptr<TPen> FPen;
  std::unique_ptr<TBrush> FBrush;
  TPoint FPenPos;
};

// The colour the canvas's surface really shows for Color (as RGB): on a bitmap of 1, 4 or 8
// bits a pixel the nearest colour of its palette, on true-colour surfaces the colour itself.
TColor GetNearestColor(TCanvas* Canvas, TColor Color);

// Opens a paint bracket on a canvas for the scope (WM_PAINT handlers, a run of drawing calls
// outside a paint).
class TPaintBracket {
public:
  explicit TPaintBracket(TCanvas* Canvas) : FCanvas(Canvas) { FCanvas->Lock(); }
  ~TPaintBracket() { FCanvas->Unlock(); }
  TPaintBracket(const TPaintBracket&) = delete;
  TPaintBracket& operator=(const TPaintBracket&) = delete;

private:
  TCanvas* FCanvas;
};

// Text drawing with the window system's flags (DT_...). Count -1 takes the whole text; a count
// beyond the text is taken as the whole text. With DT_CALCRECT, R's right and bottom are set to
// the text's extent and nothing is drawn. Returns the height of the text.
Integer DrawText(TCanvas* Canvas, const String& Text, Integer Count, TRect& R, UINT Format);

// The canvas's mapping mode as the platform's calls of the same names. SetMapMode returns the
// previous mode (0 without a canvas); a mode other than MM_TEXT and MM_ANISOTROPIC is taken as
// MM_TEXT, and MM_TEXT puts the extents back to 1:1. The extent calls are ignored (true) in
// MM_TEXT and refuse a zero extent. Old, when given, receives the previous value.
Integer SetMapMode(TCanvas* Canvas, Integer Mode);
Integer GetMapMode(TCanvas* Canvas);
bool SetWindowOrgEx(TCanvas* Canvas, Integer X, Integer Y, TPoint* Old);
bool SetWindowExtEx(TCanvas* Canvas, Integer CX, Integer CY, TSize* Old);
bool SetViewportOrgEx(TCanvas* Canvas, Integer X, Integer Y, TPoint* Old);
bool SetViewportExtEx(TCanvas* Canvas, Integer CX, Integer CY, TSize* Old);
// Converts Count points in place between logical and device coordinates.
bool LPtoDP(TCanvas* Canvas, TPoint* Points, Integer Count);
bool DPtoLP(TCanvas* Canvas, TPoint* Points, Integer Count);

class TGraphic : public TPersistent {
  MORVELT_CLASS(TGraphic, TPersistent)
public:
  virtual Integer Width() const = 0;
  virtual Integer Height() const = 0;
  virtual bool Empty() const = 0;
  // Draws the graphic scaled into R of the surface (image coordinates, clipped).
  virtual void DrawOn(const TCanvasSurface& S, const TRect& R) const = 0;
  MORVELT_EVENT(TNotifyEvent, OnChange)

protected:
  void Changed() {
    if (FOnChange) FOnChange(this);
  }
  TNotifyEvent FOnChange;
};

class TBitmap : public TGraphic {
  MORVELT_CLASS(TBitmap, TGraphic)
public:
  TBitmap();
  ~TBitmap() override;
  Integer Width() const override;
  Integer Height() const override;
  bool Empty() const override;
  void SetWidth(Integer Value) { SetSize(Value, Height()); }
  void SetHeight(Integer Value) { SetSize(Width(), Value); }
  void SetSize(Integer W, Integer H);
  TCanvas* Canvas() const;
  void DrawOn(const TCanvasSurface& S, const TRect& R) const override;
  // Writes the bitmap as a PNG file; false when it cannot be written.
  bool SaveToPngFile(const String& FileName) const;
  // Reads a PNG file (its transparency kept as alpha); false when it cannot be read.
  bool LoadFromPngFile(const String& FileName);
  QImage* Image() const { return FImage.get(); }
  // The depth the bitmap is stored and streamed at; pixels stay 32-bit in memory.
  TPixelFormat PixelFormat() const { return FPixelFormat; }
  void SetPixelFormat(TPixelFormat Value);
  bool Monochrome() const { return FPixelFormat == pf1bit; }
  // Whether the pixels carry their own alpha (a PNG with transparency, say).
  bool HasAlpha() const;
  HPALETTE Palette() const { return 0; }  // true colour: no palette
  // The colour the bitmap's transparent drawing leaves out: the one set, else (clDefault) its
  // bottom-left pixel; clNone for an empty bitmap.
  TColor TransparentColor() const;
  void SetTransparentColor(TColor Value) { FTransparentColor = Value; }
  // A BMP file image (nothing for an empty bitmap); loading raises EInvalidGraphic.
  void SaveToStream(TStream* Stream) const;
  void LoadFromStream(TStream* Stream);

private:
  class TBitmapCanvas;
  TPixelFormat FPixelFormat = pfDevice;
  TColor FTransparentColor = clDefault;
  std::unique_ptr<QImage> FImage;
  std::unique_ptr<TBitmapCanvas> FCanvas;
};

// An icon: one of the system's icons (by handle) or a picture read from an icon stream.
class TIcon : public TGraphic {
  MORVELT_CLASS(TIcon, TGraphic)
public:
  TIcon();
  ~TIcon() override;
  Integer Width() const override;
  Integer Height() const override;
  bool Empty() const override { return FHandle == 0 && !FImage; }
  HICON Handle() const { return FHandle; }
  // A system icon's handle; the picture read from a stream is dropped.
  void SetHandle(HICON Value);
  void DrawOn(const TCanvasSurface& S, const TRect& R) const override;
  // The icon file form (an icon directory of one image, stored as PNG; nothing for an empty
  // icon). Loading takes the first image of an icon file, PNG or device-independent bitmap
  // (1 to 32 bits with its AND mask); anything else raises EInvalidGraphic "Icon image is not
  // valid" and leaves the icon as it was. An empty stream empties the icon.
  void SaveToStream(TStream* Stream) const;
  void LoadFromStream(TStream* Stream);
  // The picture as drawn (nullptr for an empty icon).
  const QImage* Image() const;

private:
  HICON FHandle = 0;
  std::unique_ptr<QImage> FImage;
};

// A picture holds one graphic: an icon or a bitmap, created on first access.
class TPicture : public TPersistent {
  MORVELT_CLASS(TPicture, TPersistent)
public:
  TPicture();
  ~TPicture() override;
  TIcon* Icon();
  TBitmap* Bitmap();
  // A bitmap or PNG file (by its extension) into Bitmap; EInvalidGraphic when it cannot be read.
  void LoadFromFile(const String& FileName);
  TGraphic* Graphic() const { return FGraphic.get(); }
  Integer Width() const { return FGraphic ? FGraphic->Width() : 0; }
  Integer Height() const { return FGraphic ? FGraphic->Height() : 0; }
  MORVELT_EVENT(TNotifyEvent, OnChange)

private:
  void Changed(TObject*) {
    if (FOnChange) FOnChange(this);
  }
  TNotifyEvent FOnChange;
  std::unique_ptr<TGraphic> FGraphic;
};
