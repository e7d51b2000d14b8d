#include "ComponentStreams.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <exception>
#include <limits>
#include <mutex>
#include <utility>

#include "ClassesConsts.h"
#include "ComponentStreamsConsts.h"
#include "ExceptionBoundary.h"
#include "Guards.h"
#include "PublishedProps.h"
#include "SysUtils.h"

namespace {
constexpr char Signature[4] = {'M', 'V', 'C', '1'};
// Lists and nested objects deeper than this are taken as a broken stream (a stream made up to
// nest without end would otherwise exhaust the stack).
constexpr int MaxDepth = 64;

[[noreturn]] void FormatError() { throw EReadError(SInvalidStreamFormat); }

// The references that wait for their module, and those of a reading in progress that resolved
// to nothing (Failed, with their reader), which stay until that reader's Loaded calls are
// done. Every holder here has csFixups, and its destructor takes its entries away, so a pointer
// in the list is always alive; a value read again for the property replaces its entry. The
// lock is never held while a setter runs. Held is what the property held when its reference
// began to wait: while it still holds that, the reference is what the user set.
struct TWaitingFixup {
  TPersistent* Instance;
  const TPropInfo* Prop;
  TComponent* Component;
  String Owner, Name;
  const TReader* Failed;
  TObject* Held;
  // What the holder put in the property itself meanwhile, as a stand-in to run on (see
  // TakenWhileWaiting): it leaves the reference as the user set it.
  TObject* Taken = nullptr;
  // False once another reference of the same holder resolved to nothing: the holder's stored
  // settings are not whole, so setting this one does not tell it to start.
  bool Whole = true;
  // The reader whose ResolveFixups is putting it here, until that call is done: a reading that
  // fails there takes it away again.
  const TReader* Reading = nullptr;
};
std::mutex& WaitingLock() {
  static std::mutex M;
  return M;
}
std::vector<TWaitingFixup>& Waiting() {
  static std::vector<TWaitingFixup> L;
  return L;
}
// The list's length, read without the lock: a component's destructor asks it first.
std::atomic<std::size_t> WaitingCount{0};
void Counted() { WaitingCount = Waiting().size(); }
// A value read for a property replaces the reference that waited for it.
void ForgetWaitingFor(const TPersistent* Instance, const TPropInfo* Prop) {
  if (WaitingCount == 0) return;
  const std::lock_guard<std::mutex> Lock(WaitingLock());
  auto& L = Waiting();
  L.erase(std::remove_if(L.begin(), L.end(),
                         [&](const TWaitingFixup& W) {
                           return !W.Failed && W.Instance == Instance && W.Prop == Prop;
                         }),
          L.end());
  Counted();
}
// The name a waiting reference of Instance's property was read as, while the property still
// holds what it held then; empty when no reference of it waits.
String WaitingName(const TPersistent* Instance, const TPropInfo* Prop, const TObject* Value) {
  if (WaitingCount == 0) return String();
  const std::lock_guard<std::mutex> Lock(WaitingLock());
  for (const TWaitingFixup& W : Waiting())
    if (!W.Failed && W.Instance == Instance && W.Prop == Prop &&
        (W.Held == Value || (W.Taken && W.Taken == Value)))
      return W.Owner + u"." + W.Name;
  return String();
}
bool Waits(const TComponent* C) {
  return std::any_of(Waiting().begin(), Waiting().end(),
                     [C](const TWaitingFixup& W) { return W.Component == C; });
}
bool Settled(const TComponent* C) {
  const TComponentState St = C->ComponentState();
  return !St.Contains(csLoading) && !St.Contains(csReading) && !St.Contains(csFixups) &&
         !St.Contains(csDestroying);
}

void TellSettled(TComponent* Root, const std::vector<const TComponent*>& Reported) {
  // Collected first: a start may make components (a dataset's cursors) under those told.
  std::vector<TComponent*> All{Root};
  for (std::size_t I = 0; I < All.size(); ++I)
    for (Integer J = 0; J < All[I]->ComponentCount(); ++J) All.push_back(All[I]->Components(J));
  // Each is looked up again before it is told: a start may free another component.
  std::vector<TComponent*> Alive;
  for (TComponent* C : All) {
    Alive.assign(1, Root);
    for (std::size_t I = 0; I < Alive.size(); ++I)
      for (Integer J = 0; J < Alive[I]->ComponentCount(); ++J)
        Alive.push_back(Alive[I]->Components(J));
    if (std::find(Alive.begin(), Alive.end(), C) != Alive.end() && Settled(C) &&
        std::find(Reported.begin(), Reported.end(), C) == Reported.end())
      C->ReferencesSettled();
  }
}
}  // namespace

TFiler::TFiler(TStream* Stream, Integer BufSize)
    : FStream(Stream), FBuffer(static_cast<std::size_t>(BufSize > 0 ? BufSize : DefaultBufSize)) {}

// ---------------------------------------------------------------------------------------------
TWriter::TWriter(TStream* Stream, Integer BufSize) : TFiler(Stream, BufSize) {}

TWriter::~TWriter() {
  try {
    FlushBuffer();
  } catch (const std::exception& E) {
    std::fprintf(stderr, "TWriter: %s\n", E.what());
  }
}

void TWriter::FlushBuffer() {
  if (FBufPos > 0) FStream->WriteBuffer(FBuffer.data(), FBufPos);
  FBufPos = 0;
}

void TWriter::Write(const void* Buf, Integer Count) {
  auto* P = static_cast<const Byte*>(Buf);
  const auto Size = static_cast<Integer>(FBuffer.size());
  while (Count > 0) {
    if (FBufPos == Size) FlushBuffer();
    const Integer N = std::min(Count, Size - FBufPos);
    std::memcpy(FBuffer.data() + FBufPos, P, static_cast<std::size_t>(N));
    FBufPos += N;
    P += N;
    Count -= N;
  }
}

void TWriter::WriteValue(TValueType Value) { Write(&Value, 1); }

namespace {
template <class T>
void PutLE(TWriter* W, T Value) {
  Byte B[sizeof(T)];
  auto U = static_cast<std::make_unsigned_t<T>>(Value);
  for (std::size_t i = 0; i < sizeof(T); ++i) B[i] = static_cast<Byte>(U >> (8 * i));
  W->Write(B, sizeof(T));
}
}  // namespace

void TWriter::WriteInteger(Int64 Value) {
  if (Value >= INT8_MIN && Value <= INT8_MAX) {
    WriteValue(vaInt8);
    PutLE<int8_t>(this, static_cast<int8_t>(Value));
  } else if (Value >= INT16_MIN && Value <= INT16_MAX) {
    WriteValue(vaInt16);
    PutLE<int16_t>(this, static_cast<int16_t>(Value));
  } else if (Value >= INT32_MIN && Value <= INT32_MAX) {
    WriteValue(vaInt32);
    PutLE<int32_t>(this, static_cast<int32_t>(Value));
  } else {
    WriteValue(vaInt64);
    PutLE<int64_t>(this, Value);
  }
}

void TWriter::WriteFloat(double Value) {
  WriteValue(vaDouble);
  UInt64 Bits;
  std::memcpy(&Bits, &Value, sizeof Bits);
  PutLE<UInt64>(this, Bits);
}

void TWriter::WriteString(const String& Value) {
  const std::string U = StringToUtf8(Value);
  WriteValue(vaString);
  PutLE<Cardinal>(this, static_cast<Cardinal>(U.size()));
  Write(U.data(), static_cast<Integer>(U.size()));
}

void TWriter::WriteName(const String& Name) {
  const std::string U = StringToUtf8(Name);
  if (U.size() > 255) throw EWriteError(Format(SNameTooLong, {Name}));
  const auto Len = static_cast<Byte>(U.size());
  Write(&Len, 1);
  Write(U.data(), Len);
}

void TWriter::WriteIdent(const String& Ident) {
  WriteValue(vaIdent);
  WriteName(Ident);
}

void TWriter::WriteBoolean(bool Value) { WriteValue(Value ? vaTrue : vaFalse); }

void TWriter::WriteBinary(const std::vector<Byte>& Data) {
  if (Data.size() > std::numeric_limits<Cardinal>::max()) throw EWriteError(SWriteError);
  WriteValue(vaBinary);
  PutLE<Cardinal>(this, static_cast<Cardinal>(Data.size()));
  std::size_t Done = 0;
  while (Done < Data.size()) {
    const auto N = static_cast<Integer>(std::min<std::size_t>(Data.size() - Done, 1 << 30));
    Write(Data.data() + Done, N);
    Done += static_cast<std::size_t>(N);
  }
}

void TWriter::WriteSet(const std::vector<String>& Names) {
  WriteValue(vaSet);
  for (const String& N : Names) WriteName(N);
  WriteName(String());
}

void TWriter::WriteSignature() { Write(Signature, sizeof Signature); }

void TWriter::WriteComponentHeader(const String& ClassName, const String& Name) {
  WriteName(ClassName);
  WriteName(Name);
}

void TWriter::WriteProperties(TPersistent* Instance) {
  for (const TPropInfo* P : GetPropList(Instance->ClassType())) {
    if (P->IsReadOnly()) continue;
    // A reference that waits for its module is written as it was read: the property holds
    // nothing of it yet, and writing that (or leaving it out, as a class does with an empty
    // reference) would lose the user's setting.
    if (P->Kind == tkClass) {
      if (const String Waited = WaitingName(Instance, P, GetObjectProp(Instance, P));
          !Waited.empty()) {
        WritePropName(P->Name);
        WriteIdent(Waited);
        continue;
      }
    }
    if (!IsStoredProp(Instance, P)) continue;
    switch (P->Kind) {
      case tkInteger:
      case tkInt64:
      case tkChar:
        WritePropName(P->Name);
        WriteInteger(GetOrdProp(Instance, P));
        break;
      case tkEnumeration:
        WritePropName(P->Name);
        WriteIdent(GetEnumProp(Instance, P));
        break;
      case tkFloat:
        WritePropName(P->Name);
        WriteFloat(static_cast<double>(GetFloatProp(Instance, P)));
        break;
      case tkString:
        WritePropName(P->Name);
        WriteString(GetStrProp(Instance, P));
        break;
      case tkSet: {
        WritePropName(P->Name);
        std::vector<String> Names;
        const Int64 Bits = GetOrdProp(Instance, P);
        const auto All = P->Names();
        for (std::size_t i = 0; i < All.size() && i < 64; ++i)
          if (Bits & (Int64(1) << i)) Names.emplace_back(All[i]);
        WriteSet(Names);
        break;
      }
      case tkClass: {
        TObject* Value = GetObjectProp(Instance, P);
        auto* Referred = dynamic_cast<TComponent*>(Value);
        if (Referred && !Referred->ComponentStyle().Contains(csSubComponent)) {
          // A component held by reference travels as its name.
          const String Ref = ReferenceName(Referred);
          if (Ref.empty()) break;
          WritePropName(P->Name);
          WriteIdent(Ref);
          break;
        }
        WritePropName(P->Name);
        if (auto* Sub = dynamic_cast<TPersistent*>(Value)) {
          WriteListBegin();
          WriteProperties(Sub);
        } else {
          WriteNil();
        }
        break;
      }
    }
  }
  CallDefineProperties(Instance, this);
  WritePropName(String());
}

String TWriter::ReferenceName(TComponent* C) const {
  if (C->Name().empty()) return String();
  if (C == FRoot || C->Owner() == FRoot) return C->Name();
  TComponent* Owner = C->Owner();
  if (!Owner || Owner->Name().empty()) return String();
  return Owner->Name() + u"." + C->Name();
}

void TWriter::WriteComponent(TComponent* Component) {
  TRestore<TComponent*> Rooting(FRoot, FRoot ? FRoot : Component);
  WriteComponentHeader(Component->ClassName(), Component->Name());
  WriteProperties(Component);
  // Asked with the stream's root: a control inside a panel is the panel's child in the stream
  // only when the root owns it, and the root leaves to the panel what the panel writes.
  Component->GetChildren([this](TComponent* Child) { WriteComponent(Child); }, FRoot);
  WriteListEnd();
}

void TWriter::WriteRootComponent(TComponent* Root) {
  WriteSignature();
  WriteComponent(Root);
}

void TWriter::DefineProperty(const String& Name, const TReaderProc&, const TWriterProc& WriteData,
                             bool HasData) {
  if (!HasData || !WriteData) return;
  WritePropName(Name);
  WriteData(this);
}

void TWriter::DefineBinaryProperty(const String& Name, const TStreamProc&,
                                   const TStreamProc& WriteData, bool HasData) {
  if (!HasData || !WriteData) return;
  TMemoryStream Data;
  WriteData(&Data);
  const auto* P = static_cast<const Byte*>(Data.Memory());
  WritePropName(Name);
  WriteBinary(std::vector<Byte>(P, P + Data.Size()));
}

// ---------------------------------------------------------------------------------------------
TReader::TReader(TStream* Stream, Integer BufSize) : TFiler(Stream, BufSize) {}

TReader::~TReader() {
  // What was buffered but not read goes back to the stream.
  if (FBufEnd > FBufPos) {
    try {
      FStream->Seek(FBufPos - FBufEnd, soCurrent);
    } catch (const std::exception& E) {
      std::fprintf(stderr, "TReader: %s\n", E.what());
    }
  }
}

void TReader::ReadBuffer() {
  FBufEnd = FStream->Read(FBuffer.data(), static_cast<Integer>(FBuffer.size()));
  FBufPos = 0;
  if (FBufEnd <= 0) {
    FBufEnd = 0;
    throw EReadError(SReadError);
  }
}

void TReader::Read(void* Buf, Integer Count) {
  auto* P = static_cast<Byte*>(Buf);
  while (Count > 0) {
    if (FBufPos == FBufEnd) ReadBuffer();
    const Integer N = std::min(Count, FBufEnd - FBufPos);
    std::memcpy(P, FBuffer.data() + FBufPos, static_cast<std::size_t>(N));
    FBufPos += N;
    P += N;
    Count -= N;
  }
}

namespace {
template <class T>
T GetLE(TReader* R) {
  Byte B[sizeof(T)];
  R->Read(B, sizeof(T));
  std::make_unsigned_t<T> U = 0;
  for (std::size_t i = 0; i < sizeof(T); ++i)
    U |=
        static_cast<std::make_unsigned_t<T>>(static_cast<std::make_unsigned_t<T>>(B[i]) << (8 * i));
  return static_cast<T>(U);
}
}  // namespace

TValueType TReader::ReadValue() {
  Byte B;
  Read(&B, 1);
  if (B > vaCollection) FormatError();
  return static_cast<TValueType>(B);
}

Byte TReader::PeekByte() {
  Byte B;
  Read(&B, 1);
  --FBufPos;  // the byte just read is still in the buffer
  return B;
}

TValueType TReader::NextValue() {
  const TValueType V = ReadValue();
  --FBufPos;  // the byte just read is still in the buffer
  return V;
}

void TReader::CheckValue(TValueType Expected) {
  if (ReadValue() != Expected) FormatError();
}

Int64 TReader::ReadInt64() {
  switch (ReadValue()) {
    case vaInt8: return GetLE<int8_t>(this);
    case vaInt16: return GetLE<int16_t>(this);
    case vaInt32: return GetLE<int32_t>(this);
    case vaInt64: return GetLE<int64_t>(this);
    default: throw EReadError(SInvalidPropertyValueRead);
  }
}

Integer TReader::ReadInteger() {
  const Int64 V = ReadInt64();
  if (V < INT32_MIN || V > INT32_MAX) throw EReadError(SInvalidPropertyValueRead);
  return static_cast<Integer>(V);
}

double TReader::ReadFloat() {
  if (NextValue() != vaDouble) return static_cast<double>(ReadInt64());
  ReadValue();
  const UInt64 Bits = GetLE<UInt64>(this);
  double V;
  std::memcpy(&V, &Bits, sizeof V);
  return V;
}

Cardinal TReader::ReadCount32() {
  const Cardinal N = GetLE<Cardinal>(this);
  // A count beyond what the stream still holds is a broken stream, not an allocation to try.
  const Int64 Left = FStream->Size() - FStream->Position() + (FBufEnd - FBufPos);
  if (static_cast<Int64>(N) > Left) throw EReadError(SReadError);
  return N;
}

String TReader::ReadUtf8(Cardinal Count) {
  std::string U(Count, '\0');
  if (Count) Read(U.data(), static_cast<Integer>(Count));
  return Utf8ToString(U);
}

String TReader::ReadString() {
  if (ReadValue() != vaString) throw EReadError(SInvalidPropertyValueRead);
  return ReadUtf8(ReadCount32());
}

String TReader::ReadName() {
  Byte Len;
  Read(&Len, 1);
  return ReadUtf8(Len);
}

String TReader::ReadIdent() {
  if (ReadValue() != vaIdent) throw EReadError(SInvalidPropertyValueRead);
  return ReadName();
}

bool TReader::ReadBoolean() {
  switch (ReadValue()) {
    case vaTrue: return true;
    case vaFalse: return false;
    default: throw EReadError(SInvalidPropertyValueRead);
  }
}

std::vector<Byte> TReader::ReadBinary() {
  if (ReadValue() != vaBinary) throw EReadError(SInvalidPropertyValueRead);
  std::vector<Byte> Data(ReadCount32());
  std::size_t Done = 0;
  while (Done < Data.size()) {
    const auto N = static_cast<Integer>(std::min<std::size_t>(Data.size() - Done, 1 << 30));
    Read(Data.data() + Done, N);
    Done += static_cast<std::size_t>(N);
  }
  return Data;
}

std::vector<String> TReader::ReadSet() {
  if (ReadValue() != vaSet) throw EReadError(SInvalidPropertyValueRead);
  std::vector<String> Names;
  for (String N = ReadName(); !N.empty(); N = ReadName()) Names.push_back(N);
  return Names;
}

void TReader::ReadSignature() {
  char S[sizeof Signature];
  Read(S, sizeof S);
  if (std::memcmp(S, Signature, sizeof S) != 0) FormatError();
}

void TReader::ReadComponentHeader(String& ClassName, String& Name) {
  ClassName = ReadName();
  Name = ReadName();
}

void TReader::SkipValue() {
  if (++FDepth > MaxDepth) FormatError();
  switch (ReadValue()) {
    case vaNull:
    case vaFalse:
    case vaTrue:
    case vaNil: break;
    case vaList:
      while (!EndOfList()) SkipValue();
      ReadValue();
      break;
    case vaInt8: GetLE<int8_t>(this); break;
    case vaInt16: GetLE<int16_t>(this); break;
    case vaInt32: GetLE<int32_t>(this); break;
    case vaInt64:
    case vaDouble: GetLE<int64_t>(this); break;
    case vaString:
    case vaBinary: {
      const Cardinal N = ReadCount32();
      Byte Scratch[256];
      for (Cardinal Left = N; Left > 0;) {
        const auto Step = static_cast<Integer>(std::min<Cardinal>(Left, sizeof Scratch));
        Read(Scratch, Step);
        Left -= static_cast<Cardinal>(Step);
      }
      break;
    }
    case vaIdent: ReadName(); break;
    case vaSet:
      while (!ReadName().empty()) {
      }
      break;
    case vaCollection:
      while (!EndOfList()) {
        // An item: properties by name and value up to an empty name.
        while (!ReadName().empty()) SkipValue();
      }
      ReadValue();
      break;
  }
  --FDepth;
}

void TReader::ReadPropValue(TPersistent* Instance, const TPropInfo* P) {
  switch (P->Kind) {
    case tkInteger:
    case tkInt64:
    case tkChar: {
      const Int64 V = ReadInt64();
      if ((P->Kind == tkInteger && (V < INT32_MIN || V > UINT32_MAX)) ||
          (P->Kind == tkChar && (V < 0 || V > 0xFFFF)))
        throw EReadError(SInvalidPropertyValueRead);
      SetOrdProp(Instance, P, V);
      break;
    }
    case tkEnumeration: SetEnumProp(Instance, P, ReadIdent()); break;
    case tkFloat: SetFloatProp(Instance, P, ReadFloat()); break;
    case tkString: SetStrProp(Instance, P, ReadString()); break;
    case tkSet: {
      String Text = u"[";
      for (const String& N : ReadSet()) {
        if (Text.size() > 1) Text += u',';
        Text += N;
      }
      SetSetProp(Instance, P, Text + u"]");
      break;
    }
    case tkClass: {
      const TValueType V = ReadValue();
      if (P->PropClass()->InheritsFrom(TComponent::StaticClass())) ForgetWaitingFor(Instance, P);
      if (V == vaIdent && P->PropClass()->InheritsFrom(TComponent::StaticClass())) {
        // Resolved once the whole root is read: the component may come later in the stream.
        FFixups.push_back({Instance, P, FComponent, ReadName()});
        if (FComponent) FComponent->FComponentState.Include(csFixups);
        break;
      }
      auto* Sub = dynamic_cast<TPersistent*>(GetObjectProp(Instance, P));
      if (V == vaNil) {
        if (P->PropClass()->InheritsFrom(TComponent::StaticClass())) SetObjectProp(Instance, P, nullptr);
        break;
      }
      if (V != vaList || !Sub) throw EReadError(SInvalidPropertyValueRead);
      ReadProperties(Sub);
      break;
    }
  }
}

void TReader::ReadProperty(TPersistent* Instance) {
  const String Name = FPropName;
  if (const TPropInfo* P = GetPropInfo(Instance, Name); P && !P->IsReadOnly()) {
    try {
      ReadPropValue(Instance, P);
    } catch (const EPropertyConvertError&) {
      throw EReadError(SInvalidPropertyValueRead);
    } catch (const EPropertyError&) {
      throw EReadError(SInvalidPropertyValueRead);
    }
    return;
  }
  FCanHandle = false;
  CallDefineProperties(Instance, this);
  if (!FCanHandle) {
    // Named as the stream names the component being read.
    const String Owner = !FComponentName.empty() ? FComponentName : Instance->ClassName();
    throw EReadError(Format(SPropertyDoesNotExist, {Owner, Name, Name}));
  }
}

void TReader::ReadProperties(TPersistent* Instance) {
  if (++FDepth > MaxDepth) FormatError();
  for (FPropName = ReadPropName(); !FPropName.empty(); FPropName = ReadPropName())
    ReadProperty(Instance);
  --FDepth;
}

void TReader::ReadComponent(TComponent* Component) {
  String ClassName, Name;
  ReadComponentHeader(ClassName, Name);
  if (FRoot)
    ReadComponentBody(Component, ClassName, Name);
  else
    ReadRoot(Component, ClassName, Name);
}

void TReader::ReadRoot(TComponent* Root, const String& ClassName, const String& Name) {
  TRestore<TComponent*> Rooting(FRoot, Root);
  TRestore<String> Naming(FRootName, Name);
  FFixups.clear();
  Root->BeginLoading();
  // A failed read leaves nothing pending: the bracket is closed and the references are dropped.
  // One not set lacks as one that resolved to nothing does: its holder keeps csFixups through
  // its Loaded, so that it starts nothing on half its settings there, and loses it afterwards.
  auto Undo = OnScopeFailure([this, Root] {
    {
      const std::lock_guard<std::mutex> Lock(WaitingLock());
      for (const TFixup& F : FFixups)
        if (F.Component)
          Waiting().push_back({F.Instance, F.Prop, F.Component, String(), F.Name, this, nullptr});
      Counted();
    }
    FFixups.clear();
    auto Drop = OnScopeExit([this] { DropFailedFixups(); });
    Root->EndLoading();
  });
  ReadComponentBody(Root, ClassName, Name);
  const String Unresolved = ResolveFixups();
  Undo.Dismiss();
  // A holder whose reference resolved to nothing is not whole: it is not told to start.
  std::vector<const TComponent*> Reported;
  {
    const std::lock_guard<std::mutex> Lock(WaitingLock());
    for (const TWaitingFixup& W : Waiting())
      if (W.Failed == this) Reported.push_back(W.Component);
  }
  {
    // The components whose reference resolved to nothing keep csFixups through their Loaded.
    auto Drop = OnScopeExit([this] { DropFailedFixups(); });
    Root->EndLoading();
  }
  // Every Loaded has run: what one put off for a component later in the stream may start.
  TellSettled(Root, Reported);
  // The root just read may be the module that references of forms read before wait for.
  ResolveGlobalFixups(Root);
  if (!Unresolved.empty()) throw EReadError(Unresolved);
}

TComponent* TReader::FindOwner(const String& OwnerName) const {
  if (SameText(OwnerName, FRootName) || SameText(OwnerName, FRoot->Name())) return FRoot;
  if (TComponent* C = FRoot->FindComponent(OwnerName)) return C;
  return FRoot->Owner() ? FRoot->Owner()->FindComponent(OwnerName) : nullptr;
}

TComponent* TReader::FindReference(const String& Name) const {
  const std::size_t Dot = Name.find(u'.');
  if (Dot == String::npos) {
    if (SameText(Name, FRootName) || SameText(Name, FRoot->Name())) return FRoot;
    return FRoot->FindComponent(Name);
  }
  TComponent* Owner = FindOwner(Name.substr(0, Dot));
  return Owner ? Owner->FindComponent(Name.substr(Dot + 1)) : nullptr;
}

String TReader::ResolveFixups() {
  String First;
  // A reference is set in stream order; csFixups goes when the component's last one is done,
  // and stays on a component whose reference waits for its module or resolved to nothing.
  std::vector<TFixup> Pending;
  Pending.swap(FFixups);
  // A setter that raises fails the reading, which then leaves nothing pending (ReadRoot): the
  // references not set go back to it (the one refused, those after it, and those this call put
  // to wait for their module), and a holder whose references were all set is whole.
  std::size_t Done = 0;
  auto Undo = OnScopeFailure([this, &Pending, &Done] {
    FFixups.assign(Pending.begin() + static_cast<std::ptrdiff_t>(Done), Pending.end());
    const std::lock_guard<std::mutex> Lock(WaitingLock());
    auto& L = Waiting();
    for (const TWaitingFixup& W : L)
      if (W.Reading == this && !W.Failed)
        FFixups.push_back({W.Instance, W.Prop, W.Component, W.Owner + u"." + W.Name});
    L.erase(std::remove_if(L.begin(), L.end(),
                           [this](const TWaitingFixup& W) {
                             return W.Reading == this && !W.Failed;
                           }),
            L.end());
    Counted();
    for (TWaitingFixup& W : L)
      if (W.Reading == this) W.Reading = nullptr;
    for (std::size_t I = 0; I < Done; ++I) {
      TComponent* C = Pending[I].Component;
      if (C && !Waits(C) &&
          std::none_of(FFixups.begin(), FFixups.end(),
                       [C](const TFixup& F) { return F.Component == C; }))
        C->FComponentState.Exclude(csFixups);
    }
  });
  std::vector<const TComponent*> Kept;
  for (; Done < Pending.size(); ++Done) {
    const TFixup& F = Pending[Done];
    TComponent* Target = FindReference(F.Name);
    if (Target && Target->InheritsFrom(F.Prop->PropClass())) {
      SetObjectProp(F.Instance, F.Prop, Target);
      continue;
    }
    const std::size_t Dot = F.Name.find(u'.');
    // Only a component can wait (its destructor takes the reference with it).
    const bool ModuleToCome =
        F.Component && Dot != String::npos && !FindOwner(F.Name.substr(0, Dot));
    if (!ModuleToCome && First.empty()) {
      const String Holder = F.Component && !F.Component->Name().empty()
                                ? F.Component->Name()
                                : F.Instance->ClassName();
      First = Format(SUnresolvedReference, {F.Name, Holder, String(F.Prop->Name)});
    }
    if (!F.Component) continue;
    TObject* Held = GetObjectProp(F.Instance, F.Prop);
    const std::lock_guard<std::mutex> Lock(WaitingLock());
    Waiting().push_back({F.Instance, F.Prop, F.Component,
                         ModuleToCome ? F.Name.substr(0, Dot) : String(),
                         ModuleToCome ? F.Name.substr(Dot + 1) : F.Name,
                         ModuleToCome ? nullptr : this, Held});
    Waiting().back().Reading = this;
    // What the property holds as its wait begins was put there while the holder was read (a
    // query reading its SQL takes the session's only connection to learn the dialect) or by
    // its constructor: the user's choice is the name read. It is a stand-in, so that the
    // property emptied meanwhile (that component freed) still waits and is written by name.
    if (ModuleToCome && Held) {
      Waiting().back().Held = nullptr;
      Waiting().back().Taken = Held;
    }
    Counted();
    Kept.push_back(F.Component);
  }
  const std::lock_guard<std::mutex> Lock(WaitingLock());
  for (TWaitingFixup& W : Waiting())
    if (W.Reading == this) W.Reading = nullptr;
  for (const TFixup& F : Pending)
    if (F.Component && std::find(Kept.begin(), Kept.end(), F.Component) == Kept.end() &&
        !Waits(F.Component))
      F.Component->FComponentState.Exclude(csFixups);
  return First;
}

void TReader::DropFailedFixups() {
  std::vector<TComponent*> Holders;
  // Which property of each holder came to nothing, told before the holder's
  // ReferencesUnresolved.
  std::vector<std::pair<TComponent*, String>> Props;
  {
    const std::lock_guard<std::mutex> Lock(WaitingLock());
    auto& L = Waiting();
    for (const TWaitingFixup& W : L)
      if (W.Failed == this) {
        if (std::find(Holders.begin(), Holders.end(), W.Component) == Holders.end())
          Holders.push_back(W.Component);
        Props.emplace_back(W.Component, String(W.Prop->Name));
      }
    L.erase(std::remove_if(L.begin(), L.end(),
                           [this](const TWaitingFixup& W) { return W.Failed == this; }),
            L.end());
    Counted();
    for (TComponent* C : Holders)
      if (!Waits(C)) C->FComponentState.Exclude(csFixups);
    // A holder reported here may still wait for a module: its start stays dropped when that
    // module comes, as it is for a holder that waits for nothing.
    for (TWaitingFixup& W : L)
      if (std::find(Holders.begin(), Holders.end(), W.Component) != Holders.end())
        W.Whole = false;
  }
  // Without csFixups the holder's put-off start would look whole to whatever runs it later (its
  // connection connecting, the Loaded of the next reading of the form): the holder drops it
  // now. Told outside the lock, as a setter is. Each holder is told whatever another one
  // raises (the reading fails with the unresolved reference anyway): a holder's error goes to
  // the exception boundary with it, and the others still drop what they put off.
  for (TComponent* C : Holders) {
    for (const auto& HP : Props)
      if (HP.first == C) RunGuarded(C, [C, &HP] { C->ReferenceUnresolved(HP.second); });
    RunGuarded(C, [C] { C->ReferencesUnresolved(); });
  }
}

void TReader::ResolveGlobalFixups(TComponent* Arrived) {
  // The module of a waiting reference: the component just read under that name, else one of
  // that name among the components of the holder's owners, nearest first.
  auto Module = [Arrived](const TWaitingFixup& W) -> TComponent* {
    if (Arrived && SameText(Arrived->Name(), W.Owner)) return Arrived;
    for (TComponent* O = W.Component->Owner(); O; O = O->Owner())
      if (TComponent* M = O->FindComponent(W.Owner)) return M;
    return nullptr;
  };
  // One at a time, taken out of the list before its setter runs: a setter may free a holder
  // (which then takes its own entries away) or read another root.
  const auto TakeNext = [&Module](TWaitingFixup& W, TComponent*& Target, bool& Last) {
    const std::lock_guard<std::mutex> Lock(WaitingLock());
    auto& L = Waiting();
    auto It = std::find_if(L.begin(), L.end(), [&](const TWaitingFixup& E) {
      if (E.Failed) return false;
      TComponent* M = Module(E);
      Target = M ? M->FindComponent(E.Name) : nullptr;
      return Target && Target->InheritsFrom(E.Prop->PropClass());
    });
    if (It == L.end()) return false;
    W = *It;
    L.erase(It);
    Counted();
    Last = !Waits(W.Component);
    return true;
  };
  const auto SetOne = [](const TWaitingFixup& W, TComponent* Target, bool Last) {
    {
      auto Done = OnScopeExit([&W, Last] {
        if (Last) W.Component->FComponentState.Exclude(csFixups);
      });
      // A holder that refused: its settings are not whole, so it is not told to start, here
      // or when another of its references is set later.
      auto Refused = OnScopeFailure([&W] {
        const std::lock_guard<std::mutex> Lock(WaitingLock());
        for (TWaitingFixup& E : Waiting())
          if (E.Component == W.Component) E.Whole = false;
      });
      // A value the program set meanwhile is the user's newer choice: the module does not
      // replace it, and the reference is done. A stand-in the holder took itself is not.
      if (TObject* Now = GetObjectProp(W.Instance, W.Prop);
          Now == W.Held || (W.Taken && Now == W.Taken))
        SetObjectProp(W.Instance, W.Prop, Target);
    }
    // The holder's last reference is done: what its Loaded put off starts now. One still
    // loading (its root is read while a module it names arrives) starts at its own Loaded.
    if (Last && W.Whole && Settled(W.Component)) W.Component->ReferencesSettled();
  };
  // A reference that fails (its setter raises, or its holder's start) ends that reference
  // only: as a form's reading does, the others are still set and their holders started while
  // its error goes on to whoever brought the module (a holder left waiting for a module that
  // is there would never be set). A later failure is not lost either: it goes to the
  // exception boundary with its holder, as a second failing step of one scope does.
  const auto SetTheOthers = [&TakeNext, &SetOne] {
    TWaitingFixup W{};
    TComponent* Target = nullptr;
    bool Last = false;
    while (TakeNext(W, Target, Last)) RunGuarded(W.Component, [&] { SetOne(W, Target, Last); });
  };
  TWaitingFixup W{};
  TComponent* Target = nullptr;
  bool Last = false;
  while (TakeNext(W, Target, Last)) {
    auto Others = OnScopeFailure(SetTheOthers);
    SetOne(W, Target, Last);
  }
}

void GlobalFixupReferences() { TReader::ResolveGlobalFixups(nullptr); }

void TakenWhileWaiting(const TPersistent* Instance, const String& PropName, const TObject* Before,
                       TObject* Taken) {
  if (WaitingCount == 0 || Before == Taken) return;
  const TPropInfo* Prop = GetPropInfo(Instance, PropName);
  if (!Prop) return;
  const std::lock_guard<std::mutex> Lock(WaitingLock());
  for (TWaitingFixup& W : Waiting())
    if (!W.Failed && W.Instance == Instance && W.Prop == Prop &&
        (W.Held == Before || (W.Taken && W.Taken == Before)))
      W.Taken = Taken;
}

void ForgetGlobalFixups(const TComponent* Holder) {
  if (WaitingCount == 0) return;
  const std::lock_guard<std::mutex> Lock(WaitingLock());
  auto& L = Waiting();
  L.erase(std::remove_if(L.begin(), L.end(),
                         [Holder](const TWaitingFixup& W) { return W.Component == Holder; }),
          L.end());
  // A stand-in freed is no stand-in any more: a component made later at its address is the
  // program's own choice, not one the module arriving may replace.
  for (TWaitingFixup& W : L)
    if (W.Taken == Holder) W.Taken = nullptr;
  Counted();
}

void TReader::ReadComponentBody(TComponent* Component, const String& ClassName,
                                const String& Name) {
  if (++FDepth > MaxDepth) FormatError();
  TRestore<String> Naming(FComponentName, Name);
  TRestore<TComponent*> Reading(FComponent, Component);
  if (!SameText(ClassName, Component->ClassName()))
    throw EReadError(Format(SComponentClassMismatch, {ClassName, Component->ClassName()}));
  Component->ReadState(this);
  --FDepth;
}

void TReader::ReadData(TComponent* Component) {
  // Every root starts flat: its own properties tell whether its controls come nested.
  const bool IsRoot = Component == FRoot;
  TRestore<bool> Nesting(FNestedControls, IsRoot ? false : FNestedControls);
  ReadProperties(Component);
  // What is read nested in a component belongs to it, as it did when written; in one holding
  // the root's controls, to the root; unless the component names another owner for them.
  TComponent* ChildOwner = Component->GetChildOwner();
  if (!ChildOwner) ChildOwner = FRoot && Component->HoldsRootControls() ? FRoot : Component;
  TRestore<TComponent*> Parenting(FParent, Component);
  TRestore<TComponent*> Owning(FOwner, ChildOwner);
  // A child starts with its class name's length byte, which is never 0 (the end marker) but may
  // be any other value: it is not a value type, so EndOfList cannot be asked.
  for (Byte Next = PeekByte(); Next != vaNull; Next = PeekByte()) {
    String ChildClass, ChildName;
    ReadComponentHeader(ChildClass, ChildName);
    // One the component made and owns itself is read into, not made a second time.
    TComponent* Found = ChildOwner != Component && !ChildName.empty()
                            ? Component->FindComponent(ChildName)
                            : nullptr;
    if (!Found) Found = ChildOwner->FindComponent(ChildName);
    if (Found) {
      ReadComponentBody(Found, ChildClass, ChildName);
      continue;
    }
    // Not held yet: made by its class, the way a loading form makes what it stores.
    const TComponentFactory Make = GetComponentFactory(GetClass(ChildClass));
    if (!Make)
      throw EReadError(Format(SComponentNotFound, {ChildName.empty() ? ChildClass : ChildName}));
    TComponent* Child = Make(ChildOwner);
    // The references read into it go with it.
    const std::size_t Pending = FFixups.size();
    auto Drop = OnScopeFailure([this, &Child, Pending] {
      if (FFixups.size() > Pending) FFixups.resize(Pending);
      FreeAndNil(Child);
    });
    if (!ChildName.empty()) Child->SetName(ChildName);
    ReadComponentBody(Child, ChildClass, ChildName);
  }
  ReadListEnd();
}

// TComponent's reading of itself lives with the reader it drives.
void TComponent::ReadState(TReader* Reader) { Reader->ReadData(this); }

void TReader::ReadRootComponent(TComponent* Root) {
  ReadSignature();
  String ClassName, Name;
  ReadComponentHeader(ClassName, Name);
  ReadRoot(Root, ClassName, Name);
}

void TReader::DefineProperty(const String& Name, const TReaderProc& ReadData, const TWriterProc&,
                             bool) {
  if (FCanHandle || !ReadData || !SameText(Name, FPropName)) return;
  ReadData(this);
  FCanHandle = true;
}

void TReader::DefineBinaryProperty(const String& Name, const TStreamProc& ReadData,
                                   const TStreamProc&, bool) {
  if (FCanHandle || !ReadData || !SameText(Name, FPropName)) return;
  const std::vector<Byte> Data = ReadBinary();
  TMemoryStream S;
  if (!Data.empty()) S.WriteBuffer(Data.data(), static_cast<Int64>(Data.size()));
  S.SetPosition(0);
  ReadData(&S);
  FCanHandle = true;
}
