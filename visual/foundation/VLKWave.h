// A wave sound held as the complete image of a RIFF WAVE file in memory.
//
// Playback needs a sound backend, which this platform does not have: VLKMMWavePossible answers
// false, so Play and PlaySoundExt answer false and Stop does nothing. Storing, loading and
// checking the sound work everywhere.
#pragma once

#include <memory>

#include "Streams.h"
#include "VLKClasses.h"

enum TVLKSndPlayMode { sdSync, sdAsync, sdLoop };
enum TVLKWaveFormat { wfUnknown, wfPCM };
enum TVLKChannelMode { cmUnknown, cmMono, cmStereo };

struct TVLKWaveInfo {
  Cardinal RiffSize = 0;
  Cardinal SampleRate = 0;
  TVLKChannelMode ChannelMode = cmUnknown;
  TVLKWaveFormat Format = wfUnknown;
  Word Bits = 0;
};

MORVELT_EXCEPTION(EVLKErrorCheckingWave, Exception)

bool VLKMMWavePossible();
// Reads the header at the stream's position: "RIFF", size, "WAVE", then the "fmt " chunk first.
// False for anything else; the stream is at 0 afterwards. A short stream raises
// EVLKErrorCheckingWave.
bool VLKGetWaveStreamInfo(TStream* Stream, TVLKWaveInfo& Info);

class TVLKCustomWave : public TVLKObject {
  MORVELT_CLASS(TVLKCustomWave, TVLKObject)
public:
  explicit TVLKCustomWave(TPersistent* AOwner) : TVLKObject(AOwner) {}
  virtual bool PlaySoundExt(TVLKSndPlayMode Mode) = 0;
  bool PlaySound(TVLKSndPlayMode Mode) { return PlaySoundExt(Mode); }
};

class TVLKWave : public TVLKCustomWave {
  MORVELT_CLASS(TVLKWave, TVLKCustomWave)
public:
  explicit TVLKWave(TPersistent* AOwner = nullptr);
  static TVLKWave* CreateFromFile(const String& FileName);
  ~TVLKWave() override;

  void Assign(TPersistent* Source) override;
  bool PlaySoundExt(TVLKSndPlayMode Mode) override;
  bool Play();
  void Stop();
  void FreeWave();

  bool Empty() const;
  Int64 Size() const;
  Cardinal SampleRate() const;
  TVLKChannelMode ChannelMode() const;
  TVLKWaveFormat Format() const;
  Word Bits() const;
  void GetInfo(TVLKWaveInfo& Info) const;
  TMemoryStream* MemoryWave() const { return FMemoryWave.get(); }

  virtual void ReadData(TStream* Stream);
  virtual void WriteData(TStream* Stream);
  virtual void LoadFromFile(const String& FileName);
  virtual void LoadFromStream(TStream* Stream);
  virtual void SaveToFile(const String& FileName);
  virtual void SaveToStream(TStream* Stream);
  void LoadFromStreamEx(TStream* Stream);
  void SaveToStreamEx(TStream* Stream);
  void LoadCompressedFromStream(TStream* Stream);
  void SaveCompressedToStream(TStream* Stream);

protected:
  // "Data": the sound's size (32 bits, little-endian) and file image, present whenever a
  // data stream exists, even an empty one.
  void DefineProperties(TFiler* Filer) override;

private:
  void LoadBytes(TStream* Stream, Int64 Count);
  std::unique_ptr<TMemoryStream> FMemoryWave;
};
