/*
 * Decides which names mark a password and masks the string literals that follow such a name in SQL
 * text. MaskPasswordLiterals walks the text once, copying comments unchanged and judging each bare
 * or double-quoted word with IsPasswordLikeName. It then replaces the next single-quoted literal
 * when only blanks, line breaks, comments or "=" stand between that word and the literal.
 */
#include "DA_TraceSecrets.h"

#include "SysUtils.h"

namespace {

// Letters, digits, underscore, dollar and every character from 128 up count as word characters, so
// a name in a non-Latin script stays one word.
bool IsWordChar(Char C) {
  return (C >= u'A' && C <= u'Z') || (C >= u'a' && C <= u'z') || (C >= u'0' && C <= u'9') ||
         C == u'_' || C == u'$' || C >= 128;
}

}  // namespace

bool IsPasswordLikeName(const String& Name) {
  const String U = UpperCase(Name);
  for (const Char* W : {u"PASSW", u"PASSCODE", u"PASSPHRASE", u"PWD", u"HESLO", u"SECRET"})
    if (U.find(W) != String::npos) return true;
  // Short marks only as words of their own: PIN is no password inside SHIPPING.
  std::size_t i = 0;
  // Any character outside A–Z ends a word: for MY_PW2 the words are MY and PW, so PW matches,
  // while SHIPPING stays one word and its PIN does not count.
  while (i < U.size()) {
    while (i < U.size() && !(U[i] >= u'A' && U[i] <= u'Z')) ++i;
    std::size_t j = i;
    while (j < U.size() && U[j] >= u'A' && U[j] <= u'Z') ++j;
    const String Word = U.substr(i, j - i);
    if (Word == u"PASS" || Word == u"PW" || Word == u"PIN") return true;
    i = j;
  }
  return false;
}

String MaskPasswordLiterals(const String& Text) {
  String R;
  R.reserve(Text.size());
  const std::size_t N = Text.size();
  bool After = false;  // the last word was password-like, nothing but blanks or "=" since
  std::size_t i = 0;
  while (i < N) {
    const Char c = Text[i];
    if (c == u'\'') {
      std::size_t j = i + 1;
      while (j < N) {
        if (Text[j] == u'\'') {
          // Two quotes in a row are an escaped quote inside the literal, as in 'it''s', so the
          // scan steps over both and keeps looking for the closing one.
          if (j + 1 < N && Text[j + 1] == u'\'') {
            j += 2;
            continue;
          }
          break;
        }
        ++j;
      }
      if (After)
        R += j < N ? String(u"'***'") : String(u"'***");
      else
        R.append(Text, i, (j < N ? j + 1 : N) - i);
      i = j < N ? j + 1 : N;
      After = false;
      continue;
    }
    // Comments are copied whole and leave After as it was, so PASSWORD followed by a comment and
    // then a literal on the next line still has that literal masked.
    if (c == u'-' && i + 1 < N && Text[i + 1] == u'-') {  // a line comment
      std::size_t j = i;
      while (j < N && Text[j] != u'\r' && Text[j] != u'\n') ++j;
      R.append(Text, i, j - i);
      i = j;
      continue;
    }
    if (c == u'/' && i + 1 < N && Text[i + 1] == u'*') {  // a block comment
      const std::size_t e = Text.find(u"*/", i + 2);
      const std::size_t j = e == String::npos ? N : e + 2;
      R.append(Text, i, j - i);
      i = j;
      continue;
    }
    if (c == u'"') {  // a quoted name is a word too
      std::size_t j = Text.find(u'"', i + 1);
      j = j == String::npos ? N : j + 1;
      After = IsPasswordLikeName(Text.substr(i, j - i));
      R.append(Text, i, j - i);
      i = j;
      continue;
    }
    if (IsWordChar(c)) {
      std::size_t j = i;
      while (j < N && IsWordChar(Text[j])) ++j;
      After = IsPasswordLikeName(Text.substr(i, j - i));
      R.append(Text, i, j - i);
      i = j;
      continue;
    }
    // Any other visible character except "=" breaks the link between a password-like word and a
    // later literal; control characters and blanks keep it.
    if (c > u' ' && c != u'=') After = false;
    R += c;
    ++i;
  }
  return R;
}
