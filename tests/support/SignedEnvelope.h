#ifndef RIVANOME_TESTS_SUPPORT_SIGNEDENVELOPE_H
#define RIVANOME_TESTS_SUPPORT_SIGNEDENVELOPE_H

// Small signed envelopes (CMS SignedData in DER or BER, base64) built from their parts, for tests and
// benchmarks; standard C++ only.
#include <cstddef>
#include <string>
#include <string_view>

namespace rivanome::test
{

// Tag, definite length in its shortest form, value.
inline std::string Tlv(unsigned char tag, std::string_view value)
{
    std::string out(1, static_cast<char>(tag));
    if (value.size() < 0x80) {
        out.push_back(static_cast<char>(value.size()));
    } else {
        std::string length;
        for (std::size_t n = value.size(); n > 0; n >>= 8)
            length.insert(length.begin(), static_cast<char>(n & 0xFF));
        out.push_back(static_cast<char>(0x80 | length.size()));
        out += length;
    }
    return out.append(value);
}

// Tag, indefinite length, value, end-of-contents.
inline std::string Indefinite(unsigned char tag, std::string_view value)
{
    return std::string(1, static_cast<char>(tag)) + '\x80' + std::string(value) + std::string(2, '\0');
}

// The signed content as the signers write it: one OCTET STRING, or pieces of pieceSize bytes in a
// constructed one.
inline std::string Octets(std::string_view content, std::size_t pieceSize = 0, bool indefinite = true)
{
    if (pieceSize == 0)
        return Tlv(0x04, content);
    std::string pieces;
    for (std::size_t at = 0; at < content.size(); at += pieceSize)
        pieces += Tlv(0x04, content.substr(at, pieceSize));
    return indefinite ? Indefinite(0x24, pieces) : Tlv(0x24, pieces);
}

inline const std::string kSignedDataOid = "\x2A\x86\x48\x86\xF7\x0D\x01\x07\x02";
inline const std::string kDataOid = "\x2A\x86\x48\x86\xF7\x0D\x01\x07\x01";

// A SignedData around octets (see Octets), DER-like with definite lengths or BER with indefinite ones;
// certificates (of certificateBytes) and signer infos are stand-ins of the right type.
inline std::string SignedData(const std::string& octets, bool indefinite = false,
                              const std::string& oid = kSignedDataOid, std::size_t certificateBytes = 40)
{
    auto wrap = [indefinite](unsigned char tag, const std::string& value) {
        return indefinite ? Indefinite(tag, value) : Tlv(tag, value);
    };
    const std::string digests = Tlv(0x31, Tlv(0x30, Tlv(0x06, "\x60\x86\x48\x01\x65\x03\x04\x02\x01") + Tlv(0x05, "")));
    const std::string encap = wrap(0x30, Tlv(0x06, kDataOid) + wrap(0xA0, octets));
    const std::string rest =
        Tlv(0xA0, Tlv(0x30, std::string(certificateBytes, 'C'))) + Tlv(0x31, Tlv(0x30, std::string(60, 'S')));
    return wrap(0x30, Tlv(0x06, oid) + wrap(0xA0, wrap(0x30, Tlv(0x02, "\x01") + digests + encap + rest)));
}

// Base64 text, with a line break (the given text) every lineLength characters when lineLength > 0.
inline std::string Base64(std::string_view bytes, std::size_t lineLength = 0, std::string_view lineBreak = "\r\n")
{
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        unsigned int group = static_cast<unsigned char>(bytes[i]) << 16;
        if (i + 1 < bytes.size())
            group |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        if (i + 2 < bytes.size())
            group |= static_cast<unsigned char>(bytes[i + 2]);
        text += kAlphabet[(group >> 18) & 63];
        text += kAlphabet[(group >> 12) & 63];
        text += i + 1 < bytes.size() ? kAlphabet[(group >> 6) & 63] : '=';
        text += i + 2 < bytes.size() ? kAlphabet[group & 63] : '=';
    }
    if (lineLength == 0)
        return text;
    std::string lines;
    for (std::size_t at = 0; at < text.size(); at += lineLength)
        lines.append(text.substr(at, lineLength)).append(lineBreak);
    return lines;
}

} // namespace rivanome::test

#endif
