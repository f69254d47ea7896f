// SPDX-License-Identifier: LicenseRef-Quor
// Parcels checked against an independent implementation: Python's cryptography package.
#include "inbox/Base64.h"
#include "inbox/InboxPacker.h"
#include "inbox/InboxPackage.h"
#include "inbox/InboxUnpacker.h"
#include "inbox/OpenSslCrypto.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <fstream>
#include <map>
#include <random>

namespace quor::inbox {
namespace {

// Seals, as another sender would, a meta and a two-part plain stream for the
// recipient key given in hex; with "unpack", opens, inflates (zlib, one stream)
// and writes out the parts of our parcel under the parcel key; or, with "open",
// opens our sealed meta with the private key and prints it.
constexpr char kInteropScript[] = R"PY(
import base64, json, os, sys
from cryptography.hazmat.primitives.asymmetric import ec
from cryptography.hazmat.primitives.ciphers.aead import AESGCM
from cryptography.hazmat.primitives.kdf.hkdf import HKDF
from cryptography.hazmat.primitives import hashes, serialization
INFO = b"quor-inbox v1"
def key_of(private, public, salt):
    shared = private.exchange(ec.ECDH(), public)
    return HKDF(hashes.SHA256(), 32, salt, INFO).derive(shared)
b64 = lambda b: base64.b64encode(b).decode()
if sys.argv[1] == "seal":
    recipient = ec.EllipticCurvePublicKey.from_encoded_point(ec.SECP256R1(), bytes.fromhex(sys.argv[2]))
    one_time = ec.generate_private_key(ec.SECP256R1())
    salt = os.urandom(32)
    gcm = AESGCM(key_of(one_time, recipient, salt))
    meta = json.dumps({"v": 1, "compression": "none", "files": 1, "bytes": 5, "sender": "Python"}).encode()
    body = b"hello"
    plain = b"QUORBOX1" + (5).to_bytes(2, "big") + b"x.dcm" + (5).to_bytes(8, "big") + body + b"\0\0"
    parts = [plain[:10], plain[10:]]
    sealed = [gcm.encrypt(b"\0\0\0\0" + i.to_bytes(8, "big"), p, INFO + b"|%d|%d" % (i, i == len(parts) - 1))
              for i, p in enumerate(parts)]
    sender_key = one_time.public_key().public_bytes(serialization.Encoding.X962,
                                                    serialization.PublicFormat.UncompressedPoint)
    print(json.dumps({"sender_key": b64(sender_key),
        "salt": b64(salt), "meta": b64(gcm.encrypt(b"\xff" * 4 + b"\0" * 8, meta, INFO + b"|meta")),
        "parts": [b64(s) for s in sealed]}))
elif sys.argv[1] == "unpack":
    import zlib
    gcm, folder, count, out = AESGCM(bytes.fromhex(sys.argv[2])), sys.argv[3], int(sys.argv[4]), sys.argv[5]
    stream = b"".join(gcm.decrypt(b"\0\0\0\0" + i.to_bytes(8, "big"),
                                  open(os.path.join(folder, "part-%d" % i), "rb").read(),
                                  INFO + b"|%d|%d" % (i, i == count - 1)) for i in range(count))
    inflater = zlib.decompressobj(-15)
    plain = inflater.decompress(stream) + inflater.flush()
    assert inflater.eof and not inflater.unused_data and plain[:8] == b"QUORBOX1"
    at, files = 8, 0
    while True:
        length = int.from_bytes(plain[at:at + 2], "big"); at += 2
        if length == 0:
            break
        path = plain[at:at + length].decode(); at += length
        size = int.from_bytes(plain[at:at + 8], "big"); at += 8
        os.makedirs(os.path.dirname(os.path.join(out, path)), exist_ok=True)
        open(os.path.join(out, path), "wb").write(plain[at:at + size]); at += size
        files += 1
    assert at == len(plain)
    print("unpacked %d" % files)
else:
    private = ec.derive_private_key(int(sys.argv[2], 16), ec.SECP256R1())
    sender = ec.EllipticCurvePublicKey.from_encoded_point(ec.SECP256R1(), base64.b64decode(sys.argv[3]))
    gcm = AESGCM(key_of(private, sender, base64.b64decode(sys.argv[4])))
    print(gcm.decrypt(b"\xff" * 4 + b"\0" * 8, base64.b64decode(sys.argv[5]), INFO + b"|meta").decode())
)PY";

// Gives two lower-case digits for each byte, so 10 becomes "0a"; the script's `bytes.fromhex`
// needs that leading zero. The buffer's third char holds the terminator.
std::string hex(const Bytes& bytes)
{
    std::string out;
    char two[3];
    for (const auto b : bytes) {
        std::snprintf(two, sizeof two, "%02x", b);
        out += two;
    }
    return out;
}

// Writes the script into the test's folder, runs it and returns all it printed, final newline
// included. The arguments go through a shell unquoted, so they must hold no spaces or shell
// characters; hex and Base64 text meet this. If the pipe cannot be opened the result is empty, and
// a script that stops early lacks its result line, so callers judge by the output.
std::string run(const quor::test::TempDir& dir, const std::string& arguments)
{
    {
        // The temporary stream closes at the end of this statement, so the script is fully on disk
        // before Python opens it.
        std::ofstream(dir / "parcel.py") << kInteropScript;
    }
    const std::string command = "/usr/bin/python3 " + (dir / "parcel.py").string() + " " + arguments;
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe))
            out.append(buffer, n);
        pclose(pipe);
    }
    return out;
}

class InboxInteropTest : public ::testing::Test {
protected:
    // Skipping in SetUp keeps the test body from running, so a machine without the package reports
    // a skip and not a failure.
    void SetUp() override
    {
        if (std::system("/usr/bin/python3 -c 'import cryptography' 2>/dev/null") != 0)
            GTEST_SKIP() << "python3-cryptography is not installed (scripts/bootstrap installs it)";
    }
    // Must stay above `devicePrivate`, whose initialiser uses it.
    OpenSslCrypto crypto;
    Bytes devicePrivate = *crypto.newPrivateKey();
    quor::test::TempDir dir;
};

TEST_F(InboxInteropTest, OpensAndUnpacksAParcelSealedByAnotherImplementation)
{
    const auto reply = nlohmann::json::parse(run(dir, "seal " + hex(*crypto.publicKey(devicePrivate))));
    const Bytes senderKey = *base64Decode(reply["sender_key"].get<std::string>());
    const Bytes salt = *base64Decode(reply["salt"].get<std::string>());
    // The script derived its key from its one-time private key and the device's public key. Here
    // the halves are the other way round, the device's private key and the sender's public key,
    // and ECDH with the same salt gives the same key.
    const Bytes key = *InboxEnvelope{devicePrivate, senderKey, salt}.key(crypto);
    const auto meta = InboxPackage::openMeta(crypto, key, *base64Decode(reply["meta"].get<std::string>()));
    ASSERT_TRUE(meta);
    EXPECT_EQ(meta->sender, "Python");
    auto unpacker = *InboxUnpacker::make(dir / "inbox-p", *meta, {});
    const auto& parts = reply["parts"];
    // The script cuts its 30-byte stream after byte 10: the eight-byte mark and the two-byte path
    // length come in the first part, the path itself in the second. The unpacker must therefore
    // carry its state from one feed to the next.
    for (std::size_t i = 0; i < parts.size(); ++i) {
        // Index and count both matter: the script binds each part to its index and to whether it
        // is the last, here `|0|0` and `|1|1`. A wrong count would make authentication fail.
        const auto plain =
            InboxPackage::openPart(crypto, key, i, parts.size(), *base64Decode(parts[i].get<std::string>()));
        ASSERT_TRUE(plain) << i;
        ASSERT_TRUE(unpacker->feed(*plain));
    }
    ASSERT_TRUE(unpacker->finish());
    EXPECT_EQ(quor::test::TempDir::read(dir / "inbox-p/x.dcm"), "hello");
}

TEST_F(InboxInteropTest, AnotherImplementationOpensOurMeta)
{
    // Sealing needs only the device's public key; the script then opens the result with the
    // private key, the sender's key and the salt.
    const InboxSeal seal = *InboxSeal::make(crypto, *crypto.publicKey(devicePrivate));
    const std::string json = R"({"v":1,"note":"проверка"})";
    // The script spells out the nonce and the bound text for itself, so a change to either
    // constant here makes its decryption fail.
    const Bytes sealed = *seal.seal(crypto, bytesOf(json), InboxPackage::metaNonce, bytesOf(InboxPackage::metaInfo));
    const std::string opened = run(dir, "open " + hex(devicePrivate) + " " + base64Encode(seal.senderKey) + " " +
                                            base64Encode(seal.salt) + " " + base64Encode(sealed));
    // The newline comes from Python's `print`. The Cyrillic note also checks that UTF-8 text
    // passes unchanged.
    EXPECT_EQ(opened, json + "\n");
}

TEST_F(InboxInteropTest, AnotherImplementationUnpacksAParcelSealedOnAllCores)
{
    // Several compression blocks: noise, and text whose repeats cross the blocks' edges.
    std::mt19937 random(9);
    // Random bytes hardly compress, so this file alone should fill more than three parts of
    // 700,000 bytes.
    std::string noise(2'500'000, '\0');
    for (char& c : noise)
        c = static_cast<char>(random());
    std::string pattern;
    // The rows start again after 1499, which is 12,381 bytes later. That is within deflate's 32
    // KiB window, so matches can reach back over a block's edge.
    for (int i = 0; pattern.size() < 3'000'000; ++i)
        pattern += "row " + std::to_string(i % 1499) + ";";
    const std::map<std::string, std::string> study{
        {"series/1.dcm", noise}, {"series/2.dcm", pattern}, {"empty.dcm", ""}};
    // A folder apart from `dir` keeps the script and the sealed parts out of the collected study.
    quor::test::TempDir source;
    for (const auto& [path, body] : study)
        source.write(path, body);
    InboxSeal seal = *InboxSeal::make(crypto, *crypto.publicKey(devicePrivate));
    // Copied before the seal is moved into the packer, because the script needs the key later.
    const Bytes key = seal.key;
    InboxPacker packer(*collectStudyFiles(source.path()), std::move(seal), 700'000, crypto);
    std::size_t count = 0;
    // The loop ends on an error or on an empty part, which marks the end. After an error the last
    // file written would not be sealed as the last part, so the script could not open it and the
    // output check below would fail.
    while (auto part = packer.next()) {
        if (!*part)
            break;
        std::ofstream(dir / ("part-" + std::to_string(count++)), std::ios::binary)
            .write(reinterpret_cast<const char*>((*part)->data.data()),
                   static_cast<std::streamsize>((*part)->data.size()));
    }
    // Guards the test's purpose: the 2.5 MB of noise at 700,000 bytes a part needs at least four.
    ASSERT_GE(count, 4u);
    // The script inflates the joined parts as one raw deflate stream and asserts that nothing is
    // left over. The count of 3 includes the empty file.
    EXPECT_EQ(run(dir, "unpack " + hex(key) + " " + dir.path().string() + " " + std::to_string(count) + " " +
                           (dir / "out").string()),
              "unpacked 3\n");
    // Comparing inside EXPECT_TRUE keeps a mismatch from printing megabytes of content; the path
    // is enough to find the file.
    for (const auto& [path, body] : study)
        EXPECT_TRUE(quor::test::TempDir::read(dir / ("out/" + path)) == body) << path;
}

} // namespace
} // namespace quor::inbox
