#ifndef RIVANOME_RENAMING_ENVELOPE_H
#define RIVANOME_RENAMING_ENVELOPE_H

#include <cstddef>
#include <string>
#include <string_view>

// The signed envelope of a .p7m invoice: a CMS SignedData in DER or BER, or base64 text of one.
namespace rivanome
{

// How much of a file the envelope reader looks at, at most, for a head of headBytes: enough for that head
// inside a few levels of base64 and nested envelopes (32768 bytes for a 10240-byte head).
constexpr std::size_t EnvelopeReadBytes(std::size_t headBytes)
{
    return headBytes * 16 / 5;
}

enum class TEnvelope
{
    None,     // not a signed envelope
    Whole,    // the content up to its end or to the limit
    CutShort, // the bytes end before the content does
};

// When bytes (the start of a file, possibly cut short) hold a signed envelope, puts the first limit bytes
// of its signed content into content, as far as bytes reach. Opens base64 text (with or without line
// breaks and armour lines) and envelopes inside envelopes, a few levels deep. Returns None, content
// untouched, when bytes do not decode as an envelope (no signed content, a malformed header or piece).
TEnvelope OpenEnvelope(std::string_view bytes, std::size_t limit, std::string& content);

} // namespace rivanome

#endif
