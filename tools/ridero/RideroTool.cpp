#include "RideroTool.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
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
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "Container.h"
#include "Environment.h"
#include "Files.h"
#include "LocalFiles.h"
#include "RideroTexts.h"

namespace {

template <typename T, void (*F)(T*)>
struct Deleter {
  void operator()(T* p) const { F(p); }
};
void FreeBio(BIO* b) { BIO_free_all(b); }
void FreeCertStack(STACK_OF(X509)* s) { sk_X509_pop_free(s, X509_free); }
using BioPtr = std::unique_ptr<BIO, Deleter<BIO, FreeBio>>;
using CmsPtr = std::unique_ptr<CMS_ContentInfo, Deleter<CMS_ContentInfo, CMS_ContentInfo_free>>;
using X509Ptr = std::unique_ptr<X509, Deleter<X509, X509_free>>;
using KeyPtr = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY, EVP_PKEY_free>>;
using P12Ptr = std::unique_ptr<PKCS12, Deleter<PKCS12, PKCS12_free>>;
using StorePtr = std::unique_ptr<X509_STORE, Deleter<X509_STORE, X509_STORE_free>>;
using CertStackPtr = std::unique_ptr<STACK_OF(X509), Deleter<STACK_OF(X509), FreeCertStack>>;

// Iterations of the key derivation that protects a profile.
constexpr int ProfileIterations = 50000;
constexpr int KeyBits = 3072;

std::string OpenSslError() {
  unsigned long e = ERR_peek_last_error();
  ERR_clear_error();
  if (e == 0) return "unknown error";
  char buf[256];
  ERR_error_string_n(e, buf, sizeof buf);
  return buf;
}

std::string StripSuffix(std::string name, const char* suffix) {
  std::size_t n = std::strlen(suffix);
  if (name.size() > n && strcasecmp(name.c_str() + name.size() - n, suffix) == 0) name.erase(name.size() - n);
  return name;
}

// Names in a folder with an extension, without it, sorted.
std::vector<std::string> NamesWithExtension(const std::string& folder, const char* ext) {
  std::vector<std::string> out;
  if (DIR* d = ::opendir(folder.c_str())) {
    while (dirent* e = ::readdir(d)) {
      std::string n = e->d_name;
      std::size_t len = std::strlen(ext);
      if (n.size() > len && n.compare(n.size() - len, len, ext) == 0 && IsRegularFileAt(folder + "/" + n))
        out.push_back(n.substr(0, n.size() - len));
    }
    ::closedir(d);
  }
  std::sort(out.begin(), out.end());
  return out;
}

X509Ptr ReadCertificate(const std::string& path) {
  BioPtr b(BIO_new_file(path.c_str(), "rb"));
  if (!b) return nullptr;
  return X509Ptr(PEM_read_bio_X509(b.get(), nullptr, nullptr, nullptr));
}

// A read-only mapping of a whole file.
class TMappedFile {
public:
  explicit TMappedFile(const std::string& Path) {
    int fd = ::open(Path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    struct stat st;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
      void* p = ::mmap(nullptr, std::size_t(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
      if (p != MAP_FAILED) {
        FData = static_cast<const unsigned char*>(p);
        FSize = std::size_t(st.st_size);
        ::madvise(p, FSize, MADV_SEQUENTIAL);
      }
    }
    ::close(fd);
  }
  ~TMappedFile() { Close(); }
  TMappedFile(const TMappedFile&) = delete;
  TMappedFile& operator=(const TMappedFile&) = delete;
  bool Ok() const { return FData != nullptr; }
  const unsigned char* Data() const { return FData; }
  std::size_t Size() const { return FSize; }
  void Close() {
    if (FData) ::munmap(const_cast<unsigned char*>(FData), FSize);
    FData = nullptr;
  }

private:
  const unsigned char* FData = nullptr;
  std::size_t FSize = 0;
};

// Reads exactly Size bytes of a file (false when it is shorter or unreadable).
bool ReadExactly(const std::string& path, char* out, std::size_t size) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  std::size_t got = 0;
  while (got < size) {
    ssize_t n = ::read(fd, out + got, size - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += std::size_t(n);
  }
  ::close(fd);
  return got == size;
}

// A write-only BIO that appends to a std::string reserved up front: large outputs grow without
// the copy-and-wipe steps of a memory BIO.
int StringBioWrite(BIO* b, const char* data, int len) {
  static_cast<std::string*>(BIO_get_data(b))->append(data, std::size_t(len));
  return len;
}
long StringBioCtrl(BIO*, int cmd, long, void*) { return cmd == BIO_CTRL_FLUSH ? 1 : 0; }
int StringBioCreate(BIO* b) {
  BIO_set_init(b, 1);
  return 1;
}
BIO* NewStringBio(std::string& target) {
  static BIO_METHOD* method = [] {
    BIO_METHOD* m = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "string sink");
    BIO_meth_set_write(m, StringBioWrite);
    BIO_meth_set_ctrl(m, StringBioCtrl);
    BIO_meth_set_create(m, StringBioCreate);
    return m;
  }();
  BIO* b = BIO_new(method);
  if (b) BIO_set_data(b, &target);
  return b;
}

bool WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    ssize_t w = ::write(fd, data, size);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    data += w;
    size -= std::size_t(w);
  }
  return true;
}

// A temporary file beside Target; removed on destruction unless committed by a rename.
class TTempFile {
public:
  explicit TTempFile(const std::string& Target) : FTarget(Target) {
    std::size_t slash = Target.rfind('/');
    FPath = Target.substr(0, slash + 1) + "." + Target.substr(slash + 1) + ".XXXXXX";
    FFd = ::mkstemp(FPath.data());
    if (FFd < 0) FPath.clear();
  }
  ~TTempFile() {
    if (FFd >= 0) ::close(FFd);
    if (!FPath.empty()) ::unlink(FPath.c_str());
  }
  TTempFile(const TTempFile&) = delete;
  TTempFile& operator=(const TTempFile&) = delete;
  bool Ok() const { return FFd >= 0; }
  int Fd() const { return FFd; }
  const std::string& Path() const { return FPath; }
  // Ordinary permissions (mkstemp makes the file owner-only), flush to disk and close.
  bool Finish() {
    mode_t mask = ::umask(0);
    ::umask(mask);
    bool ok = ::fchmod(FFd, 0666 & ~mask) == 0 && ::fsync(FFd) == 0;
    ok = (::close(FFd) == 0) && ok;
    FFd = -1;
    return ok;
  }
  bool Commit() {
    if (::rename(FPath.c_str(), FTarget.c_str()) != 0) return false;
    FPath.clear();
    return true;
  }

private:
  std::string FTarget, FPath;
  int FFd = -1;
};

std::string CommonName(X509* cert) {
  char buf[256] = {0};
  X509_NAME_get_text_by_NID(X509_get_subject_name(cert), NID_commonName, buf, sizeof buf);
  return buf;
}

}  // namespace

std::string RideroHome() {
  if (String env = GetEnvironmentVariable(u"MORVELT_RIDERO_HOME"); !env.empty()) return StringToUtf8(env);
  std::string self = StringToUtf8(ExeName());
  if (self.empty()) return ".";
  std::size_t slash = self.rfind('/');
  return slash == 0 ? "/" : self.substr(0, slash);
}

bool IsValidToolName(const std::string& Name) {
  if (Name.empty() || Name.size() > 200) return false;
  for (unsigned char c : Name)
    if (c == '/' || c == '\\' || c == '.' || c < 0x20 || c == 0x7F) return false;
  return true;
}

TRideroTool::TRideroTool(std::string Home, std::FILE* Out) : FHome(std::move(Home)), FOut(Out) {}

void TRideroTool::Say(const char* Format, const std::string& A, const std::string& B) {
  std::fprintf(FOut, Format, A.c_str(), B.c_str());
  std::fflush(FOut);
}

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
  serial[0] &= 0x7F;
  std::unique_ptr<BIGNUM, Deleter<BIGNUM, BN_free>> bn(BN_bin2bn(serial, sizeof serial, nullptr));
  X509_set_version(cert.get(), 2);
  BN_to_ASN1_INTEGER(bn.get(), X509_get_serialNumber(cert.get()));
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -60);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 60L * 60 * 24 * 3650);
  X509_set_pubkey(cert.get(), key.get());
  X509_NAME* subject = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_NID(subject, NID_commonName, MBSTRING_UTF8,
                             reinterpret_cast<const unsigned char*>(Name.c_str()), -1, -1, 0);
  X509_set_issuer_name(cert.get(), subject);
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, cert.get(), cert.get(), nullptr, nullptr, 0);
  for (auto [nid, value] : {std::pair{NID_basic_constraints, "critical,CA:FALSE"},
                            std::pair{NID_key_usage, "critical,digitalSignature,nonRepudiation,keyEncipherment"},
                            std::pair{NID_ext_key_usage, "emailProtection"},
                            std::pair{NID_subject_key_identifier, "hash"}}) {
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    if (!ext) {
      Say(RideroTexts::KeyGenFailed, OpenSslError());
      return 1;
    }
    X509_add_ext(cert.get(), ext, -1);
    X509_EXTENSION_free(ext);
  }
  if (X509_sign(cert.get(), key.get(), EVP_sha256()) <= 0) {
    Say(RideroTexts::KeyGenFailed, OpenSslError());
    return 1;
  }
  P12Ptr p12(PKCS12_create(Password.c_str(), Name.c_str(), key.get(), cert.get(), nullptr, NID_aes_256_cbc,
                           NID_aes_256_cbc, ProfileIterations, ProfileIterations, 0));
  if (!p12) {
    Say(RideroTexts::KeyGenFailed, OpenSslError());
    return 1;
  }
  {
    TTempFile tmp(profilePath);
    BioPtr out(tmp.Ok() ? BIO_new_fd(tmp.Fd(), BIO_NOCLOSE) : nullptr);
    // The profile stays owner-only: it holds the private key.
    if (!out || i2d_PKCS12_bio(out.get(), p12.get()) <= 0 || BIO_flush(out.get()) <= 0 || ::fsync(tmp.Fd()) != 0 ||
        !tmp.Commit()) {
      Say(RideroTexts::OutputFailed, profilePath);
      return 1;
    }
  }
  {
    TTempFile tmp(certPath);
    BioPtr out(tmp.Ok() ? BIO_new_fd(tmp.Fd(), BIO_NOCLOSE) : nullptr);
    if (!out || PEM_write_bio_X509(out.get(), cert.get()) <= 0 || BIO_flush(out.get()) <= 0 || !tmp.Finish() ||
        !tmp.Commit()) {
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
int OpenProfile(TRideroTool& tool, const std::string& RawName, const std::string& Password, TProfile& Profile,
                std::string& Message, std::string& Shown) {
  std::string name = StripSuffix(RawName, ".profile");
  Shown = name;
  if (!IsValidToolName(name)) {
    Message = RideroTexts::BadName;
    return 2;
  }
  std::string path = tool.KeysFolder() + "/" + name + ".profile";
  BioPtr in(IsRegularFileAt(path) ? BIO_new_file(path.c_str(), "rb") : nullptr);
  if (!in) {
    Message = RideroTexts::ProfileMissing;
    return 1;
  }
  P12Ptr p12(d2i_PKCS12_bio(in.get(), nullptr));
  EVP_PKEY* key = nullptr;
  X509* cert = nullptr;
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

int TRideroTool::Encrypt(const std::string& ProfileName, const String& InputPattern, const String& Output,
                         const std::string& CertificateName, const std::string& Password) {
  int rc = EncryptFiles(ProfileName, InputPattern, Output, CertificateName, Password);
  if (rc != 0) {
    // Whoever runs the tool judges success by the output file alone, so an old one must not
    // survive a failed run.
    std::string output = ResolvePath(Output);
    if (!output.empty() && IsRegularFileAt(output)) ::unlink(output.c_str());
  }
  return rc;
}

int TRideroTool::EncryptFiles(const std::string& ProfileName, const String& InputPattern, const String& Output,
                              const std::string& CertificateName, const std::string& Password) {
  // Everything that can fail is checked before the output is touched.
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

  std::size_t cut = InputPattern.find_last_of(u"\\/");
  String folderText = cut == String::npos ? String() : InputPattern.substr(0, cut + 1);
  String mask = cut == String::npos ? InputPattern : InputPattern.substr(cut + 1);
  std::string folder = folderText.empty() ? ResolvePath(u".") : ResolvePath(folderText);
  if (!IsFolderAt(folder)) {
    Say(RideroTexts::InputFolderMissing, StringToUtf8(folderText));
    return 1;
  }
  std::string output = ResolvePath(Output);
  std::string outDir = output.substr(0, output.rfind('/'));
  if (outDir.empty()) outDir = "/";
  if (output.empty() || output.back() == '/' || !IsFolderAt(outDir)) {
    Say(RideroTexts::OutputFolderMissing, StringToUtf8(Output));
    return 1;
  }

  struct TInput {
    std::string Name;
    std::uint64_t Size;
  };
  std::vector<TInput> inputs;
  if (!mask.empty()) {
    const std::string outName = output.substr(output.rfind('/') + 1);
    for (const auto& n : MatchingFiles(folder, mask)) {
      std::string full = folder + "/" + n;
      // Never the output itself, nor a temporary of it.
      if (full == output || n.rfind("." + outName + ".", 0) == 0) continue;
      if (!IsSafeFileName(n) || n.size() > 255) continue;
      struct stat st;
      if (::stat(full.c_str(), &st) != 0) continue;
      inputs.push_back({n, std::uint64_t(st.st_size)});
    }
  }
  if (inputs.empty()) {
    Say(RideroTexts::NoInput, StringToUtf8(InputPattern));
    return 1;
  }

  // The package, then its detached signature and the signature's length, all encrypted.
  std::uint64_t total = 12;
  for (const auto& in : inputs) total += 2 + in.Name.size() + 8 + in.Size;
  // The crypto library takes buffer lengths as int; leave room for the signature.
  constexpr std::uint64_t MaxPackage = std::uint64_t(INT_MAX) - (1u << 20);
  if (total > MaxPackage) {
    Say(RideroTexts::InputTooLarge, std::to_string(total), std::to_string(MaxPackage));
    return 1;
  }
  std::string content;
  content.reserve(std::size_t(total) + 16384);
  content += ContainerHeader(std::uint32_t(inputs.size()));
  for (const auto& in : inputs) {
    content += ContainerEntryHeader(in.Name, in.Size);
    std::size_t at = content.size();
    content.resize(at + std::size_t(in.Size));
    if (!ReadExactly(folder + "/" + in.Name, content.data() + at, std::size_t(in.Size))) {
      Say(RideroTexts::InputUnreadable, in.Name);
      return 1;
    }
    Say(RideroTexts::Adding, in.Name);
  }
  const std::size_t packageSize = content.size();
  {
    BioPtr package(BIO_new_mem_buf(content.data(), int(packageSize)));
    CmsPtr signature(package ? CMS_sign(profile.Cert.get(), profile.Key.get(), nullptr, package.get(),
                                        CMS_BINARY | CMS_DETACHED)
                             : nullptr);
    unsigned char* der = nullptr;
    int derLen = signature ? i2d_CMS_ContentInfo(signature.get(), &der) : -1;
    if (derLen <= 0) {
      Say(RideroTexts::EncryptFailed, OpenSslError());
      return 1;
    }
    content.append(reinterpret_cast<const char*>(der), std::size_t(derLen));
    OPENSSL_free(der);
    for (int shift = 24; shift >= 0; shift -= 8) content += char((std::uint32_t(derLen) >> shift) & 0xFF);
  }

  std::unique_ptr<STACK_OF(X509), Deleter<STACK_OF(X509), FreeCertStack>> recipients(sk_X509_new_null());
  sk_X509_push(recipients.get(), X509_dup(recipient.get()));
  CmsPtr envelope;
  {
    BioPtr plain(BIO_new_mem_buf(content.data(), int(content.size())));
    envelope.reset(plain ? CMS_encrypt(recipients.get(), plain.get(), EVP_aes_256_cbc(), CMS_BINARY) : nullptr);
  }
  OPENSSL_cleanse(content.data(), content.size());
  std::string().swap(content);
  if (!envelope) {
    Say(RideroTexts::EncryptFailed, OpenSslError());
    return 1;
  }
  TTempFile tmp(output);
  BioPtr file(tmp.Ok() ? BIO_new_fd(tmp.Fd(), BIO_NOCLOSE) : nullptr);
  if (!file || i2d_CMS_bio(file.get(), envelope.get()) <= 0 || BIO_flush(file.get()) <= 0 || !tmp.Finish() ||
      !tmp.Commit()) {
    Say(RideroTexts::OutputFailed, StringToUtf8(Output));
    return 1;
  }
  Say(RideroTexts::Encrypted, std::to_string(inputs.size()), StringToUtf8(Output));
  return 0;
}

int TRideroTool::Decrypt(const std::string& ProfileName, const String& Input, const String& OutputFolder,
                         const std::string& Password) {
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
  std::string outDir = ResolvePath(OutputFolder);
  while (outDir.size() > 1 && outDir.back() == '/') outDir.pop_back();
  if (outDir.empty() || !IsFolderAt(outDir)) {
    Say(RideroTexts::OutputFolderMissing, StringToUtf8(OutputFolder));
    return 1;
  }

  // The input is parsed straight from a mapping of the file.
  TMappedFile mapped(input);
  if (!mapped.Ok()) {
    Say(RideroTexts::InputMissing, inputText);
    return 1;
  }
  const unsigned char* cursor = mapped.Data();
  CmsPtr envelope(d2i_CMS_ContentInfo(nullptr, &cursor, long(mapped.Size())));
  std::string content;
  content.reserve(mapped.Size());
  BioPtr sink(NewStringBio(content));
  if (!envelope || !sink || OBJ_obj2nid(CMS_get0_type(envelope.get())) != NID_pkcs7_enveloped ||
      !CMS_decrypt(envelope.get(), profile.Key.get(), profile.Cert.get(), nullptr, sink.get(), CMS_BINARY)) {
    ERR_clear_error();
    Say(RideroTexts::DecryptFailed, inputText);
    return 1;
  }
  envelope.reset();
  sink.reset();
  mapped.Close();
  if (content.size() > std::size_t(INT_MAX)) {  // more than the tool ever encrypts
    Say(RideroTexts::BadContainer, inputText);
    return 1;
  }

  // content = package, signature (DER), signature length (4 bytes, big-endian).
  std::size_t sigLen = 0;
  if (content.size() >= 4)
    for (int i = 4; i >= 1; --i) sigLen = (sigLen << 8) | static_cast<unsigned char>(content[content.size() - i]);
  if (content.size() < 4 || sigLen == 0 || sigLen > content.size() - 4) {
    Say(RideroTexts::NotSigned, inputText);
    return 1;
  }
  const std::size_t packageSize = content.size() - 4 - sigLen;
  cursor = reinterpret_cast<const unsigned char*>(content.data() + packageSize);
  CmsPtr signature(d2i_CMS_ContentInfo(nullptr, &cursor, long(sigLen)));
  if (!signature || OBJ_obj2nid(CMS_get0_type(signature.get())) != NID_pkcs7_signed) {
    ERR_clear_error();
    Say(RideroTexts::NotSigned, inputText);
    return 1;
  }

  // The signers one trusts are the certificates in the work folder.
  StorePtr store(X509_STORE_new());
  for (const auto& name : NamesWithExtension(WorkFolder(), ".crt"))
    if (X509Ptr c = ReadCertificate(WorkFolder() + "/" + name + ".crt")) X509_STORE_add_cert(store.get(), c.get());
  X509_STORE_set_flags(store.get(), X509_V_FLAG_PARTIAL_CHAIN);
  X509_STORE_set_purpose(store.get(), X509_PURPOSE_ANY);
  BioPtr signedPart(BIO_new_mem_buf(content.data(), int(packageSize)));
  if (!signedPart || !CMS_verify(signature.get(), nullptr, store.get(), signedPart.get(), nullptr, CMS_BINARY)) {
    ERR_clear_error();
    Say(RideroTexts::VerifyFailed, inputText);
    return 1;
  }
  if (STACK_OF(X509)* signers = CMS_get0_signers(signature.get())) {
    for (int i = 0; i < sk_X509_num(signers); ++i) Say(RideroTexts::SignedBy, CommonName(sk_X509_value(signers, i)));
    sk_X509_free(signers);
  }

  std::vector<TContainerEntry> entries;
  if (!ParseContainer(std::string_view(content.data(), packageSize), entries)) {
    Say(RideroTexts::BadContainer, inputText);
    return 1;
  }
  std::vector<std::string> seen;
  for (const auto& e : entries) {
    if (!IsSafeFileName(e.Name) || std::find(seen.begin(), seen.end(), e.Name) != seen.end()) {
      Say(RideroTexts::UnsafeName, inputText, e.Name);
      return 1;
    }
    seen.push_back(e.Name);
  }
  // Every file goes to a temporary first; only when all are written do they take their names.
  std::vector<std::unique_ptr<TTempFile>> temps;
  for (const auto& e : entries) {
    auto t = std::make_unique<TTempFile>(outDir + "/" + e.Name);
    if (!t->Ok() || !WriteAll(t->Fd(), e.Data.data(), e.Data.size()) || !t->Finish()) {
      Say(RideroTexts::OutputFailed, outDir + "/" + e.Name);
      return 1;
    }
    temps.push_back(std::move(t));
  }
  for (std::size_t i = 0; i < temps.size(); ++i) {
    if (!temps[i]->Commit()) {
      Say(RideroTexts::OutputFailed, outDir + "/" + entries[i].Name);
      return 1;
    }
    Say(RideroTexts::Adding, entries[i].Name);
  }
  Say(RideroTexts::Decrypted, std::to_string(entries.size()), StringToUtf8(OutputFolder));
  return 0;
}

int TRideroTool::List() {
  Say(RideroTexts::ListProfiles);
  for (const auto& n : NamesWithExtension(KeysFolder(), ".profile")) Say(RideroTexts::ListItem, n);
  Say(RideroTexts::ListCertificates);
  for (const auto& n : NamesWithExtension(WorkFolder(), ".crt")) Say(RideroTexts::ListItem, n);
  return 0;
}
