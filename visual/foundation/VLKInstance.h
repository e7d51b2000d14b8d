// The channel to a previous instance of the same program: a per-user local socket.
//
// The first instance of a name holds an exclusive lock on "<name>.lock" and listens on
// "<name>.sock", both in a folder only the user can enter ($XDG_RUNTIME_DIR/morvelt, else
// /tmp/morvelt-<uid>, made 0700 and refused when another user owns it). A later instance finds
// the lock taken. Data travels as one frame (32-bit little-endian length, then the bytes, at most
// VLKMaxInstanceFrame bytes); the listener accepts only peers of the same user, hands the data
// to the receiver on the first instance's GUI thread and answers with one acknowledgement byte,
// so sending stays synchronous.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "System.h"

inline constexpr std::size_t VLKMaxInstanceFrame = 16u << 20;
// How long the listener waits for a whole frame (length and data) before it drops the peer:
// one deadline per frame, so a peer that trickles bytes cannot keep others waiting.
inline constexpr int VLKInstanceFrameTimeoutMs = 5000;

class TVLKInstanceChannel {
public:
  using TReceiver = std::function<void(const Byte* Data, std::size_t Size)>;

  // Takes the lock for Name when it is free (this is then the first instance).
  explicit TVLKInstanceChannel(const String& Name);
  ~TVLKInstanceChannel();
  TVLKInstanceChannel(const TVLKInstanceChannel&) = delete;
  TVLKInstanceChannel& operator=(const TVLKInstanceChannel&) = delete;

  // False when the channel could not be set up at all (no usable folder).
  bool Valid() const { return FValid; }
  bool IsPrevRunning() const { return FPrevRunning; }
  // First instance: starts listening; Receiver runs on the thread that called Listen (the GUI
  // thread) from its home queue.
  bool Listen(TReceiver Receiver);
  // Later instance: delivers the data and waits for the acknowledgement (up to TimeoutMs).
  bool Send(const void* Data, std::size_t Size, int TimeoutMs = 30000);
  const std::string& SocketPath() const { return FSocketPath; }

  // The folder the channels live in, created private to the user; empty when unusable.
  static std::string Folder();

private:
  struct TListener;
  bool FValid = false;
  bool FPrevRunning = false;
  int FLockFd = -1;
  std::string FSocketPath;
  std::unique_ptr<TListener> FListener;
};
