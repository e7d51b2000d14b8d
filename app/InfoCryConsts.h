// Texts of the about box. The maker's addresses are the program's own choice.
#pragma once

#include "System.h"

namespace app {

// The about box's window title; SInfoCryVersion is not set at construction but put into the
// version label each time the box is activated.
inline constexpr const Char* SInfoCryCaption = u"Informace Morvelt";
inline constexpr const Char* SInfoCryTitle = u"Morvelt";
inline constexpr const Char* SInfoCryVersion = u"Verze 2.0";
inline constexpr const Char* SMakerName = u"Pelox - software";
inline constexpr const Char* SMakerPhone = u"Telefon: +420 600 000 000";
inline constexpr const Char* SMakerAddress = u"Pod Lipami 12, 130 00 Praha 3";
inline constexpr const Char* SMakerWeb = u"www.pelox.example";
// The link the shell opens when the web label is clicked; SMakerWeb is only the text shown on that
// label.
inline constexpr const Char* SMakerWebLink = u"https://www.pelox.example/";
// Shown after SMailLabel on the mail label and used as the recipient of the mailto link.
inline constexpr const Char* SMakerMail = u"info@pelox.example";
inline constexpr const Char* SMailLabel = u"email: ";
// Percent-encoded as UTF-8 into the mailto link's subject; SMailBody's accented letters each
// become several %XX bytes.
inline constexpr const Char* SMailSubject = u"Oznameni";
inline constexpr const Char* SMailBody = u"Vážení,";

}  // namespace app
