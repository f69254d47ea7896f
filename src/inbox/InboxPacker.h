// SPDX-License-Identifier: LicenseRef-Quor
// The sender's half of the parcel format: a study's files as a run of sealed parts.
#pragma once

#include "inbox/BlockDeflater.h"
#include "inbox/InboxMeta.h"
#include "inbox/InboxPackage.h"
#include "inbox/InboxSendFailure.h"

#include <cstdint>
#include <deque>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

namespace quor::inbox {

/// One part as the packer hands it out: its index, whether it is the last, the
/// sealed bytes, and how many file bytes had been read when it was cut (progress).
struct InboxSealedPart {
    std::int64_t index = 0;
    bool last = false;
    Bytes data;
    std::int64_t read = 0;
};

/// The files of a study folder to send: regular files below it (hidden ones and
/// links skipped, so nothing outside the folder goes out), without the library's
/// own top-level "study.json", sorted by path in byte order. unreadable when the
/// folder cannot be listed or holds nothing to send.
std::expected<std::vector<InboxOutgoingFile>, InboxSendFailure>
collectStudyFiles(const std::filesystem::path& folder);

/// Streams the files into the plain stream, compresses it with raw DEFLATE, cuts
/// it into parts of `chunk` bytes and seals each. The plain stream is read in
/// blocks of 1 MiB (files in reads of at most 1 MiB) that are compressed at the
/// same time on the machine's processors (`BlockDeflater`) while the caller
/// seals and sends: the result is one standard raw DEFLATE stream. A part is cut
/// as soon as more than `chunk` compressed bytes wait, and at most
/// `BlockDeflater::capacity` blocks are read ahead, so memory stays near one part
/// plus those blocks whatever the study's size. A file that cannot be read fails
/// `next` only once the parts before it in the stream have been handed out.
/// One task; `next` calls are sequential.
class InboxPacker {
public:
    /// `chunkBytes` as the service named it: absent gives 16 MiB, below 1 gives 1,
    /// and above our 64 MiB cap gives the cap (the receiver refuses larger parts).
    InboxPacker(std::vector<InboxOutgoingFile> files, InboxSeal seal, std::optional<std::int64_t> chunkBytes,
                const InboxCrypto& crypto);
    ~InboxPacker();
    InboxPacker(const InboxPacker&) = delete;
    InboxPacker& operator=(const InboxPacker&) = delete;

    /// The next sealed part, or nothing after the last. unreadable when a file
    /// cannot be opened or read or is shorter than listed; offline when
    /// compressing or sealing fails. A failure stays: later calls repeat it.
    std::expected<std::optional<InboxSealedPart>, InboxSendFailure> next();

    std::int64_t chunk() const { return m_chunk; }

    /// zlib's fastest level: noisy CT slices gain little from slower levels (a few
    /// per cent) and level 6 packs them at a fifth of the speed.
    static constexpr int compressionLevel = 1;
    /// Plain-stream bytes compressed as one block.
    static constexpr std::size_t blockBytes = 1024 * 1024;

private:
    std::expected<void, InboxSendFailure> readAhead();
    std::expected<void, InboxSendFailure> readBlock(Bytes& block);
    std::expected<void, InboxSendFailure> beginFile();
    std::expected<void, InboxSendFailure> takeBlock();
    void closeFile();

    std::vector<InboxOutgoingFile> m_files;
    InboxSeal m_seal;
    const InboxCrypto& m_crypto;
    std::int64_t m_chunk;
    BlockDeflater m_deflater;
    std::deque<std::int64_t> m_blockReads; ///< `m_read` at the end of each block in work
    Bytes m_carry;                         ///< magic, record header or end marker not yet in a block
    Bytes m_pending;
    std::optional<InboxSendFailure> m_readFailure;
    std::optional<InboxSendFailure> m_failure;
    bool m_started = false;
    bool m_closing = false; ///< the end marker is in `m_carry` or a block
    bool m_readDone = false;
    bool m_ended = false;   ///< the last block's output is in `m_pending`
    bool m_finished = false;
    std::size_t m_nextFile = 0;
    int m_file = -1;
    std::int64_t m_remaining = 0;
    std::int64_t m_index = 0;
    std::int64_t m_read = 0;
    std::int64_t m_cutRead = 0; ///< file bytes whose output is in `m_pending` or handed out
};

} // namespace quor::inbox
