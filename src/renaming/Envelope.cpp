#include "renaming/Envelope.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>

namespace rivanome
{
namespace
{

constexpr int kMaxEnvelopeLevels = 4;
// Constructed pieces inside constructed pieces; real signers use one level.
constexpr int kMaxPieceDepth = 16;
constexpr std::size_t kUnbounded = std::numeric_limits<std::size_t>::max();

constexpr unsigned char kTagInteger = 0x02;
constexpr unsigned char kTagOctetString = 0x04;
constexpr unsigned char kTagOid = 0x06;
constexpr unsigned char kTagSequence = 0x10;
constexpr unsigned char kTagSet = 0x11;
constexpr unsigned char kTagContext0 = 0x00;
constexpr unsigned char kClassUniversal = 0x00;
constexpr unsigned char kClassContext = 0x80;
// 1.2.840.113549.1.7.2, id-signedData.
constexpr std::string_view kSignedDataOid = "\x2A\x86\x48\x86\xF7\x0D\x01\x07\x02";

enum class TStatus
{
    Ok,
    Cut,       // the bytes end first: a file cut short, or the part of it that was read
    Malformed, // not BER, or not the structure expected
};

struct THeader
{
    unsigned char cls = 0;
    bool constructed = false;
    unsigned char number = 0;
    bool indefinite = false;
    std::size_t valueAt = 0;
    std::size_t end = 0; // one past the value; kUnbounded when indefinite
};

// Reads BER over bytes that may stop anywhere; never looks past them.
class TBerReader
{
public:
    explicit TBerReader(std::string_view bytes) : fBytes(bytes) {}

    // The next header, which must fit inside a parent ending at parentEnd.
    TStatus ReadHeader(std::size_t parentEnd, THeader& header)
    {
        if (fPos >= parentEnd)
            return TStatus::Malformed;
        if (fPos + 2 > fBytes.size())
            return TStatus::Cut;
        const auto tag = static_cast<unsigned char>(fBytes[fPos]);
        const auto first = static_cast<unsigned char>(fBytes[fPos + 1]);
        fPos += 2;
        if (fPos > parentEnd)
            return TStatus::Malformed;
        header.cls = tag & 0xC0;
        header.constructed = (tag & 0x20) != 0;
        header.number = tag & 0x1F;
        if (header.number == 0x1F)
            return TStatus::Malformed; // high tag numbers occur nowhere in a SignedData's head
        header.indefinite = first == 0x80;
        if (header.indefinite) {
            if (!header.constructed)
                return TStatus::Malformed;
            header.valueAt = fPos;
            header.end = kUnbounded;
            return TStatus::Ok;
        }
        std::size_t length = first;
        if (first > 0x80) {
            const std::size_t count = first & 0x7F;
            if (count > sizeof(std::size_t))
                return TStatus::Malformed;
            if (fPos + count > fBytes.size())
                return TStatus::Cut;
            length = 0;
            for (std::size_t i = 0; i < count; ++i) {
                if (length > (kUnbounded >> 8))
                    return TStatus::Malformed;
                length = (length << 8) | static_cast<unsigned char>(fBytes[fPos + i]);
            }
            fPos += count;
        }
        if (fPos > parentEnd || length > parentEnd - fPos)
            return TStatus::Malformed;
        header.valueAt = fPos;
        header.end = fPos + length;
        return TStatus::Ok;
    }

    // Reads the next header and checks its class, form and number.
    TStatus Expect(std::size_t parentEnd, unsigned char cls, bool constructed, unsigned char number, THeader& header)
    {
        const TStatus status = ReadHeader(parentEnd, header);
        if (status != TStatus::Ok)
            return status;
        if (header.cls != cls || header.constructed != constructed || header.number != number)
            return TStatus::Malformed;
        return TStatus::Ok;
    }

    // Consumes the end-of-contents octets of an indefinite value when they come next.
    TStatus AtEndOfContents(bool& atEnd)
    {
        if (fPos + 2 > fBytes.size())
            return TStatus::Cut;
        atEnd = fBytes[fPos] == '\0' && fBytes[fPos + 1] == '\0';
        if (atEnd)
            fPos += 2;
        return TStatus::Ok;
    }

    // Moves past the value of header.
    TStatus Skip(const THeader& header, int depth)
    {
        if (!header.indefinite) {
            if (header.end > fBytes.size())
                return TStatus::Cut;
            fPos = header.end;
            return TStatus::Ok;
        }
        if (depth > kMaxPieceDepth)
            return TStatus::Malformed;
        for (;;) {
            bool atEnd = false;
            TStatus status = AtEndOfContents(atEnd);
            if (status != TStatus::Ok || atEnd)
                return status;
            THeader child;
            status = ReadHeader(kUnbounded, child);
            if (status == TStatus::Ok)
                status = Skip(child, depth + 1);
            if (status != TStatus::Ok)
                return status;
        }
    }

    // Appends the octets of an OCTET STRING, primitive or cut into pieces.
    TStatus ReadOctets(const THeader& header, int depth, std::string& content)
    {
        if (!header.constructed) {
            const std::size_t available = std::min(header.end, fBytes.size()) - fPos;
            content.append(fBytes.substr(fPos, available));
            fPos += available;
            return header.end > fBytes.size() ? TStatus::Cut : TStatus::Ok;
        }
        if (depth > kMaxPieceDepth)
            return TStatus::Malformed;
        for (;;) {
            if (header.indefinite) {
                bool atEnd = false;
                const TStatus status = AtEndOfContents(atEnd);
                if (status != TStatus::Ok || atEnd)
                    return status;
            } else if (fPos == header.end) {
                return TStatus::Ok;
            }
            THeader piece;
            TStatus status = ReadHeader(header.end, piece);
            if (status != TStatus::Ok)
                return status;
            if (piece.cls != kClassUniversal || piece.number != kTagOctetString)
                return TStatus::Malformed;
            status = ReadOctets(piece, depth + 1, content);
            if (status != TStatus::Ok)
                return status;
        }
    }

    std::string_view Value(const THeader& header) const
    {
        return fBytes.substr(header.valueAt, std::min(header.end, fBytes.size()) - header.valueAt);
    }

private:
    std::string_view fBytes;
    std::size_t fPos = 0;
};

// ContentInfo { signedData, [0] SignedData { version, digestAlgorithms, EncapsulatedContentInfo { type,
// [0] OCTET STRING } ... } }: the signed content is all in the first few dozen bytes, before the
// certificates and signatures.
TStatus ReadSignedContent(std::string_view bytes, std::string& content)
{
    TBerReader ber(bytes);
    THeader contentInfo, type, explicit0, signedData, version, digests, encap, encapType, encap0, octets;
    const bool headOk = ber.Expect(kUnbounded, kClassUniversal, true, kTagSequence, contentInfo) == TStatus::Ok &&
                        ber.Expect(contentInfo.end, kClassUniversal, false, kTagOid, type) == TStatus::Ok &&
                        ber.Value(type) == kSignedDataOid && ber.Skip(type, 0) == TStatus::Ok &&
                        ber.Expect(contentInfo.end, kClassContext, true, kTagContext0, explicit0) == TStatus::Ok &&
                        ber.Expect(explicit0.end, kClassUniversal, true, kTagSequence, signedData) == TStatus::Ok &&
                        ber.Expect(signedData.end, kClassUniversal, false, kTagInteger, version) == TStatus::Ok &&
                        ber.Skip(version, 0) == TStatus::Ok &&
                        ber.Expect(signedData.end, kClassUniversal, true, kTagSet, digests) == TStatus::Ok &&
                        ber.Skip(digests, 0) == TStatus::Ok &&
                        ber.Expect(signedData.end, kClassUniversal, true, kTagSequence, encap) == TStatus::Ok &&
                        ber.Expect(encap.end, kClassUniversal, false, kTagOid, encapType) == TStatus::Ok &&
                        ber.Skip(encapType, 0) == TStatus::Ok &&
                        ber.Expect(encap.end, kClassContext, true, kTagContext0, encap0) == TStatus::Ok &&
                        ber.ReadHeader(encap0.end, octets) == TStatus::Ok && octets.cls == kClassUniversal &&
                        octets.number == kTagOctetString;
    if (!headOk)
        return TStatus::Malformed;
    std::string got;
    const TStatus status = ber.ReadOctets(octets, 0, got);
    if (status != TStatus::Malformed)
        content = std::move(got);
    return status;
}

// Base64 digit values; kNotBase64 for other bytes, kBlank for blanks and line breaks.
constexpr signed char kNotBase64 = -1;
constexpr signed char kBlank = -2;
constexpr std::array<signed char, 256> kBase64Values = [] {
    std::array<signed char, 256> values{};
    values.fill(kNotBase64);
    constexpr std::string_view kDigits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (std::size_t i = 0; i < kDigits.size(); ++i)
        values[static_cast<unsigned char>(kDigits[i])] = static_cast<signed char>(i);
    for (const char blank : {' ', '\t', '\r', '\n'})
        values[static_cast<unsigned char>(blank)] = kBlank;
    return values;
}();

bool IsBlank(char c)
{
    return kBase64Values[static_cast<unsigned char>(c)] == kBlank;
}

// Decodes base64 text up to its padding or the first other character; blanks and line breaks anywhere are
// skipped (lines need not hold whole groups), a leading "-----BEGIN ...-----" line too.
std::string DecodeBase64(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && IsBlank(text[i]))
        ++i;
    if (text.substr(i).starts_with("-----BEGIN")) {
        const std::size_t lineEnd = text.find('\n', i);
        i = lineEnd == std::string_view::npos ? text.size() : lineEnd + 1;
    }
    std::string bytes((text.size() - i) / 4 * 3 + 3, '\0');
    char* out = bytes.data();
    std::uint32_t group = 0;
    int digits = 0;
    for (; i < text.size(); ++i) {
        const signed char value = kBase64Values[static_cast<unsigned char>(text[i])];
        if (value < 0) {
            if (value == kBlank)
                continue;
            break;
        }
        group = (group << 6) | static_cast<std::uint32_t>(value);
        if (++digits == 4) {
            *out++ = static_cast<char>(group >> 16);
            *out++ = static_cast<char>(group >> 8);
            *out++ = static_cast<char>(group);
            group = 0;
            digits = 0;
        }
    }
    // A last group of two or three digits holds one or two bytes.
    if (digits >= 2)
        *out++ = static_cast<char>(group >> (digits == 2 ? 4 : 10));
    if (digits == 3)
        *out++ = static_cast<char>(group >> 2);
    bytes.resize(static_cast<std::size_t>(out - bytes.data()));
    return bytes;
}

// One envelope, binary or base64, with every content byte the bytes hold (the next level may need them).
TStatus OpenOneEnvelope(std::string_view bytes, std::string& content)
{
    const TStatus status = ReadSignedContent(bytes, content);
    if (status != TStatus::Malformed)
        return status;
    // A binary envelope starts with 0x30, so its base64 text starts with "M" (after blanks and armour).
    const std::size_t first = bytes.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos || (bytes[first] != 'M' && bytes[first] != '-'))
        return TStatus::Malformed;
    return ReadSignedContent(DecodeBase64(bytes), content);
}

} // namespace

TEnvelope OpenEnvelope(std::string_view bytes, std::size_t limit, std::string& content)
{
    std::string inner;
    TStatus status = OpenOneEnvelope(bytes, inner);
    if (status == TStatus::Malformed)
        return TEnvelope::None;
    for (int level = 1; level < kMaxEnvelopeLevels; ++level) {
        std::string deeper;
        const TStatus deeperStatus = OpenOneEnvelope(inner, deeper);
        if (deeperStatus == TStatus::Malformed)
            break;
        inner = std::move(deeper);
        status = deeperStatus;
    }
    const bool cutShort = status == TStatus::Cut && inner.size() < limit;
    if (inner.size() > limit)
        inner.resize(limit);
    content = std::move(inner);
    return cutShort ? TEnvelope::CutShort : TEnvelope::Whole;
}

} // namespace rivanome
