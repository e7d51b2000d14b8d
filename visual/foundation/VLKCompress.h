// Block stream compression: data cut into blocks, each compressed on its own (LZRW1/KH or
// zlib) and written with its length, so a reader needs only fixed-size buffers.
//
// Stream layout (32-bit little-endian): total of the bytes that follow, then per block its
// length and its bytes. The method is not recorded: a reader must know it.
//
// Reading checks everything it is given: a total or block length out of range, a copy item that
// reaches before the start of the output, a block that would produce more than a block's worth
// of bytes, a zlib block that inflates beyond its size, or more data in all than the caller's
// limit raise EReadError "Compressed stream is damaged"; nothing is read or written outside the
// buffers.
#pragma once

#include "Streams.h"

enum TVLKCompressionType { ctLZRW, ctZLib };

// Block size of ctLZRW and size of the reader's output buffer.
inline constexpr Integer MaxBufferIndex = 32781;
// Block size of ctZLib.
inline constexpr Integer MaxBufferSize = 32767;
inline constexpr Byte FLAG_Compress = 0x40;
inline constexpr Byte FLAG_Copied = 0x80;
// Slack the LZRW1/KH compressor may write past n before it falls back to the stored form.
inline constexpr Integer LZRWSlack = 6;

// What a load may produce unless its caller says otherwise, and what a save accepts: far
// below what a crafted stream of tiny blocks would inflate to.
inline constexpr Int64 VLKDefaultMaxDecompressed = Int64(64) << 20;

// Writes the next srcsize bytes of Source (from its position) as a block stream at Dest's
// position; Dest ends after the last block. More than VLKDefaultMaxDecompressed bytes raise
// EWriteError and write nothing: a default load could not read them back.
void VLKSaveCompressedStream(TStream* Source, TStream* Dest, Int64 srcsize,
                             TVLKCompressionType cType);

// Reads a block stream at Source's position and appends the data to Dest. A total beyond the
// bytes Source holds raises EReadError "Stream read error" before anything is decompressed;
// data beyond MaxSize bytes raises EReadError "Compressed stream is damaged" (Dest then holds
// what came before).
void VLKLoadCompressedStream(TStream* Source, TMemoryStream* Dest, TVLKCompressionType cType,
                             Int64 MaxSize = VLKDefaultMaxDecompressed);

// One block. Compress: Dest holds at least n + LZRWSlack bytes (LZRW) and n is at most the
// block size; returns the block length. Decompress: Dest holds at least MaxBufferIndex bytes;
// returns the number of bytes produced, or raises for a damaged block.
Integer VLKLZRWCompress(const Byte* Source, Byte* Dest, Integer n);
Integer VLKLZRWDecompress(const Byte* Source, Byte* Dest, Integer Size);
// zlib blocks: the result vector is the block / the data.
TBytes VLKZLibCompress(const Byte* Source, Integer n);
TBytes VLKZLibDecompress(const Byte* Source, Integer Size);
