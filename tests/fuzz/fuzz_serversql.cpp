// Fuzz target: client SQL to server SQL (both comment modes, both parameter orders), the way
// back, comment stripping and macro expansion on arbitrary text.
#include "Classes.h"
#include "DA_ParseSQL.h"
#include "FuzzInput.h"
#include "SysUtils.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  // The first byte holds the mode bits and the rest is the SQL. Bit 0 picks the comment mode, bit
  // 1 the last flag of the first call, bit 2 the parameter character and bit 3 the flag of the
  // first macro pass.
  if (Size < 1 || Size > 64 * 1024) return 0;
  const uint8_t mode = Data[0];
  const String sql = FuzzText(Data + 1, Size - 1);
  const Char paramChar = (mode & 4) ? u'@' : u':';

  TStringList params, fields, tables, tokens;
  String server;
  // It starts at -1, so the range check below also proves that MakeServerSQL set it.
  Integer commentLen = -1;
  const Integer moved = MakeServerSQL(sql, &params, &fields, &tables, server, paramChar,
                                      (mode & 1) != 0, commentLen, &tokens, 8, (mode & 2) != 0);
  FUZZ_CHECK(moved >= 0 && moved <= params.Count());
  FUZZ_CHECK(commentLen >= 0 && commentLen <= Length(server));
  FUZZ_CHECK(tables.Count() == 0 && tokens.Count() <= 8);
  if (!(mode & 1)) FUZZ_CHECK(commentLen == 0);

  String client;
  MakeClientSQL(server, client, paramChar);
  String again;
  Integer len2 = 0;
  // The way back only has to run without memory errors; its result is not compared.
  MakeServerSQL(client, &params, nullptr, nullptr, again, paramChar, true, len2, false);
  StripComments(sql);

  // An odd-length name expands to text that holds another <<X>> macro, and an even-length one to
  // at most 16 characters of the input.
  auto value = [&](const String& Name) -> String {
    return Name.size() & 1 ? Name + u"<<X>>" : sql.substr(0, 16);
  };
  SubstMacros(sql, value, u"<<", u">>", (mode & 8) != 0);
  SubstMacros(sql, value, u"<", u">", false);
  return 0;
}
