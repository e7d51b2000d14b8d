// Fuzz target: the block stream reader on arbitrary bytes (the first byte picks the method).
// Damaged input may only raise the reader's exceptions: no access outside the buffers and no
// output beyond what the stream's blocks allow. Any input must also survive a round trip
// through the writer and the reader of both methods.
#include <cstring>

#include "FuzzInput.h"
#include "VLKCompress.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (Size < 1 || Size > 256 * 1024) return 0;
  TVLKCompressionType Type = (Data[0] & 1) ? ctZLib : ctLZRW;
  TBytes Body(Data + 1, Data + Size);

  TBytesStream In(Body);
  TMemoryStream Out;
  try {
    VLKLoadCompressedStream(&In, &Out, Type);
    // Every block yields at most a block's worth of bytes, and each takes at least 5 bytes.
    FUZZ_CHECK(Out.Size() <= static_cast<Int64>(Body.size() / 5 + 1) * MaxBufferIndex);
  } catch (const Exception&) {
  }

  for (TVLKCompressionType T : {ctLZRW, ctZLib}) {
    TBytesStream Src(Body), Packed;
    VLKSaveCompressedStream(&Src, &Packed, static_cast<Int64>(Body.size()), T);
    Packed.SetPosition(0);
    TMemoryStream Back;
    VLKLoadCompressedStream(&Packed, &Back, T);
    FUZZ_CHECK(Back.Size() == static_cast<Int64>(Body.size()));
    FUZZ_CHECK(Body.empty() || std::memcmp(Back.Memory(), Body.data(), Body.size()) == 0);
  }
  return 0;
}
