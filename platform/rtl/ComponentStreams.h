// Component streams: TWriter writes values, properties and components to a stream and TReader
// reads them back, through 4096-byte buffers.
//
// The encoding (this system's own; all numbers little-endian). Every value starts with a
// one-byte TValueType:
//   vaNull        0   end of a list (of values, properties, components or collection items)
//   vaList        1   values follow up to vaNull
//   vaInt8        2   1 byte      vaInt16  3   2 bytes     vaInt32  4   4 bytes
//   vaInt64       5   8 bytes     (integers take the smallest form that holds them)
//   vaDouble      6   8-byte IEEE double
//   vaString      7   Cardinal byte count, then UTF-8
//   vaIdent       8   UInt8 byte count, then UTF-8 (enumeration names, property names' values)
//   vaFalse       9   vaTrue  10
//   vaNil        11   no object
//   vaBinary     12   Cardinal byte count, then the bytes
//   vaSet        13   identifiers (UInt8 count + UTF-8 each) up to an empty one
//   vaCollection 14   items follow, each a list of properties ended by vaNull; vaNull ends it
// Property names are written bare (UInt8 count + UTF-8); an empty name ends the properties.
// A stream of a component starts with the signature "MVC1", then the component:
//   component header  class name and component name as bare names
//   properties        name + value ..., ended by an empty name
//   children          the components its GetChildren names (asked with the stream's root),
//                     each a component, ended by vaNull: a form's controls nested in the
//                     controls they sit in (platform/rtl/README.md, "How a stored form nests")
// A published class property holding a persistent object is written as vaList followed by
// that object's properties (ended by an empty name); holding nothing, as vaNil.
// A class property holding a component refers to it: the reference is written as vaIdent with
// the component's name, "Owner.Name" when the component belongs to another owner than the root
// being written (a data module's connection, say); none is vaNil; an unnamed component, which
// cannot be found again, is not written.
// A sub-component (csSubComponent, created and owned by its holder) is written as a persistent
// object is. The reader keeps the names and resolves them when the whole root is read: a name
// is looked up among the root's components (the root itself by its name), an owner's name
// first as the root, one of its components or one of the components of the root's own owner
// (the other forms and modules of the program). Meanwhile every component with a pending
// reference has csFixups; a name that resolves to nothing raises EReadError "Unresolved
// reference to %s from %s.%s" after the root has loaded.
// A reference to a component of a module that is not there yet ("Module1.Conn" while no
// Module1 exists) is no error: it waits, with its holder's csFixups, until the module arrives:
// a root of that name read from its stream, or any call of GlobalFixupReferences (for a
// module made in code). The module is looked for among the components of the holder's owners,
// nearest first. A holder freed meanwhile takes its waiting references with it. While it
// waits, a form written stores the reference's name as read; a component the program sets for
// the property meanwhile stays, and the reference is then done when the module arrives.
//
// Loading: ReadRootComponent (and a ReadComponent that is not inside another) brackets the
// reading with the root's BeginLoading/EndLoading: every component read has csLoading and
// csReading, the references are resolved, csFixups is cleared, and then Loaded runs on the root
// and on every component read, in that order. A component whose reference waits for its
// module, or resolved to nothing, still has csFixups in its Loaded: it knows that it lacks part
// of its settings and starts nothing that needs them (a connect, an open). On an unresolved
// reference csFixups is cleared after the Loaded calls, and then the error is raised. A setter
// that raises while the references are set fails the reading with its error, and leaves no
// component of the root with csFixups and no reference of it waiting. A reading that fails
// still closes its bracket: a component whose reference was not set by then (the one refused,
// one not reached, one put to wait, one whose component was never made) keeps csFixups through
// its Loaded, as for an unresolved reference, and loses it afterwards.
//
// Defined properties: a class adds data that is not a published property by overriding
// TPersistent::DefineProperties and calling DefineProperty (its value written and read through
// the writer and reader) or DefineBinaryProperty (a block of bytes written through a stream,
// stored as vaBinary). HasData false leaves the property out.
#pragma once

#include <functional>
#include <vector>

#include "Objects.h"
#include "Streams.h"

enum TValueType : Byte {
  vaNull,
  vaList,
  vaInt8,
  vaInt16,
  vaInt32,
  vaInt64,
  vaDouble,
  vaString,
  vaIdent,
  vaFalse,
  vaTrue,
  vaNil,
  vaBinary,
  vaSet,
  vaCollection
};

class TReader;
class TWriter;
using TReaderProc = std::function<void(TReader*)>;
using TWriterProc = std::function<void(TWriter*)>;
using TStreamProc = std::function<void(TStream*)>;

// The buffered side shared by the reader and the writer.
class TFiler : public TObject {
  MORVELT_CLASS(TFiler, TObject)
public:
  static constexpr Integer DefaultBufSize = 4096;
  TFiler(TStream* Stream, Integer BufSize);
  ~TFiler() override = default;

  virtual void DefineProperty(const String& Name, const TReaderProc& ReadData,
                              const TWriterProc& WriteData, bool HasData) = 0;
  virtual void DefineBinaryProperty(const String& Name, const TStreamProc& ReadData,
                                    const TStreamProc& WriteData, bool HasData) = 0;
  TStream* Stream() const { return FStream; }

protected:
  // TPersistent::DefineProperties is protected; the filers reach it through here.
  static void CallDefineProperties(TPersistent* Instance, TFiler* Filer) {
    Instance->DefineProperties(Filer);
  }
  TStream* FStream;
  std::vector<Byte> FBuffer;
  Integer FBufPos = 0;
  Integer FBufEnd = 0;
};

class TWriter : public TFiler {
  MORVELT_CLASS(TWriter, TFiler)
public:
  explicit TWriter(TStream* Stream, Integer BufSize = DefaultBufSize);
  // Writes what is buffered; a writer that is not flushed loses nothing, its destructor flushes.
  ~TWriter() override;
  void FlushBuffer();

  void Write(const void* Buf, Integer Count);
  void WriteValue(TValueType Value);
  void WriteListBegin() { WriteValue(vaList); }
  void WriteListEnd() { WriteValue(vaNull); }
  void WriteCollectionBegin() { WriteValue(vaCollection); }
  void WriteInteger(Int64 Value);
  void WriteFloat(double Value);
  void WriteString(const String& Value);
  void WriteIdent(const String& Ident);
  void WriteBoolean(bool Value);
  void WriteBinary(const std::vector<Byte>& Data);
  void WriteSet(const std::vector<String>& Names);
  void WriteNil() { WriteValue(vaNil); }
  // A bare name (UInt8 count + UTF-8; at most 255 bytes).
  void WriteName(const String& Name);
  void WritePropName(const String& Name) { WriteName(Name); }
  void WriteSignature();
  void WriteComponentHeader(const String& ClassName, const String& Name);

  // The published properties that are stored, then the defined ones, then the end marker.
  void WriteProperties(TPersistent* Instance);
  // Header, properties, the children its GetChildren names (asked with the stream's root);
  // WriteRootComponent puts the signature first.
  void WriteComponent(TComponent* Component);
  void WriteRootComponent(TComponent* Root);
  // The component a stream of components starts with: the names of references are written
  // relative to it. nullptr outside WriteComponent.
  TComponent* Root() const { return FRoot; }

  void DefineProperty(const String& Name, const TReaderProc& ReadData, const TWriterProc& WriteData,
                      bool HasData) override;
  void DefineBinaryProperty(const String& Name, const TStreamProc& ReadData,
                            const TStreamProc& WriteData, bool HasData) override;

private:
  // How a reference to Component is written; empty when it cannot be found again by name.
  String ReferenceName(TComponent* Component) const;
  TComponent* FRoot = nullptr;
};

class TReader : public TFiler {
  MORVELT_CLASS(TReader, TFiler)
public:
  explicit TReader(TStream* Stream, Integer BufSize = DefaultBufSize);
  // Puts the stream back to just after what was read.
  ~TReader() override;

  // Raises EReadError "Stream read error" when the stream ends first.
  void Read(void* Buf, Integer Count);
  TValueType ReadValue();
  TValueType NextValue();  // without taking it
  bool EndOfList() { return NextValue() == vaNull; }
  void ReadListBegin() { CheckValue(vaList); }
  void ReadListEnd() { CheckValue(vaNull); }
  void ReadCollectionBegin() { CheckValue(vaCollection); }
  Int64 ReadInt64();
  Integer ReadInteger();  // raises when the value does not fit
  double ReadFloat();     // an integer is taken too
  String ReadString();
  String ReadIdent();
  bool ReadBoolean();
  std::vector<Byte> ReadBinary();
  std::vector<String> ReadSet();
  String ReadName();
  String ReadPropName() { return ReadName(); }
  void ReadSignature();
  void ReadComponentHeader(String& ClassName, String& Name);
  // Skips one value of any type (lists and collections whole).
  void SkipValue();

  // Reads properties up to the end marker into Instance: published ones by name, the rest
  // through its DefineProperties. An unknown property raises EReadError "Error reading
  // %s.%s: Property %s does not exist".
  void ReadProperties(TPersistent* Instance);
  // Reads a component written by WriteComponent into Component: the class names must agree.
  // The component reads itself through its ReadState. A child is found by its name among
  // Component's own components, then among the child owner's (Component's GetChildOwner, else
  // the root for a component that HoldsRootControls, else Component); a child that is not
  // there (an unnamed one, say) is made by its class's registered factory with that owner, and
  // freed again when reading it fails. A class without factory raises EReadError
  // "Component %s not found".
  // Outside another component's reading it is the root: see "Loading" above.
  void ReadComponent(TComponent* Component);
  void ReadRootComponent(TComponent* Root);
  TComponent* Root() const { return FRoot; }
  // What TComponent::ReadState does: the properties, then the children up to the end marker.
  void ReadData(TComponent* Component);
  // While children are read: the component they are read into, and the owner of those the
  // reader makes. Outside a component's children both are nullptr.
  TComponent* Parent() const { return FParent; }
  TComponent* Owner() const { return FOwner; }
  // Whether the root being read stores its controls nested in the controls they sit in (its
  // own properties say so); a stream written before that keeps every control flat under the
  // root, where a control takes no parent. Back to false for every root read.
  bool NestedControls() const { return FNestedControls; }
  void SetNestedControls(bool Value) { FNestedControls = Value; }

  void DefineProperty(const String& Name, const TReaderProc& ReadData, const TWriterProc& WriteData,
                      bool HasData) override;
  void DefineBinaryProperty(const String& Name, const TStreamProc& ReadData,
                            const TStreamProc& WriteData, bool HasData) override;

private:
  friend void GlobalFixupReferences();
  // A reference read but not resolved yet: the property of Instance (the component being read,
  // or an object nested in it) and the name as written.
  struct TFixup {
    TPersistent* Instance;
    const TPropInfo* Prop;
    TComponent* Component;
    String Name;
  };
  void ReadRoot(TComponent* Root, const String& ClassName, const String& Name);
  TComponent* FindReference(const String& Name) const;
  // The component an owner's name stands for, as FindReference looks for it; nullptr when it
  // is not there.
  TComponent* FindOwner(const String& OwnerName) const;
  // Resolves the pending references; answers the message of the first that resolves to nothing.
  // A reference to a module that is not there yet goes to the waiting references; one that
  // resolves to nothing is kept, marked as this reader's, until DropFailedFixups.
  String ResolveFixups();
  // Forgets the references of this reader that resolved to nothing, clears csFixups where
  // no other reference waits and tells each of their holders (ReferencesUnresolved).
  void DropFailedFixups();
  // Sets every waiting reference whose module is there now (Arrived, a root just read, or a
  // component of the holder's owners).
  static void ResolveGlobalFixups(TComponent* Arrived);
  void CheckValue(TValueType Expected);
  Byte PeekByte();
  void ReadBuffer();
  Cardinal ReadCount32();
  String ReadUtf8(Cardinal Count);
  void ReadProperty(TPersistent* Instance);
  void ReadComponentBody(TComponent* Component, const String& ClassName, const String& Name);
  void ReadPropValue(TPersistent* Instance, const TPropInfo* Prop);
  // The property being read while DefineProperties runs, and whether a definition took it.
  String FPropName;
  String FComponentName;
  TComponent* FParent = nullptr;
  TComponent* FOwner = nullptr;
  TComponent* FRoot = nullptr;
  // The root's name as the stream gives it: references to the root use it.
  String FRootName;
  // The component whose properties are being read.
  TComponent* FComponent = nullptr;
  std::vector<TFixup> FFixups;
  bool FCanHandle = false;
  bool FNestedControls = false;
  int FDepth = 0;
};

// Sets every reference that waits for a module now there (see "A reference to a component of a
// module" above): a module made in code calls it once its components are in place. A holder's
// setter that raises ends its reference (the holder is not told to start); the others are still
// set, and then the first error is raised.
void GlobalFixupReferences();
// A holder whose reference in PropName waits for its module, and which puts a component of its
// own choosing there meanwhile (Before was there, Taken is now) because it cannot run without
// one, says so here: Taken is a stand-in, not the program's choice, so the reference keeps
// waiting, a form written meanwhile names what was read, and the module arriving sets it while
// the property holds the stand-in. Nothing happens when no reference of PropName waits.
void TakenWhileWaiting(const TPersistent* Instance, const String& PropName, const TObject* Before,
                       TObject* Taken);
// Forgets the references that Holder's reading left waiting (its destructor's step).
void ForgetGlobalFixups(const TComponent* Holder);
