// The tool's command lines: every command with each argument count, unknown commands, and the
// length limit of profile and certificate names. A line the tool does not know prints the usage
// and runs nothing, however much it resembles a command.
#include <gtest/gtest.h>

#include <filesystem>

#include "ridero_fixture.h"

namespace {

// The whole usage text every refused line must print, compared byte for byte.
const std::string Usage =
    "usage:\n"
    "  RideroCmd e \"<profile>\" <folder><mask> <output file> \"<certificate>\" !\"<password>\"\n"
    "  RideroCmd d \"<profile>\" <input file> <output folder> !\"<password>\"\n"
    "  RideroCmd genkey \"<name>\" !\"<password>\"\n"
    "  RideroCmd list\n";

class RideroCommandLine : public ::testing::Test {
protected:
  // One sandbox serves the whole suite. It is built once before the first test and deleted after
  // the last.
  static void SetUpTestSuite() { Box = new TToolSandbox(); }
  static void TearDownTestSuite() {
    delete Box;
    Box = nullptr;
  }
  // Before each test, in, out and back are emptied and in holds just zm1.txt, so no test sees
  // another's files.
  void SetUp() override {
    for (const char* d : {"in", "out", "back"}) {
      std::filesystem::remove_all(Box->Path(d));
      MakeDirs(Box->Path(d));
    }
    WriteBytes(Box->Path("in/zm1.txt"), "jedna");
  }
  static TToolSandbox* Box;
};
TToolSandbox* RideroCommandLine::Box = nullptr;

TEST_F(RideroCommandLine, EachCommandTakesItsArgumentCountAndNoOtherCommandRuns) {
  const std::string in = Box->Path("in/zm*.txt"), out = Box->Path("out/ZM.enc"),
                    back = Box->Path("back"), pw = std::string("!") + SenderPassword;
  // With the right argument count but the unknown profile nikdo, status is 1 and this message is
  // printed. With a wrong count, status is 2 and the usage is printed.
  const std::string noProfile = "Key profile 'nikdo' not found.\n";
  struct TCase {
    std::vector<std::string> Args;
    int Code;
    std::string Output;
  } cases[] = {
      {{}, 2, Usage},
      {{"list", "x"}, 2, Usage},
      {{"genkey"}, 2, Usage},
      {{"genkey", "!x"}, 2, Usage},
      {{"genkey", "novy", "navic", "!x"}, 2, Usage},
      {{"e", "nikdo", in, out, "!x"}, 2, Usage},
      {{"e", "nikdo", in, out, "posta", "!x"}, 1, noProfile},
      {{"d", "nikdo", out, "!x"}, 2, Usage},
      {{"d", "nikdo", out, back, "!x"}, 1, noProfile},
      // Unknown commands with arguments a real command would run with.
      {{"x", "odesilatel", in, out, "posta", pw}, 2, Usage},
      {{"E", "odesilatel", in, out, "posta", pw}, 2, Usage},
      {{"-e", "odesilatel", in, out, "posta", pw}, 2, Usage},
      {{"", "odesilatel", in, out, "posta", pw}, 2, Usage},
      {{"--help"}, 2, Usage},
      {{"LIST"}, 2, Usage},
      // The secret argument from a descriptor: only one that is open and not a standard one.
      {{"--secret-fd", "9", "list"}, 2, "Cannot read the password from descriptor 9.\n"},
      {{"--secret-fd", "1", "e", "odesilatel", in, out, "posta"},
       2,
       "Cannot read the password from descriptor 1.\n"},
  };
  for (const auto& c : cases) {
    TRunResult r = Box->Ridero(c.Args);
    EXPECT_EQ(r.Code, c.Code) << testing::PrintToString(c.Args);
    EXPECT_EQ(r.Output, c.Output) << testing::PrintToString(c.Args);
    // No line, refused or failing, may leave a file in out or back.
    EXPECT_TRUE(Listing(Box->Path("out")).empty()) << testing::PrintToString(c.Args);
    EXPECT_TRUE(Listing(Box->Path("back")).empty()) << testing::PrintToString(c.Args);
  }
  TRunResult list = Box->Ridero({"list"});
  EXPECT_EQ(list.Code, 0);
  // rfind at position 0 tests that the output starts with "Profiles:\n".
  EXPECT_EQ(list.Output.rfind("Profiles:\n", 0), 0u) << list.Output;

  struct TCrypta {
    std::vector<std::string> Args;
    int Code;
  } crypta[] = {{{"ln", "crl"}, 0}, {{}, 2}, {{"ln"}, 2}, {{"ln", "crl", "x"}, 2}, {{"crl", "ln"}, 2}};
  for (const auto& c : crypta) {
    std::vector<std::string> argv{Box->ToolDir() + "/cryptacmd"};
    argv.insert(argv.end(), c.Args.begin(), c.Args.end());
    EXPECT_EQ(RunProgram(argv).Code, c.Code) << testing::PrintToString(c.Args);
  }
}

// Profile and certificate names are at most 200 characters: 200 is looked for, 201 is refused
// before anything is looked up or written.
TEST_F(RideroCommandLine, NamesOf200CharactersPassAnd201AreRefused) {
  const std::string n200(200, 'p'), n201(201, 'p');
  const std::string in = Box->Path("in/zm*.txt"), out = Box->Path("out/ZM.enc");
  auto invalid = [](const std::string& Name) {
    return "Invalid name '" + Name + "': use a name without path separators or dots.\n";
  };
  const std::string pw = std::string("!") + SenderPassword;
  struct TCase {
    std::vector<std::string> Args;
    int Code;
    std::string Output;
  } cases[] = {
      {{"e", n200, in, out, "posta", "!x"}, 1, "Key profile '" + n200 + "' not found.\n"},
      {{"e", n200 + ".profile", in, out, "posta", "!x"}, 1, "Key profile '" + n200 + "' not found.\n"},
      {{"e", n201, in, out, "posta", "!x"}, 2, invalid(n201)},
      {{"d", n200, out, Box->Path("back"), "!x"}, 1, "Key profile '" + n200 + "' not found.\n"},
      {{"d", n201, out, Box->Path("back"), "!x"}, 2, invalid(n201)},
      {{"genkey", n201, "!x"}, 2, invalid(n201)},
      {{"e", "odesilatel", in, out, n200, pw}, 1, "Certificate '" + n200 + "' not found.\n"},
      {{"e", "odesilatel", in, out, n200 + ".crt", pw}, 1, "Certificate '" + n200 + "' not found.\n"},
      {{"e", "odesilatel", in, out, n201, pw}, 2, invalid(n201)},
  };
  for (const auto& c : cases) {
    TRunResult r = Box->Ridero(c.Args);
    EXPECT_EQ(r.Code, c.Code) << c.Args[0] << " " << c.Args[1].size();
    EXPECT_EQ(r.Output, c.Output) << c.Args[0] << " " << c.Args[1].size();
    EXPECT_TRUE(Listing(Box->Path("out")).empty());
  }
  // Only the two profiles present at the start remain, so the refused genkey with a 201-character
  // name wrote no key.
  EXPECT_EQ(Listing(Box->ToolDir() + "/_data/keys"),
            (std::vector<std::string>{"odesilatel.profile", "posta.profile"}));
}

}  // namespace
