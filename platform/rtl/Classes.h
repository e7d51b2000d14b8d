// The object, list, string-list and stream runtime in one include.
#pragma once

#include "ClassesConsts.h"
#include "Lists.h"
#include "Objects.h"
#include "Streams.h"
#include "StringLists.h"
