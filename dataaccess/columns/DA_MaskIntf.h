// The mask processor interface: an application can take over edit masks of its own kind (masks
// of more than five characters beginning with "::") by assigning DA_CreateMaskProcessor. The
// library assigns none; without a processor a column formats through the runtime's mask engine.
#pragma once

#include <memory>

#include "System.h"

class IDA_MaskProcessor {
public:
  virtual ~IDA_MaskProcessor() = default;
  // Whether the mask applies to the column's texts.
  virtual bool IsMasked() = 0;
  // The text an empty value shows.
  virtual String EmptyMaskText() = 0;
  // A value's text as the mask shows it.
  virtual String FormatText(const String& Text) = 0;
};

using IDA_MaskProcessorPtr = std::shared_ptr<IDA_MaskProcessor>;
using TDA_CreateMaskProcessor = IDA_MaskProcessorPtr (*)(const String& Mask);

// None at start; the application sets it.
extern TDA_CreateMaskProcessor DA_CreateMaskProcessor;

// Whether a column's mask text is one for a processor.
inline bool DA_IsProcessorMask(const String& Mask) {
  return Mask.size() > 5 && Mask[0] == u':' && Mask[1] == u':';
}
