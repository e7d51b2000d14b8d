// The seeds a model run takes: a few from 1 by default (three, or what the run asks for, from
// the seed it names); MORVELT_MODEL_SEEDS=n takes n, and a long run goes in shards, each process
// its own range from MORVELT_MODEL_SEED_FROM.
#pragma once

#include <algorithm>
#include <cstdlib>

namespace testsupport {

struct TModelSeeds {
  unsigned From = 1;
  unsigned Count = 3;
};

inline TModelSeeds ModelSeeds(unsigned DefaultCount = 3, unsigned DefaultFrom = 1) {
  TModelSeeds R;
  R.From = DefaultFrom;
  R.Count = DefaultCount;
  if (const char* E = std::getenv("MORVELT_MODEL_SEEDS"))
    R.Count = static_cast<unsigned>(std::atoi(E));
  if (const char* E = std::getenv("MORVELT_MODEL_SEED_FROM"))
    R.From = static_cast<unsigned>(std::max(1, std::atoi(E)));
  return R;
}

}  // namespace testsupport
