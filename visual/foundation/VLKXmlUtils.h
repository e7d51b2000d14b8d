// A small XML document (elements, attributes and text; comments and processing instructions are
// skipped when read) with the library's helpers to create and load one and its number format.
// Documents are written as UTF-8 with a declaration; with AutoIndent each element on its own
// line. Reading raises EVLKXmlError for text that is not well-formed.
#pragma once

#include <memory>
#include <vector>

#include "Streams.h"

MORVELT_EXCEPTION(EVLKXmlError, Exception)

class TVLKXmlNode {
public:
  explicit TVLKXmlNode(const String& AName) : FName(AName) {}
  const String& NodeName() const { return FName; }
  // The element's own text (the text of its text children, joined).
  const String& Text() const { return FText; }
  void SetText(const String& Value) { FText = Value; }
  Integer ChildCount() const { return static_cast<Integer>(FChildren.size()); }
  TVLKXmlNode* Child(Integer Index) const {
    return FChildren.at(static_cast<std::size_t>(Index)).get();
  }
  // The first child element of that name (case-sensitive, as XML names are), or nullptr.
  TVLKXmlNode* FindChild(const String& AName) const;
  TVLKXmlNode* AddChild(const String& AName);
  void RemoveChild(TVLKXmlNode* Node);
  void ClearChildren() { FChildren.clear(); }
  String Attribute(const String& AName) const;
  void SetAttribute(const String& AName, const String& Value);
  bool HasAttribute(const String& AName) const;
  const std::vector<std::pair<String, String>>& Attributes() const { return FAttributes; }

  TVLKXmlNode* AdoptChild(std::unique_ptr<TVLKXmlNode> Node) {
    FChildren.push_back(std::move(Node));
    return FChildren.back().get();
  }

private:
  String FName, FText;
  std::vector<std::pair<String, String>> FAttributes;
  std::vector<std::unique_ptr<TVLKXmlNode>> FChildren;
};

class TVLKXmlDocument {
public:
  TVLKXmlDocument() = default;
  const String& Version() const { return FVersion; }
  void SetVersion(const String& Value) { FVersion = Value; }
  bool AutoIndent() const { return FAutoIndent; }
  void SetAutoIndent(bool Value) { FAutoIndent = Value; }
  TVLKXmlNode* DocumentElement() const { return FRoot.get(); }
  TVLKXmlNode* CreateRoot(const String& AName);
  void SaveToStream(TStream* Stream) const;
  void SaveToFile(const String& FileName) const;
  void LoadFromStream(TStream* Stream);
  void LoadFromFile(const String& FileName);
  String XML() const;

private:
  String FVersion = u"1.0";
  bool FAutoIndent = false;
  std::unique_ptr<TVLKXmlNode> FRoot;
};

using IVLKXmlDocument = std::unique_ptr<TVLKXmlDocument>;

// A new document of version "1.0" with automatic indentation; a root element when named.
void CreateXmlDocument(const String& RootName, IVLKXmlDocument& Doc);
// A new document loaded from a file or a stream.
void LoadXmlDocument(const String& FileName, IVLKXmlDocument& Doc);
void LoadXmlDocument(TStream* Stream, IVLKXmlDocument& Doc);
// Numbers with "." as the decimal separator and no thousands separator.
String FloatToXml(Extended Value);
Extended XmlToFloat(const String& S);
// True for a name that can stand as an element name.
bool IsValidXmlName(const String& Name);
