#include "VLKProcs.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <string>

#include "Environment.h"
#include "Files.h"
#include "ShellOpen.h"
#include "SysUtils.h"
#include "VLKStrings.h"

TRect VLKAffineRect(const TRect& Source, const TRect& Dest) {
  double SW = Source.Width(), SH = Source.Height();
  // A source without area has no proportions to keep: an empty rectangle at the destination's
  // corner, never a division by zero.
  if (SW <= 0 || SH <= 0) return {Dest.Left, Dest.Top, Dest.Left, Dest.Top};
  double Scale = std::min(Dest.Width() / SW, Dest.Height() / SH);
  Integer W = static_cast<Integer>(std::trunc(Scale * SW)),
          H = static_cast<Integer>(std::trunc(Scale * SH));
  return {Dest.Left, Dest.Top, Dest.Left + W, Dest.Top + H};
}

bool VLKRectinRect(const TRect& Inner, const TRect& Outer) {
  return PtInRect(Outer, Inner.TopLeft()) && PtInRect(Outer, Inner.BottomRight());
}

Integer VLKRectWidth(const TRect& R) { return R.Right - R.Left; }

void VLKGetRectWH(const TRect& R, Integer& Width, Integer& Height) {
  Width = R.Right - R.Left;
  Height = R.Bottom - R.Top;
}

void VLKCalcRotRect(TRect& R, Integer Angle) {
  if (Angle == 0) return;
  Integer W = (R.Right - R.Left) / 2, H = (R.Bottom - R.Top) / 2;
  Integer CX = R.Left + W, CY = R.Top + H;
  double Rad = Angle * M_PI / 180.0, C = std::cos(Rad), S = std::sin(Rad);
  auto Rnd = [](double V) { return static_cast<Integer>(std::nearbyint(V)); };
  Integer A = Rnd(C * W - S * H), B = Rnd(C * W + S * H), Cc = Rnd(S * W - C * H),
          D = Rnd(S * W + C * H);
  Integer Xs[] = {CX - A, CX - B, CX + B, CX + A}, Ys[] = {CY + Cc, CY + D, CY - D, CY - Cc};
  Integer MinX = *std::min_element(Xs, Xs + 4), MaxX = *std::max_element(Xs, Xs + 4);
  Integer MinY = *std::min_element(Ys, Ys + 4), MaxY = *std::max_element(Ys, Ys + 4);
  R = {0, 0, MaxX - MinX, MaxY - MinY};
}

Integer VLKMax(std::initializer_list<Integer> Values) { return std::max(Values); }
Integer VLKMin(std::initializer_list<Integer> Values) { return std::min(Values); }
double VLKMinR(std::initializer_list<double> Values) { return std::min(Values); }

Integer VLKExp(Integer Base, Integer Count) {
  Int64 R = 1;
  for (Integer i = 0; i < Count; ++i) {
    if (__builtin_mul_overflow(R, static_cast<Int64>(Base), &R) || R > INT_MAX || R < INT_MIN) {
      // A power past the 32-bit range is held at the range's end: cutting it to its low 32 bits
      // would give a small or wrongly signed number that looks valid.
      // Sign of the exact result: negative only for a negative base to an odd power.
      bool Negative = Base < 0 && (Count % 2) == 1;
      return Negative ? INT_MIN : INT_MAX;
    }
  }
  return static_cast<Integer>(R);
}

Integer VLKInc(Integer& Value) { return ++Value; }

// ---------------------------------------------------------------------------------------------
namespace {

String HomeFolder() { return GetEnvironmentVariable(u"HOME"); }

String XdgFolder(const char16_t* Var, const char16_t* Fallback) {
  String V = GetEnvironmentVariable(Var);
  if (!V.empty() && V[0] == u'/') return V;
  String Home = HomeFolder();
  return Home.empty() ? String() : Home + Fallback;
}

// The program's per-user configuration folder, made private to the user when it is created.
String UserConfigFolder() {
  String Base = XdgFolder(u"XDG_CONFIG_HOME", u"/.config");
  if (Base.empty()) return String();
  String Dir = Base + u"/morvelt";
  if (!DirectoryExists(Dir) && ForceDirectories(Dir)) ::chmod(ResolvePath(Dir).c_str(), 0700);
  return Dir;
}

}  // namespace

String VLKAppPath() { return ExtractFilePath(ExeName()); }
String VLKWindowsDirectory() { return UserConfigFolder(); }
String VLKSystemDirectory() { return UserConfigFolder(); }
String VLKAppDataDirectory() { return XdgFolder(u"XDG_CONFIG_HOME", u"/.config"); }
String VLKAppDataLocalDirectory() { return XdgFolder(u"XDG_DATA_HOME", u"/.local/share"); }

String VLKCreatePathPrefix(TVLKPathPrefix Prefix, bool AddSlash) {
  String R;
  switch (Prefix) {
    case ppWindows: R = VLKWindowsDirectory(); break;
    case ppSystem: R = VLKSystemDirectory(); break;
    case ppProgram: R = VLKAppPath(); break;
    case ppAppData: R = VLKAppDataDirectory(); break;
    case ppAppDataLocal: R = VLKAppDataLocalDirectory(); break;
    case ppFixed: return String();
  }
  return AddSlash ? VLKSlashAdd(R) : VLKSlashRemove(R);
}

String VLKShrunkFileName(const String& FileName, Integer MaxLen) {
  String Result = FileName;
  String Folder = ExtractFilePath(FileName), File = ExtractFileName(FileName), Drive;
  if (Folder.size() >= 2 && Folder[1] == u':') {
    Drive = Folder.substr(0, 2);
    Folder = Folder.substr(2);
  }
  while (Length(Result) > MaxLen && (!Folder.empty() || !Drive.empty())) {
    if (Folder == u"\\...\\") {
      Drive.clear();
      Folder = u"...\\";
    } else if (Folder.empty()) {
      Drive.clear();
    } else {
      String Lead;
      if (Folder[0] == u'\\') {
        Lead = u"\\";
        Folder.erase(0, 1);
      }
      if (Folder.compare(0, 4, u"...\\") == 0) Folder.erase(0, 4);
      std::size_t P = Folder.find(u'\\');
      Folder = P != String::npos ? u"...\\" + Folder.substr(P + 1) : String();
      Folder = Folder.empty() && Lead == u"\\" ? String() : Lead + Folder;
    }
    Result = Drive + Folder + File;
  }
  return Result;
}

bool VLKHasLinkScheme(const String& S) {
  std::size_t Colon = S.find(u':');
  if (Colon == String::npos || Colon < 2) return false;
  for (std::size_t i = 0; i < Colon; ++i) {
    Char c = S[i];
    bool Letter = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
    bool Other = i > 0 && ((c >= u'0' && c <= u'9') || c == u'+' || c == u'-' || c == u'.');
    if (!Letter && !Other) return false;
  }
  return true;
}

String VLKFileLink(const String& Path) {
  static const char Hex[] = "0123456789ABCDEF";
  std::string Out = "file://";
  for (unsigned char c : ResolvePath(Path)) {
    if (std::isalnum(c) || c == '/' || c == '-' || c == '.' || c == '_' || c == '~') {
      Out += static_cast<char>(c);
    } else {
      Out += '%';
      Out += Hex[c >> 4];
      Out += Hex[c & 15];
    }
  }
  return Utf8ToString(Out);
}

bool VLKFireURL(const String& URL, bool ALocal) {
  String S = URL;
  if (S.find(u':') == String::npos) {
    if (S.compare(0, 3, u"www") == 0) {
      if (!ALocal) S = u"http://" + S;
    } else if (S.compare(0, 3, u"ftp") == 0) {
      S = u"ftp://" + S;
    } else if (S.size() > 1 && S.find(u'@', 1) != String::npos) {
      S = u"mailto:" + S;
    }
  }
  // A text that is still no link names a file (a drive letter is no scheme): it opens as a
  // document through a "file:" link, which the opener refuses for a program.
  if (!VLKHasLinkScheme(S)) return ShellOpen(String(), VLKFileLink(S));
  // Only links that open a page, a mail or a file: never a scheme that runs something.
  std::size_t Colon = S.find(u':');
  String Scheme = LowerCase(S.substr(0, Colon));
  if (Scheme != u"http" && Scheme != u"https" && Scheme != u"ftp" && Scheme != u"mailto" &&
      Scheme != u"file")
    return false;
  return ShellOpen(String(), S);
}
