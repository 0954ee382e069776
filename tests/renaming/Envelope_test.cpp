/*
 * Feeds OpenEnvelope signed-data envelopes built in memory from one generated XML text and
 * compares the status and the content it hands back. The helpers nest: Tlv, Octets and Indefinite
 * shape the content, SignedData wraps it, and Base64 turns the result into text, so one text can
 * be tried in many outer forms. From there the tests go from well-formed input to input that has
 * to be refused, then to envelopes cut at many lengths and to envelopes with overwritten header
 * bytes. Each test builds its own data, so no state passes between them.
 */
#include "SignedEnvelope.h"
#include "renaming/Envelope.h"
#include "renaming/MemoryStream.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace rivanome
{
namespace
{

using test::Base64;
using test::Indefinite;
using test::Octets;
using test::SignedData;
using test::Tlv;

// Content long enough to need several pieces, different at every position.
std::string Xml()
{
    std::string xml = "<?xml version=\"1.0\"?><FatturaElettronica>";
    // The running number makes the rows differ, so a lost, doubled or swapped piece changes the
    // text. The result is a little over 3000 bytes, which makes four pieces at 1000 bytes and
    // three at 1024.
    for (int i = 0; xml.size() < 3000; ++i)
        xml += "<Riga>" + std::to_string(i) + "</Riga>";
    return xml + "</FatturaElettronica>";
}

TEST(OpenEnvelope, EveryFormGivesTheSignedContent)
{
    const std::string xml = Xml();
    const std::string ber = SignedData(Octets(xml, 1000), true);
    struct Case
    {
        const char* form;
        std::string bytes;
    };
    // Tag 0x04 is a primitive OCTET STRING and 0x24 a constructed one. In the row with pieces
    // inside pieces, the first 1500 bytes sit one level deeper, as 700, 700 and 100, and the rest
    // follows as a single piece.
    const Case cases[] = {
        {"DER, one OCTET STRING", SignedData(Octets(xml))},
        {"BER indefinite, 1000-byte pieces", ber},
        {"1024-byte pieces in a definite constructed string", SignedData(Octets(xml, 1024, false), true)},
        {"pieces inside pieces",
         SignedData(Indefinite(0x24, Octets(xml.substr(0, 1500), 700) + Tlv(0x04, xml.substr(1500))))},
        {"base64 on one line", Base64(ber)},
        {"base64, CRLF every 76", Base64(ber, 76)},
        {"base64, LF every 63 (lines split the groups)", Base64(ber, 63, "\n")},
        {"armour lines", "-----BEGIN PKCS7-----\r\n" + Base64(ber, 64) + "-----END PKCS7-----\r\n"},
        {"blanks before the armour", "\n  -----BEGIN CMS-----\n" + Base64(ber, 64, "\n") + "-----END CMS-----\n"},
        {"envelope in an envelope", SignedData(Octets(ber, 1000), true)},
        {"base64 envelope in an envelope", SignedData(Octets(Base64(ber, 76)))},
        {"three levels", Base64(SignedData(Octets(SignedData(Octets(xml)), 512), true), 76)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.form);
        std::string content;
        EXPECT_EQ(OpenEnvelope(c.bytes, 100000, content), TEnvelope::Whole);
        EXPECT_EQ(content, xml);
        // The limit falls inside the second 1000-byte piece. Reaching it still counts as Whole,
        // and since content holds the full text from the first call, the result must replace it,
        // not be appended.
        EXPECT_EQ(OpenEnvelope(c.bytes, 1234, content), TEnvelope::Whole);
        EXPECT_EQ(content, xml.substr(0, 1234));
    }
}

TEST(OpenEnvelope, WhatIsNoSignedEnvelopeIsRefused)
{
    const std::string xml = Xml();
    std::string encapNoContent = Tlv(0x30, Tlv(0x06, test::kDataOid)); // a detached signature
    struct Case
    {
        const char* what;
        std::string bytes;
    };
    // The long length is built with an explicit size of 11 because its zero bytes would otherwise
    // end the literal. In the row with the overlong piece, the literal is split before "cd"
    // because c and d would be read as more hex digits of \x05.
    const Case cases[] = {
        {"plain XML", xml},
        {"nothing", ""},
        {"text that starts like base64", "Mario Rossi, fattura di marzo"},
        {"base64 of plain XML", Base64(xml)},
        {"enveloped, not signed, data", SignedData(Octets(xml), false, "\x2A\x86\x48\x86\xF7\x0D\x01\x07\x03")},
        {"detached signature", Tlv(0x30, Tlv(0x06, test::kSignedDataOid) +
                                             Tlv(0xA0, Tlv(0x30, Tlv(0x02, "\x01") + Tlv(0x31, "") + encapNoContent)))},
        {"a piece that is no OCTET STRING", SignedData(Indefinite(0x24, Tlv(0x04, "ab") + Tlv(0x0C, "cd")), true)},
        {"a piece longer than its string", SignedData(Tlv(0x24, Tlv(0x04, "ab") + "\x04\x05"
                                                                                  "cd"))},
        {"primitive with indefinite length", SignedData("\x04\x80" + xml)},
        {"length of more octets than fit",
         SignedData(std::string("\x04\x89\x01\x00\x00\x00\x00\x00\x00\x00\x00", 11) + xml)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A marker value shows that a refusal leaves the caller's string alone.
        std::string content = "unchanged";
        EXPECT_EQ(OpenEnvelope(c.bytes, 100000, content), TEnvelope::None);
        EXPECT_EQ(content, "unchanged");
    }
}

// Each cut is copied into a buffer of its exact size, so the sanitizer sees any read past it.
TEST(OpenEnvelope, CutShortGivesThePartReadAndNeverReadsPastTheEnd)
{
    const std::string xml = Xml();
    struct Form
    {
        std::string bytes;
        std::size_t step; // past the envelope's head; base64 is decoded whole at every cut, so it steps on
    };
    const Form forms[] = {{SignedData(Octets(xml, 1000), true), 1},
                          {SignedData(Octets(xml)), 1},
                          {Base64(SignedData(Octets(xml, 1000), true), 76), 7}};
    for (const auto& [full, step] : forms) {
        // Size 0 is tried too. With step 1 the last round is the uncut form; with step 7 the loop
        // may jump over it.
        for (std::size_t size = 0; size <= full.size(); size += size < 200 ? 1 : step) {
            const auto cut = std::make_unique<char[]>(size);
            std::copy_n(full.data(), size, cut.get());
            std::string content;
            const TEnvelope got = OpenEnvelope(std::string_view(cut.get(), size), 100000, content);
            if (got == TEnvelope::None) {
                // Only a cut inside the envelope's head, before any content, is refused.
                ASSERT_LT(size, 100u) << "cut at " << size;
            } else {
                ASSERT_EQ(xml.substr(0, content.size()), content) << "cut at " << size;
                // A cut behind the content, among the signatures, may still give Whole, but then
                // nothing of the text may be missing.
                ASSERT_TRUE(got == TEnvelope::CutShort || content == xml) << "cut at " << size;
            }
        }
    }
}

TEST(OpenEnvelope, DamagedHeadersNeverCrash)
{
    const std::string xml = Xml();
    const std::string envelope = SignedData(Octets(xml, 1000), true);
    std::vector<std::size_t> positions;
    for (std::size_t at = 0; at < envelope.size(); ++at) {
        // The four bytes are the header of a 1000-byte piece: tag 04, then 82 for two length
        // octets, then 03 E8, which is 1000.
        if (at < 80 || envelope.compare(at, 4, "\x04\x82\x03\xE8") == 0)
            positions.push_back(at);
    }
    for (const std::size_t at : positions) {
        for (std::size_t k = at; k < at + 4 && k < envelope.size(); ++k) {
            // These bytes have a meaning in BER: as a tag, 24 and 30 open constructed values; as a
            // length, 80 means indefinite and 84 announces four length octets.
            for (const unsigned char value : {0x00, 0x24, 0x30, 0x80, 0x84, 0xFF}) {
                std::string damaged = envelope;
                damaged[k] = static_cast<char>(value);
                const auto exact = std::make_unique<char[]>(damaged.size());
                std::copy(damaged.begin(), damaged.end(), exact.get());
                std::string content;
                if (OpenEnvelope(std::string_view(exact.get(), damaged.size()), 100000, content) != TEnvelope::None) {
                    // Damage may give different statuses, so only the bound is checked: content is
                    // taken from the input and cannot outgrow it.
                    ASSERT_LE(content.size(), damaged.size());
                }
            }
        }
    }
}

} // namespace
} // namespace rivanome
