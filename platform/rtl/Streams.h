// Byte streams: TStream with 64-bit positions, and the memory, file, string and byte-array
// streams built on it.
#pragma once

#include <vector>

#include "Objects.h"

using TBytes = std::vector<Byte>;

enum TSeekOrigin { soBeginning, soCurrent, soEnd };
// The older spellings of the seek origins.
inline constexpr TSeekOrigin soFromBeginning = soBeginning;
inline constexpr TSeekOrigin soFromCurrent = soCurrent;
inline constexpr TSeekOrigin soFromEnd = soEnd;

// File open modes: one access mode or-ed with one share mode, or fmCreate.
inline constexpr Word fmOpenRead = 0x0000;
inline constexpr Word fmOpenWrite = 0x0001;
inline constexpr Word fmOpenReadWrite = 0x0002;
inline constexpr Word fmExclusive = 0x0004;
inline constexpr Word fmShareCompat = 0x0000;
inline constexpr Word fmShareExclusive = 0x0010;
inline constexpr Word fmShareDenyWrite = 0x0020;
inline constexpr Word fmShareDenyRead = 0x0030;
inline constexpr Word fmShareDenyNone = 0x0040;
inline constexpr Word fmCreate = 0xFF00;

class TStream : public TObject {
  MORVELT_CLASS(TStream, TObject)
public:
  TStream() = default;
  ~TStream() override = default;

  // Reads up to Count bytes; returns how many were read (0 at the end).
  virtual Integer Read(void* Buffer, Integer Count) = 0;
  // Writes up to Count bytes; returns how many were written.
  virtual Integer Write(const void* Buffer, Integer Count) = 0;
  // Moves the position; returns the new position.
  virtual Int64 Seek(Int64 Offset, TSeekOrigin Origin) = 0;

  Integer Read(TBytes& Buffer, Integer Offset, Integer Count);
  Integer Write(const TBytes& Buffer, Integer Offset, Integer Count);
  // Read/Write that transfer exactly Count bytes or raise EReadError "Stream read error" /
  // EWriteError "Stream write error". Any size: one Read or Write moves at most an Integer's
  // worth, so a larger transfer goes in pieces.
  void ReadBuffer(void* Buffer, Int64 Count);
  void WriteBuffer(const void* Buffer, Int64 Count);
  // Copies Count bytes from Source's position; Count 0 copies the whole of Source from its
  // start. Returns the number of bytes copied.
  Int64 CopyFrom(TStream* Source, Int64 Count);

  Int64 Position() { return Seek(0, soCurrent); }
  void SetPosition(Int64 Pos) { Seek(Pos, soBeginning); }
  Int64 Size() { return GetSize(); }
  void SetSize(Int64 NewSize) { SetSizeImpl(NewSize); }

protected:
  // The size; the base finds it by seeking to the end and back.
  virtual Int64 GetSize();
  // Changes the size; the base does nothing (a stream of fixed size).
  virtual void SetSizeImpl(Int64 NewSize) { (void)NewSize; }
};

// A stream over a block of memory it does not own (descendants decide where the block lives).
class TCustomMemoryStream : public TStream {
  MORVELT_CLASS(TCustomMemoryStream, TStream)
public:
  using TStream::Read;
  Integer Read(void* Buffer, Integer Count) override;
  Integer Write(const void* Buffer, Integer Count) override {
    (void)Buffer;
    (void)Count;
    return 0;
  }
  Int64 Seek(Int64 Offset, TSeekOrigin Origin) override;
  void SaveToStream(TStream* Stream);
  void SaveToFile(const String& FileName);
  Pointer Memory() const { return FMemory; }

protected:
  Int64 GetSize() override { return FSize; }
  void SetPointer(Pointer Ptr, Int64 Size);
  Pointer FMemory = nullptr;
  Int64 FSize = 0;
  Int64 FPosition = 0;
};

// A growable stream in memory. Writing past the end grows it; the gap after a seek beyond the
// end reads as zero bytes.
class TMemoryStream : public TCustomMemoryStream {
  MORVELT_CLASS(TMemoryStream, TCustomMemoryStream)
public:
  TMemoryStream() = default;
  ~TMemoryStream() override = default;

  using TStream::Write;
  Integer Write(const void* Buffer, Integer Count) override;
  void Clear();
  void LoadFromStream(TStream* Stream);
  void LoadFromFile(const String& FileName);
  Int64 Capacity() const { return static_cast<Int64>(FData.size()); }

protected:
  void SetSizeImpl(Int64 NewSize) override;
  // Grows or shrinks the block; the memory stream rounds up to 8 KiB steps.
  virtual void SetCapacity(Int64 NewCapacity);
  TBytes FData;
};

// A memory stream whose content is handed out as a byte array.
class TBytesStream : public TMemoryStream {
  MORVELT_CLASS(TBytesStream, TMemoryStream)
public:
  explicit TBytesStream(const TBytes& ABytes = TBytes());
  // A copy of the content (exactly Size bytes).
  TBytes Bytes() const;
};

// A byte stream built from text: the text is stored in a code page and DataString decodes it
// again. The default page is the system ANSI code page (0), the same as string lists save and
// load without a byte-order mark, so text passes between the two unchanged.
class TStringStream : public TBytesStream {
  MORVELT_CLASS(TStringStream, TBytesStream)
public:
  explicit TStringStream(const String& AString = String(), Cardinal ACodePage = 0);
  // Wraps raw bytes as they are.
  explicit TStringStream(const RawByteString& ABytes, Cardinal ACodePage = 0);
  String DataString() const;
  // Reads Count bytes from the position and decodes them.
  String ReadString(Integer Count);
  // Encodes and writes at the position.
  void WriteString(const String& AString);
  Cardinal CodePage() const { return FCodePage; }

private:
  Cardinal FCodePage;
};

// A stream over an open file. Names go through the runtime's path rules (both separators,
// drive letters). Share modes are honoured with flock(): fmShareExclusive takes an exclusive
// lock, fmShareDenyWrite and fmShareDenyRead a shared one, fmShareDenyNone/compat none;
// an open that cannot get its lock fails like a sharing violation.
class TFileStream : public TStream {
  MORVELT_CLASS(TFileStream, TStream)
public:
  // fmCreate creates (or truncates) the file; otherwise the file must exist. Failure raises
  // EFCreateError "Cannot create file %s" or EFOpenError "Cannot open file %s".
  TFileStream(const String& AFileName, Word Mode);
  ~TFileStream() override;

  Integer Read(void* Buffer, Integer Count) override;
  Integer Write(const void* Buffer, Integer Count) override;
  Int64 Seek(Int64 Offset, TSeekOrigin Origin) override;
  using TStream::Read;
  using TStream::Write;
  const String& FileName() const { return FFileName; }
  int Handle() const { return FHandle; }

protected:
  void SetSizeImpl(Int64 NewSize) override;

private:
  String FFileName;
  int FHandle = -1;
};
