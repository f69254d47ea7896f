// SPDX-License-Identifier: LicenseRef-Quor
// The app-wide engine of incoming parcels: polling, the delivery list, and receiving one parcel.
#pragma once

#include "inbox/AliveToken.h"
#include "inbox/InboxAPI.h"
#include "inbox/InboxCrypto.h"
#include "inbox/InboxMeta.h"
#include "inbox/InboxPackage.h"
#include "inbox/InboxRecords.h"
#include "library/ReceivedPackage.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>

#include <chrono>
#include <cstdint>
#include <map>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

class QTimer;

namespace quor::library {
class LibraryStore;
}

namespace quor::inbox {

class InboxReceivedParcels;

/// Asks the service every 60 s (every 5 s without traffic while the inbox is
/// switched off) which parcels wait for this workstation, keeps the observable
/// list of deliveries, opens each new parcel's meta, and carries out the user's
/// decisions: accept, decline, retry, dismiss. Accepted deliveries are received one
/// at a time: parts are fetched in order through fresh links (a failing part is
/// tried three times, 2 s and 4 s apart), opened and unpacked on the thread pool
/// into "inbox-<item>" of this run's imports folder, then imported into the
/// library, recorded as received and confirmed "done". A parcel recorded as
/// received (here, in an earlier run or by another running copy) is never imported
/// again, whatever id the service lists it under: such a listing is only confirmed
/// "done" again, once a run, and a second listing of a parcel already shown adds
/// nothing. Parcels are untrusted: nothing is imported
/// before the user accepts it, item ids that could name a path are refused, and a
/// delivery that is declined or gone while it is received stops at once and
/// imports nothing. Function fields are its only way out, so tests run it against
/// fakes. Main thread.
class InboxReceiver : public QObject {
    Q_OBJECT
public:
    struct Waiting {
        bool operator==(const Waiting&) const = default;
    };
    struct Queued {
        bool operator==(const Queued&) const = default;
    };
    struct Receiving {
        double fraction = 0;
        bool operator==(const Receiving&) const = default;
    };
    struct Importing {
        bool operator==(const Importing&) const = default;
    };
    struct Received {
        std::optional<std::string> seriesID;
        std::optional<std::string> note;
        bool operator==(const Received&) const = default;
    };
    struct Failed {
        std::string message;
        bool canRetry = false;
        bool operator==(const Failed&) const = default;
    };
    using Phase = std::variant<Waiting, Queued, Receiving, Importing, Received, Failed>;

    struct Delivery {
        InboxListItem item;
        std::optional<InboxMeta> meta;
        Phase phase;
        bool operator==(const Delivery&) const = default;
        /// The sender's name and note, shown only for parcels sent from Quor.
        std::optional<std::string> senderName() const;
        std::optional<std::string> note() const;
    };

    using ListDone = std::function<void(std::expected<InboxListResponse, ServiceAPIError>)>;
    using ReplyDone = std::function<void(std::expected<InboxReply, ServiceAPIError>)>;
    using DownloadDone = std::function<void(std::expected<Bytes, InboxOffline>)>;
    struct Server {
        std::function<void(const InboxMac&, const std::string& publicKey, ListDone)> list;
        std::function<std::uint64_t(const InboxMac&, const std::string& item, std::int64_t index, ReplyDone)> link;
        std::function<std::uint64_t(const std::string& url, DownloadDone)> download;
        std::function<void(const InboxMac&, const std::string& item, ReplyDone)> done;
        /// Stops a running link or download (its answer is then dropped).
        std::function<void(std::uint64_t)> cancel;
        int retryPauseMs = 2000;
    };
    using ImportDone = std::function<void(library::InboxImportOutcome)>;

    std::function<bool()> enabled;
    std::function<std::optional<InboxMac>()> account;
    std::function<void(std::function<void(std::optional<Bytes>)>)> privateKey;
    std::function<const InboxCrypto*()> crypto;
    Server server;
    std::function<std::filesystem::path(const std::string& item)> folder;
    /// The record of the parcels imported here; without one, this run remembers only its deliveries.
    InboxReceivedParcels* received = nullptr;
    std::function<std::optional<std::int64_t>(const std::filesystem::path&)> freeSpace;
    std::function<void(const std::filesystem::path&, ImportDone)> importer;
    std::function<void(const Delivery&)> notify;
    int pollIntervalMs = 60000;
    int idleIntervalMs = 5000;
    /// The clock of the automatic retries (tests set their own).
    std::function<std::chrono::steady_clock::time_point()> now = [] { return std::chrono::steady_clock::now(); };
    /// A delivery that failed in a way that retrying may mend is queued again by a later
    /// poll, but not sooner than this after its failure, doubling with each failure up
    /// to `longestRetryPause`, so a broken parcel or disk does not fetch every minute.
    std::chrono::seconds firstRetryPause{60};
    std::chrono::seconds longestRetryPause{3600};

    static constexpr char cannotOpenText[] = "Посылку не удалось расшифровать: она испорчена или зашифрована не для "
                                             "этого компьютера. Попросите отправить снимок ещё раз.";
    static constexpr char signInText[] = "Войдите в Quor, чтобы принять снимок.";
    static constexpr char diskFullText[] = "На диске не хватает места. Освободите место — приём повторится сам.";
    static constexpr char damagedText[] = "Посылка повреждена. Попросите отправить снимок ещё раз.";
    static constexpr char newerText[] = "Посылка новее этой версии Quor. Обновите Quor и откройте его снова.";
    static constexpr char writeFailedText[] = "Не удалось записать снимок на диск. Приём повторится сам.";
    static constexpr char refusedText[] = "Сервер не выдал снимок. Приём повторится сам.";
    static constexpr char offlineText[] = "Нет связи с сервером. Приём повторится сам.";
    static constexpr char noLibraryText[] = "Библиотека недоступна.";
    static constexpr char declineFailedText[] = "Нет связи с сервером — посылка не удалена. Попробуйте ещё раз.";
    /// The counts the service reports are taken between 0 and this: no inbox holds
    /// more parcels, and a count beyond it is a fault of the service.
    static constexpr std::int64_t maxCount = 10000;

    explicit InboxReceiver(QObject* parent = nullptr);
    ~InboxReceiver() override;

    const std::vector<Delivery>& deliveries() const { return m_deliveries; }
    std::int64_t otherMac() const { return m_otherMac; }
    std::int64_t stale() const { return m_stale; }
    const std::set<std::string>& discarding() const { return m_discarding; }
    const std::set<std::string>& unconfirmed() const { return m_unconfirmed; }
    bool isPolling() const { return m_polling; }

    /// Installs the importer into `store` (held weakly) once, and starts the poll loop
    /// unless it runs. Repeated calls change nothing.
    void start(library::LibraryStore& store);
    /// Starts the poll loop without touching the importer (tests).
    void startPolling();
    /// One poll now (the loop calls it; tests too).
    void poll();

    void accept(const std::string& item);
    void retry(const std::string& item);
    void dismiss(const std::string& item);
    void decline(const std::string& item);

    /// The sentence of a failure that ended a fetch, and whether retrying by itself makes sense.
    static std::pair<std::string, bool> failureText(InboxPackage::Failure failure);

    /// A delivery's notification: "КТ получен" / "Пришёл КТ" with its body; nothing
    /// for other phases. The body names the parcel, the sender (parcels from Quor
    /// only), the suffix and the note.
    struct Notice {
        std::string identifier;
        std::string title;
        std::string body;
    };
    static std::optional<Notice> noticeOf(const Delivery& delivery);

signals:
    void deliveriesChanged();
    void otherMacChanged();
    void staleChanged();
    void discardingChanged();

private:
    struct Fetch;
    void scheduleNextPoll();
    void pollItems(InboxMac mac, Bytes deviceKey, std::vector<InboxListItem> items, std::size_t next);
    void addNewItem(const InboxListItem& item, const Bytes& deviceKey);
    void pump();
    void receiveNext();
    void receive(const std::string& item);
    void fetchPart(std::shared_ptr<Fetch> fetch);
    void partFailed(std::shared_ptr<Fetch> fetch);
    void endFetch(std::shared_ptr<Fetch> fetch, std::optional<InboxPackage::Failure> failure, bool gone,
                  bool otherError);
    void importDelivery(std::shared_ptr<Fetch> fetch);
    void confirm(const std::string& item, const InboxMac& mac);
    bool wasReceived(const InboxListItem& item) const;
    bool showsSameParcel(const InboxListItem& item) const;
    void receivedBefore(const std::string& item, const InboxMac& mac);
    void setPhase(const std::string& item, Phase phase);
    void removeDeliveries(const std::string& item);
    Delivery* find(const std::string& item);
    void setCounters(std::int64_t otherMac, std::int64_t stale);
    void endDiscarding(const std::string& item);

    std::vector<Delivery> m_deliveries;
    std::int64_t m_otherMac = 0;
    std::int64_t m_stale = 0;
    std::set<std::string> m_discarding;
    std::set<std::string> m_unconfirmed;
    /// Listings of parcels received before whose "done" this run has repeated.
    std::set<std::string> m_reconfirmed;
    struct Backoff {
        std::chrono::seconds pause{0};
        std::chrono::steady_clock::time_point notBefore;
    };
    std::map<std::string, Backoff> m_backoff;
    bool m_polling = false;
    bool m_working = false;
    QTimer* m_loop = nullptr;
    bool m_importerInstalled = false;
    std::shared_ptr<Fetch> m_fetch;
    /// Answers that come after the receiver is gone are dropped.
    AliveToken m_alive;
};

} // namespace quor::inbox
