// SPDX-License-Identifier: LicenseRef-Quor
// The app-wide sender of studies to colleagues' workstations.
#pragma once

#include "core/Uuid.h"
#include "inbox/AliveToken.h"
#include "inbox/InboxAPI.h"
#include "inbox/InboxCrypto.h"
#include "inbox/InboxMeta.h"
#include "inbox/InboxOutbox.h"
#include "inbox/InboxSendFailure.h"

#include <QtCore/QObject>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace quor::inbox {

class InboxKeyPins;

/// Keeps the list of outgoing shipments (newest first) and runs each: look the
/// colleague up by code, check the recipient's key against the one the user saw
/// and the one pinned for that code, seal the meta, start the upload, pack and
/// seal the study's files into parts on the thread pool, upload them two at a
/// time (each part tried five times, 1, 2, 4 and 8 s apart), and finish. Every
/// failure becomes a Russian sentence with a retry flag. While anything is
/// sending, `activity(true)` keeps the machine from idle sleep. Only
/// `senderName` is stored. Function fields are its only way out. Main thread.
class InboxSender : public QObject {
    Q_OBJECT
public:
    struct Sending {
        double progress = 0;
        bool operator==(const Sending&) const = default;
    };
    struct Failed {
        std::string message;
        bool canRetry = false;
        InboxSendFailure failure = InboxSendFailure::offline;
        /// With `keyChanged`: the recipient key (Base64) the service named, whose
        /// fingerprint the user compares with the colleague before accepting it.
        std::optional<std::string> offeredKey = std::nullopt;
        bool operator==(const Failed&) const = default;
    };
    struct Sent {
        bool operator==(const Sent&) const = default;
    };
    using Phase = std::variant<Sending, Failed, Sent>;

    struct Shipment {
        core::Uuid id;
        std::string title;
        std::string details;
        std::string code;
        Phase phase;
        bool operator==(const Shipment&) const = default;
    };

    struct Order {
        std::vector<InboxOutgoingFile> files;
        InboxMeta::Study study;
        std::string note;
        /// The recipient key (Base64) the user was shown; nothing when none was.
        std::optional<std::string> shownKey;
        /// An upload whose parts are all stored but whose finish went unanswered: the
        /// service may have made the parcel ready already, so a retry asks to finish this
        /// upload again instead of sending the study a second time.
        struct Unfinished {
            std::string item;
            std::string token;
            std::int64_t parts = 0;
            std::string fingerprint;
        };
        std::optional<Unfinished> unfinished = std::nullopt;
    };

    template <typename T, typename E>
    using Done = std::function<void(std::expected<T, E>)>;
    struct Server {
        std::function<std::uint64_t(const std::string& code, Done<InboxRecipientReply, InboxOffline>)> recipient;
        std::function<std::uint64_t(const InboxUploadRequest&, Done<InboxUploadReply, ServiceAPIError>)> start;
        std::function<std::uint64_t(const std::string& item, const std::string& token, std::int64_t index,
                                    std::int64_t size, Done<InboxReply, ServiceAPIError>)>
            link;
        std::function<std::uint64_t(const std::string& url, const Bytes& bytes, std::function<void(double)> report,
                                    Done<void, InboxPutError>)>
            put;
        std::function<std::uint64_t(const std::string& item, const std::string& token, std::int64_t parts,
                                    Done<InboxReply, ServiceAPIError>)>
            finish;
        std::function<void(std::uint64_t)> cancel;
        int retryPauseMs = 1000;
    };

    Server server;
    std::function<std::optional<InboxMac>()> credentials;
    std::function<const InboxCrypto*()> crypto;
    std::function<void(const Shipment&)> notify;
    /// Keeps the machine awake while true.
    std::function<void(bool on)> activity;
    /// Stores the sender name (the user default "quor.inbox.senderName").
    std::function<void(const std::string&)> storeSenderName;
    InboxKeyPins* pins = nullptr;
    /// Where unfinished shipments are kept for the next start; none keeps them in memory only.
    InboxOutbox* outbox = nullptr;

    static constexpr char interruptedText[] =
        "Отправка не закончилась: Quor был закрыт во время отправки. Нажмите «Повторить».";

    explicit InboxSender(std::string senderName = {}, QObject* parent = nullptr);
    ~InboxSender() override;

    const std::vector<Shipment>& shipments() const { return m_shipments; }
    const std::string& senderName() const { return m_senderName; }
    /// Stores the name every time; observers hear of a change only.
    void setSenderName(const std::string& name);

    core::Uuid send(std::vector<InboxOutgoingFile> files, InboxMeta::Study study, std::string note,
                    std::string code, std::optional<std::string> shownKey = std::nullopt);
    void start(const core::Uuid& id);
    void retry(const core::Uuid& id);
    void remove(const core::Uuid& id);
    void cancelShipment(const core::Uuid& id);
    /// The user compared the fingerprint of the key offered with a shipment that
    /// failed with `keyChanged` and accepts that key: it is pinned for the code and the
    /// shipment runs again, to that key only (another key then fails it again).
    void acceptRecipientKey(const core::Uuid& id);
    /// Lists the shipments that a closed or killed run of the program left unfinished
    /// in the outbox as failed with `interruptedText`, each ready for a retry.
    void restoreInterrupted();

    bool hasSendingShipment() const;
    /// The ids of the shipments whose run has not ended.
    std::vector<core::Uuid> jobs() const;

signals:
    void shipmentsChanged();
    void senderNameChanged();

private:
    struct Job;
    void remember(const core::Uuid& id);
    void forget(const core::Uuid& id);
    void run(std::shared_ptr<Job> job);
    void startUpload(std::shared_ptr<Job> job);
    void pullParts(std::shared_ptr<Job> job);
    void launchPart(std::shared_ptr<Job> job);
    void uploadPart(std::shared_ptr<Job> job, std::int64_t index, int attempt);
    void partEnded(std::shared_ptr<Job> job, std::int64_t index, std::optional<InboxSendFailure> failure);
    void finishUpload(std::shared_ptr<Job> job, int attempt);
    void keepUnfinished(const Job& job);
    void failRun(std::shared_ptr<Job> job, InboxSendFailure failure);
    void complete(std::shared_ptr<Job> job, std::optional<InboxSendFailure> failure);
    void advance(const core::Uuid& id, double fraction);
    void setPhase(const core::Uuid& id, Phase phase);
    Shipment* find(const core::Uuid& id);
    void updateActivity(bool on);

    std::vector<Shipment> m_shipments;
    std::string m_senderName;
    std::map<core::Uuid, Order> m_orders;
    std::map<core::Uuid, std::shared_ptr<Job>> m_jobs;
    bool m_awake = false;
    /// Answers that come after the sender is gone are dropped.
    AliveToken m_alive;
};

} // namespace quor::inbox
