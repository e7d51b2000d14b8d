// Fuzz target: the container and image-list readers on arbitrary bytes (the first byte picks the
// list and the form: stream form, or list file form with its offset table). Damaged input may
// only raise exceptions: no read outside the stream and no allocation from a count the stream
// cannot hold. What a reader accepts must survive its writer and reader again with the same
// number of entries.
#include <type_traits>

#include "FuzzInput.h"
#include "VLKBitmapList.h"
#include "VLKContainers.h"
#include "VLKImageLists.h"

namespace {

template <class L>
void RoundTrip(L& List, bool WithOffsets) {
  TMemoryStream M;
  if constexpr (std::is_base_of_v<TVLKCustomContainer, L>)
    List.WriteData(&M, WithOffsets);
  else
    List.WriteStream(&M, WithOffsets);
  M.SetPosition(0);
  L Back(nullptr);
  if constexpr (std::is_base_of_v<TVLKCustomContainer, L>)
    Back.ReadData(&M, WithOffsets);
  else
    Back.ReadStream(&M, WithOffsets);
  FUZZ_CHECK(Back.Count() == List.Count());
}

template <class L>
void Read(const TBytes& Body, bool WithOffsets) {
  TBytesStream In(Body);
  L List(nullptr);
  try {
    if constexpr (std::is_base_of_v<TVLKCustomContainer, L>)
      List.ReadData(&In, WithOffsets);
    else
      List.ReadStream(&In, WithOffsets);
  } catch (const Exception&) {
    return;
  }
  // Each entry took at least its flag byte.
  FUZZ_CHECK(List.Count() <= static_cast<Integer>(Body.size()));
  RoundTrip(List, WithOffsets);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (Size < 1 || Size > 64 * 1024) return 0;
  TBytes Body(Data + 1, Data + Size);
  bool WithOffsets = (Data[0] & 0x10) != 0;
  switch (Data[0] & 0x0F) {
    case 0: Read<TVLKStringList>(Body, WithOffsets); break;
    case 1: Read<TVLKWaveList>(Body, WithOffsets); break;
    case 2: Read<TVLKImageList>(Body, WithOffsets); break;
    case 3: Read<TVLKBitmapList>(Body, WithOffsets); break;
    default: {
      TBytesStream In(Body);
      TVLKImageListItem Strip(nullptr);
      try {
        Strip.LoadFromStream(&In);
      } catch (const Exception&) {
        break;
      }
      FUZZ_CHECK(Strip.GetImageBitmap()->Width() <= VLKMaxStripWidth);
      FUZZ_CHECK(Strip.Count() * Strip.Width() <= VLKMaxStripWidth);
      break;
    }
  }
  return 0;
}
