// The file layer and the OS errors it reports.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <thread>

#include "ExceptionText.h"
#include "FileIO.h"
#include "SysUtils.h"
#include "TestSandbox.h"

namespace {

std::string Slurp(const std::string& Path) {
  std::string Out;
  EXPECT_TRUE(ReadFileBytes(Path, Out)) << Path;
  return Out;
}

}  // namespace

TEST(FileIO, HandlesCloseOnceAndTransfersFinishShortCounts) {
  testsupport::TempDir Dir{"morvelt-fileio"};
  const std::string P = Dir.Sub("a.bin");
  int Raw;
  {
    TFileHandle F = TFileHandle::Open(P, O_WRONLY | O_CREAT, 0644);
    ASSERT_TRUE(F.Valid());
    Raw = F.Get();
    EXPECT_NE(::fcntl(Raw, F_GETFD) & FD_CLOEXEC, 0);  // never leaks into children
    std::string Big(300000, 'x');
    Big[299999] = 'y';
    EXPECT_TRUE(WriteAll(F.Get(), Big));
    TFileHandle Moved = std::move(F);
    EXPECT_FALSE(F.Valid());
    EXPECT_TRUE(Moved.Close());
  }
  EXPECT_EQ(::fcntl(Raw, F_GETFD), -1);  // closed, and only once
  TFileHandle In = TFileHandle::Open(P, O_RDONLY);
  char Buf[10];
  std::size_t Done = 0;
  ASSERT_TRUE(ReadExactly(In.Get(), Buf, sizeof Buf, &Done));
  EXPECT_EQ(Done, sizeof Buf);
  ASSERT_EQ(::lseek(In.Get(), -3, SEEK_END), 299997);
  EXPECT_FALSE(ReadExactly(In.Get(), Buf, sizeof Buf, &Done));  // the file ends first
  EXPECT_EQ(Done, 3u);
  EXPECT_EQ(errno, 0);
  EXPECT_EQ(std::string(Buf, 3), "xxy");
  EXPECT_TRUE(IsRegularFile(P));
  EXPECT_FALSE(IsRegularFile(Dir.Path()));
  EXPECT_FALSE(IsRegularFile(Dir.Sub("missing")));
  EXPECT_FALSE(TFileHandle::Open(Dir.Sub("missing"), O_RDONLY).Valid());
  EXPECT_EQ(errno, ENOENT);
}

TEST(FileIO, AtomicWriteReplacesWholeFilesAndKeepsModes) {
  testsupport::TempDir Dir{"morvelt-fileio"};
  const std::string P = Dir.Sub("f.txt");
  TAtomicWriteOptions Private;
  Private.NewFileMode = 0600;
  ASSERT_TRUE(AtomicWriteFile(P, "one", Private));
  struct stat St;
  ASSERT_EQ(::stat(P.c_str(), &St), 0);
  EXPECT_EQ(St.st_mode & 0777, 0600u);
  ASSERT_EQ(::chmod(P.c_str(), 0640), 0);
  ASSERT_TRUE(AtomicWriteFile(P, "two"));
  ASSERT_EQ(::stat(P.c_str(), &St), 0);
  EXPECT_EQ(St.st_mode & 0777, 0640u);
  EXPECT_EQ(Slurp(P), "two");
  // A relative link is followed to its target.
  ASSERT_EQ(::symlink("f.txt", Dir.Sub("link").c_str()), 0);
  ASSERT_TRUE(AtomicWriteFile(Dir.Sub("link"), "three"));
  EXPECT_EQ(FileSaveTarget(Dir.Sub("link")), Dir.Path() + "/f.txt");
  EXPECT_EQ(Slurp(P), "three");
  // A folder is never replaced; a missing folder fails with errno.
  EXPECT_FALSE(AtomicWriteFile(Dir.Path(), "x"));
  EXPECT_EQ(errno, EISDIR);
  EXPECT_FALSE(AtomicWriteFile(Dir.Sub("no/such"), "x"));
  EXPECT_EQ(errno, ENOENT);
  // Left-over temporary files go; names that only look alike stay.
  for (const char* N :
       {"f.txt.tmp-Ab3xY9", "f.txt.tmp-Ab3", "f.txt.tmp-Ab3xY9z", "g.txt.tmp-Ab3xY9"})
    ASSERT_TRUE(AtomicWriteFile(Dir.Sub(N), "left"));
  RemoveStaleTempFiles(Dir.Sub("link"));
  std::vector<std::string> Names;
  for (const auto& E : std::filesystem::directory_iterator(Dir.Path()))
    Names.push_back(E.path().filename().string());
  std::sort(Names.begin(), Names.end());
  EXPECT_EQ(Names, (std::vector<std::string>{"f.txt", "f.txt.tmp-Ab3", "f.txt.tmp-Ab3xY9z",
                                             "g.txt.tmp-Ab3xY9", "link"}));
}

TEST(OSErrors, LastErrorIsPerThreadAndRaisesWithCodeAndText) {
  SetLastError(ENOENT);
  std::thread([] {
    EXPECT_EQ(GetLastError(), 0u);
    SetLastError(EACCES);
  }).join();
  EXPECT_EQ(GetLastError(), static_cast<Cardinal>(ENOENT));
  EXPECT_EQ(SysErrorMessage(ENOENT), u"No such file or directory");
  try {
    RaiseLastOSError();
    ADD_FAILURE() << "no exception";
  } catch (const EOSError& E) {
    EXPECT_EQ(E.ErrorCode(), static_cast<Cardinal>(ENOENT));
    EXPECT_EQ(E.Message(), u"System Error.  Code: 2.\nNo such file or directory");
    EXPECT_EQ(E.ClassName(), u"EOSError");
  }
  EXPECT_EQ(testsupport::MessageOf<EOSError>([] { RaiseLastOSError(0); }),
            u"A call to an OS function failed");
  EXPECT_EQ(
      testsupport::MessageOf<EOSError>([] { RaiseLastOSError(EACCES, u"C:\\data\\Vesk.set"); }),
      u"System Error.  Code: 13.\nPermission denied\nC:\\data\\Vesk.set");
  // A failed call of the file layer leaves its reason where GetLastError finds it.
  EXPECT_FALSE(TFileHandle::Open("/no/such/folder/x", O_RDONLY).Valid());
  EXPECT_EQ(GetLastError(), static_cast<Cardinal>(ENOENT));
}
