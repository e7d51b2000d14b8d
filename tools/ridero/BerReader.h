// Reads a CMS structure from a stream without holding its content: the small parts around the
// content are copied into a transcript (the same structure with the content left out, as a
// detached CMS structure is written), the content itself is handed out piece by piece.
//
// Containers on the way to the content are written to the transcript in the indefinite-length
// form, whatever form they had, so that leaving the content out keeps every length right.
// Tags are single bytes (low tag numbers), as everything in CMS uses.
#pragma once

#include <openssl/bio.h>

#include <cstdint>
#include <string>
#include <vector>

class TBerReader {
public:
  // Reads from Source (not owned). Limit bounds the transcript and every element copied.
  explicit TBerReader(BIO* Source, std::size_t Limit = 4u << 20);

  // Enters the next element, which must be a constructed one with this tag; its header goes to
  // Transcript (when not null) in the indefinite form.
  bool Enter(unsigned char Tag, std::string* Transcript);
  // Copies what is left of the element entered last, then leaves it; the end-of-contents mark
  // goes to Transcript (when not null).
  bool Leave(std::string* Transcript);
  // The tag of the next element in the element entered last; false at its end (or on error).
  bool PeekTag(unsigned char& Tag);
  // Copies the next element whole to Out (appended).
  bool CopyElement(std::string& Out);

  // Starts on the next element as content: an octet string, primitive or made of pieces, under
  // whatever tag. Its bytes are then read with ReadContent; nothing of it goes to a transcript.
  bool BeginContent();
  // Up to Max bytes of the content; 0 at its end, -1 on error.
  long ReadContent(unsigned char* Out, std::size_t Max);

  // True when the source has nothing more.
  bool AtEnd();
  bool Failed() const { return FFailed; }

private:
  struct THeader {
    unsigned char Tag = 0;
    bool Indefinite = false;
    std::uint64_t Length = 0;
    std::string Raw;
  };
  struct TFrame {
    bool Indefinite;
    std::uint64_t End;
  };
  bool Fill(std::size_t N);
  bool ReadHeader(THeader& H);
  bool ReadBytes(std::string* Out, std::uint64_t N);
  bool AtFrameEnd(bool& End);
  bool Fits(std::uint64_t Length) const;
  bool CopyBody(const THeader& H, std::string& Out, int Depth);
  bool Fail();

  BIO* FSource;
  std::size_t FLimit;
  std::vector<unsigned char> FBuf;
  std::size_t FHead = 0, FTail = 0;
  std::uint64_t FPos = 0;
  bool FEof = false, FFailed = false;
  std::vector<TFrame> FFrames;
  std::size_t FContentBase = 0;
  std::uint64_t FChunkLeft = 0;
  bool FInContent = false;
};
