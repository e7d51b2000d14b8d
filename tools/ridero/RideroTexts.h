// What the encryption tool says on its console. No text ever carries a password.
#pragma once

namespace RideroTexts {
// Every text has at most two %s fields because Say always hands fprintf exactly two strings. This
// usage text is printed with exit code 2 for any argument list RideroCmd cannot match.
inline constexpr const char* Usage =
    "usage:\n"
    "  RideroCmd e \"<profile>\" <folder><mask> <output file> \"<certificate>\" !\"<password>\"\n"
    "  RideroCmd d \"<profile>\" <input file> <output folder> !\"<password>\"\n"
    "  RideroCmd genkey \"<name>\" !\"<password>\"\n"
    "  RideroCmd list\n";
// %s is the descriptor argument exactly as typed, so a malformed number is echoed back.
inline constexpr const char* SecretUnreadable = "Cannot read the password from descriptor %s.\n";
inline constexpr const char* CryptaUsage = "usage: cryptacmd ln crl\n";
// Has no format fields; it goes out through fputs.
inline constexpr const char* NoCrl =
    "No certificate revocation lists are configured; nothing to refresh.\n";
// Exit code 2, for profile or certificate names that IsValidToolName refuses; %s is the name after
// its suffix is stripped.
inline constexpr const char* BadName =
    "Invalid name '%s': use a name without path separators or dots.\n";
inline constexpr const char* ProfileMissing = "Key profile '%s' not found.\n";
inline constexpr const char* ProfileExists = "Key profile '%s' already exists.\n";
inline constexpr const char* CertificateExists = "Certificate '%s' already exists.\n";
// OpenProfile treats every read or parse failure alike, so one text covers both causes.
inline constexpr const char* ProfileLocked =
    "Cannot open key profile '%s': wrong password or damaged profile.\n";
inline constexpr const char* CertificateMissing = "Certificate '%s' not found.\n";
inline constexpr const char* CertificateBad = "Certificate '%s' cannot be read.\n";
inline constexpr const char* NoInput = "No input file matches '%s'.\n";
inline constexpr const char* InputFolderMissing = "Input folder '%s' not found.\n";
inline constexpr const char* InputUnreadable = "Cannot read input file '%s'.\n";
inline constexpr const char* InputMissing = "Input file '%s' not found.\n";
inline constexpr const char* OutputFolderMissing = "Output folder '%s' not found.\n";
inline constexpr const char* OutputFailed = "Cannot write output '%s'.\n";
// The second field is an strerror text from the output file, the delivery folder or the unpacker.
inline constexpr const char* OutputWriteFailed =
    "Cannot write output '%s' (%s); nothing was written.\n";
// %s is OpenSSL's last queued error, or "unknown error" when none was queued.
inline constexpr const char* EncryptFailed = "Encryption failed: %s\n";
inline constexpr const char* InputChanged =
    "Input file '%s' changed while it was read; nothing was written.\n";
inline constexpr const char* Unpackable =
    "Cannot pack '%s': its name holds a separator, \"..\" or a control character; nothing was "
    "written.\n";
// The count arrives as text from std::to_string, since Say passes only strings.
inline constexpr const char* Encrypted = "Encrypted %s file(s) into '%s'.\n";
// Printed as each file is packed when encrypting, but only after the whole set is delivered when
// decrypting.
inline constexpr const char* Adding = "  %s\n";
inline constexpr const char* DecryptFailed =
    "Cannot decrypt '%s': it is not for this profile or it is damaged.\n";
inline constexpr const char* NotSigned = "'%s' holds no signed content.\n";
inline constexpr const char* VerifyFailed =
    "Signature verification failed for '%s'; nothing was written.\n";
inline constexpr const char* SignedBy = "Signed by: %s\n";
inline constexpr const char* BadContainer = "'%s' holds damaged content; nothing was written.\n";
// Fields are the encrypted file, then the refused name.
inline constexpr const char* UnsafeName =
    "'%s' holds a file name that is not allowed ('%s'); nothing was written.\n";
inline constexpr const char* DuplicateName =
    "'%s' holds the file name '%s' twice; nothing was written.\n";
inline constexpr const char* MoveFailed = "Cannot put '%s' into place (%s); nothing was written.\n";
// Printed only when RemoveStaleTemporaries reports that something was removed.
inline constexpr const char* TakenBack =
    "An unfinished delivery into '%s' was taken back; nothing of it was kept.\n";
inline constexpr const char* Decrypted = "Decrypted %s file(s) into '%s'.\n";
inline constexpr const char* Generated = "Created key profile '%s' and certificate '%s'.\n";
inline constexpr const char* KeyGenFailed = "Key generation failed: %s\n";
inline constexpr const char* ListProfiles = "Profiles:\n";
inline constexpr const char* ListCertificates = "Certificates:\n";
inline constexpr const char* ListItem = "  %s\n";
}  // namespace RideroTexts
