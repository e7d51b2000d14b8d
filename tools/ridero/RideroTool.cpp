/*
 * Carries out the tool's commands: key generation, encryption, decryption, taking back an
 * interrupted delivery, and listing. GenKey writes a password-protected PKCS#12 profile and a PEM
 * certificate, each through a temporary committed into place. Encrypt streams the package header,
 * entry headers and file bytes through a TSealingStream. That stream writes into a BIO chain
 * ending in a custom BIO over a temporary output file. Decrypt builds a trust store from the work
 * folder's certificates. OpenSealed feeds the content to TUnpacker, which parses it and writes
 * files into a TDeliveryFolder; the files are delivered only once everything succeeded.
 */
#include "RideroTool.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "CmsStream.h"
#include "Container.h"
#include "Environment.h"
#include "FileIO.h"
#include "Files.h"
#include "LocalFiles.h"
#include "RideroTexts.h"
#include "ToolFiles.h"

namespace {

// Adapts a C free function to unique_ptr, so each OpenSSL object is released on every early
// return.
template <typename T, void (*F)(T*)>
struct Deleter {
  void operator()(T* p) const { F(p); }
};
// BIO_free_all releases a whole chain, so the buffer BIO pushed over the output BIO in Encrypt
// frees both.
void FreeBio(BIO* b) { BIO_free_all(b); }
using BioPtr = std::unique_ptr<BIO, Deleter<BIO, FreeBio>>;
using X509Ptr = std::unique_ptr<X509, Deleter<X509, X509_free>>;
using KeyPtr = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY, EVP_PKEY_free>>;
using P12Ptr = std::unique_ptr<PKCS12, Deleter<PKCS12, PKCS12_free>>;
using StorePtr = std::unique_ptr<X509_STORE, Deleter<X509_STORE, X509_STORE_free>>;

// Iterations of the key derivation that protects a profile.
constexpr int ProfileIterations = 50000;
constexpr int KeyBits = 3072;

// Takes the most recent error and clears the whole queue, so a later report never shows a stale
// error.
std::string OpenSslError() {
  unsigned long e = ERR_peek_last_error();
  ERR_clear_error();
  if (e == 0) return "unknown error";
  char buf[256];
  ERR_error_string_n(e, buf, sizeof buf);
  return buf;
}

// Case-insensitive, and only when something remains: "A.PROFILE" gives "A", while ".profile" is
// kept and later refused by IsValidToolName for its dot.
std::string StripSuffix(std::string name, const char* suffix) {
  std::size_t n = std::strlen(suffix);
  if (name.size() > n && strcasecmp(name.c_str() + name.size() - n, suffix) == 0)
    name.erase(name.size() - n);
  return name;
}

// Names in a folder with an extension, without it, sorted.
std::vector<std::string> NamesWithExtension(const std::string& folder, const char* ext) {
  std::vector<std::string> out;
  if (DIR* d = ::opendir(folder.c_str())) {
    while (dirent* e = ::readdir(d)) {
      std::string n = e->d_name;
      std::size_t len = std::strlen(ext);
      // Unlike StripSuffix, the match is case-sensitive. The name must be longer than the
      // extension, and entries failing IsRegularFileAt are left out.
      if (n.size() > len && n.compare(n.size() - len, len, ext) == 0 &&
          IsRegularFileAt(folder + "/" + n))
        out.push_back(n.substr(0, n.size() - len));
    }
    ::closedir(d);
  }
  // readdir gives no order; sorting makes List output and trust-store loading repeatable.
  std::sort(out.begin(), out.end());
  return out;
}

// The output of an encryption as the end of a BIO chain: every write goes through the
// temporary file, which keeps why a write failed (a full disk is not an OpenSSL error).
int OutputWrite(BIO* B, const char* Data, int Size) {
  // The data pointer is the TOutputFile that NewOutputBio set; it must outlive the BIO.
  auto* out = static_cast<ToolFiles::TOutputFile*>(BIO_get_data(B));
  if (Size <= 0) return 0;
  // Either the full Size or -1: a partial write is never reported back to OpenSSL.
  return out->Write(Data, std::size_t(Size)) ? Size : -1;
}
// Only flush is acknowledged; every other control answers 0, since this BIO holds no bytes of its
// own.
long OutputCtrl(BIO*, int Cmd, long, void*) { return Cmd == BIO_CTRL_FLUSH ? 1 : 0; }
// Marks the BIO initialised; BIO_write refuses an uninitialised BIO, so without this no write
// would reach OutputWrite.
int OutputCreate(BIO* B) {
  BIO_set_init(B, 1);
  return 1;
}
BIO* NewOutputBio(ToolFiles::TOutputFile& Out) {
  // The method is built once per process on first use and shared by every output BIO.
  static BIO_METHOD* method = [] {
    BIO_METHOD* m = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "ridero output");
    BIO_meth_set_write(m, OutputWrite);
    BIO_meth_set_ctrl(m, OutputCtrl);
    BIO_meth_set_create(m, OutputCreate);
    return m;
  }();
  BIO* b = BIO_new(method);
  // The BIO keeps a pointer to Out, not a copy.
  if (b) BIO_set_data(b, &Out);
  return b;
}

X509Ptr ReadCertificate(const std::string& path) {
  BioPtr b(BIO_new_file(path.c_str(), "rb"));
  if (!b) return nullptr;
  // Reads the first PEM certificate; a missing file and unreadable content both give null.
  return X509Ptr(PEM_read_bio_X509(b.get(), nullptr, nullptr, nullptr));
}

}  // namespace

// A non-empty environment variable wins. Otherwise the executable's folder is used: "/" for a
// program at the root, and "." when the executable name is unknown.
std::string RideroHome() {
  if (String env = GetEnvironmentVariable(u"MORVELT_RIDERO_HOME"); !env.empty())
    return StringToUtf8(env);
  std::string self = StringToUtf8(ExeName());
  if (self.empty()) return ".";
  std::size_t slash = self.rfind('/');
  return slash == 0 ? "/" : self.substr(0, slash);
}

// Stricter than IsSafeFileName: any dot is refused and the length is capped at 200 bytes.
bool IsValidToolName(const std::string& Name) {
  if (Name.empty() || Name.size() > 200) return false;
  for (unsigned char c : Name)
    if (c == '/' || c == '\\' || c == '.' || c < 0x20 || c == 0x7F) return false;
  return true;
}

TRideroTool::TRideroTool(std::string Home, std::FILE* Out) : FHome(std::move(Home)), FOut(Out) {}

// The flush sends each message out at once rather than leaving it in the stream's buffer.
void TRideroTool::Say(const char* Format, const std::string& A, const std::string& B) {
  std::fprintf(FOut, Format, A.c_str(), B.c_str());
  std::fflush(FOut);
}

// Both target names are checked to be free before any key is generated. The profile is committed
// first, then the certificate.
int TRideroTool::GenKey(const std::string& RawName, const std::string& Password) {
  std::string Name = StripSuffix(RawName, ".profile");
  if (!IsValidToolName(Name)) {
    Say(RideroTexts::BadName, Name);
    return 2;
  }
  std::string profilePath = KeysFolder() + "/" + Name + ".profile";
  std::string certPath = WorkFolder() + "/" + Name + ".crt";
  if (IsRegularFileAt(profilePath)) {
    Say(RideroTexts::ProfileExists, Name);
    return 1;
  }
  if (IsRegularFileAt(certPath)) {
    Say(RideroTexts::CertificateExists, Name);
    return 1;
  }
  ::mkdir((FHome + "/_data").c_str(), 0755);
  ::mkdir(KeysFolder().c_str(), 0700);
  ::mkdir(WorkFolder().c_str(), 0755);

  KeyPtr key(EVP_RSA_gen(KeyBits));
  X509Ptr cert(X509_new());
  if (!key || !cert) {
    Say(RideroTexts::KeyGenFailed, OpenSslError());
    return 1;
  }
  unsigned char serial[16];
  RAND_bytes(serial, sizeof serial);
  // A 128-bit random serial with the top bit cleared, so the DER integer stays positive.
  serial[0] &= 0x7F;
  std::unique_ptr<BIGNUM, Deleter<BIGNUM, BN_free>> bn(BN_bin2bn(serial, sizeof serial, nullptr));
  X509_set_version(cert.get(), 2);
  BN_to_ASN1_INTEGER(bn.get(), X509_get_serialNumber(cert.get()));
  // Valid from one minute back, allowing for a slightly slow clock, to 3650 days ahead
  // (315,360,000 seconds).
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -60);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 60L * 60 * 24 * 3650);
  X509_set_pubkey(cert.get(), key.get());
  X509_NAME* subject = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_NID(subject, NID_commonName, MBSTRING_UTF8,
                             reinterpret_cast<const unsigned char*>(Name.c_str()), -1, -1, 0);
  // Issuer equals subject: the certificate is self-signed.
  X509_set_issuer_name(cert.get(), subject);
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, cert.get(), cert.get(), nullptr, nullptr, 0);
  // The usages match both roles: signing packages (digitalSignature, nonRepudiation) and receiving
  // the content key by RSA transport (keyEncipherment).
  for (auto [nid, value] :
       {std::pair{NID_basic_constraints, "critical,CA:FALSE"},
        std::pair{NID_key_usage, "critical,digitalSignature,nonRepudiation,keyEncipherment"},
        std::pair{NID_ext_key_usage, "emailProtection"},
        std::pair{NID_subject_key_identifier, "hash"}}) {
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    if (!ext) {
      Say(RideroTexts::KeyGenFailed, OpenSslError());
      return 1;
    }
    X509_add_ext(cert.get(), ext, -1);
    // X509_add_ext stores its own copy, so this one is freed each round.
    X509_EXTENSION_free(ext);
  }
  if (X509_sign(cert.get(), key.get(), EVP_sha256()) <= 0) {
    Say(RideroTexts::KeyGenFailed, OpenSslError());
    return 1;
  }
  // Key and certificate are both protected with AES-256-CBC, using the same iteration count for
  // key derivation and MAC; Name becomes the friendly name.
  P12Ptr p12(PKCS12_create(Password.c_str(), Name.c_str(), key.get(), cert.get(), nullptr,
                           NID_aes_256_cbc, NID_aes_256_cbc, ProfileIterations, ProfileIterations,
                           0));
  if (!p12) {
    Say(RideroTexts::KeyGenFailed, OpenSslError());
    return 1;
  }
  {
    ToolFiles::TOutputFile tmp;
    // BIO_NOCLOSE leaves the descriptor with the TOutputFile, which still needs it for Commit.
    BioPtr out(tmp.Create(KeysFolder()) ? BIO_new_fd(tmp.Fd(), BIO_NOCLOSE) : nullptr);
    // The profile stays owner-only: it holds the private key.
    if (!out || i2d_PKCS12_bio(out.get(), p12.get()) <= 0 || BIO_flush(out.get()) <= 0 ||
        !tmp.Commit(profilePath, true)) {
      Say(RideroTexts::OutputFailed, profilePath);
      return 1;
    }
  }
  {
    ToolFiles::TOutputFile tmp;
    BioPtr out(tmp.Create(WorkFolder()) ? BIO_new_fd(tmp.Fd(), BIO_NOCLOSE) : nullptr);
    // If the certificate cannot be written, the already committed profile is removed so the pair
    // stays together and a retry does not stop at ProfileExists.
    if (!out || PEM_write_bio_X509(out.get(), cert.get()) <= 0 || BIO_flush(out.get()) <= 0 ||
        !tmp.Commit(certPath)) {
      ::unlink(profilePath.c_str());
      Say(RideroTexts::OutputFailed, certPath);
      return 1;
    }
  }
  Say(RideroTexts::Generated, Name + ".profile", Name + ".crt");
  return 0;
}

namespace {

struct TProfile {
  KeyPtr Key;
  X509Ptr Cert;
};

// Opens a profile; returns the exit code of the failure, or 0.
int OpenProfile(TRideroTool& tool, const std::string& RawName, const std::string& Password,
                TProfile& Profile, std::string& Message, std::string& Shown) {
  // Shown is set first, so every failure message names the profile without its suffix.
  std::string name = StripSuffix(RawName, ".profile");
  Shown = name;
  if (!IsValidToolName(name)) {
    Message = RideroTexts::BadName;
    return 2;
  }
  std::string path = tool.KeysFolder() + "/" + name + ".profile";
  // Only a regular file is opened; a folder of that name counts as missing.
  BioPtr in(IsRegularFileAt(path) ? BIO_new_file(path.c_str(), "rb") : nullptr);
  if (!in) {
    Message = RideroTexts::ProfileMissing;
    return 1;
  }
  P12Ptr p12(d2i_PKCS12_bio(in.get(), nullptr));
  EVP_PKEY* key = nullptr;
  X509* cert = nullptr;
  // Whatever was handed out is freed on any failure, including a parse that gives no key or no
  // certificate. The queue is cleared so only this message reports it.
  if (!p12 || !PKCS12_parse(p12.get(), Password.c_str(), &key, &cert, nullptr) || !key || !cert) {
    EVP_PKEY_free(key);
    X509_free(cert);
    ERR_clear_error();
    Message = RideroTexts::ProfileLocked;
    return 1;
  }
  Profile.Key.reset(key);
  Profile.Cert.reset(cert);
  return 0;
}

}  // namespace

int TRideroTool::Encrypt(const std::string& ProfileName, const String& InputPattern,
                         const String& Output, const std::string& CertificateName,
                         const std::string& Password) {
  // Everything that can fail is checked before anything is written; a failure leaves the
  // output's name exactly as it was (it may be somebody else's file).
  std::string output = ResolvePath(Output);
  const std::size_t slash = output.rfind('/');
  // "/x" gives the folder "/" rather than an empty string. With no slash outDir is the whole text,
  // but the checks below refuse that case before it is used.
  const std::string outDir = slash == 0 ? std::string(1, '/') : output.substr(0, slash);
  // What a killed run left in the output's folder goes first, whatever becomes of this run.
  if (!output.empty() && slash != std::string::npos && IsFolderAt(outDir))
    ToolFiles::RemoveStaleTemporaries(outDir);
  TProfile profile;
  std::string message, shown;
  if (int rc = OpenProfile(*this, ProfileName, Password, profile, message, shown)) {
    Say(message.c_str(), shown);
    return rc;
  }
  std::string certName = StripSuffix(CertificateName, ".crt");
  if (!IsValidToolName(certName)) {
    Say(RideroTexts::BadName, certName);
    return 2;
  }
  std::string certPath = WorkFolder() + "/" + certName + ".crt";
  if (!IsRegularFileAt(certPath)) {
    Say(RideroTexts::CertificateMissing, certName);
    return 1;
  }
  X509Ptr recipient = ReadCertificate(certPath);
  if (!recipient) {
    Say(RideroTexts::CertificateBad, certName);
    return 1;
  }

  // Splits at the last separator of either kind: "in\*.txt" gives folder "in\" and mask "*.txt";
  // with no separator the whole pattern is the mask, applied in the current folder.
  std::size_t cut = InputPattern.find_last_of(u"\\/");
  String folderText = cut == String::npos ? String() : InputPattern.substr(0, cut + 1);
  String mask = cut == String::npos ? InputPattern : InputPattern.substr(cut + 1);
  std::string folder = folderText.empty() ? ResolvePath(u".") : ResolvePath(folderText);
  if (!IsFolderAt(folder)) {
    Say(RideroTexts::InputFolderMissing, StringToUtf8(folderText));
    return 1;
  }
  // The output must name a file inside an existing folder: an empty text, a trailing slash or no
  // folder part is refused.
  if (output.empty() || slash == std::string::npos || output.back() == '/' || !IsFolderAt(outDir)) {
    Say(RideroTexts::OutputFolderMissing, StringToUtf8(Output));
    return 1;
  }

  // The inputs: every matching file but the output itself (by identity, however the paths are
  // written) and the tool's own temporaries. A file whose name cannot travel fails the run:
  // skipping it would let the caller's clean-up delete it unsent.
  struct stat outSt;
  // The output is excluded by device and inode, so it is skipped however its path is spelled.
  bool outExists = ::stat(output.c_str(), &outSt) == 0;
  std::vector<std::string> inputs;
  if (!mask.empty()) {
    for (const auto& n : MatchingFiles(folder, mask)) {
      if (ToolFiles::IsTemporaryName(n)) continue;
      struct stat st;
      if (outExists && ::stat((folder + "/" + n).c_str(), &st) == 0 && st.st_dev == outSt.st_dev &&
          st.st_ino == outSt.st_ino)
        continue;
      // The reader accepts names of at most 255 bytes, so longer ones cannot travel.
      if (!IsSafeFileName(n) || n.size() > 255) {
        Say(RideroTexts::Unpackable, n);
        return 1;
      }
      inputs.push_back(n);
    }
  }
  if (inputs.empty()) {
    Say(RideroTexts::NoInput, StringToUtf8(InputPattern));
    return 1;
  }

  // One pass: each file is read in pieces, packed, digested for the signature and encrypted
  // straight into the temporary output.
  ToolFiles::TOutputFile tmp;
  // The temporary sits in the output's own folder, so Commit can rename it into place there.
  if (!tmp.Create(outDir)) {
    Say(RideroTexts::OutputWriteFailed, StringToUtf8(Output), std::strerror(errno));
    return 1;
  }
  BioPtr file(NewOutputBio(tmp));
  // A 256 KiB buffer in front of the output BIO gathers the layers' small writes into large ones.
  BIO* buffered = file ? BIO_new(BIO_f_buffer()) : nullptr;
  if (!buffered || BIO_set_write_buffer_size(buffered, 256 * 1024) <= 0) {
    // buffered is not in the chain yet, so it is freed alone; file frees the output BIO.
    BIO_free(buffered);
    Say(RideroTexts::OutputFailed, StringToUtf8(Output));
    return 1;
  }
  // From here file owns the whole chain: the buffer first, then the output BIO.
  file.reset(BIO_push(buffered, file.release()));
  TSealingStream seal;
  if (!seal.Open(file.get(), profile.Cert.get(), profile.Key.get(), recipient.get())) {
    Say(RideroTexts::EncryptFailed, OpenSslError());
    return 1;
  }
  // The count is fixed before any file is read, so any input that later cannot be read fails the
  // run.
  std::string header = ContainerHeader(std::uint32_t(inputs.size()));
  bool written = seal.Write(header.data(), header.size());
  std::vector<char> buffer(256 * 1024);
  for (std::size_t i = 0; written && i < inputs.size(); ++i) {
    const std::string& name = inputs[i];
    int fd = ::open((folder + "/" + name).c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st;
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      if (fd >= 0) ::close(fd);
      Say(RideroTexts::InputUnreadable, name);
      return 1;
    }
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    // The size written into the entry header comes from fstat; the loop must then deliver exactly
    // that many bytes.
    std::uint64_t left = std::uint64_t(st.st_size);
    header = ContainerEntryHeader(name, left);
    written = seal.Write(header.data(), header.size());
    while (written && left > 0) {
      long n = ToolFiles::ReadSome(fd, buffer.data(),
                                   std::size_t(std::min<std::uint64_t>(left, buffer.size())));
      // A read error or early end leaves left above zero, and the check after the loop reports
      // that as InputChanged.
      if (n <= 0) break;
      written = seal.Write(buffer.data(), std::size_t(n));
      left -= std::uint64_t(n);
      tmp.StartWriteBack();
    }
    // The size went ahead of the bytes: a file that shrank or grew meanwhile cannot be packed.
    bool changed = left > 0 || ToolFiles::ReadSome(fd, buffer.data(), 1) != 0;
    ::close(fd);
    // Only when writing still worked; a failed write is reported after the loop instead.
    if (written && changed) {
      Say(RideroTexts::InputChanged, name);
      return 1;
    }
    if (written) Say(RideroTexts::Adding, name);
  }
  if (!written || !seal.Finish()) {
    // A nonzero tmp.Error() means a system write failed, such as a full disk, rather than OpenSSL.
    if (tmp.Error() != 0) {
      ERR_clear_error();
      Say(RideroTexts::OutputWriteFailed, StringToUtf8(Output), std::strerror(tmp.Error()));
    } else {
      Say(RideroTexts::EncryptFailed, OpenSslError());
    }
    return 1;
  }
  // Releases the BIO chain, which points into tmp, before tmp is committed.
  file.reset();
  // Encrypted payment data is for its owner only, whatever the umask.
  if (!tmp.Commit(output, true)) {
    Say(RideroTexts::OutputWriteFailed, StringToUtf8(Output), std::strerror(tmp.Error()));
    return 1;
  }
  Say(RideroTexts::Encrypted, std::to_string(inputs.size()), StringToUtf8(Output));
  return 0;
}

namespace {

// Unpacks the verified layer's content into the delivery folder as it is decrypted.
class TUnpacker : public TContentSink, public TPackageSink {
public:
  explicit TUnpacker(ToolFiles::TDeliveryFolder& Folder) : FFolder(Folder) {}
  // EndFile sets FFd to -1, so only a file left open by a failure is closed here.
  ~TUnpacker() override {
    if (FFd >= 0) ::close(FFd);
  }
  bool Content(const unsigned char* Data, std::size_t Size) override {
    if (FReader.Feed(reinterpret_cast<const char*>(Data), Size)) return true;
    // A sink refusal has already set its own message; otherwise the reader found the package
    // malformed.
    if (!FReader.SinkFailed()) FMessage = RideroTexts::BadContainer;
    return false;
  }
  bool BeginFile(const std::string& Name, std::uint64_t) override {
    FName = Name;
    // Names are judged here because the reader passes them through unjudged.
    if (!IsSafeFileName(Name)) {
      FMessage = RideroTexts::UnsafeName;
      return false;
    }
    FFd = FFolder.CreateFile(Name);
    if (FFd < 0) {
      // EEXIST from CreateFile means the package named this file before.
      if (errno == EEXIST)
        FMessage = RideroTexts::DuplicateName;
      else
        WriteFailed();
    }
    return FFd >= 0;
  }
  bool FileData(const char* Data, std::size_t Size) override {
    if (FFolder.Write(FFd, Data, Size)) return true;
    WriteFailed();
    return false;
  }
  bool EndFile() override {
    bool ok = FFolder.FinishFile(FFd, FName);
    FFd = -1;
    ++FCount;
    if (!ok) WriteFailed();
    return ok;
  }
  // Feed succeeding does not mean the package ended; Decrypt asks this after OpenSealed.
  bool Complete() const { return FReader.Finish(); }
  const char* Message() const { return FMessage; }
  const std::string& Name() const { return FName; }
  std::size_t Count() const { return FCount; }
  // Why a file could not be written (OutputWriteFailed).
  int Error() const { return FError; }

private:
  void WriteFailed() {
    // errno can be 0 after a failure that set none; EIO is used then so strerror still names an
    // error.
    FError = errno != 0 ? errno : EIO;
    FMessage = RideroTexts::OutputWriteFailed;
  }
  ToolFiles::TDeliveryFolder& FFolder;
  TPackageReader FReader{*this};
  int FFd = -1;
  std::string FName;
  // BadContainer is kept for a refusal that no other message explained.
  const char* FMessage = RideroTexts::BadContainer;
  int FError = 0;
  std::size_t FCount = 0;
};

}  // namespace

int TRideroTool::Decrypt(const std::string& ProfileName, const String& Input,
                         const String& OutputFolder, const std::string& Password) {
  // Trailing slashes are dropped, but a lone "/" is kept.
  std::string outDir = ResolvePath(OutputFolder);
  while (outDir.size() > 1 && outDir.back() == '/') outDir.pop_back();
  // A delivery a kill interrupted is taken back by any next run into that folder, from its
  // journal alone: before the profile is even opened.
  if (!outDir.empty() && IsFolderAt(outDir)) ToolFiles::RemoveStaleTemporaries(outDir);
  TProfile profile;
  std::string message, shown;
  if (int rc = OpenProfile(*this, ProfileName, Password, profile, message, shown)) {
    Say(message.c_str(), shown);
    return rc;
  }
  std::string inputText = StringToUtf8(Input);
  std::string input = ResolvePath(Input);
  if (!IsRegularFileAt(input)) {
    Say(RideroTexts::InputMissing, inputText);
    return 1;
  }
  if (outDir.empty() || !IsFolderAt(outDir)) {
    Say(RideroTexts::OutputFolderMissing, StringToUtf8(OutputFolder));
    return 1;
  }
  BioPtr in(BIO_new_file(input.c_str(), "rb"));
  if (!in) {
    Say(RideroTexts::InputMissing, inputText);
    return 1;
  }
  // The signers one trusts are the certificates in the work folder.
  StorePtr store(X509_STORE_new());
  // Unreadable certificates are skipped. The store takes its own reference to each one added, so c
  // can be freed at the end of the round.
  for (const auto& name : NamesWithExtension(WorkFolder(), ".crt"))
    if (X509Ptr c = ReadCertificate(WorkFolder() + "/" + name + ".crt"))
      X509_STORE_add_cert(store.get(), c.get());
  // With partial chains, any certificate in the store counts as a trust anchor, even one that is
  // not self-signed.
  X509_STORE_set_flags(store.get(), X509_V_FLAG_PARTIAL_CHAIN);
  // X509_PURPOSE_ANY accepts a signer certificate whatever purpose it declares.
  X509_STORE_set_purpose(store.get(), X509_PURPOSE_ANY);

  // The files are decrypted into a folder of their own beside the destination; they take
  // their places only once the signature over all of them holds.
  ToolFiles::TDeliveryFolder delivery;
  // Files are written beside outDir and reach their final places only in Deliver.
  if (!delivery.Create(outDir)) {
    Say(RideroTexts::OutputWriteFailed, StringToUtf8(OutputFolder), std::strerror(errno));
    return 1;
  }
  TUnpacker unpacker(delivery);
  std::vector<std::string> signers;
  // Any result but Ok returns before Deliver, so nothing reaches outDir.
  switch (
      OpenSealed(in.get(), profile.Key.get(), profile.Cert.get(), store.get(), unpacker, signers)) {
    case TOpenResult::Ok: break;
    case TOpenResult::NotForUs: Say(RideroTexts::DecryptFailed, inputText); return 1;
    case TOpenResult::NotSigned: Say(RideroTexts::NotSigned, inputText); return 1;
    case TOpenResult::BadSignature: Say(RideroTexts::VerifyFailed, inputText); return 1;
    case TOpenResult::SinkFailed:
      // Comparing pointers is enough here because FMessage is only ever set to these constants.
      if (unpacker.Message() == RideroTexts::OutputWriteFailed)
        Say(RideroTexts::OutputWriteFailed, outDir + "/" + unpacker.Name(),
            std::strerror(unpacker.Error()));
      else
        Say(unpacker.Message(), inputText, unpacker.Name());
      return 1;
  }
  // OpenSealed can succeed on a package cut short; Complete requires that the reader reached its
  // end.
  if (!unpacker.Complete()) {
    Say(RideroTexts::BadContainer, inputText);
    return 1;
  }
  for (const auto& s : signers) Say(RideroTexts::SignedBy, s);
  std::string failed, reason;
  std::vector<std::string> delivered;
  // On failure, failed names the file that could not be moved and reason gives why.
  if (!delivery.Deliver(delivered, failed, reason)) {
    // No file named: the flush before the moves failed.
    if (failed.empty())
      Say(RideroTexts::OutputWriteFailed, StringToUtf8(OutputFolder), reason);
    else
      Say(RideroTexts::MoveFailed, outDir + "/" + failed, reason);
    return 1;
  }
  // Named only now that the whole set is in place.
  for (const auto& name : delivered) Say(RideroTexts::Adding, name);
  Say(RideroTexts::Decrypted, std::to_string(unpacker.Count()), StringToUtf8(OutputFolder));
  return 0;
}

// Needs no profile or input: it only clears what an interrupted run left in the folder. Exit code
// 0 means the folder was checked, whether or not anything was found.
int TRideroTool::TakeBack(const String& OutputFolder) {
  std::string outDir = ResolvePath(OutputFolder);
  while (outDir.size() > 1 && outDir.back() == '/') outDir.pop_back();
  if (outDir.empty() || !IsFolderAt(outDir)) {
    Say(RideroTexts::OutputFolderMissing, StringToUtf8(OutputFolder));
    return 1;
  }
  if (ToolFiles::RemoveStaleTemporaries(outDir) > 0)
    Say(RideroTexts::TakenBack, StringToUtf8(OutputFolder));
  return 0;
}

// Both lists are sorted, and names are shown without their extensions.
int TRideroTool::List() {
  Say(RideroTexts::ListProfiles);
  for (const auto& n : NamesWithExtension(KeysFolder(), ".profile")) Say(RideroTexts::ListItem, n);
  Say(RideroTexts::ListCertificates);
  for (const auto& n : NamesWithExtension(WorkFolder(), ".crt")) Say(RideroTexts::ListItem, n);
  return 0;
}
