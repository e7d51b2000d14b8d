// A column's value as an XML element: the one routine both a column's own XML form and the
// rows a dataset exports go through, so that text is escaped and element names are valid XML
// names in both. Written by libxml2's writer (DA_XmlText.cpp).
#pragma once

#include "System.h"

// "<name>" CR LF, the text escaped, CR LF, "</name>" CR LF. The name is the field name in lower
// case without quotes; a character no XML name may hold becomes "_", and a name that may not
// start as it does gets a leading "_". Characters XML 1.0 cannot carry at all (most control
// characters, lone surrogates, U+FFFE and U+FFFF) become U+FFFD. EDA_Error when the writer fails.
String DA_XmlColumnElement(const String& FieldName, const String& Text);
