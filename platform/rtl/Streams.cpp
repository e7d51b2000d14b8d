// Byte streams.
#include "Streams.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "ClassesConsts.h"
#include "CodePages.h"
#include "FileIO.h"
#include "FileSystemCalls.h"
#include "Files.h"
#include "SysUtils.h"

// ---------------------------------------------------------------------------------------------
// TStream

Integer TStream::Read(TBytes& Buffer, Integer Offset, Integer Count) {
  // An out-of-range Offset or a non-positive Count transfers nothing. Otherwise Count is clipped
  // to the bytes after Offset: with size 10, Offset 8 and Count 5, 2 bytes are read.
  if (Offset < 0 || Count <= 0 || static_cast<std::size_t>(Offset) >= Buffer.size()) return 0;
  Count = std::min<Integer>(Count, static_cast<Integer>(Buffer.size()) - Offset);
  return Read(Buffer.data() + Offset, Count);
}

// Uses the same bounds as the TBytes Read, so only bytes inside Buffer are passed on to the
// pointer Write.
Integer TStream::Write(const TBytes& Buffer, Integer Offset, Integer Count) {
  if (Offset < 0 || Count <= 0 || static_cast<std::size_t>(Offset) >= Buffer.size()) return 0;
  Count = std::min<Integer>(Count, static_cast<Integer>(Buffer.size()) - Offset);
  return Write(Buffer.data() + Offset, Count);
}

namespace {
// The most one Read or Write of a whole transfer asks for.
constexpr Int64 MaxPiece = 0x40000000;
}  // namespace

void TStream::ReadBuffer(void* Buffer, Int64 Count) {
  // A stream may hand out its data in pieces; only an end before Count is a short read.
  Int64 Done = 0;
  auto* P = static_cast<Byte*>(Buffer);
  while (Done < Count) {
    // Each call asks for at most MaxPiece (1 GiB), so the Integer cast stays in range and a 3 GiB
    // request goes as three reads. A zero or negative result ends the loop with EReadError.
    Integer N = Read(P + Done, static_cast<Integer>(std::min(Count - Done, MaxPiece)));
    if (N <= 0) throw EReadError(SReadError);
    Done += N;
  }
}

// Loops until Count bytes are out. A Write that takes part of a piece is followed by another for
// the rest, and one that takes nothing raises EWriteError.
void TStream::WriteBuffer(const void* Buffer, Int64 Count) {
  Int64 Done = 0;
  auto* P = static_cast<const Byte*>(Buffer);
  while (Done < Count) {
    Integer N = Write(P + Done, static_cast<Integer>(std::min(Count - Done, MaxPiece)));
    if (N <= 0) throw EWriteError(SWriteError);
    Done += N;
  }
}

// With Count 0 the Source is rewound and its whole size copied; any other Count starts at Source's
// current position. Bytes pass through a buffer of at most 0xF000 bytes, so Count 100000 moves
// 61440 and then 38560. A short Source raises through ReadBuffer.
Int64 TStream::CopyFrom(TStream* Source, Int64 Count) {
  constexpr Integer MaxBufSize = 0xF000;
  if (Count == 0) {
    Source->SetPosition(0);
    Count = Source->Size();
  }
  Int64 Result = Count;
  Integer BufSize = Count > MaxBufSize ? MaxBufSize : static_cast<Integer>(Count);
  // The buffer holds at least one byte, so data() points at storage even when Source is empty.
  TBytes Buffer(static_cast<std::size_t>(BufSize > 0 ? BufSize : 1));
  while (Count != 0) {
    Integer N = Count > BufSize ? BufSize : static_cast<Integer>(Count);
    Source->ReadBuffer(Buffer.data(), N);
    WriteBuffer(Buffer.data(), N);
    Count -= N;
  }
  return Result;
}

// Seeks to the end to learn the size and then back to the saved position, so the caller's position
// is unchanged afterwards.
Int64 TStream::GetSize() {
  Int64 Pos = Seek(0, soCurrent);
  Int64 Result = Seek(0, soEnd);
  Seek(Pos, soBeginning);
  return Result;
}

// ---------------------------------------------------------------------------------------------
// TCustomMemoryStream

void TCustomMemoryStream::SetPointer(Pointer Ptr, Int64 Size) {
  // The block is neither copied nor owned here; Ptr must stay valid for as long as the stream
  // reads from it.
  FMemory = Ptr;
  FSize = Size;
}

Integer TCustomMemoryStream::Read(void* Buffer, Integer Count) {
  // A negative position, or one at or past the size, reads nothing. Otherwise up to the remaining
  // bytes are copied and the position advances by that many.
  if (FPosition < 0 || Count <= 0) return 0;
  Int64 Avail = FSize - FPosition;
  if (Avail <= 0) return 0;
  Integer N = Avail < Count ? static_cast<Integer>(Avail) : Count;
  std::memcpy(Buffer, static_cast<const Byte*>(FMemory) + FPosition, static_cast<std::size_t>(N));
  FPosition += N;
  return N;
}

// Any position is accepted, negative or past FSize. Read then returns 0, and a TMemoryStream Write
// past the end fills the gap with zeros.
Int64 TCustomMemoryStream::Seek(Int64 Offset, TSeekOrigin Origin) {
  switch (Origin) {
    case soBeginning: FPosition = Offset; break;
    case soCurrent: FPosition += Offset; break;
    case soEnd: FPosition = FSize + Offset; break;
  }
  return FPosition;
}

// Writes the whole block whatever the current position, and leaves this stream's own position
// untouched.
void TCustomMemoryStream::SaveToStream(TStream* Stream) { Stream->WriteBuffer(FMemory, FSize); }

void TCustomMemoryStream::SaveToFile(const String& FileName) {
  // fmCreate truncates an existing file before the data is written.
  TFileStream Stream(FileName, fmCreate);
  SaveToStream(&Stream);
}

// ---------------------------------------------------------------------------------------------
// TMemoryStream

void TMemoryStream::SetCapacity(Int64 NewCapacity) {
  // Positive capacities other than FSize round up to a multiple of 0x2000, so 10000 becomes 16384.
  // A capacity equal to FSize is kept exact.
  constexpr Int64 MemoryDelta = 0x2000;
  if (NewCapacity > 0 && NewCapacity != FSize)
    NewCapacity = (NewCapacity + (MemoryDelta - 1)) & ~(MemoryDelta - 1);
  if (NewCapacity < 0) NewCapacity = 0;
  try {
    FData.resize(static_cast<std::size_t>(NewCapacity));
  } catch (const std::bad_alloc&) {
    throw EStreamError(SMemoryStreamError);
  }
  // Only an empty block gives its storage back; resizing to a smaller non-zero size keeps the
  // vector's allocation.
  if (NewCapacity == 0) FData.shrink_to_fit();
  // FMemory is refreshed after every resize because the vector may have moved its storage.
  FMemory = FData.empty() ? nullptr : FData.data();
}

void TMemoryStream::SetSizeImpl(Int64 NewSize) {
  if (NewSize < 0) NewSize = 0;
  Int64 OldPosition = FPosition;
  // Growing past the capacity rounds up, but shrinking never lowers the capacity. Bytes that were
  // cut off therefore stay in FData, which is why a later grow zeroes them.
  if (NewSize > Capacity()) SetCapacity(NewSize);
  // Bytes between the old and the new end read as zero.
  if (NewSize > FSize) std::fill(FData.begin() + FSize, FData.begin() + NewSize, Byte(0));
  FSize = NewSize;
  // A position beyond the new end is pulled back to the end.
  if (OldPosition > NewSize) Seek(0, soEnd);
}

Integer TMemoryStream::Write(const void* Buffer, Integer Count) {
  // Nothing is written at a negative position.
  if (FPosition < 0 || Count <= 0) return 0;
  Int64 Pos = FPosition + Count;
  if (Pos > FSize) {
    if (Pos > Capacity()) SetCapacity(Pos);
    // After a seek past the end, with FSize 4, position 10 and Count 2, bytes 4..9 are zeroed and
    // FSize becomes 12.
    if (FPosition > FSize) std::fill(FData.begin() + FSize, FData.begin() + FPosition, Byte(0));
    FSize = Pos;
  }
  std::memcpy(FData.data() + FPosition, Buffer, static_cast<std::size_t>(Count));
  FPosition = Pos;
  return Count;
}

void TMemoryStream::Clear() {
  // SetCapacity(0) frees the vector's storage and sets FMemory to null.
  SetCapacity(0);
  FSize = 0;
  FPosition = 0;
}

void TMemoryStream::LoadFromStream(TStream* Stream) {
  // Always loads the whole source from its start and replaces any content. SetSize runs first so
  // that FData has room for Count bytes before ReadBuffer fills it.
  Stream->SetPosition(0);
  Int64 Count = Stream->Size();
  SetSize(Count);
  Stream->ReadBuffer(FData.data(), Count);
  FPosition = 0;
}

void TMemoryStream::LoadFromFile(const String& FileName) {
  TFileStream Stream(FileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(&Stream);
}

// ---------------------------------------------------------------------------------------------
// TBytesStream, TStringStream

TBytesStream::TBytesStream(const TBytes& ABytes) {
  if (!ABytes.empty()) {
    // The vector is copied as it stands, so Capacity equals the byte count rather than a 0x2000
    // multiple, and the position starts at 0.
    FData = ABytes;
    FMemory = FData.data();
    FSize = static_cast<Int64>(ABytes.size());
  }
}

// FData can be longer than FSize after rounding or shrinking, so only the first FSize bytes are
// copied.
TBytes TBytesStream::Bytes() const { return TBytes(FData.begin(), FData.begin() + FSize); }

TStringStream::TStringStream(const String& AString, Cardinal ACodePage) : FCodePage(ACodePage) {
  // The text is encoded once into bytes of ACodePage and written, which grows the stream; the
  // position is then reset so reading starts at the first byte.
  RawByteString B = StringToCodePage(AString, ACodePage);
  if (!B.empty()) WriteBuffer(B.data(), static_cast<Int64>(B.size()));
  FPosition = 0;
}

TStringStream::TStringStream(const RawByteString& ABytes, Cardinal ACodePage)
    : FCodePage(ACodePage) {
  if (!ABytes.empty()) WriteBuffer(ABytes.data(), static_cast<Int64>(ABytes.size()));
  FPosition = 0;
}

// Decodes the whole content, whatever the current position.
String TStringStream::DataString() const {
  return CodePageToString(
      RawByteString(reinterpret_cast<const char*>(FData.data()), static_cast<std::size_t>(FSize)),
      FCodePage);
}

String TStringStream::ReadString(Integer Count) {
  Int64 Avail = FSize - FPosition;
  if (Avail <= 0 || Count <= 0) return String();
  // The count is clipped to the bytes left: with size 10, position 7 and Count 5, 3 bytes are read
  // and decoded.
  Integer N = Avail < Count ? static_cast<Integer>(Avail) : Count;
  RawByteString B(static_cast<std::size_t>(N), '\0');
  Read(B.data(), N);
  return CodePageToString(B, FCodePage);
}

void TStringStream::WriteString(const String& AString) {
  // Writes at the current position, overwriting or extending the content as Write does.
  RawByteString B = StringToCodePage(AString, FCodePage);
  if (!B.empty()) WriteBuffer(B.data(), static_cast<Int64>(B.size()));
}

// ---------------------------------------------------------------------------------------------
// TFileStream
//
// Share modes on Linux: the platform's share modes are mandatory locks between all openers.
// We map them to advisory flock() locks, which every stream of this runtime honours:
// fmShareExclusive takes LOCK_EX, fmShareDenyWrite and fmShareDenyRead take LOCK_SH,
// fmShareDenyNone and fmShareCompat take none. Programs that do not use flock are not held off.

TFileStream::TFileStream(const String& AFileName, Word Mode) : FFileName(AFileName) {
  std::string Path = ResolvePath(AFileName);
  // A Mode equal to fmCreate, or any mode whose high byte is all set, creates or truncates the
  // file for reading and writing. This path returns before any flock lock is taken.
  if (Mode == fmCreate || (Mode & 0xFF00) == fmCreate) {
    FHandle = TFileHandle::Open(Path, O_RDWR | O_CREAT | O_TRUNC, 0666).Release();
    if (FHandle < 0) throw EFCreateError(Format(SFCreateError, {AFileName}));
    return;
  }
  int Flags;
  // The access mode is the low two bits; the value 3 falls through to read-only.
  switch (Mode & 0x0003) {
    case fmOpenWrite: Flags = O_WRONLY; break;
    case fmOpenReadWrite: Flags = O_RDWR; break;
    default: Flags = O_RDONLY; break;
  }
  FHandle = TFileHandle::Open(Path, Flags).Release();
  if (FHandle < 0) throw EFOpenError(Format(SFOpenError, {AFileName}));
  struct stat St {};
  // Opening a directory read-only can succeed, so fstat rejects it here and the descriptor is
  // closed before raising.
  if (::fstat(FHandle, &St) == 0 && S_ISDIR(St.st_mode)) {
    FileSystemCalls().Close(FHandle);
    FHandle = -1;
    throw EFOpenError(Format(SFOpenError, {AFileName}));
  }
  int Lock = 0;
  // The share mode is bits 4..7. fmShareDenyNone (0x40) and fmShareCompat (0) take the default
  // branch and get no lock.
  switch (Mode & 0x00F0) {
    case fmShareExclusive: Lock = LOCK_EX; break;
    case fmShareDenyWrite:
    case fmShareDenyRead: Lock = LOCK_SH; break;
    default: break;
  }
  // LOCK_NB makes an already-held lock fail at once instead of waiting. The constructor closes the
  // descriptor itself, because no destructor runs for an object whose constructor threw.
  if (Lock != 0 && RetryOnInterrupt([&] { return ::flock(FHandle, Lock | LOCK_NB); }) != 0) {
    FileSystemCalls().Close(FHandle);
    FHandle = -1;
    throw EFOpenError(Format(SFOpenError, {AFileName}));
  }
}

TFileStream::~TFileStream() {
  // Closes only a descriptor that was actually opened.
  if (FHandle >= 0) FileSystemCalls().Close(FHandle);
}

Integer TFileStream::Read(void* Buffer, Integer Count) {
  if (Count <= 0) return 0;
  ssize_t N =
      RetryOnInterrupt([&] { return FileSystemCalls().Read(FHandle, Buffer, static_cast<std::size_t>(Count)); });
  // An error is reported as 0 bytes, which ReadBuffer turns into EReadError.
  return N < 0 ? 0 : static_cast<Integer>(N);
}

Integer TFileStream::Write(const void* Buffer, Integer Count) {
  if (Count <= 0) return 0;
  ssize_t N =
      RetryOnInterrupt([&] { return FileSystemCalls().Write(FHandle, Buffer, static_cast<std::size_t>(Count)); });
  // An error is reported as 0 bytes, which WriteBuffer turns into EWriteError.
  return N < 0 ? 0 : static_cast<Integer>(N);
}

Int64 TFileStream::Seek(Int64 Offset, TSeekOrigin Origin) {
  int Whence = Origin == soCurrent ? SEEK_CUR : Origin == soEnd ? SEEK_END : SEEK_SET;
  // lseek's result is returned unchanged, including -1 on failure, and positions past the end are
  // allowed.
  off_t R = ::lseek(FHandle, static_cast<off_t>(Offset), Whence);
  return static_cast<Int64>(R);
}

void TFileStream::SetSizeImpl(Int64 NewSize) {
  Int64 Pos = Position();
  // ftruncate cuts the file or extends it with zero bytes. Afterwards the position is pulled back
  // if it lay beyond the new end.
  if (::ftruncate(FHandle, static_cast<off_t>(NewSize)) != 0) throw EStreamError(SWriteError);
  if (Pos > NewSize) Seek(NewSize, soBeginning);
}
