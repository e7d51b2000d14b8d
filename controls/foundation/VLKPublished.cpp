/*
 * Keeps one description list per class in a process-wide map guarded by a mutex; a lookup walks
 * from the object's class up through its parents and returns the first one described.
 */
#include "VLKPublished.h"

#include <map>
#include <mutex>

namespace {

std::mutex Lock;
std::map<TClass, TVLKPublishedProps>& Table() {
  static std::map<TClass, TVLKPublishedProps> T;
  return T;
}

}  // namespace

void VLKRegisterPublishedProps(TClass AClass, TVLKPublishedProps Props) {
  std::lock_guard<std::mutex> G(Lock);
  Table()[AClass] = std::move(Props);
}

const TVLKPublishedProps& VLKGetPublishedProps(TObject* Obj) {
  static const TVLKPublishedProps None;
  if (!Obj) return None;
  std::lock_guard<std::mutex> G(Lock);
  for (TClass C = Obj->ClassType(); C; C = C->ClassParent()) {
    auto It = Table().find(C);
    if (It != Table().end()) return It->second;
  }
  return None;
}
