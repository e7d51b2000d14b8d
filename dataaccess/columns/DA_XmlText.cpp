// A column's value as an XML element through libxml2's writer.
#include "DA_XmlText.h"

#include <libxml/xmlwriter.h>

#include <memory>
#include <string>

#include "DA_ColumnsConsts.h"
#include "DA_Session.h"
#include "SysUtils.h"

namespace {

std::string XmlText(const String& S) {
  String Clean;
  Clean.reserve(S.size());
  for (std::size_t i = 0; i < S.size(); ++i) {
    const Char C = S[i];
    const bool High = C >= 0xD800 && C <= 0xDBFF, Low = C >= 0xDC00 && C <= 0xDFFF;
    // A high surrogate followed by a low one is copied as a pair, and the index skips past the low
    // one.
    if (High && i + 1 < S.size() && S[i + 1] >= 0xDC00 && S[i + 1] <= 0xDFFF) {
      Clean += C;
      Clean += S[++i];
      continue;
    }
    const bool Bad = (C < 0x20 && C != u'\t' && C != u'\n' && C != u'\r') || High || Low ||
                     C == 0xFFFE || C == 0xFFFF;
    Clean += Bad ? Char(0xFFFD) : C;
  }
  return StringToUtf8(Clean);
}

// xmlValidateName returns 0 for a valid name; its second argument 0 allows no spaces.
bool ValidName(const std::string& Name) {
  return xmlValidateName(reinterpret_cast<const xmlChar*>(Name.c_str()), 0) == 0;
}

std::string ElementName(const String& FieldName) {
  String N = AnsiLowerCase(FieldName);
  if (N.size() >= 2 && N.front() == u'"' && N.back() == u'"') N = N.substr(1, N.size() - 2);
  std::string Out;
  for (std::size_t i = 0; i < N.size(); ++i) {
    String One(1, N[i]);
    if (N[i] >= 0xD800 && N[i] <= 0xDBFF && i + 1 < N.size()) One += N[++i];
    const std::string U = StringToUtf8(One);
    // Each character is tested behind a "_", so a digit or "-" in the middle passes, and one a
    // name cannot hold becomes "_": "\"Order No\"" gives "order_no".
    Out += ValidName("_" + U) ? U : std::string("_");
  }
  // A name that still fails, such as "1a", or an empty one gets a leading "_", giving "_1a" or
  // "_".
  if (Out.empty() || !ValidName(Out)) Out = "_" + Out;
  return Out;
}

struct TWriterCloser {
  void operator()(xmlTextWriter* W) const { xmlFreeTextWriter(W); }
};
struct TBufferCloser {
  void operator()(xmlBuffer* B) const { xmlBufferFree(B); }
};

void Check(int Result) {
  if (Result < 0) throw EDA_Error(String(SDA_XmlWriterFailed));
}

}  // namespace

String DA_XmlColumnElement(const String& FieldName, const String& Text) {
  std::unique_ptr<xmlBuffer, TBufferCloser> Buf(xmlBufferCreate());
  if (!Buf) throw EDA_Error(String(SDA_XmlWriterFailed));
  // W is declared after Buf, so it is freed first and never outlives the buffer it writes into.
  std::unique_ptr<xmlTextWriter, TWriterCloser> W(xmlNewTextWriterMemory(Buf.get(), 0));
  if (!W) throw EDA_Error(String(SDA_XmlWriterFailed));
  // Each tag and the value on a line of its own, CR LF after each.
  auto Line = [&] { Check(xmlTextWriterWriteRaw(W.get(), BAD_CAST "\r\n")); };
  const std::string Name = ElementName(FieldName);
  Check(xmlTextWriterStartElement(W.get(), BAD_CAST Name.c_str()));
  Line();
  const std::string Value = XmlText(Text);
  Check(xmlTextWriterWriteString(W.get(), BAD_CAST Value.c_str()));
  Line();
  Check(xmlTextWriterFullEndElement(W.get()));
  Line();
  // Flushing moves the writer's pending output into Buf before its content and length are read.
  Check(xmlTextWriterFlush(W.get()));
  const char* Data = reinterpret_cast<const char*>(xmlBufferContent(Buf.get()));
  return Utf8ToString(std::string_view(Data, static_cast<std::size_t>(xmlBufferLength(Buf.get()))));
}
