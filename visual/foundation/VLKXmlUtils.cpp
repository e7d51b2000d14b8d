/*
 * Parses a UTF-8 byte string into a tree of TVLKXmlNode and writes such a tree back out. TParser
 * walks the bytes with a single cursor FP. Document takes the prolog and exactly one root element,
 * and Element recurses into child elements up to MaxDepth while gathering text. Decode expands
 * entity and character references, and any departure from the accepted grammar calls Fail, which
 * raises EVLKXmlError. Writing runs WriteNode over the tree with Escape. TVLKXmlDocument ties the
 * two together and keeps the version read from the declaration.
 */
#include "VLKXmlUtils.h"

#include <algorithm>

#include "FloatConv.h"
#include "FormatSettings.h"
#include "SysUtils.h"

namespace {

// Element fails once Depth exceeds this; the root is depth 0, so at most 257 nested levels are
// read, which bounds the recursion.
constexpr int MaxDepth = 256;

class TParser {
public:
  // FS is a reference: the string must outlive the parser, as the local string in LoadFromStream
  // does.
  explicit TParser(const std::string& S) : FS(S) {}

  std::unique_ptr<TVLKXmlNode> Document(String& Version) {
    // Skips these three bytes when the text starts with them.
    if (FS.compare(0, 3, "\xEF\xBB\xBF") == 0) FP = 3;
    std::unique_ptr<TVLKXmlNode> Root;
    for (;;) {
      SkipSpace();
      if (FP >= FS.size()) break;
      if (Starts("<?xml")) {
        // The character right after "version=" is taken as the quote, and the value runs to its
        // next occurrence: in version="1.0" the quote sits at V+8 and the value starts at V+9.
        // Without a declaration, Version keeps what the caller passed.
        std::string Decl = Until("?>");
        std::size_t V = Decl.find("version=");
        if (V != std::string::npos && V + 9 < Decl.size()) {
          char Q = Decl[V + 8];
          std::size_t E = Decl.find(Q, V + 9);
          if (E != std::string::npos) Version = Utf8ToString(Decl.substr(V + 9, E - V - 9));
        }
      } else if (Starts("<?")) {
        Until("?>");
      } else if (Starts("<!--")) {
        Until("-->");
      } else if (Starts("<!")) {
        Until(">");
      } else if (Peek() == '<' && !Root) {
        Root = Element(0);
      } else {
        Fail();
      }
    }
    // Input that is empty or holds only a prolog fails.
    if (!Root) Fail();
    return Root;
  }

private:
  [[noreturn]] void Fail() { throw EVLKXmlError(u"The XML text is not well-formed"); }
  char Peek() const { return FP < FS.size() ? FS[FP] : '\0'; }
  bool Starts(const char* T) const {
    return FS.compare(FP, std::char_traits<char>::length(T), T) == 0;
  }
  void SkipSpace() {
    while (FP < FS.size() && (FS[FP] == ' ' || FS[FP] == '\t' || FS[FP] == '\r' || FS[FP] == '\n'))
      ++FP;
  }
  // Returns the text before End and moves FP past End; a missing End fails.
  std::string Until(const char* End) {
    std::size_t E = FS.find(End, FP);
    if (E == std::string::npos) Fail();
    std::string R = FS.substr(FP, E - FP);
    FP = E + std::char_traits<char>::length(End);
    return R;
  }
  // Accepts ASCII letters, digits, '_', '-', '.', ':' and every byte from 0x80 up, so multibyte
  // UTF-8 names pass whole; this is wider than IsValidXmlName.
  static bool NameChar(char C) {
    return (C >= 'a' && C <= 'z') || (C >= 'A' && C <= 'Z') || (C >= '0' && C <= '9') || C == '_' ||
           C == '-' || C == '.' || C == ':' || (static_cast<unsigned char>(C) >= 0x80);
  }
  std::string Name() {
    std::size_t B = FP;
    while (FP < FS.size() && NameChar(FS[FP])) ++FP;
    if (FP == B) Fail();
    return FS.substr(B, FP - B);
  }
  // Builds UTF-8 bytes and converts once at the end, so expanded references and raw bytes join
  // correctly.
  String Decode(const std::string& Raw) {
    std::string Out;
    for (std::size_t i = 0; i < Raw.size(); ++i) {
      if (Raw[i] != '&') {
        Out += Raw[i];
        continue;
      }
      // An '&' with no ';' after it, or an unknown entity name, fails.
      std::size_t E = Raw.find(';', i);
      if (E == std::string::npos) Fail();
      std::string Ent = Raw.substr(i + 1, E - i - 1);
      if (Ent == "lt")
        Out += '<';
      else if (Ent == "gt")
        Out += '>';
      else if (Ent == "amp")
        Out += '&';
      else if (Ent == "quot")
        Out += '"';
      else if (Ent == "apos")
        Out += '\'';
      else if (Ent.size() > 1 && Ent[0] == '#') {
        unsigned long Cp = 0;
        bool Hex = Ent[1] == 'x' || Ent[1] == 'X';
        std::string Digits = Ent.substr(Hex ? 2 : 1);
        // Eight digits at most keep Cp within 32 bits for both bases; for example "#x41" gives
        // Hex, digits "41", and Cp = 4*16+1 = 65.
        if (Digits.empty() || Digits.size() > 8) Fail();
        for (char C : Digits) {
          int D = (C >= '0' && C <= '9')                      ? C - '0'
                  : Hex && (C | 32) >= 'a' && (C | 32) <= 'f' ? (C | 32) - 'a' + 10
                                                              : -1;
          if (D < 0) Fail();
          Cp = Cp * (Hex ? 16 : 10) + static_cast<unsigned long>(D);
        }
        // Zero, values above 0x10FFFF and surrogate values are not characters, so they fail.
        if (Cp == 0 || Cp > 0x10FFFF || (Cp >= 0xD800 && Cp <= 0xDFFF)) Fail();
        String W;
        // Becomes a surrogate pair: 0x1F600 minus 0x10000 is 0xF600, whose top ten bits give
        // 0xD800+0x3D and whose low ten give 0xDC00+0x200.
        if (Cp >= 0x10000) {
          W += static_cast<Char>(0xD800 + ((Cp - 0x10000) >> 10));
          W += static_cast<Char>(0xDC00 + ((Cp - 0x10000) & 0x3FF));
        } else {
          W += static_cast<Char>(Cp);
        }
        Out += StringToUtf8(W);
      } else {
        Fail();
      }
      i = E;
    }
    return Utf8ToString(Out);
  }
  std::unique_ptr<TVLKXmlNode> Element(int Depth) {
    if (Depth > MaxDepth) Fail();
    // Element is entered with FP on '<'; it reads the name and then attributes until "/>" or ">".
    ++FP;  // '<'
    auto Node = std::make_unique<TVLKXmlNode>(Utf8ToString(Name()));
    for (;;) {
      SkipSpace();
      if (Starts("/>")) {
        FP += 2;
        return Node;
      }
      if (Peek() == '>') {
        ++FP;
        break;
      }
      std::string A = Name();
      SkipSpace();
      if (Peek() != '=') Fail();
      ++FP;
      SkipSpace();
      char Q = Peek();
      if (Q != '"' && Q != '\'') Fail();
      ++FP;
      // The value runs to the matching quote, so the other quote character may appear inside. A
      // repeated attribute name overwrites, and the last value wins.
      std::string V;
      while (FP < FS.size() && FS[FP] != Q) V += FS[FP++];
      if (FP >= FS.size()) Fail();
      ++FP;
      Node->SetAttribute(Utf8ToString(A), Decode(V));
    }
    // Collects every text run and CDATA section between the children as one string.
    String Text;
    for (;;) {
      if (FP >= FS.size()) Fail();
      if (Starts("</")) {
        FP += 2;
        // The closing name must equal the opening name exactly.
        if (Utf8ToString(Name()) != Node->NodeName()) Fail();
        SkipSpace();
        if (Peek() != '>') Fail();
        ++FP;
        break;
      }
      if (Starts("<!--")) {
        Until("-->");
      } else if (Starts("<![CDATA[")) {
        // Nine is the length of "<![CDATA["; CDATA content is taken as is, without decoding.
        FP += 9;
        Text += Utf8ToString(Until("]]>"));
      } else if (Starts("<?")) {
        Until("?>");
      } else if (Peek() == '<') {
        Node->AdoptChild(Element(Depth + 1));
      } else {
        std::size_t B = FP;
        while (FP < FS.size() && FS[FP] != '<') ++FP;
        Text += Decode(FS.substr(B, FP - B));
      }
    }
    // Indentation between child elements is not text.
    if (Node->ChildCount() > 0 && Trim(Text).empty()) Text.clear();
    // Without children, whitespace-only text is kept as text.
    Node->SetText(Text);
    return Node;
  }

  const std::string& FS;
  std::size_t FP = 0;
};

// Works on UTF-8 bytes; the bytes of multibyte sequences are all 0x80 or above, so they never
// match a case. '"' is escaped only in attributes, which are written inside double quotes, and
// '\r' is written as a character reference.
std::string Escape(const String& S, bool Attr) {
  std::string Out;
  for (char C : StringToUtf8(S)) {
    switch (C) {
      case '<': Out += "&lt;"; break;
      case '>': Out += "&gt;"; break;
      case '&': Out += "&amp;"; break;
      case '"': Out += Attr ? "&quot;" : "\""; break;
      case '\r': Out += "&#13;"; break;
      default: Out += C;
    }
  }
  return Out;
}

}  // namespace

// Returns the first match when several children share the name.
TVLKXmlNode* TVLKXmlNode::FindChild(const String& AName) const {
  for (const auto& C : FChildren)
    if (C->FName == AName) return C.get();
  return nullptr;
}

TVLKXmlNode* TVLKXmlNode::AddChild(const String& AName) {
  // Only names accepted by IsValidXmlName are created here; AdoptChild does no check.
  if (!IsValidXmlName(AName)) throw EVLKXmlError(u"Invalid XML name: " + AName);
  FChildren.push_back(std::make_unique<TVLKXmlNode>(AName));
  return FChildren.back().get();
}

void TVLKXmlNode::RemoveChild(TVLKXmlNode* Node) {
  // Destroys the matching child and its subtree; a pointer that is not a direct child changes
  // nothing.
  FChildren.erase(std::remove_if(FChildren.begin(), FChildren.end(),
                                 [Node](const auto& C) { return C.get() == Node; }),
                  FChildren.end());
}

String TVLKXmlNode::Attribute(const String& AName) const {
  for (const auto& A : FAttributes)
    if (A.first == AName) return A.second;
  return String();
}

bool TVLKXmlNode::HasAttribute(const String& AName) const {
  for (const auto& A : FAttributes)
    if (A.first == AName) return true;
  return false;
}

// Replaces in place, so attributes keep the order of their first setting.
void TVLKXmlNode::SetAttribute(const String& AName, const String& Value) {
  for (auto& A : FAttributes)
    if (A.first == AName) {
      A.second = Value;
      return;
    }
  FAttributes.emplace_back(AName, Value);
}

TVLKXmlNode* TVLKXmlDocument::CreateRoot(const String& AName) {
  if (!IsValidXmlName(AName)) throw EVLKXmlError(u"Invalid XML name: " + AName);
  // Replaces and destroys any previous root, together with every node pointer into it.
  FRoot = std::make_unique<TVLKXmlNode>(AName);
  return FRoot.get();
}

namespace {

void WriteNode(const TVLKXmlNode* N, std::string& Out, bool Indent, int Level) {
  // Two spaces per level, so a node at level 2 starts with four spaces.
  std::string Pad = Indent ? std::string(static_cast<std::size_t>(Level) * 2, ' ') : std::string();
  std::string Name = StringToUtf8(N->NodeName());
  Out += Pad + "<" + Name;
  for (const auto& A : N->Attributes())
    Out += " " + StringToUtf8(A.first) + "=\"" + Escape(A.second, true) + "\"";
  // With no children and no text, the element is written as "<a/>"; with text only, on one line.
  if (N->ChildCount() == 0 && N->Text().empty()) {
    Out += "/>";
  } else if (N->ChildCount() == 0) {
    Out += ">" + Escape(N->Text(), false) + "</" + Name + ">";
  } else {
    // The node's text is written as one piece before its children.
    Out += ">" + Escape(N->Text(), false);
    if (Indent) Out += "\n";
    for (Integer i = 0; i < N->ChildCount(); ++i) WriteNode(N->Child(i), Out, Indent, Level + 1);
    Out += Pad + "</" + Name + ">";
  }
  if (Indent) Out += "\n";
}

}  // namespace

String TVLKXmlDocument::XML() const {
  // The version string is copied in without escaping, and UTF-8 is always declared.
  std::string Out = "<?xml version=\"" + StringToUtf8(FVersion) + "\" encoding=\"UTF-8\"?>";
  if (FAutoIndent) Out += "\n";
  // Without a root only the declaration is written, and reading that back raises.
  if (FRoot) WriteNode(FRoot.get(), Out, FAutoIndent, 0);
  return Utf8ToString(Out);
}

void TVLKXmlDocument::SaveToStream(TStream* Stream) const {
  std::string S = StringToUtf8(XML());
  Stream->WriteBuffer(S.data(), static_cast<Int64>(S.size()));
}

void TVLKXmlDocument::SaveToFile(const String& FileName) const {
  TFileStream F(FileName, fmCreate);
  SaveToStream(&F);
}

void TVLKXmlDocument::LoadFromStream(TStream* Stream) {
  // Reads from the current position to the end.
  Int64 Left = Stream->Size() - Stream->Position();
  std::string S(static_cast<std::size_t>(Left > 0 ? Left : 0), '\0');
  if (!S.empty()) Stream->ReadBuffer(S.data(), static_cast<Int64>(S.size()));
  String Version = u"1.0";
  TParser P(S);
  // FRoot and FVersion change only after a full parse succeeds; a failure keeps the previous tree.
  FRoot = P.Document(Version);
  FVersion = Version;
}

void TVLKXmlDocument::LoadFromFile(const String& FileName) {
  TFileStream F(FileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(&F);
}

void CreateXmlDocument(const String& RootName, IVLKXmlDocument& Doc) {
  Doc = std::make_unique<TVLKXmlDocument>();
  Doc->SetVersion(u"1.0");
  Doc->SetAutoIndent(true);
  if (!RootName.empty()) Doc->CreateRoot(RootName);
}

void LoadXmlDocument(TStream* Stream, IVLKXmlDocument& Doc) {
  auto D = std::make_unique<TVLKXmlDocument>();
  D->LoadFromStream(Stream);
  // Doc is replaced only after a successful load.
  Doc = std::move(D);
}

void LoadXmlDocument(const String& FileName, IVLKXmlDocument& Doc) {
  TFileStream F(FileName, fmOpenRead | fmShareDenyWrite);
  LoadXmlDocument(&F, Doc);
}

namespace {
// Fixed separators keep numbers independent of the user's locale settings.
TFormatSettings XmlFormat() {
  TFormatSettings F;
  F.DecimalSeparator = u'.';
  F.ThousandSeparator = u'\0';
  return F;
}
}  // namespace

String FloatToXml(Extended Value) { return FloatToStr(Value, XmlFormat()); }
Extended XmlToFloat(const String& S) { return StrToFloat(S, XmlFormat()); }

bool IsValidXmlName(const String& Name) {
  if (Name.empty()) return false;
  Char F = Name[0];
  // The first character must be a letter, '_' or 0x80 and above; later ones may also be digits,
  // '-' or '.'. So "1a" and "a:b" are false, and "a-1" is true.
  if (!((F >= u'a' && F <= u'z') || (F >= u'A' && F <= u'Z') || F == u'_' || F >= 0x80))
    return false;
  for (Char C : Name)
    if (!((C >= u'a' && C <= u'z') || (C >= u'A' && C <= u'Z') || (C >= u'0' && C <= u'9') ||
          C == u'_' || C == u'-' || C == u'.' || C >= 0x80))
      return false;
  return true;
}
