/*
 * Implements the single-instance channel over a Unix domain socket in a folder private to the
 * user. The constructor picks the folder and takes a non-blocking flock on the lock file, which
 * decides whether this is the first instance. Listen binds the socket and starts a thread that
 * accepts one connection at a time, checks the peer's uid, reads one length-prefixed frame under a
 * single deadline and posts the bytes to the queue of the thread that called Listen. Only after
 * that posted item has run does the listener write the one-byte acknowledgement that Send waits
 * for. The destructor stops the thread through a pipe, cancels queued items and removes the socket
 * file.
 */
#include "VLKInstance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include "Environment.h"
#include "ExceptionBoundary.h"
#include "ThreadQueue.h"
#include "Threads.h"

namespace {

bool PrivateFolder(const std::string& Dir) {
  ::mkdir(Dir.c_str(), 0700);
  struct stat St {};
  // lstat does not follow a symlink, so a link planted at this path fails the directory test. The
  // folder must also be owned by the calling user.
  if (::lstat(Dir.c_str(), &St) != 0 || !S_ISDIR(St.st_mode) || St.st_uid != ::getuid())
    return false;
  // Any group or other permission bit is stripped; if chmod fails, the folder is refused.
  if ((St.st_mode & 0077) != 0 && ::chmod(Dir.c_str(), 0700) != 0) return false;
  return true;
}

// Names become file names: anything but letters, digits, "." "_" "-" turns into "_".
std::string SafeName(const String& Name) {
  std::string S = StringToUtf8(Name), R;
  for (char C : S)
    R += (isalnum(static_cast<unsigned char>(C)) || C == '.' || C == '_' || C == '-') ? C : '_';
  // Each byte of the UTF-8 form is mapped separately, so "My App!" becomes "My_App_" and a
  // non-ASCII letter becomes several "_". The result is cut to 64 bytes, and an empty name becomes
  // "_".
  return R.empty() ? std::string("_") : R.substr(0, 64);
}

bool WriteAll(int Fd, const void* Data, std::size_t Size) {
  const char* P = static_cast<const char*>(Data);
  while (Size) {
    // MSG_NOSIGNAL makes a closed peer return an error instead of raising SIGPIPE.
    ssize_t N = ::send(Fd, P, Size, MSG_NOSIGNAL);
    if (N < 0 && errno == EINTR) continue;
    // A zero-byte send counts as failure, so the loop cannot spin forever.
    if (N <= 0) return false;
    P += N;
    Size -= static_cast<std::size_t>(N);
  }
  return true;
}

using TDeadline = std::chrono::steady_clock::time_point;

TDeadline DeadlineIn(int TimeoutMs) {
  return std::chrono::steady_clock::now() + std::chrono::milliseconds(TimeoutMs);
}

// Reads Size bytes before Deadline. The deadline holds for the whole read (a frame), not per
// piece: a peer that sends one byte now and then cannot hold the listener for longer.
bool ReadAll(int Fd, void* Data, std::size_t Size, TDeadline Deadline) {
  char* P = static_cast<char*>(Data);
  while (Size) {
    // The time left is recomputed on every pass, so all the pieces share the one deadline.
    auto Left = std::chrono::duration_cast<std::chrono::milliseconds>(
        Deadline - std::chrono::steady_clock::now());
    if (Left.count() <= 0) return false;
    pollfd Pf{Fd, POLLIN, 0};
    int R = ::poll(&Pf, 1, static_cast<int>(Left.count()));
    if (R < 0 && errno == EINTR) continue;
    if (R <= 0) return false;
    ssize_t N = ::recv(Fd, P, Size, 0);
    if (N < 0 && errno == EINTR) continue;
    // recv returning 0 means the peer closed before the whole size arrived.
    if (N <= 0) return false;
    P += N;
    Size -= static_cast<std::size_t>(N);
  }
  return true;
}

}  // namespace

struct TVLKInstanceChannel::TListener {
  int Fd = -1;
  int StopPipe[2] = {-1, -1};
  std::thread Thread;
  std::shared_ptr<THomeQueue> Home;
  TReceiver Receiver;
  std::atomic<bool> Stopping{false};

  void Run() {
    for (;;) {
      pollfd Pf[2] = {{Fd, POLLIN, 0}, {StopPipe[0], POLLIN, 0}};
      // The poll waits with no timeout; only a connection or the byte the destructor writes to
      // StopPipe wakes it.
      if (::poll(Pf, 2, -1) < 0) {
        if (errno == EINTR) continue;
        return;
      }
      if (Pf[1].revents || Stopping) return;
      if (!(Pf[0].revents & POLLIN)) continue;
      // Connections are served one after another on this thread, so a slow peer holds the others
      // back for at most one frame deadline plus the receiver's run time.
      int C = ::accept4(Fd, nullptr, nullptr, SOCK_CLOEXEC);
      if (C < 0) continue;
      Serve(C);
      ::close(C);
    }
  }

  void Serve(int C) {
    // Only the same user may talk to the program.
    ucred Cred{};
    socklen_t Len = sizeof(Cred);
    if (::getsockopt(C, SOL_SOCKET, SO_PEERCRED, &Cred, &Len) != 0 || Cred.uid != ::getuid())
      return;
    // One deadline for the whole frame.
    const TDeadline Deadline = DeadlineIn(VLKInstanceFrameTimeoutMs);
    Byte Hdr[4];
    if (!ReadAll(C, Hdr, 4, Deadline)) return;
    // The length is little-endian: bytes 0x10 0x00 0x00 0x00 give 16, and 0x00 0x01 0x00 0x00 give
    // 256.
    std::size_t Size = static_cast<std::size_t>(Hdr[0]) | static_cast<std::size_t>(Hdr[1]) << 8 |
                       static_cast<std::size_t>(Hdr[2]) << 16 |
                       static_cast<std::size_t>(Hdr[3]) << 24;
    // An oversized length is dropped before anything is allocated.
    if (Size > VLKMaxInstanceFrame) return;
    std::vector<Byte> Data(Size);
    if (Size && !ReadAll(C, Data.data(), Size, Deadline)) return;
    // The receivers run on the GUI thread; the sender waits until they are done. The state is
    // shared, so an item still running when the listener gives up finds it alive.
    struct TState {
      std::mutex M;
      std::condition_variable Cv;
      bool Done = false;
      std::vector<Byte> Data;
    };
    auto St = std::make_shared<TState>();
    St->Data = std::move(Data);
    // The receiver is copied into the posted item so that the item does not read the listener's
    // member.
    TReceiver Rcv = Receiver;
    // The item is tagged with this listener, which is the pointer the destructor passes to Cancel.
    Home->Post(
        [St, Rcv] {
          try {
            if (Rcv) Rcv(St->Data.data(), St->Data.size());
          } catch (...) {
            ReportSwallowedException(u"TVLKInstanceChannel receiver");
          }
          std::lock_guard<std::mutex> G(St->M);
          St->Done = true;
          St->Cv.notify_all();
        },
        this);
    {
      std::unique_lock<std::mutex> L(St->M);
      while (!St->Done && !Stopping) St->Cv.wait_for(L, std::chrono::milliseconds(100));
      // With no acknowledgement, the sender's ReadAll fails and Send returns false.
      if (!St->Done) return;
    }
    Byte Ack = 1;
    WriteAll(C, &Ack, 1);
  }
};

std::string TVLKInstanceChannel::Folder() {
  std::string Runtime = StringToUtf8(GetEnvironmentVariable(u"XDG_RUNTIME_DIR"));
  // XDG_RUNTIME_DIR is used only when it holds an absolute path.
  if (!Runtime.empty() && Runtime[0] == '/') {
    std::string D = Runtime + "/morvelt";
    if (PrivateFolder(D)) return D;
  }
  std::string D = "/tmp/morvelt-" + std::to_string(::getuid());
  return PrivateFolder(D) ? D : std::string();
}

TVLKInstanceChannel::TVLKInstanceChannel(const String& Name) {
  std::string Dir = Folder();
  if (Dir.empty()) return;
  std::string Base = Dir + "/" + SafeName(Name);
  FSocketPath = Base + ".sock";
  // A path that does not fit sun_path with its terminator leaves the channel invalid.
  if (FSocketPath.size() >= sizeof(sockaddr_un::sun_path)) return;
  // O_NOFOLLOW refuses a lock file that is a symlink.
  FLockFd = ::open((Base + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (FLockFd < 0) return;
  FValid = true;
  // The lock stays held while FLockFd is open, that is, until the destructor or process exit. A
  // later instance stays Valid, so it can still Send.
  if (::flock(FLockFd, LOCK_EX | LOCK_NB) != 0) {
    FPrevRunning = true;
    ::close(FLockFd);
    FLockFd = -1;
  }
}

TVLKInstanceChannel::~TVLKInstanceChannel() {
  if (FListener) {
    // The order matters. The flag and pipe byte wake the thread, the join guarantees no further
    // Post, and only then are queued items cancelled and the descriptors closed.
    FListener->Stopping = true;
    char X = 0;
    if (::write(FListener->StopPipe[1], &X, 1) < 0) {
    }
    if (FListener->Thread.joinable()) FListener->Thread.join();
    FListener->Home->Cancel(FListener.get());
    ::close(FListener->Fd);
    ::close(FListener->StopPipe[0]);
    ::close(FListener->StopPipe[1]);
    ::unlink(FSocketPath.c_str());
  }
  if (FLockFd >= 0) ::close(FLockFd);
}

bool TVLKInstanceChannel::Listen(TReceiver Receiver) {
  // Only the first instance may listen, and only once.
  if (!FValid || FPrevRunning || FListener) return false;
  auto L = std::make_unique<TListener>();
  L->Receiver = std::move(Receiver);
  L->Home = CurrentThreadQueue();
  L->Fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (L->Fd < 0) return false;
  sockaddr_un Addr{};
  Addr.sun_family = AF_UNIX;
  std::strncpy(Addr.sun_path, FSocketPath.c_str(), sizeof(Addr.sun_path) - 1);
  // The lock says no other instance is listening: a socket file left behind is stale.
  ::unlink(FSocketPath.c_str());
  // With umask 0077, bind creates the socket file for the owner only; the old mask is restored
  // right after.
  mode_t Old = ::umask(0077);
  bool Ok = ::bind(L->Fd, reinterpret_cast<sockaddr*>(&Addr), sizeof(Addr)) == 0 &&
            ::listen(L->Fd, 8) == 0;
  ::umask(Old);
  if (!Ok || ::pipe2(L->StopPipe, O_CLOEXEC) != 0) {
    ::close(L->Fd);
    return false;
  }
  TListener* Raw = L.get();
  // The thread holds a raw pointer; the destructor joins it before the listener is freed.
  L->Thread = std::thread([Raw] { Raw->Run(); });
  FListener = std::move(L);
  return true;
}

bool TVLKInstanceChannel::Send(const void* Data, std::size_t Size, int TimeoutMs) {
  // An oversized frame is refused before any connection is made.
  if (!FValid || Size > VLKMaxInstanceFrame) return false;
  int Fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (Fd < 0) return false;
  sockaddr_un Addr{};
  Addr.sun_family = AF_UNIX;
  std::strncpy(Addr.sun_path, FSocketPath.c_str(), sizeof(Addr.sun_path) - 1);
  bool Ok = ::connect(Fd, reinterpret_cast<sockaddr*>(&Addr), sizeof(Addr)) == 0;
  if (Ok) {
    ucred Cred{};
    socklen_t Len = sizeof(Cred);
    // A socket owned by another user is refused before any data is written to it.
    Ok = ::getsockopt(Fd, SOL_SOCKET, SO_PEERCRED, &Cred, &Len) == 0 && Cred.uid == ::getuid();
  }
  // Size 300 is sent as 0x2C 0x01 0x00 0x00.
  Byte Hdr[4] = {static_cast<Byte>(Size), static_cast<Byte>(Size >> 8),
                 static_cast<Byte>(Size >> 16), static_cast<Byte>(Size >> 24)};
  Byte Ack = 0;
  // TimeoutMs bounds only the wait for the acknowledgement, which must be exactly 1; the writes
  // themselves may block.
  Ok = Ok && WriteAll(Fd, Hdr, 4) && (Size == 0 || WriteAll(Fd, Data, Size)) &&
       ReadAll(Fd, &Ack, 1, DeadlineIn(TimeoutMs)) && Ack == 1;
  ::close(Fd);
  return Ok;
}
