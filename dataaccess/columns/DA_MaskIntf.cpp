/*
 * Holds the processor factory hook, empty until the application assigns one.
 */
#include "DA_MaskIntf.h"

TDA_CreateMaskProcessor DA_CreateMaskProcessor = nullptr;
