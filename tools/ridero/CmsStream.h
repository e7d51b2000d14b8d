// Signing and encrypting, decrypting and verifying, as streams through fixed buffers.
//
// An encrypted file is a CMS EnvelopedData (RSA key transport to the recipient's certificate,
// AES-256-CBC) whose content is a CMS SignedData (SHA-256, the signer's certificate included)
// whose content is the package. Both are written as they are produced, in the open-ended
// (indefinite-length) BER form with the content in pieces, so neither side ever holds more
// than a buffer of it. Either layer can also be read by any CMS implementation.
#pragma once

#include <openssl/cms.h>
#include <openssl/x509.h>

#include <string>
#include <vector>

// Signs and encrypts what is written to it, into Out.
class TSealingStream {
public:
  TSealingStream() = default;
  ~TSealingStream();
  TSealingStream(const TSealingStream&) = delete;
  TSealingStream& operator=(const TSealingStream&) = delete;

  // Out is not owned and must outlive the stream.
  bool Open(BIO* Out, X509* SignerCert, EVP_PKEY* SignerKey, X509* Recipient);
  bool Write(const void* Data, std::size_t Size);
  // Writes the signature and closes both layers; false on failure.
  bool Finish();

private:
  void Free();
  BIO* FOut = nullptr;
  BIO* FEnvelopeIn = nullptr;  // writing here encrypts
  BIO* FSignedIn = nullptr;    // writing here digests, then encrypts
  CMS_ContentInfo* FEnvelope = nullptr;
  CMS_ContentInfo* FSigned = nullptr;
};

// Receives the verified layer's content while it is read; its signature is checked only at
// the end, so whatever is done with the content must be undone unless Open succeeds.
class TContentSink {
public:
  virtual ~TContentSink() = default;
  virtual bool Content(const unsigned char* Data, std::size_t Size) = 0;
};

enum class TOpenResult { Ok, NotForUs, NotSigned, SinkFailed, BadSignature };

// Reads an encrypted file from In, decrypts it with Key/Cert, hands the content to Sink and
// verifies the signature against the trusted certificates in Store. Signers gets the common
// names of the signers when the result is Ok.
TOpenResult OpenSealed(BIO* In, EVP_PKEY* Key, X509* Cert, X509_STORE* Store, TContentSink& Sink,
                       std::vector<std::string>& Signers);
