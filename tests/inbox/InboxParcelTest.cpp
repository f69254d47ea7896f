// SPDX-License-Identifier: LicenseRef-Quor
// Packing, sealing, opening and unpacking whole parcels, and what a hostile parcel cannot do.
#include "inbox/InboxPacker.h"
#include "inbox/InboxUnpacker.h"
#include "inbox/OpenSslCrypto.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <chrono>
#include <map>
#include <random>
#include <thread>

namespace quor::inbox {
namespace {

using Failure = InboxPackage::Failure;
namespace fs = std::filesystem;

// A plain stream written by hand, for parcels our packer would never make.
class PlainStream {
public:
    // The constructor puts the magic in place, so a case that needs a wrong one has to damage the
    // finished bytes, as PlainStreamFaults does.
    PlainStream() { raw(InboxPackage::magic); }
    // The announced size is the body's real length, so this builds well-formed records. For a size
    // that lies about what follows, use header and raw separately.
    PlainStream& record(std::string_view path, std::string_view body)
    {
        return header(path, body.size()).raw(body);
    }
    // A record opens with a two-byte path length, the path and an eight-byte body size:
    // header("a", 10) gives 00 01, 'a', then seven zero bytes and 0A. Nothing ties the size to the
    // bytes added next, which is how a body cut short or an impossible size is made.
    PlainStream& header(std::string_view path, std::uint64_t size)
    {
        number(path.size(), 2);
        raw(path);
        return number(size, 8);
    }
    // The end marker is a path length of zero, standing where the next record would begin. A
    // record with an empty path would therefore read as the end.
    PlainStream& end() { return number(0, 2); }
    PlainStream& raw(std::string_view text)
    {
        bytes.insert(bytes.end(), text.begin(), text.end());
        return *this;
    }
    PlainStream& number(std::uint64_t value, int width)
    {
        // The highest byte goes first: 258 in two bytes is 01 02. Width may not exceed 8, because
        // a shift by 64 bits or more is undefined; bytes of the value above the width are dropped.
        for (int i = width - 1; i >= 0; --i)
            bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
        return *this;
    }
    // The chained calls return a reference to the builder, so tests must copy this member out in
    // the same statement. A reference to it would dangle once the temporary builder is gone.
    Bytes bytes;
};

// The paths are filled in on failure too, so a test can check which records were finished before
// the fault. They are empty when the unpacker could not even be made.
struct Unpacked {
    std::expected<void, Failure> result;
    std::vector<std::string> paths;
};

class InboxParcelTest : public ::testing::Test {
protected:
    OpenSslCrypto crypto;
    // Members are built in the order they are declared, so crypto has to stay above this line.
    Bytes devicePrivate = *crypto.newPrivateKey();
    quor::test::TempDir source;
    quor::test::TempDir target;

    // The result is dereferenced unchecked, so the folder must hold at least one file that counts
    // as part of a study; otherwise collectStudyFiles returns an error.
    std::vector<InboxOutgoingFile> filesOf(const fs::path& folder) { return *collectStudyFiles(folder); }

    // Packs the files for this device; returns the parts and the parcel key.
    std::pair<std::vector<InboxSealedPart>, Bytes> pack(std::vector<InboxOutgoingFile> files,
                                                        std::optional<std::int64_t> chunk)
    {
        InboxSeal seal = *InboxSeal::make(crypto, *crypto.publicKey(devicePrivate));
        // The key is derived the receiver's way, from the device's private key and the sender's
        // public key and salt, instead of being read from the seal. Each round trip thus also
        // shows that both sides reach the same key. It has to happen before the seal is moved into
        // the packer.
        const Bytes key = *InboxEnvelope{devicePrivate, seal.senderKey, seal.salt}.key(crypto);
        InboxPacker packer(std::move(files), std::move(seal), chunk, crypto);
        std::vector<InboxSealedPart> parts;
        // next has three outcomes: an error, a part, or an empty optional once the parcel is
        // complete. ASSERT cannot be used in a function that returns a value, so a failure is
        // recorded with EXPECT and the loop is left by hand, with the parts gathered so far.
        while (true) {
            auto part = packer.next();
            EXPECT_TRUE(part);
            if (!part || !*part)
                break;
            parts.push_back(std::move(**part));
        }
        return {std::move(parts), key};
    }

    // The totals come from the listed sizes, not from the disk, so they agree with what the packer
    // announces in its records.
    InboxMeta metaFor(const std::vector<InboxOutgoingFile>& files, std::string compression = "deflate-raw")
    {
        InboxMeta meta;
        meta.compression = std::move(compression);
        meta.files = static_cast<std::int64_t>(files.size());
        std::int64_t total = 0;
        for (const auto& f : files)
            total += f.size;
        meta.bytes = total;
        return meta;
    }

    // Opens the parts as the receiver does (index order, `parts` as listed) and unpacks them.
    Unpacked receive(const std::vector<Bytes>& sealed, const Bytes& key, const InboxMeta& meta,
                     InboxUnpacker::FreeSpace freeSpace = {})
    {
        // Every parcel goes into the same inbox-x folder. Tests that receive more than once remove
        // it in between, or files of an earlier run could pass for delivered ones.
        auto unpacker = InboxUnpacker::make(target.path() / "inbox-x", meta, std::move(freeSpace));
        if (!unpacker)
            return {std::unexpected(unpacker.error()), {}};
        for (std::size_t i = 0; i < sealed.size(); ++i) {
            // The number of parts is passed along with the index because a part is sealed with
            // both its index and whether it is the last. A parcel with a part missing at the end
            // fails here, before the unpacker sees that part.
            auto plain = InboxPackage::openPart(crypto, key, i, sealed.size(), sealed[i]);
            if (!plain)
                return {std::unexpected(plain.error()), (*unpacker)->paths()};
            // The failure may belong to an earlier part, since the unpacker can report a fault one
            // feed late.
            if (auto fed = (*unpacker)->feed(*plain); !fed)
                return {fed, (*unpacker)->paths()};
        }
        // Braces evaluate their members from left to right, so finish completes the delivery
        // before paths is read. Passing both as ordinary function arguments would lose that order.
        return {(*unpacker)->finish(), (*unpacker)->paths()};
    }

    // Skips sealing and hands over the whole stream in one feed. The default meta describes an
    // uncompressed stream, so hand-written bytes can be used as they are.
    Unpacked receivePlain(const Bytes& plain, InboxMeta meta = {})
    {
        auto unpacker = InboxUnpacker::make(target.path() / "inbox-x", meta, {});
        if (!unpacker)
            return {std::unexpected(unpacker.error()), {}};
        if (auto fed = (*unpacker)->feed(plain); !fed)
            return {fed, (*unpacker)->paths()};
        return {(*unpacker)->finish(), (*unpacker)->paths()};
    }

    // Copies the data, so tests can damage one list of parts and still hold an intact one.
    static std::vector<Bytes> dataOf(const std::vector<InboxSealedPart>& parts)
    {
        std::vector<Bytes> out;
        for (const auto& p : parts)
            out.push_back(p.data);
        return out;
    }

    // A study of several compression blocks: noise, a text pattern whose repeats
    // cross the blocks' edges, an empty and a tiny file.
    std::map<std::string, std::string> writeLargeStudy()
    {
        // The fixed seed gives the same bytes on every run. Random bytes hardly compress, so the
        // number of sealed parts can be predicted from the size.
        std::mt19937 random(11);
        std::string noise(2'600'000, '\0');
        for (char& c : noise)
            c = static_cast<char>(random());
        std::string pattern;
        // The text repeats after 997 phrases, or 23,818 bytes: 21 fixed characters each plus 2,881
        // digits. That is inside deflate's 32 KiB window, so matches reach back across a block's
        // edge. The loop stops on length and may overshoot by a few bytes, so tests ask for the
        // pattern's real size.
        for (int i = 0; pattern.size() < 3'100'000; ++i)
            pattern += "slice " + std::to_string(i % 997) + " of the series;";
        // A std::map keeps its paths in byte order, the order in which the packer sends the files.
        // plainOf depends on this to rebuild the same stream.
        const std::map<std::string, std::string> study{
            {"a/noise.dcm", noise}, {"a/pattern.dcm", pattern}, {"b/empty.dcm", ""}, {"c/small.dcm", "x"}};
        for (const auto& [path, body] : study)
            source.write(path, body);
        return study;
    }

    // The parcel's opened stream, inflated in one go by zlib on one thread.
    Bytes inflateWhole(const std::vector<Bytes>& sealed, const Bytes& key)
    {
        Bytes stream;
        for (std::size_t i = 0; i < sealed.size(); ++i) {
            const Bytes plain = *InboxPackage::openPart(crypto, key, i, sealed.size(), sealed[i]);
            stream.insert(stream.end(), plain.begin(), plain.end());
        }
        z_stream zip{};
        // Negative window bits select raw deflate, without zlib's header and checksum, matching
        // the "deflate-raw" compression named in the meta.
        inflateInit2(&zip, -MAX_WBITS);
        // Everything is inflated by a single call, so the buffer must hold the whole result. The
        // large study takes about 5.7 million bytes of these 64 MiB.
        Bytes out(64 << 20);
        zip.next_in = stream.data();
        zip.avail_in = static_cast<uInt>(stream.size());
        zip.next_out = out.data();
        zip.avail_out = static_cast<uInt>(out.size());
        // With Z_FINISH, one call returns Z_STREAM_END only if it reached the final block and had
        // room for all output. Several streams laid end to end would stop after the first and
        // leave input over, which the avail_in check catches.
        const int result = inflate(&zip, Z_FINISH);
        EXPECT_EQ(result, Z_STREAM_END);
        EXPECT_EQ(zip.avail_in, 0u);
        out.resize(out.size() - zip.avail_out);
        inflateEnd(&zip);
        return out;
    }

    // Seals a plain stream as the one-thread packer did: one zlib stream fed in
    // 1 MiB reads, closed with Z_FINISH, cut into parts of `chunk` bytes.
    std::vector<Bytes> sealOneThread(const Bytes& plain, std::size_t chunk, const InboxSeal& seal)
    {
        z_stream zip{};
        // The level is the packer's own, and the negative window bits again mean raw deflate.
        deflateInit2(&zip, InboxPacker::compressionLevel, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
        // deflateBound gives an upper limit for the compressed size, so the calls below can write
        // straight through without a loop that empties the output. The unused tail is cut off
        // after the last call.
        Bytes stream(deflateBound(&zip, static_cast<uLong>(plain.size())));
        zip.next_out = stream.data();
        zip.avail_out = static_cast<uInt>(stream.size());
        for (std::size_t at = 0; at < plain.size(); at += 1 << 20) {
            // zlib's input pointer is not const, though deflate only reads from it.
            zip.next_in = const_cast<Bytef*>(plain.data() + at);
            zip.avail_in = static_cast<uInt>(std::min<std::size_t>(1 << 20, plain.size() - at));
            deflate(&zip, Z_NO_FLUSH);
        }
        EXPECT_EQ(deflate(&zip, Z_FINISH), Z_STREAM_END);
        stream.resize(stream.size() - zip.avail_out);
        deflateEnd(&zip);
        std::vector<Bytes> sealed;
        // Offset and index advance together, and the part that reaches the end of the stream is
        // sealed as the last. A stream of 150 bytes with a chunk of 64 gives parts of 64, 64 and
        // 22 bytes; only at offset 128 does 128 + 22 equal the size.
        for (std::size_t at = 0, i = 0; at < stream.size(); at += chunk, ++i) {
            const std::size_t n = std::min(chunk, stream.size() - at);
            sealed.push_back(*seal.seal(crypto, std::span(stream).subspan(at, n), InboxPackage::partNonce(i),
                                        bytesOf(InboxPackage::partAAD(i, at + n == stream.size()))));
        }
        return sealed;
    }

    // Writes the records in the map's order and adds the end marker: the stream the packer should
    // produce for the same files before compression.
    static Bytes plainOf(const std::map<std::string, std::string>& study)
    {
        PlainStream plain;
        for (const auto& [path, body] : study)
            plain.record(path, body);
        return plain.end().bytes;
    }

    InboxMeta metaOf(const std::map<std::string, std::string>& study)
    {
        InboxMeta meta;
        meta.compression = "deflate-raw";
        meta.files = static_cast<std::int64_t>(study.size());
        // The total is optional, and adding to it while unset would be undefined, so it starts at
        // zero.
        meta.bytes = 0;
        for (const auto& [path, body] : study)
            *meta.bytes += static_cast<std::int64_t>(body.size());
        return meta;
    }

    void expectDelivered(const std::map<std::string, std::string>& study)
    {
        // Comparing inside EXPECT_TRUE keeps a mismatch from printing megabytes of content; the
        // path in the message tells which file differs.
        for (const auto& [path, body] : study)
            EXPECT_TRUE(quor::test::TempDir::read(target / ("inbox-x/" + path)) == body) << path;
    }
};

TEST_F(InboxParcelTest, StudyFilesAreListedInByteOrderWithoutTheLibraryRecord)
{
    source.write("b/1.dcm", "bb");
    source.write("a/1.dcm", "a");
    source.write("A/1.dcm", "AAA");
    source.write("study.json", "{}");
    source.write("sub/study.json", "{}");
    source.write(".hidden", "x");
    source.write(".cache/x.dcm", "x");
    source.write("empty.dcm", "");
    fs::create_symlink("/etc/hostname", source / "link.dcm");
    const auto files = filesOf(source.path());
    std::vector<std::string> paths;
    for (const auto& f : files)
        paths.push_back(f.path);
    // Upper case sorts before lower case in byte order, so "A" comes before "a". The study.json at
    // the top is left out while the one in a subfolder is an ordinary file. Names starting with a
    // dot, whether file or folder, and the symbolic link are skipped.
    EXPECT_EQ(paths, (std::vector<std::string>{"A/1.dcm", "a/1.dcm", "b/1.dcm", "empty.dcm", "sub/study.json"}));
    EXPECT_EQ(files[0].size, 3);

    quor::test::TempDir onlyRecord;
    onlyRecord.write("study.json", "{}");
    onlyRecord.write(".x", "x");
    // A folder in which every entry is skipped counts as unreadable, just like one that does not
    // exist, so a parcel without files is never started.
    EXPECT_EQ(collectStudyFiles(onlyRecord.path()).error(), InboxSendFailure::unreadable);
    EXPECT_EQ(collectStudyFiles(source / "missing").error(), InboxSendFailure::unreadable);
}

TEST_F(InboxParcelTest, RoundTripsAcrossPartSizes)
{
    std::mt19937 random(7);
    std::string noise(300000, '\0');
    for (char& c : noise)
        c = static_cast<char>(random());
    source.write("series/1.dcm", noise);
    source.write("series/2.dcm", std::string(200000, 'q'));
    source.write("empty.dcm", "");
    const auto files = filesOf(source.path());
    for (const std::optional<std::int64_t> chunk : {std::optional<std::int64_t>(), std::optional<std::int64_t>(4096),
                                                    std::optional<std::int64_t>(0)}) {
        // An unset optional does not equal 0, so the first round, which leaves the part size to
        // the packer, does not come in here.
        if (chunk == 0) {
            // One-byte parts: a small study keeps the test quick.
            quor::test::TempDir tiny;
            tiny.write("x.dcm", "hello");
            const auto tinyFiles = filesOf(tiny.path());
            auto [parts, key] = pack(tinyFiles, chunk);
            // Before compression this stream is 30 bytes: 8 of magic, 15 of header for a
            // five-letter path, 5 of body and 2 for the end. One byte per part therefore gives
            // many parts.
            ASSERT_GT(parts.size(), 5u);
            // A chunk of 0 is raised to one byte, so each part is that byte plus the tag. The last
            // part is left out of the check.
            for (std::size_t i = 0; i + 1 < parts.size(); ++i)
                EXPECT_EQ(parts[i].data.size(), 1 + InboxPackage::tagBytes);
            fs::remove_all(target / "inbox-x");
            EXPECT_TRUE(receive(dataOf(parts), key, metaFor(tinyFiles)).result);
            EXPECT_EQ(quor::test::TempDir::read(target / "inbox-x/x.dcm"), "hello");
            continue;
        }
        auto [parts, key] = pack(files, chunk);
        ASSERT_FALSE(parts.empty());
        EXPECT_TRUE(parts.back().last);
        // The progress counts body bytes alone: 300,000 + 200,000 + 0, without headers or paths.
        EXPECT_EQ(parts.back().read, 500000);
        for (std::size_t i = 0; i < parts.size(); ++i) {
            EXPECT_EQ(parts[i].index, static_cast<std::int64_t>(i));
            EXPECT_EQ(parts[i].last, i + 1 == parts.size());
        }
        // The packer's own part size is larger than this whole parcel.
        if (!chunk) {
            EXPECT_EQ(parts.size(), 1u);
        }
        fs::remove_all(target / "inbox-x");
        const Unpacked got = receive(dataOf(parts), key, metaFor(files));
        ASSERT_TRUE(got.result);
        EXPECT_EQ(got.paths, (std::vector<std::string>{"empty.dcm", "series/1.dcm", "series/2.dcm"}));
        EXPECT_EQ(quor::test::TempDir::read(target / "inbox-x/series/1.dcm"), noise);
        EXPECT_EQ(fs::file_size(target / "inbox-x/empty.dcm"), 0u);
    }
}

TEST_F(InboxParcelTest, AStreamOfExactlyTwoPartsHasNoEmptyThird)
{
    // With "none" the stream length is known: magic, one record, end marker.
    const Bytes plain = PlainStream().record("a", "0123456789").end().bytes;
    // 8 bytes of magic, 2 for the path length, 1 for the path, 8 for the size, 10 of body and 2
    // for the end marker.
    ASSERT_EQ(plain.size(), 31u);
    InboxSeal seal = *InboxSeal::make(crypto, *crypto.publicKey(devicePrivate));
    // Copied now, because the seal is moved into the packer further down.
    const Bytes key = seal.key;
    // Seal it in two parts of 16 and 15 bytes as a foreign sender might.
    std::vector<Bytes> sealed;
    for (std::size_t i = 0; i < 2; ++i) {
        // The pieces cover bytes 0 to 15 and 16 to 30, so the cut falls inside the record's header
        // and the unpacker has to carry a half-read header from one part to the next.
        const std::span<const std::uint8_t> piece(plain.data() + 16 * i, i == 0 ? 16 : 15);
        sealed.push_back(*seal.seal(crypto, piece, InboxPackage::partNonce(i),
                                    bytesOf(InboxPackage::partAAD(i, i == 1))));
    }
    InboxMeta meta;
    meta.files = 1;
    meta.bytes = 10;
    EXPECT_TRUE(receive(sealed, key, meta).result);

    // Our packer cuts a stream of exactly 2P bytes into two full parts.
    InboxPacker packer({}, std::move(seal), 8, crypto);
    auto first = packer.next();
    ASSERT_TRUE(first && *first);
    auto second = packer.next();
    ASSERT_TRUE(second && *second);
    EXPECT_FALSE((*first)->last);
    EXPECT_TRUE((*second)->last);
    // After the last part, next succeeds with an empty optional. It returns neither an error nor a
    // part without content.
    EXPECT_FALSE(*packer.next());
}

TEST_F(InboxParcelTest, TamperedSwappedReindexedOrDroppedPartsDoNotOpen)
{
    source.write("a.dcm", std::string(50000, 'a'));
    std::mt19937 random(3);
    std::string noise(40000, '\0');
    for (char& c : noise)
        c = static_cast<char>(random());
    source.write("b.dcm", noise);
    const auto files = filesOf(source.path());
    auto [parts, key] = pack(files, 8192);
    ASSERT_GE(parts.size(), 4u);
    const std::vector<Bytes> good = dataOf(parts);
    const InboxMeta meta = metaFor(files);

    std::vector<Bytes> tampered = good;
    tampered[1][5] ^= 1;
    std::vector<Bytes> swapped = good;
    std::swap(swapped[0], swapped[1]);
    // The part that is now at the end was sealed as not the last, so opening it as the last fails.
    std::vector<Bytes> dropped(good.begin(), good.end() - 1);
    std::vector<Bytes> extra = good;
    // The added part fails for its index, and the true last part fails because it no longer stands
    // at the end.
    extra.push_back(good.back());
    std::vector<Bytes> shortPart = good;
    shortPart[2].resize(15);
    InboxSeal other = *InboxSeal::make(crypto, *crypto.publicKey(devicePrivate));
    std::vector<Bytes> foreign = good;
    // Index and last flag are right here; only the key differs, since each seal has its own even
    // for the same device.
    foreign[1] = *other.seal(crypto, Bytes(10, 0), InboxPackage::partNonce(1), bytesOf(InboxPackage::partAAD(1, false)));
    for (const auto* parcel : {&tampered, &swapped, &dropped, &extra, &shortPart, &foreign}) {
        fs::remove_all(target / "inbox-x");
        EXPECT_EQ(receive(*parcel, key, meta).result.error(), Failure::cannotOpen);
    }
    fs::remove_all(target / "inbox-x");
    // The untouched parcel opens with the same key and meta, so the failures above come from the
    // damage alone.
    EXPECT_TRUE(receive(good, key, meta).result);
}

TEST_F(InboxParcelTest, PlainStreamFaults)
{
    // One stream with one fault, and the failure the unpacker must name for it. The meta limits
    // only what the case is about.
    struct Case {
        const char* name;
        Bytes stream;
        InboxMeta meta;
        Failure failure;
    };
    InboxMeta twoFiles;
    twoFiles.files = 2;
    // The two bodies of its case, "123" and "456", come to six bytes, one over this total.
    InboxMeta fiveBytes;
    fiveBytes.bytes = 5;
    InboxMeta negativeBytes;
    negativeBytes.bytes = -1;
    // A default meta holds these streams to no record count or byte total. A size with the top bit
    // set cannot be a signed 64-bit length and counts as too big. In the last case "X" collides
    // with the folder "x" although the case differs: a file and a folder of one name are a format
    // error and are not renamed.
    const Case cases[] = {
        {"wrong magic", PlainStream().bytes, {}, Failure::badFormat},
        {"byte after end", PlainStream().record("a", "x").end().raw("z").bytes, {}, Failure::badFormat},
        {"no end marker", PlainStream().record("a", "x").bytes, {}, Failure::badFormat},
        {"cut in a body", PlainStream().header("a", 10).raw("abc").bytes, {}, Failure::badFormat},
        {"more records than announced", PlainStream().record("a", "").record("b", "").record("c", "").end().bytes,
         twoFiles, Failure::badFormat},
        {"fewer records than announced", PlainStream().record("a", "").end().bytes, twoFiles, Failure::badFormat},
        {"bodies over the bytes", PlainStream().record("a", "123").record("b", "456").end().bytes, fiveBytes,
         Failure::tooBig},
        {"negative bytes", PlainStream().record("a", "1").end().bytes, negativeBytes, Failure::tooBig},
        {"size top bit", PlainStream().header("a", 1ULL << 63).bytes, {}, Failure::tooBig},
        {"path not UTF-8", PlainStream().record("\xff\xfe", "x").end().bytes, {}, Failure::badFormat},
        {"file then folder", PlainStream().record("x", "1").record("x/y", "2").end().bytes, {}, Failure::badFormat},
        {"folder then file", PlainStream().record("x/y", "1").record("X", "2").end().bytes, {}, Failure::badFormat},
    };
    // The magic is eight bytes long, so index 7 changes its last character and leaves the rest a
    // valid empty stream. The table's own entry for this case is just a placeholder.
    Bytes wrongMagic = PlainStream().end().bytes;
    wrongMagic[7] = '2';
    for (const Case& c : cases) {
        fs::remove_all(target / "inbox-x");
        const Bytes& stream = std::string_view(c.name) == "wrong magic" ? wrongMagic : c.stream;
        const Unpacked got = receivePlain(stream, c.meta);
        // Reading the error of a successful result is undefined, so the test has to stop here if
        // the stream was accepted.
        ASSERT_FALSE(got.result) << c.name;
        EXPECT_EQ(got.result.error(), c.failure) << c.name;
    }
    fs::remove_all(target / "inbox-x");
    EXPECT_EQ(receivePlain({}).result.error(), Failure::badFormat); // a parcel with no parts
}

TEST_F(InboxParcelTest, RecordNamesAreMadeSafeAndUnique)
{
    // The first three names test cleaning: "..", "." and a leading slash are dropped and a
    // backslash separates folders. "./.." leaves nothing, so the third record becomes "file-3".
    // The other names test collisions.
    const Bytes stream = PlainStream()
                             .record("../../a/b.dcm", "1")
                             .record("/abs\\c.dcm", "2")
                             .record("./..", "3")
                             .record("A/B.dcm", "4")
                             .record("a/b.dcm", "5")
                             .record("a/b-2.dcm", "6")
                             .record("a/b.dcm", "7")
                             .record("noext", "8")
                             .record("NOEXT", "9")
                             .end()
                             .bytes;
    const Unpacked got = receivePlain(stream);
    ASSERT_TRUE(got.result);
    // Names are compared without regard to case. "A/B.dcm" meets "a/b.dcm" and becomes
    // "A/B-2.dcm", so the next "a/b.dcm" finds -2 taken and gets -3. A record really called
    // "a/b-2.dcm" is then taken too and becomes "a/b-2-2.dcm", and the last "a/b.dcm" gets -4.
    EXPECT_EQ(got.paths, (std::vector<std::string>{"a/b.dcm", "abs/c.dcm", "file-3", "A/B-2.dcm", "a/b-3.dcm",
                                                   "a/b-2-2.dcm", "a/b-4.dcm", "noext", "NOEXT-2"}));
    EXPECT_EQ(quor::test::TempDir::read(target / "inbox-x/a/b.dcm"), "1");
    EXPECT_EQ(quor::test::TempDir::read(target / "inbox-x/file-3"), "3");
    EXPECT_FALSE(fs::exists(target / "a"));
    // Nothing was written beside the delivery folder.
    std::vector<fs::path> outside;
    for (const auto& e : fs::directory_iterator(target.path()))
        outside.push_back(e.path().filename());
    EXPECT_EQ(outside, std::vector<fs::path>{"inbox-x"});
}

TEST_F(InboxParcelTest, ALinkPlantedInTheFolderIsNotFollowed)
{
    quor::test::TempDir elsewhere;
    fs::create_directories(target / "inbox-x");
    // The record's folder "a" already exists as a link to another place. Following it would create
    // b.dcm there, outside the delivery folder, so the write has to fail instead.
    fs::create_directory_symlink(elsewhere.path(), target / "inbox-x/a");
    const Unpacked got = receivePlain(PlainStream().record("a/b.dcm", "x").end().bytes);
    EXPECT_EQ(got.result.error(), Failure::writeFailed);
    EXPECT_FALSE(fs::exists(elsewhere / "b.dcm"));
}

TEST_F(InboxParcelTest, FreeSpaceKeepsAGibibyte)
{
    const std::int64_t mib = 1 << 20;
    const auto freeSpace = [mib](const fs::path&) { return std::optional<std::int64_t>(1536 * mib); };
    // Of 1536 MiB free, 1024 must remain, which leaves 512 for the record: 600 MiB does not fit
    // and 400 does.
    for (const auto& [size, failure] : {std::pair{600 * mib, std::optional(Failure::diskFull)},
                                        std::pair{400 * mib, std::optional<Failure>()}}) {
        fs::remove_all(target / "inbox-x");
        auto unpacker = *InboxUnpacker::make(target / "inbox-x", {}, freeSpace);
        // Only the header is fed. The check goes by the announced size, so a record that cannot
        // fit is refused before any of its body arrives.
        ASSERT_TRUE(unpacker->feed(PlainStream().header("big", static_cast<std::uint64_t>(size)).bytes));
        // A part's failure shows at the next feed at the latest.
        const auto fed = unpacker->feed(Bytes{});
        if (failure)
            EXPECT_EQ(fed.error(), *failure);
        else
            EXPECT_TRUE(fed);
    }
}

TEST_F(InboxParcelTest, UnknownVersionOrCompressionIsRefusedUpFront)
{
    InboxMeta v2;
    v2.version = 2;
    InboxMeta lzma;
    lzma.compression = "lzma";
    // make itself refuses, so no part has to be opened to learn that the parcel cannot be read.
    EXPECT_EQ(InboxUnpacker::make(target / "x", v2, {}).error(), Failure::unknownFormat);
    EXPECT_EQ(InboxUnpacker::make(target / "x", lzma, {}).error(), Failure::unknownFormat);
}

TEST_F(InboxParcelTest, DamagedDeflateAndTruncatedStreams)
{
    source.write("a.dcm", std::string(100000, 'z'));
    const auto files = filesOf(source.path());
    auto [parts, key] = pack(files, std::nullopt);
    ASSERT_EQ(parts.size(), 1u);
    // This is opened but still deflated, so the cuts below fall in the compressed stream. A
    // hundred thousand equal letters shrink to very little.
    const Bytes plain = *InboxPackage::openPart(crypto, key, 0, 1, parts[0].data);
    const InboxMeta meta = metaFor(files);
    // Cut at every tenth byte: never a success, never a crash.
    for (std::size_t cut = 0; cut < plain.size(); cut += std::max<std::size_t>(1, plain.size() / 10)) {
        fs::remove_all(target / "inbox-x");
        auto unpacker = *InboxUnpacker::make(target / "inbox-x", meta, {});
        const auto fed = unpacker->feed(std::span(plain).first(cut));
        // The fault may show in feed or not until finish, and finish is called only if feed
        // succeeded.
        EXPECT_FALSE(fed && unpacker->finish()) << cut;
    }
    Bytes garbage = plain;
    // The first bits of a deflate stream say what kind of block follows, so inverting them upsets
    // the decoding from the start. Raw deflate has no checksum of its own that could report the
    // damage.
    garbage[0] ^= 0xFF;
    garbage[1] ^= 0xFF;
    fs::remove_all(target / "inbox-x");
    auto unpacker = *InboxUnpacker::make(target / "inbox-x", meta, {});
    const auto fed = unpacker->feed(garbage);
    EXPECT_FALSE(fed && unpacker->finish());
}

TEST_F(InboxParcelTest, AFileShorterThanListedIsUnreadable)
{
    source.write("a.dcm", "12345");
    auto files = filesOf(source.path());
    // The header with the size goes out before the body, so a file that turns out shorter would
    // leave the records out of step. The packer must fail instead of sending what it found.
    files[0].size = 10;
    InboxPacker packer(files, *InboxSeal::make(crypto, *crypto.publicKey(devicePrivate)), std::nullopt, crypto);
    EXPECT_EQ(packer.next().error(), InboxSendFailure::unreadable);
    files[0].url = source / "gone.dcm";
    InboxPacker missing(files, *InboxSeal::make(crypto, *crypto.publicKey(devicePrivate)), std::nullopt, crypto);
    EXPECT_EQ(missing.next().error(), InboxSendFailure::unreadable);
}

TEST_F(InboxParcelTest, AParcelSealedInParallelIsOneStandardStream)
{
    const auto study = writeLargeStudy();
    const auto files = filesOf(source.path());
    auto [parts, key] = pack(files, 512 * 1024);
    // The noise alone needs five parts: 2,600,000 bytes divided by 524,288 is a little under 4.96.
    ASSERT_GE(parts.size(), 5u);
    std::int64_t before = 0;
    for (const auto& part : parts) {
        EXPECT_GE(part.read, before); // progress never goes back
        before = part.read;
    }
    // The four bodies together: noise, pattern, nothing and one byte.
    EXPECT_EQ(parts.back().read, 2'600'000 + static_cast<std::int64_t>(study.at("a/pattern.dcm").size()) + 1);
    // zlib alone, in one stream on one thread, gives back the plain stream byte for byte.
    EXPECT_TRUE(inflateWhole(dataOf(parts), key) == plainOf(study));
    const Unpacked got = receive(dataOf(parts), key, metaOf(study));
    ASSERT_TRUE(got.result);
    EXPECT_EQ(got.paths, (std::vector<std::string>{"a/noise.dcm", "a/pattern.dcm", "b/empty.dcm", "c/small.dcm"}));
    expectDelivered(study);
}

TEST_F(InboxParcelTest, ParcelsSealedInOneStreamStillOpen)
{
    const auto study = writeLargeStudy();
    const Bytes plain = plainOf(study);
    InboxSeal seal = *InboxSeal::make(crypto, *crypto.publicKey(devicePrivate));
    // 16 MiB exceeds the whole stream and gives a single part; the other two sizes give several
    // and many.
    for (const std::size_t chunk : {std::size_t{1} << 20, std::size_t{16} << 20, std::size_t{65536}}) {
        fs::remove_all(target / "inbox-x");
        ASSERT_TRUE(receive(sealOneThread(plain, chunk, seal), seal.key, metaOf(study)).result) << chunk;
        expectDelivered(study);
    }
    // Uncompressed, in parts cut anywhere.
    InboxMeta none = metaOf(study);
    none.compression = "none";
    std::vector<Bytes> sealed;
    // The plain stream of about 5.7 million bytes falls into eight parts, and the noise alone runs
    // across the first four.
    const std::size_t chunk = 777'777;
    for (std::size_t at = 0, i = 0; at < plain.size(); at += chunk, ++i) {
        const std::size_t n = std::min(chunk, plain.size() - at);
        sealed.push_back(*seal.seal(crypto, std::span(plain).subspan(at, n), InboxPackage::partNonce(i),
                                    bytesOf(InboxPackage::partAAD(i, at + n == plain.size()))));
    }
    fs::remove_all(target / "inbox-x");
    ASSERT_TRUE(receive(sealed, seal.key, none).result);
    expectDelivered(study);
}

TEST_F(InboxParcelTest, FailuresAcrossPartsComeFirstInStreamOrder)
{
    std::mt19937 random(5);
    std::string noise(3'000'000, '\0');
    for (char& c : noise)
        c = static_cast<char>(random());
    const std::map<std::string, std::string> study{{"a", std::string(100, 'a')}, {"b", std::string(100, 'b')},
                                                    {"c", noise}};
    InboxSeal seal = *InboxSeal::make(crypto, *crypto.publicKey(devicePrivate));
    const std::vector<Bytes> good = sealOneThread(plainOf(study), 1 << 20, seal);
    // Three million random bytes stay above two full parts of 1 MiB, so the faults below lie in
    // different parts.
    ASSERT_GE(good.size(), 3u);
    // Trailing bytes after the stream's end, sealed into the last part.
    std::vector<Bytes> trailing = good;
    // The last part is opened, lengthened by a byte and sealed again with the same index and flag.
    // It opens normally, so it is left to the unpacker to object.
    Bytes last = *InboxPackage::openPart(crypto, seal.key, good.size() - 1, good.size(), good.back());
    last.push_back(0x42);
    trailing.back() = *seal.seal(crypto, last, InboxPackage::partNonce(good.size() - 1),
                                 bytesOf(InboxPackage::partAAD(good.size() - 1, true)));
    InboxMeta shortBytes = metaOf(study);
    // "a" with its 100 bytes fits; "b" would bring the total to 200.
    shortBytes.bytes = 150;
    const std::int64_t mib = 1 << 20;
    struct Case {
        const char* name;
        std::vector<Bytes> parts;
        InboxMeta meta;
        InboxUnpacker::FreeSpace freeSpace;
        Failure failure;
        std::vector<std::string> paths;
    };
    // Parts may be worked on side by side, but the reported failure must be the earliest in the
    // stream: with both faults present, the byte total at "b" wins over the trailing byte. In the
    // disk case 1000 bytes remain above the reserve, enough for "a" and "b" with 200 but not for
    // "c".
    const Case cases[] = {
        {"bodies over the bytes", good, shortBytes, {}, Failure::tooBig, {"a"}},
        {"the same, and trailing bytes later", trailing, shortBytes, {}, Failure::tooBig, {"a"}},
        {"trailing bytes", trailing, metaOf(study), {}, Failure::badFormat, {"a", "b", "c"}},
        {"last part missing", std::vector<Bytes>(good.begin(), good.end() - 1), metaOf(study), {},
         Failure::cannotOpen, {}},
        {"disk full at the large record", good, metaOf(study),
         [mib](const fs::path&) { return std::optional<std::int64_t>(1024 * mib + 1000); }, Failure::diskFull,
         {"a", "b"}},
    };
    for (const Case& c : cases) {
        fs::remove_all(target / "inbox-x");
        const Unpacked got = receive(c.parts, seal.key, c.meta, c.freeSpace);
        ASSERT_FALSE(got.result) << c.name;
        EXPECT_EQ(got.result.error(), c.failure) << c.name;
        // A part that does not open ends receive before finish, so how many records were done by
        // then is not checked.
        if (c.failure != Failure::cannotOpen) {
            EXPECT_EQ(got.paths, c.paths) << c.name;
        }
    }
}

TEST_F(InboxParcelTest, DroppingPackerOrUnpackerMidStreamStopsThem)
{
    auto study = writeLargeStudy();
    // "0" sorts before "a", so this small file is whole within the first part, ahead of the noise.
    source.write("0/first.dcm", "first");
    study["0/first.dcm"] = "first";
    const auto files = filesOf(source.path());
    {
        InboxPacker packer(files, *InboxSeal::make(crypto, *crypto.publicKey(devicePrivate)), 65536, crypto);
        // One part out, blocks still in work: the packer goes, nothing waits for them.
        auto first = packer.next();
        // The packer is destroyed at the end of this scope; the test would hang or crash here if
        // its remaining work were not stopped properly.
        ASSERT_TRUE(first && *first);
    }
    auto [all, key] = pack(files, 65536);
    const std::vector<Bytes> sealed = dataOf(all);
    ASSERT_GT(sealed.size(), 30u);
    auto unpacker = *InboxUnpacker::make(target / "inbox-x", metaOf(study), {});
    // About 1.3 MB of the stream: the first record and half of the noise.
    for (std::size_t i = 0; i < 20; ++i)
        ASSERT_TRUE(unpacker->feed(*InboxPackage::openPart(crypto, key, i, sealed.size(), sealed[i])));
    // The stream has stopped inside the noise, so the unpacker is dropped with one record finished
    // and one half written.
    unpacker.reset();
    // Only whole records stay, and nothing more appears once the unpacker is gone.
    const auto listing = [&] {
        std::vector<std::string> found;
        // Only files are listed, so an empty folder may remain. A half-written noise file under
        // any name would show up.
        for (const auto& e : fs::recursive_directory_iterator(target / "inbox-x"))
            if (e.is_regular_file())
                found.push_back(e.path().lexically_relative(target / "inbox-x").generic_string());
        std::sort(found.begin(), found.end());
        return found;
    };
    const std::vector<std::string> left = listing();
    // Work still running after the unpacker's end would have time to write something here, and the
    // second listing would differ.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(listing(), left);
    EXPECT_EQ(left, std::vector<std::string>{"0/first.dcm"});
    EXPECT_EQ(quor::test::TempDir::read(target / "inbox-x/0/first.dcm"), "first");
}

TEST_F(InboxParcelTest, AFileUnreadableDeepInTheStudyFailsAfterThePartsBeforeIt)
{
    const auto study = writeLargeStudy();
    auto files = filesOf(source.path());
    ASSERT_EQ(files[1].path, "a/pattern.dcm");
    files[1].size += 10; // its end lies past the fifth block
    InboxPacker packer(files, *InboxSeal::make(crypto, *crypto.publicKey(devicePrivate)), 65536, crypto);
    std::size_t parts = 0;
    std::expected<std::optional<InboxSealedPart>, InboxSendFailure> part;
    // The loop ends on an error as well as on a normal end; the assertion after it tells the two
    // apart.
    while ((part = packer.next()) && *part) {
        // None of the parts sent before the failure is marked as the last, so a receiver cannot
        // take them for a complete parcel.
        EXPECT_FALSE((*part)->last);
        ++parts;
    }
    ASSERT_FALSE(part);
    EXPECT_EQ(part.error(), InboxSendFailure::unreadable);
    EXPECT_GT(parts, 30u); // the noise and most of the pattern went out first
    // The failure is kept: asking again gives the same error and not further parts.
    EXPECT_EQ(packer.next().error(), InboxSendFailure::unreadable);
}

} // namespace
} // namespace quor::inbox
