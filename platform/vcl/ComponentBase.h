// The runtime's component model as the framework uses it: TObject, TPersistent, TComponent
// (owner and owned list, name), TNotifyEvent.
#pragma once

#include <functional>

#include "Exceptions.h"
#include "Objects.h"
#include "System.h"
