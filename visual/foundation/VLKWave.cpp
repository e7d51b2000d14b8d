/*
 * Keeps a wave sound as one memory stream holding the whole RIFF WAVE file, and takes new bytes
 * only after VLKGetWaveStreamInfo accepts their header. Every load path (file, plain stream,
 * size-prefixed stream, compressed stream) goes through LoadBytes. LoadBytes copies into a fresh
 * memory stream and checks it, and only then replaces FMemoryWave and calls Change. A rejected
 * copy leaves the old sound in place. The info getters parse the header again on each call, and
 * saving writes the stored bytes back unchanged, either raw, with a 32-bit count in front, or
 * through the LZRW compressor.
 */
#include "VLKWave.h"

#include <cstring>

#include "ComponentStreams.h"
#include "VLKCompress.h"

namespace {
const String SCheckFailed = u"GetWaveData: Cannot open file %s";
}

// Always false here, so both play methods return false before anything else is tried.
bool VLKMMWavePossible() { return false; }

bool VLKGetWaveStreamInfo(TStream* Stream, TVLKWaveInfo& Info) {
  // Reset first, so any false answer leaves the default fields: zero rate and bits, unknown format
  // and channel mode.
  Info = TVLKWaveInfo();
  // A null or zero-size stream answers false without reading or moving the position.
  if (!Stream || Stream->Size() == 0) return false;
  bool Ok = false;
  try {
    char Tag[4];
    // Reads the next four bytes into Tag; with && below, the first mismatch stops any further
    // reads.
    auto TagIs = [&](const char* T) {
      Stream->ReadBuffer(Tag, 4);
      return std::memcmp(Tag, T, 4) == 0;
    };
    Cardinal RiffSize = 0, ChunkSize = 0, Rate = 0, AvgBytes = 0;
    Word FormatTag = 0, Channels = 0, Align = 0, Bits = 0;
    if (TagIs("RIFF")) {
      Stream->ReadBuffer(&RiffSize, 4);
      // The "fmt " chunk must follow "WAVE" directly; a file whose first chunk is another one
      // answers false.
      if (TagIs("WAVE") && TagIs("fmt ")) {
        Stream->ReadBuffer(&ChunkSize, 4);
        Stream->ReadBuffer(&FormatTag, 2);
        Stream->ReadBuffer(&Channels, 2);
        Stream->ReadBuffer(&Rate, 4);
        Stream->ReadBuffer(&AvgBytes, 4);
        Stream->ReadBuffer(&Align, 2);
        Stream->ReadBuffer(&Bits, 2);
        Info.RiffSize = RiffSize;
        // Only format tag 1 counts as PCM, and channel counts other than 1 or 2 give cmUnknown.
        Info.Format = FormatTag == 1 ? wfPCM : wfUnknown;
        Info.ChannelMode = Channels == 1 ? cmMono : Channels == 2 ? cmStereo : cmUnknown;
        Info.SampleRate = Rate;
        Info.Bits = Bits;
        Ok = true;
      }
    }
  } catch (const EReadError&) {
    // A stream shorter than the header makes ReadBuffer raise EReadError, which is passed on as
    // EVLKErrorCheckingWave.
    throw EVLKErrorCheckingWave(SCheckFailed);
  }
  // Rewinds to 0 whatever the starting position was, so a checked memory stream can be stored and
  // read from its start.
  Stream->SetPosition(0);
  return Ok;
}

// ---------------------------------------------------------------------------------------------
TVLKWave::TVLKWave(TPersistent* AOwner) : TVLKCustomWave(AOwner) {}

// The unique_ptr frees the new wave when LoadFromFile raises; on success the caller owns it.
TVLKWave* TVLKWave::CreateFromFile(const String& FileName) {
  auto W = std::make_unique<TVLKWave>();
  W->LoadFromFile(FileName);
  return W.release();
}

TVLKWave::~TVLKWave() { Stop(); }

bool TVLKWave::Empty() const { return !FMemoryWave || FMemoryWave->Size() == 0; }
Int64 TVLKWave::Size() const { return Empty() ? 0 : FMemoryWave->Size(); }

void TVLKWave::GetInfo(TVLKWaveInfo& Info) const {
  Info = TVLKWaveInfo();
  // The answer is ignored; Info stays default when there is no sound.
  if (!Empty()) VLKGetWaveStreamInfo(FMemoryWave.get(), Info);
}
Cardinal TVLKWave::SampleRate() const {
  TVLKWaveInfo I;
  GetInfo(I);
  return I.SampleRate;
}
TVLKChannelMode TVLKWave::ChannelMode() const {
  TVLKWaveInfo I;
  GetInfo(I);
  return I.ChannelMode;
}
TVLKWaveFormat TVLKWave::Format() const {
  TVLKWaveInfo I;
  GetInfo(I);
  return I.Format;
}
Word TVLKWave::Bits() const {
  TVLKWaveInfo I;
  GetInfo(I);
  return I.Bits;
}

bool TVLKWave::Play() {
  if (Empty() || !VLKMMWavePossible()) return false;
  return false;  // no sound backend on this platform
}

bool TVLKWave::PlaySoundExt(TVLKSndPlayMode) {
  if (Empty() || !VLKMMWavePossible()) return false;
  return false;
}

void TVLKWave::Stop() {}

void TVLKWave::FreeWave() {
  Stop();
  FMemoryWave.reset();
}

void TVLKWave::Assign(TPersistent* Source) {
  if (!Source) {
    FreeWave();
    return;
  }
  auto* W = dynamic_cast<TVLKWave*>(Source);
  if (!W) {
    TVLKCustomWave::Assign(Source);
    return;
  }
  Stop();
  auto M = std::make_unique<TMemoryStream>();
  if (!W->Empty()) {
    // The source's position is saved and restored so the copy does not disturb its reader; an
    // empty source still leaves a non-null, empty stream here.
    Int64 Pos = W->FMemoryWave->Position();
    W->FMemoryWave->SetPosition(0);
    M->CopyFrom(W->FMemoryWave.get(), W->FMemoryWave->Size());
    W->FMemoryWave->SetPosition(Pos);
  }
  M->SetPosition(0);
  FMemoryWave = std::move(M);
  Change();
}

void TVLKWave::LoadBytes(TStream* Stream, Int64 Count) {
  // A zero-size source clears the sound outright, even when Count is zero.
  if (Stream->Size() == 0) {
    FreeWave();
    return;
  }
  auto M = std::make_unique<TMemoryStream>();
  // With Count 0, M stays empty and the check below rejects it, so the old sound stays.
  if (Count > 0) M->CopyFrom(Stream, Count);  // a short stream raises; nothing changes
  M->SetPosition(0);
  TVLKWaveInfo Info;
  if (!VLKGetWaveStreamInfo(M.get(), Info)) return;  // not a wave: keep what we had
  // Playback stops only once the new bytes have passed the check.
  Stop();
  FMemoryWave = std::move(M);
  FMemoryWave->SetPosition(0);
  Change();
}

void TVLKWave::LoadFromFile(const String& FileName) {
  TFileStream F(FileName, fmOpenRead | fmShareDenyWrite);
  LoadFromStream(&F);
}

void TVLKWave::LoadFromStream(TStream* Stream) {
  // Loads from the current position to the end: a 1000-byte stream at position 200 loads 800
  // bytes.
  LoadBytes(Stream, Stream->Size() - Stream->Position());
}

void TVLKWave::LoadFromStreamEx(TStream* Stream) {
  std::int32_t N;
  Stream->ReadBuffer(&N, 4);
  // A negative stored count reads no bytes, which keeps the old sound unless the stream is empty.
  LoadBytes(Stream, N < 0 ? 0 : N);
}

void TVLKWave::LoadCompressedFromStream(TStream* Stream) {
  TMemoryStream M;
  VLKLoadCompressedStream(Stream, &M, ctLZRW);
  M.SetPosition(0);
  LoadBytes(&M, M.Size());
}

void TVLKWave::SaveToFile(const String& FileName) {
  TFileStream F(FileName, fmCreate);
  SaveToStream(&F);
}

void TVLKWave::SaveToStream(TStream* Stream) {
  // Writes nothing when empty, unlike SaveToStreamEx, which still writes a zero count.
  if (Empty()) return;
  Stream->WriteBuffer(FMemoryWave->Memory(), FMemoryWave->Size());
}

void TVLKWave::SaveToStreamEx(TStream* Stream) {
  // Count, then the bytes: the layout LoadFromStreamEx reads back.
  std::int32_t N = static_cast<std::int32_t>(Size());
  Stream->WriteBuffer(&N, 4);
  if (N) Stream->WriteBuffer(FMemoryWave->Memory(), N);
}

void TVLKWave::SaveCompressedToStream(TStream* Stream) {
  TMemoryStream Empty;
  // Without a stream, a local empty memory stream is compressed, so the output encodes zero bytes.
  TStream* Src = FMemoryWave ? static_cast<TStream*>(FMemoryWave.get()) : &Empty;
  Int64 Pos = Src->Position();
  Src->SetPosition(0);
  VLKSaveCompressedStream(Src, Stream, Src->Size(), ctLZRW);
  Src->SetPosition(Pos);
}

void TVLKWave::DefineProperties(TFiler* Filer) {
  TVLKCustomWave::DefineProperties(Filer);
  Filer->DefineBinaryProperty(
      u"Data", [this](TStream* S) { ReadData(S); }, [this](TStream* S) { WriteData(S); },
      FMemoryWave != nullptr);
}

void TVLKWave::ReadData(TStream* Stream) { LoadFromStreamEx(Stream); }
void TVLKWave::WriteData(TStream* Stream) { SaveToStreamEx(Stream); }
