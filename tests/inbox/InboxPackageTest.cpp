// SPDX-License-Identifier: LicenseRef-Quor
#include "dicom/DicomSeries.h"
#include "dicom/DicomStudy.h"
#include "inbox/InboxPackage.h"
#include "inbox/OpenSslCrypto.h"

#include <gtest/gtest.h>

namespace quor::inbox {
namespace {

using Failure = InboxPackage::Failure;

// Copies the text's UTF-8 bytes without a terminating zero, which would otherwise become part of
// the sealed or decoded data.
std::vector<std::uint8_t> bytes(std::string_view text) { return {text.begin(), text.end()}; }

// Plays both ends of a parcel: seal() is the sender, who knows only the device's public key, and
// receiverKey() is the device. The members are initialized in order, since the public key is
// computed from the private one and both need crypto. Each test gets a new key pair.
class InboxPackageTest : public ::testing::Test {
protected:
    OpenSslCrypto crypto;
    Bytes devicePrivate = *crypto.newPrivateKey();
    Bytes devicePublic = *crypto.publicKey(devicePrivate);

    InboxSeal seal() { return *InboxSeal::make(crypto, devicePublic); }
    Bytes receiverKey(const InboxSeal& s)
    {
        // Uses the device's private key and the two public values of the seal, never s.key, so a
        // match with s.key proves that the two sides agree.
        return *InboxEnvelope{devicePrivate, s.senderKey, s.salt}.key(crypto);
    }
};

TEST_F(InboxPackageTest, NoncesAndAdditionalData)
{
    // The part number in decimal and the flag as 1 or 0 are both in the text, so a part opened
    // with another number or flag fails authentication. The separators keep them apart: 10 with 0
    // gives "10|0".
    EXPECT_EQ(InboxPackage::partAAD(2, true), "quor-inbox v1|2|1");
    EXPECT_EQ(InboxPackage::partAAD(0, false), "quor-inbox v1|0|0");
    EXPECT_EQ(InboxPackage::partAAD(10, false), "quor-inbox v1|10|0");
    // The number fills the last 8 of the 12 bytes, highest byte first, after 4 zero bytes. Sender
    // and receiver must build it alike, and a repeated number would repeat the nonce under the
    // same key.
    const auto nonce = InboxPackage::partNonce(0x0102030405060708ULL);
    const std::array<std::uint8_t, 12> expected{0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(nonce, expected);
    EXPECT_EQ(InboxPackage::metaInfo.size(), 18u);
}

TEST_F(InboxPackageTest, BothSidesDeriveOneKeyAndEachParcelIsNew)
{
    ASSERT_EQ(devicePublic.size(), 65u);
    // The mark of an uncompressed point; 32 bytes each for x and y follow, which makes 65.
    EXPECT_EQ(devicePublic[0], 0x04);
    const InboxSeal first = seal();
    const InboxSeal second = seal();
    EXPECT_EQ(first.senderKey.size(), 65u);
    EXPECT_EQ(first.salt.size(), 32u);
    EXPECT_EQ(receiverKey(first), first.key);
    // Sender key and salt are new for each parcel even for the same recipient. That is what lets
    // part numbers start from 0 in every parcel without reusing a nonce under one key.
    EXPECT_NE(first.key, second.key);
    EXPECT_NE(first.salt, second.salt);
    EXPECT_NE(first.senderKey, second.senderKey);

    // Another device's key derives another parcel key.
    const Bytes otherPrivate = *crypto.newPrivateKey();
    EXPECT_NE(*(InboxEnvelope{otherPrivate, first.senderKey, first.salt}.key(crypto)), first.key);
}

TEST_F(InboxPackageTest, InvalidKeysAreRefused)
{
    Bytes offCurve = devicePublic;
    // Byte 40 lies in y, which fills bytes 33 to 64. Length and first byte stay right, so only a
    // check of the point itself can refuse this key.
    offCurve[40] ^= 1;
    EXPECT_EQ(InboxSeal::make(crypto, offCurve).error(), InboxSendFailure::notFound);
    EXPECT_EQ(InboxSeal::make(crypto, Bytes(65, 0)).error(), InboxSendFailure::notFound);
    // Cut to 33 bytes, the length of a compressed point, but still starting with 0x04. For the
    // sender, an unusable key is reported as notFound, like a recipient who does not exist.
    EXPECT_EQ(InboxSeal::make(crypto, Bytes(devicePublic.begin(), devicePublic.begin() + 33)).error(),
              InboxSendFailure::notFound);
    const InboxSeal s = seal();
    EXPECT_EQ((InboxEnvelope{Bytes(32, 0), s.senderKey, s.salt}.key(crypto).error()), Failure::cannotOpen);
    // One byte short of a private key. On the receiving side each bad part of the envelope gives
    // cannotOpen.
    EXPECT_EQ((InboxEnvelope{Bytes(31, 1), s.senderKey, s.salt}.key(crypto).error()), Failure::cannotOpen);
    EXPECT_EQ((InboxEnvelope{devicePrivate, offCurve, s.salt}.key(crypto).error()), Failure::cannotOpen);
}

TEST_F(InboxPackageTest, MetaOpensOnlyUnderItsKeyNonceAndInfo)
{
    const InboxSeal s = seal();
    // Seals any text with the right key, nonce and info, so that malformed JSON gets past
    // decryption and reaches the decoder.
    const auto sealMeta = [&](std::string_view json) {
        return *s.seal(crypto, bytes(json), InboxPackage::metaNonce, bytesOf(InboxPackage::metaInfo));
    };
    // In the raw string \n stays two characters, so it is a JSON escape that becomes a line break
    // when decoded. The sender is then trimmed of it and of the spaces.
    const Bytes sealed = sealMeta(R"({"v":1,"compression":"deflate-raw","sender":"  Др. Петров \n"})");
    const auto meta = InboxPackage::openMeta(crypto, receiverKey(s), sealed);
    ASSERT_TRUE(meta);
    EXPECT_EQ(meta->compression, "deflate-raw");
    EXPECT_EQ(meta->sender, "Др. Петров");

    Bytes tampered = sealed;
    tampered[3] ^= 0x20;
    EXPECT_EQ(InboxPackage::openMeta(crypto, s.key, tampered).error(), Failure::cannotOpen);
    EXPECT_EQ(InboxPackage::openMeta(crypto, s.key, Bytes(15, 0)).error(), Failure::cannotOpen);
    // Sealed correctly under the same key, but with a part's nonce and info. It must not open as
    // metadata, or one kind of content could be passed off as the other.
    const Bytes asPart = *s.seal(crypto, bytes("{}"), InboxPackage::partNonce(0), bytesOf(InboxPackage::info));
    EXPECT_EQ(InboxPackage::openMeta(crypto, s.key, asPart).error(), Failure::cannotOpen);
    // Decryption succeeds here, so the failure is badFormat: first an array instead of an object,
    // then JSON that breaks off.
    EXPECT_EQ(InboxPackage::openMeta(crypto, s.key, sealMeta("[]")).error(), Failure::badFormat);
    EXPECT_EQ(InboxPackage::openMeta(crypto, s.key, sealMeta("{\"v\":")).error(), Failure::badFormat);
}

TEST(InboxMeta, KeysTakeDefaultsWhenMissingOrMistyped)
{
    const auto decode = [](std::string_view json) { return InboxMeta::decode(bytes(json)); };
    const InboxMeta empty = *decode("{}");
    EXPECT_EQ(empty, InboxMeta{});
    EXPECT_EQ(empty.compression, "none");
    EXPECT_FALSE(empty.files);

    // A wrong type costs only its own field: "2" leaves version at 1, and 1.5 is no byte count. A
    // study with a bad patient stays in the list with an empty name, but one archive without a
    // name empties the whole archive list.
    const InboxMeta mistyped =
        *decode(R"({"v":"2","files":"3","bytes":1.5,"studies":[{"patient":5}],"archives":[{"name":"a.zip"},{}]})");
    EXPECT_EQ(mistyped.version, 1);
    EXPECT_FALSE(mistyped.files);
    EXPECT_FALSE(mistyped.bytes);
    ASSERT_EQ(mistyped.studies.size(), 1u);
    EXPECT_EQ(mistyped.studies[0].patient, "");
    EXPECT_TRUE(mistyped.archives.empty());

    const InboxMeta full = *decode(R"({"v":2,"files":3,"bytes":18446744073709551615,
        "archives":[{"name":"a.zip"}],"sender":")" + std::string(100, 'x') + R"(","note":"\n note \t"})");
    EXPECT_EQ(full.version, 2);
    EXPECT_EQ(full.files, 3);
    // The value is 2^64 - 1, while the largest signed count is 2^63 - 1. It is dropped instead of
    // wrapping to -1.
    EXPECT_FALSE(full.bytes); // beyond a signed 64-bit count
    EXPECT_EQ(full.archives, std::vector<std::string>{"a.zip"});
    EXPECT_EQ(full.sender, std::string(80, 'x'));
    EXPECT_EQ(full.note, "note");
    // Trimmed first and then cut by characters, not bytes: these 3 letters take 6 bytes in UTF-8.
    EXPECT_EQ(trimmedAndCut("  Щукин  ", 3), "Щук");
}

TEST(InboxMeta, TitleAndKindLabel)
{
    InboxMeta meta;
    EXPECT_EQ(meta.title(), "КТ");
    EXPECT_EQ(meta.kindLabel(), "КТ");
    meta.archives = {"scan.rar"};
    EXPECT_EQ(meta.title(), "scan.rar");
    EXPECT_EQ(meta.kindLabel(), "Архив");
    // Studies go before archives in the title. The blank name is skipped and the repeated one
    // counts once, so three studies leave one person and no "и ещё".
    meta.studies = {{"Иванов", "01.02.2024", "CT", ""}, {"", "", "", ""}, {"Иванов", "", "", ""}};
    EXPECT_EQ(meta.title(), "Иванов");
    EXPECT_EQ(meta.kindLabel(), "КТ · 01.02.2024");
    // Three different names: the first is shown and the other 2 are counted. MR is shown as it is,
    // and without a date there is no separator.
    meta.studies = {{"Иванов", "", "MR", ""}, {"Петров", "", "", ""}, {"Сидоров", "", "", ""}};
    EXPECT_EQ(meta.title(), "Иванов и ещё 2");
    EXPECT_EQ(meta.kindLabel(), "MR");
}

TEST(InboxMeta, AStudyIsDescribedAsPeopleReadIt)
{
    auto series = [](std::string modality) {
        return std::make_shared<dicom::DicomSeries>("s", "", std::move(modality), 1,
                                                    std::vector<dicom::DicomFilePtr>{}, 10);
    };
    const dicom::DicomStudy study("st", "Голова", "20240131", {series("CT"), series("MR")});
    // Carets become spaces, including the last one, which is trimmed, and capitals become normal
    // case. The modality comes from the first series, so the MR series does not show.
    EXPECT_EQ(InboxMeta::Study::fromStudy("ИВАНОВ^ИВАН^", study),
              (InboxMeta::Study{"Иванов Иван", "31.01.2024", "CT", "Голова"}));
    // A blank name or date stays empty (no "(без имени)"); a date of another form is kept.
    const dicom::DicomStudy bare("st", "", " 2024-01 ", {});
    EXPECT_EQ(InboxMeta::Study::fromStudy(" \n", bare), (InboxMeta::Study{"", "2024-01", "", ""}));
    EXPECT_EQ(InboxMeta::Study::fromStudy("", dicom::DicomStudy("st", "", "  ", {})).date, "");
}

TEST(InboxMeta, OurMetaIsCompactSortedAndReadsBack)
{
    const std::vector<InboxOutgoingFile> files{{"/a", "a.dcm", 10}, {"/b", "b.dcm", 5}};
    const core::SystemTime time = std::chrono::sys_days(std::chrono::year(2024) / 3 / 5) + std::chrono::hours(7);
    const std::string json =
        inboxMetaJSON({"Иванов", "05.03.2024", "CT", "Голова"}, files, "deflate-raw", time, "   ", " привет ");
    // Sorted keys make the text predictable enough to compare as a whole. The sizes 10 + 5 give
    // 15, for the parcel and for its one study alike. The blank sender is left out, while the
    // empty archive list is written.
    EXPECT_EQ(json, R"({"archives":[],"bytes":15,"compression":"deflate-raw","files":2,"note":"привет",)"
                    R"("sent_at":"2024-03-05T07:00:00Z","studies":[{"bytes":15,"date":"05.03.2024",)"
                    R"("description":"Голова","files":2,"modality":"CT","patient":"Иванов"}],"v":1})");
    const InboxMeta back = *InboxMeta::decode(bytes(json));
    EXPECT_EQ(back.files, 2);
    EXPECT_EQ(back.bytes, 15);
    EXPECT_EQ(back.sender, "");
    EXPECT_EQ(back.note, "привет");
}

TEST(InboxPackagePaths, SafePathsStayInsideTheFolder)
{
    struct Case {
        const char* path;
        std::optional<std::string> safe;
    };
    // Dot parts are dropped, not resolved: a\..\b\c.dcm keeps its a. Backslashes separate like
    // slashes, control characters become underscores, and a path with nothing left gives nullopt.
    // The last literal is split because \x01b would be read as one hex escape.
    const Case cases[] = {
        {"../../a/b.dcm", "a/b.dcm"},
        {"/etc/passwd", "etc/passwd"},
        {"a\\..\\b\\c.dcm", "a/b/c.dcm"},
        {"a//./b", "a/b"},
        {"./..", std::nullopt},
        {"", std::nullopt},
        {"a\x01" "b/c\x7f", "a_b/c_"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(InboxPackage::safePath(c.path), c.safe) << c.path;
    EXPECT_EQ(InboxPackage::safePath(std::string(300, 'x'))->size(), 255u);
    // A long Cyrillic name is cut at a character boundary.
    std::string cyrillic;
    for (int i = 0; i < 200; ++i)
        cyrillic += "ж";
    // Each letter takes 2 bytes, so 127 of them fit into 255 and make 254; a cut at 255 would
    // leave half a letter.
    EXPECT_EQ(InboxPackage::safePath(cyrillic)->size(), 254u);
}

TEST(InboxPackagePaths, ItemIdsAndReserve)
{
    EXPECT_TRUE(InboxPackage::isSafeItemId("abc_DEF-123"));
    EXPECT_TRUE(InboxPackage::isSafeItemId(std::string(128, 'a')));
    // Dots are refused altogether, so an id can never be a parent folder or bring an extension.
    for (const std::string& bad : {std::string(), std::string(129, 'a'), std::string("../x"), std::string("a/b"),
                                  std::string("a.b"), std::string("a b"), std::string("й")})
        EXPECT_FALSE(InboxPackage::isSafeItemId(bad)) << bad;
    const std::int64_t gib = InboxPackage::freeSpaceReserve;
    // Exactly the reserve may remain: 100 + gib less 100 is enough, one byte less is not.
    EXPECT_TRUE(InboxPackage::leavesReserve(100 + gib, 100, gib));
    EXPECT_FALSE(InboxPackage::leavesReserve(99 + gib, 100, gib));
    // Subtracting these directly would overflow a signed 64-bit number, which is undefined; the
    // answer must be no here and yes for the opposite pair below.
    EXPECT_FALSE(InboxPackage::leavesReserve(std::numeric_limits<std::int64_t>::min(),
                                             std::numeric_limits<std::int64_t>::max(), gib));
    EXPECT_TRUE(InboxPackage::leavesReserve(std::numeric_limits<std::int64_t>::max(),
                                            std::numeric_limits<std::int64_t>::min(), gib));
}

} // namespace
} // namespace quor::inbox
