// The encryption tool's work: key profiles, certificates, encryption and decryption.
//
// Tool folder layout:
//   RideroCmd, cryptacmd       the command-line programs
//   ridero.exe                 marker the program finds the folder by (a link to RideroCmd)
//   _data/keys/<name>.profile  a key profile: PKCS#12 (RSA key and its certificate), key and
//                              certificate bags encrypted with AES-256-CBC under the profile
//                              password (PBKDF2), MAC under the same password
//   _data/work/<name>.crt      certificates of peers (and of one's own profiles), PEM; they are
//                              the recipients one encrypts to and the signers one trusts
//
// An encrypted file (".enc", ".vds", ".dss", whatever its name) is written and read as a
// stream, in one pass and fixed buffers whatever its size:
//
//   ContentInfo envelopedData                 CMS, BER, open-ended lengths
//     recipient: RSA key transport to the recipient's certificate (issuer and serial)
//     content encryption: AES-256-CBC; content type signedData
//     encrypted content, in pieces:
//       ContentInfo signedData                CMS, BER, open-ended lengths
//         digest SHA-256; the signer's certificate included; signed attributes (content
//         type, signing time, message digest)
//         content (id-data), in pieces: the package of files (Container.h)
//         signer information, after the content: its digest is computed on the same pass
//
// Decryption verifies the signer against the certificates of _data/work and only then lets
// the files take their places (ToolFiles.h): all of them or none.
#pragma once

#include <cstdio>
#include <string>

#include "System.h"

class TRideroTool {
public:
  // Home is the tool folder (Linux path); Out receives the console text.
  TRideroTool(std::string Home, std::FILE* Out);

  int GenKey(const std::string& Name, const std::string& Password);
  // InputPattern is a folder immediately followed by a mask ("C:\in\*.txt"). The output
  // appears only when encryption succeeded; a failure leaves whatever had that name as it was.
  int Encrypt(const std::string& Profile, const String& InputPattern, const String& Output,
              const std::string& Certificate, const std::string& Password);
  int Decrypt(const std::string& Profile, const String& Input, const String& OutputFolder,
              const std::string& Password);
  int List();
  // Takes back what a killed decryption left half-delivered in OutputFolder (as any run into
  // that folder does first), without a profile or password; says so when there was one.
  int TakeBack(const String& OutputFolder);

  std::string KeysFolder() const { return FHome + "/_data/keys"; }
  std::string WorkFolder() const { return FHome + "/_data/work"; }

private:
  void Say(const char* Format, const std::string& A = std::string(),
           const std::string& B = std::string());
  std::string FHome;
  std::FILE* FOut;
};

// The tool folder: $MORVELT_RIDERO_HOME when set, else the folder of the running program.
std::string RideroHome();
// A profile or certificate name as the program passes it: not empty, no separator, no dot.
bool IsValidToolName(const std::string& Name);
