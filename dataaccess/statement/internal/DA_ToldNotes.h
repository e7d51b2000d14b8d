// Told-notes: an object being told of an event may be freed by a handler the telling calls (a
// consumer that closes itself on a row change, or frees what it is bound through). The teller
// notes the object for as long as it tells it; the object's destructor marks every note on it
// first thing, so the steps after a handler leave a freed object alone. A note stands for one
// object's life, not for its address: a new object that a handler makes where the freed one was
// (the allocator readily hands out the freed place to an object of the same size) is not taken
// for the told one. Notes are kept per thread, innermost last; the GUI thread does all telling.
#pragma once

#include <algorithm>
#include <vector>

template <class T>
class TToldNote {
public:
  explicit TToldNote(T* Object) : FObject(Object) { Notes().push_back(this); }
  ~TToldNote() {
    std::vector<TToldNote*>& List = Notes();
    List.erase(std::find(List.rbegin(), List.rend(), this).base() - 1);
  }
  TToldNote(const TToldNote&) = delete;
  TToldNote& operator=(const TToldNote&) = delete;

  // The noted object; read it only while Freed() is false.
  T* Object() const { return FObject; }
  bool Freed() const { return FFreed; }
  // The object now at Object's address is the noted one (not freed since it was noted).
  bool Names(const T* Object) const { return !FFreed && FObject == Object; }

  // Called by T's destructor before anything else.
  static void MarkFreed(const T* Object) {
    for (TToldNote* Note : Notes())
      if (Note->FObject == Object) Note->FFreed = true;
  }

private:
  static std::vector<TToldNote*>& Notes() {
    thread_local std::vector<TToldNote*> List;
    return List;
  }
  T* FObject;
  bool FFreed = false;
};
