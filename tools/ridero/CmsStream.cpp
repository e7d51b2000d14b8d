/*
 * Seals data into an enveloped structure that holds a signed one, and opens such a file as a
 * stream without keeping its content in memory. TSealingStream stacks two streaming CMS BIOs:
 * bytes written go through the signed layer, whose output is encrypted by the envelope layer and
 * written to the caller's BIO. OpenSealed reverses this with two TBerReader passes. The outer pass
 * copies the envelope header to recover the content key, then feeds the encrypted content through
 * a custom source BIO into the decrypting chain. The inner pass reads the signed structure from
 * that plaintext, digests the content while passing it to the sink, and collects the rest into a
 * detached SignedData transcript.
 */
#include "CmsStream.h"

#include <openssl/err.h>
#include <openssl/evp.h>

#include <memory>

#include "BerReader.h"

namespace {

constexpr std::size_t ChunkSize = 64 * 1024;
constexpr int MaxDigests = 8;

struct TCmsFree {
  void operator()(CMS_ContentInfo* p) const { CMS_ContentInfo_free(p); }
};
struct TBioFreeAll {
  void operator()(BIO* p) const { BIO_free_all(p); }
};
struct TCertsFree {
  void operator()(STACK_OF(X509) * p) const { sk_X509_pop_free(p, X509_free); }
};
struct TStoreCtxFree {
  void operator()(X509_STORE_CTX* p) const { X509_STORE_CTX_free(p); }
};
using CmsPtr = std::unique_ptr<CMS_ContentInfo, TCmsFree>;
using BioPtr = std::unique_ptr<BIO, TBioFreeAll>;

// Frees the filters pushed onto Stop (Top first), leaving Stop and what lies under it.
void FreeUpTo(BIO* Top, BIO* Stop) {
  while (Top && Top != Stop) {
    // BIO_pop unlinks Top from the rest, so BIO_free releases that filter alone.
    BIO* next = BIO_pop(Top);
    BIO_free(Top);
    Top = next;
  }
}

CmsPtr ParseDer(const std::string& Bytes) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(Bytes.data());
  // Null when the bytes are not a valid structure.
  return CmsPtr(d2i_CMS_ContentInfo(nullptr, &p, long(Bytes.size())));
}

std::string CommonName(X509* Cert) {
  char buf[256] = {0};
  X509_NAME_get_text_by_NID(X509_get_subject_name(Cert), NID_commonName, buf, sizeof buf);
  return buf;
}

// A source BIO giving the content of an element that a TBerReader is positioned on.
int ContentRead(BIO* B, char* Out, int Size) {
  // The BIO's data is the reader itself and is not owned, so the reader must outlive every read of
  // this BIO.
  auto* reader = static_cast<TBerReader*>(BIO_get_data(B));
  long n = reader->ReadContent(reinterpret_cast<unsigned char*>(Out), std::size_t(Size));
  return n < 0 ? -1 : int(n);
}
// Flush answers success; every other control reports 0.
long ContentCtrl(BIO*, int Cmd, long, void*) { return Cmd == BIO_CTRL_FLUSH ? 1 : 0; }
int ContentCreate(BIO* B) {
  BIO_set_init(B, 1);
  return 1;
}
BIO* NewContentBio(TBerReader& Reader) {
  // Created once on first use and shared by every content BIO.
  static BIO_METHOD* method = [] {
    BIO_METHOD* m = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "cms content");
    BIO_meth_set_read(m, ContentRead);
    BIO_meth_set_ctrl(m, ContentCtrl);
    BIO_meth_set_create(m, ContentCreate);
    return m;
  }();
  BIO* b = BIO_new(method);
  if (b) BIO_set_data(b, &Reader);
  return b;
}

// Digest filters for every algorithm of a SignedData's digestAlgorithms set, over a sink that
// drops the bytes; null when none is known.
BIO* DigestChain(const std::string& Set) {
  BioPtr in(BIO_new_mem_buf(Set.data(), int(Set.size())));
  if (!in) return nullptr;
  TBerReader reader(in.get());
  BioPtr chain(BIO_new(BIO_s_null()));
  int count = 0;
  unsigned char tag;
  if (!chain || !reader.Enter(0x31, nullptr)) return nullptr;
  // Algorithms that OpenSSL does not know are skipped; at most eight known ones get a filter, and
  // the walk stops there.
  while (reader.PeekTag(tag) && count < MaxDigests) {
    std::string der;
    if (!reader.CopyElement(der)) return nullptr;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(der.data());
    X509_ALGOR* alg = d2i_X509_ALGOR(nullptr, &p, long(der.size()));
    const ASN1_OBJECT* obj = nullptr;
    if (alg) X509_ALGOR_get0(&obj, nullptr, nullptr, alg);
    const EVP_MD* md = obj ? EVP_get_digestbyobj(obj) : nullptr;
    X509_ALGOR_free(alg);
    if (!md) continue;
    BIO* filter = BIO_new(BIO_f_md());
    if (!filter || !BIO_set_md(filter, md)) {
      BIO_free(filter);
      return nullptr;
    }
    // Each filter goes on top, so data written to the chain passes every digest before the null
    // sink drops it.
    chain.reset(BIO_push(filter, chain.release()));
    ++count;
  }
  // A reader failure after some filters were built still discards the whole chain.
  return count > 0 && !reader.Failed() ? chain.release() : nullptr;
}

// Checks every signer of a detached SignedData: certificate trusted, signed attributes signed,
// digest equal to the one computed over the content in Digests.
bool VerifySigners(CMS_ContentInfo* Signed, X509_STORE* Store, BIO* Digests,
                   std::vector<std::string>& Names) {
  STACK_OF(CMS_SignerInfo)* infos = CMS_get0_SignerInfos(Signed);
  if (!infos || sk_CMS_SignerInfo_num(infos) <= 0) return false;
  // Matches each signer to a certificate carried in the structure, so that get0_algs below can
  // yield it.
  if (CMS_set1_signers_certs(Signed, nullptr, 0) < 0) return false;
  std::unique_ptr<STACK_OF(X509), TCertsFree> certs(CMS_get1_certs(Signed));
  for (int i = 0; i < sk_CMS_SignerInfo_num(infos); ++i) {
    CMS_SignerInfo* si = sk_CMS_SignerInfo_value(infos, i);
    X509* signer = nullptr;
    CMS_SignerInfo_get0_algs(si, nullptr, &signer, nullptr, nullptr);
    if (!signer) return false;
    std::unique_ptr<X509_STORE_CTX, TStoreCtxFree> ctx(X509_STORE_CTX_new());
    // The carried certificates only help build the chain; trust must come from Store, checked for
    // the S/MIME signing purpose.
    if (!ctx || !X509_STORE_CTX_init(ctx.get(), Store, signer, certs.get()) ||
        !X509_STORE_CTX_set_default(ctx.get(), "smime_sign") || X509_verify_cert(ctx.get()) <= 0)
      return false;
    // The first call checks the signature over the signed attributes. The second finds in Digests
    // the filter for the signer's algorithm and compares its value with the signed digest.
    if (CMS_SignerInfo_verify(si) <= 0 || CMS_SignerInfo_verify_content(si, Digests) <= 0)
      return false;
    // Every signer must pass; a single failure rejects the file even when the others were good.
    Names.push_back(CommonName(signer));
  }
  return true;
}

}  // namespace

// ---- TSealingStream ----

TSealingStream::~TSealingStream() { Free(); }

void TSealingStream::Free() {
  // The signed layer's filters sit on FEnvelopeIn and the envelope's filters on FOut; FOut belongs
  // to the caller and stays.
  FreeUpTo(FSignedIn, FEnvelopeIn);
  FreeUpTo(FEnvelopeIn, FOut);
  FSignedIn = FEnvelopeIn = nullptr;
  CMS_ContentInfo_free(FSigned);
  CMS_ContentInfo_free(FEnvelope);
  FSigned = FEnvelope = nullptr;
}

bool TSealingStream::Open(BIO* Out, X509* SignerCert, EVP_PKEY* SignerKey, X509* Recipient) {
  FOut = Out;
  STACK_OF(X509)* recipients = sk_X509_new_null();
  if (!recipients || !sk_X509_push(recipients, Recipient)) {
    sk_X509_free(recipients);
    return false;
  }
  // CMS_STREAM defers the encrypted content, which is produced as data goes through the BIO made
  // below.
  FEnvelope = CMS_encrypt(recipients, nullptr, EVP_aes_256_cbc(), CMS_BINARY | CMS_STREAM);
  sk_X509_free(recipients);
  // The envelope says what it holds: a signed structure.
  if (!FEnvelope || !CMS_set1_eContentType(FEnvelope, OBJ_nid2obj(NID_pkcs7_signed))) return false;
  FEnvelopeIn = BIO_new_CMS(Out, FEnvelope);
  if (!FEnvelopeIn) return false;
  // CMS_PARTIAL yields an unfinished structure, so the signer can be added before streaming
  // starts.
  FSigned = CMS_sign(nullptr, nullptr, nullptr, nullptr, CMS_BINARY | CMS_PARTIAL | CMS_STREAM);
  if (!FSigned || !CMS_add1_signer(FSigned, SignerCert, SignerKey, EVP_sha256(), CMS_BINARY))
    return false;
  FSignedIn = BIO_new_CMS(FEnvelopeIn, FSigned);
  return FSignedIn != nullptr;
}

bool TSealingStream::Write(const void* Data, std::size_t Size) {
  const char* p = static_cast<const char*>(Data);
  while (Size > 0) {
    // BIO_write takes an int, so a 3 GiB buffer goes out as three writes of 1 GiB.
    int n = int(std::min<std::size_t>(Size, 1u << 30));
    if (!FSignedIn || BIO_write(FSignedIn, p, n) != n) return false;
    p += n;
    Size -= std::size_t(n);
  }
  return true;
}

bool TSealingStream::Finish() {
  // Flushing the top of the chain closes the signed layer (its signature goes into the
  // envelope), then the envelope (last cipher block, closing marks), then the output.
  bool ok = FSignedIn && BIO_flush(FSignedIn) > 0;
  // Free runs on failure too; after Finish, Write always fails because FSignedIn is null.
  Free();
  return ok;
}

// ---- OpenSealed ----

TOpenResult OpenSealed(BIO* In, EVP_PKEY* Key, X509* Cert, X509_STORE* Store, TContentSink& Sink,
                       std::vector<std::string>& Signers) {
  Signers.clear();
  // The envelope up to its encrypted content: enough to recover the content key.
  TBerReader outer(In);
  std::string head;
  unsigned char tag = 0;
  // Enters ContentInfo, copies its contentType, then enters the [0] wrapper and EnvelopedData; the
  // loop then copies version, recipient infos and any optional parts up to EncryptedContentInfo.
  bool ok = outer.Enter(0x30, &head) && outer.CopyElement(head) && outer.Enter(0xA0, &head) &&
            outer.Enter(0x30, &head);
  while (ok && outer.PeekTag(tag) && tag != 0x30) ok = outer.CopyElement(head);
  ok = ok && !outer.Failed() && outer.Enter(0x30, &head) && outer.CopyElement(head) &&
       outer.CopyElement(head) && outer.PeekTag(tag) && (tag == 0x80 || tag == 0xA0);
  if (!ok) return TOpenResult::NotForUs;
  // Four containers were entered and each was written open-ended, so eight zero bytes close them,
  // giving a structure without encrypted content that still serves to unwrap the key.
  CmsPtr envelope = ParseDer(head + std::string(8, '\0'));
  if (!envelope || OBJ_obj2nid(CMS_get0_type(envelope.get())) != NID_pkcs7_enveloped ||
      !CMS_decrypt_set1_pkey(envelope.get(), Key, Cert) || !outer.BeginContent()) {
    ERR_clear_error();
    return TOpenResult::NotForUs;
  }
  BIO* source = NewContentBio(outer);
  // Reads of plain pull ciphertext from the outer reader through source and decrypt it.
  BIO* plain = source ? CMS_dataInit(envelope.get(), source) : nullptr;
  if (!plain) {
    BIO_free(source);
    ERR_clear_error();
    return TOpenResult::NotForUs;
  }
  std::unique_ptr<BIO, void (*)(BIO*)> plainChain(plain, [](BIO* b) { BIO_free_all(b); });

  // The signed layer up to its content.
  TBerReader inner(plain);
  std::string signedPart, digestSet;
  ok = inner.Enter(0x30, &signedPart) && inner.CopyElement(signedPart) &&
       inner.Enter(0xA0, &signedPart) && inner.Enter(0x30, &signedPart);
  while (ok && inner.PeekTag(tag) && tag != 0x30) {
    std::string element;
    ok = inner.CopyElement(element);
    // Only the digestAlgorithms set (tag 0x31) is kept apart, to build the digest filters.
    if (tag == 0x31) digestSet = element;
    signedPart += element;
  }
  ok = ok && !inner.Failed() && inner.Enter(0x30, &signedPart) && inner.CopyElement(signedPart) &&
       inner.PeekTag(tag) && tag == 0xA0 && inner.Enter(0xA0, nullptr) && inner.BeginContent();
  BioPtr digests(ok ? DigestChain(digestSet) : nullptr);
  if (!digests) {
    ERR_clear_error();
    return TOpenResult::NotSigned;
  }

  // The content: digested and handed on as it comes.
  std::vector<unsigned char> buffer(ChunkSize);
  long n;
  while ((n = inner.ReadContent(buffer.data(), buffer.size())) > 0) {
    if (BIO_write(digests.get(), buffer.data(), int(n)) != int(n)) return TOpenResult::NotSigned;
    // The sink gets each piece before any signature is checked, so a later BadSignature comes
    // after all the content was delivered.
    if (!Sink.Content(buffer.data(), std::size_t(n))) return TOpenResult::SinkFailed;
  }
  // What follows: the signer information, then the end of both layers and of the file.
  ok = n == 0 && inner.Leave(nullptr) && inner.Leave(&signedPart) && inner.Leave(&signedPart) &&
       inner.Leave(&signedPart) && inner.Leave(&signedPart) && inner.AtEnd();
  // A positive cipher status means the final block decrypted with valid padding; the four outer
  // leaves then close EncryptedContentInfo, EnvelopedData, [0] and ContentInfo.
  ok = ok && BIO_get_cipher_status(plain) > 0 && !outer.Failed() && outer.Leave(nullptr) &&
       outer.Leave(nullptr) && outer.Leave(nullptr) && outer.Leave(nullptr) && outer.AtEnd();
  if (!ok) {
    ERR_clear_error();
    return TOpenResult::NotSigned;
  }
  CmsPtr signedData = ParseDer(signedPart);
  if (!signedData || OBJ_obj2nid(CMS_get0_type(signedData.get())) != NID_pkcs7_signed ||
      !VerifySigners(signedData.get(), Store, digests.get(), Signers)) {
    ERR_clear_error();
    // Names gathered before a failing signer are dropped.
    Signers.clear();
    return TOpenResult::BadSignature;
  }
  return TOpenResult::Ok;
}
