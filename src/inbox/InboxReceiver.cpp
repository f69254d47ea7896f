// SPDX-License-Identifier: LicenseRef-Quor
#include "inbox/InboxReceiver.h"

#include "desktop/BackgroundTask.h"
#include "inbox/Base64.h"
#include "inbox/InboxKey.h"
#include "inbox/InboxReceivedParcels.h"
#include "inbox/InboxUnpacker.h"
#include "library/LibraryStore.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QMetaObject>
#include <QtCore/QThreadPool>
#include <QtCore/QTimer>

#include <algorithm>
#include <atomic>

namespace quor::inbox {

using Failure = InboxPackage::Failure;
using ListResult = std::expected<InboxListResponse, ServiceAPIError>;

// Carries one accepted parcel from receive() to importDelivery() or endFetch(). Links, downloads,
// pool jobs and retry timers each hold a shared_ptr to it, so it outlives m_fetch, which only
// marks the parcel now being fetched. receive() fills it, fetchPart() calls itself through the
// answers until index equals parts, and an ending that does not come from cancelling leads to
// receiveNext(). A holder that finds cancelled set must stop without touching the delivery list.
struct InboxReceiver::Fetch {
    std::string item;
    std::optional<std::string> envelope;
    InboxMac mac;
    Bytes key;
    std::int64_t parts = 0;
    // Zero-based number of the part being fetched; it moves on only after that part has been
    // opened and fed to the unpacker, so a retry asks for the same part.
    std::int64_t index = 0;
    // Which try of the current part this is, counted from 1 and shared by link and download
    // failures.
    int attempt = 1;
    std::filesystem::path folder;
    std::unique_ptr<InboxUnpacker> unpacker;
    const InboxCrypto* crypto = nullptr;
    // Number of the running link or download, for server.cancel; 0 means there is nothing to
    // cancel.
    std::uint64_t ticket = 0;
    // Atomic because the main thread sets it while a pool job may be reading it.
    std::atomic<bool> cancelled = false;
    bool onPool = false; ///< a part is being opened and written on the thread pool

    // Runs when the last holder lets go, so the parcel key stays usable for a pool job that is
    // still opening a part.
    ~Fetch() { wipe(key); }
};

namespace {

// Errors are dropped on purpose: a folder that does not exist is a normal case here, and a failed
// cleanup must not change the outcome of the delivery.
void removeFolder(const std::filesystem::path& folder)
{
    std::error_code error;
    std::filesystem::remove_all(folder, error);
}

template <typename T>
bool holds(const InboxReceiver::Phase& phase)
{
    return std::holds_alternative<T>(phase);
}

} // namespace

// No meta, a missing fromQuor flag and an empty name all give nullopt, so callers can simply leave
// the name out.
std::optional<std::string> InboxReceiver::Delivery::senderName() const
{
    if (!meta || !item.fromQuor.value_or(false) || meta->sender.empty())
        return std::nullopt;
    return meta->sender;
}

std::optional<std::string> InboxReceiver::Delivery::note() const
{
    if (!meta || !item.fromQuor.value_or(false) || meta->note.empty())
        return std::nullopt;
    return meta->note;
}

InboxReceiver::InboxReceiver(QObject* parent) : QObject(parent) {}

// m_alive drops answers that reach the main thread late, but a pool job does not go through it;
// the flag tells that job to stop, and its last step then deletes the folder.
InboxReceiver::~InboxReceiver()
{
    if (m_fetch)
        m_fetch->cancelled = true;
}

// The flag decides whether pollItems() queues the delivery again by itself. Disk trouble may pass,
// so it gives true; a damaged or unreadable parcel would fail the same way each time, so it gives
// false. A value that no case matches gets the offline text and true.
std::pair<std::string, bool> InboxReceiver::failureText(Failure failure)
{
    switch (failure) {
    case Failure::cannotOpen:
        return {cannotOpenText, false};
    case Failure::badFormat:
    case Failure::tooBig:
        return {damagedText, false};
    case Failure::unknownFormat:
        return {newerText, false};
    case Failure::diskFull:
        return {diskFullText, true};
    case Failure::writeFailed:
        return {writeFailedText, true};
    }
    return {offlineText, true};
}

// For a waiting parcel "a1" from Quor with title "T", sender "S" and note "N", the identifier is
// "inbox-a1" and the body is "T от S — нажмите «Принять» в библиотеке Quor", then «N» on a second
// line. The identifier is the same for the waiting and the received notice.
std::optional<InboxReceiver::Notice> InboxReceiver::noticeOf(const Delivery& delivery)
{
    const char* title = nullptr;
    const char* suffix = nullptr;
    if (holds<Received>(delivery.phase)) {
        title = "КТ получен";
        suffix = "в библиотеке Quor";
    } else if (holds<Waiting>(delivery.phase)) {
        title = "Пришёл КТ";
        suffix = "нажмите «Принять» в библиотеке Quor";
    } else {
        return std::nullopt;
    }
    std::string body = delivery.meta ? delivery.meta->title() : "Снимок";
    if (const auto name = delivery.senderName())
        body += " от " + *name;
    body += std::string(" — ") + suffix;
    if (const auto note = delivery.note())
        body += "\n«" + *note + "»";
    return Notice{"inbox-" + delivery.item.item, title, body};
}

// Start and the poll loop -----------------------------------------------------------

void InboxReceiver::start(library::LibraryStore& store)
{
    if (!m_importerInstalled) {
        m_importerInstalled = true;
        // The importer may be called long after start() returned, so it checks that the store
        // still exists and otherwise reports a failed import.
        QPointer<library::LibraryStore> weak(&store);
        importer = [weak](const std::filesystem::path& delivery, ImportDone done) {
            if (!weak)
                return done({library::InboxImportOutcome::Failed{noLibraryText}});
            weak->importReceivedPackage(delivery, std::move(done));
        };
    }
    startPolling();
}

void InboxReceiver::startPolling()
{
    if (m_loop)
        return;
    m_loop = new QTimer(this);
    // Single shot, so the next interval is chosen anew after each poll() call and follows a change
    // of enabled().
    m_loop->setSingleShot(true);
    connect(m_loop, &QTimer::timeout, this, [this] {
        poll();
        scheduleNextPoll();
    });
    // The first poll runs from the event loop and not inside this call, so the caller can finish
    // its own setup.
    m_loop->start(0);
}

void InboxReceiver::scheduleNextPoll()
{
    const bool on = enabled && enabled();
    m_loop->start(on ? pollIntervalMs : idleIntervalMs);
}

// Runs as a chain of answers: private key, list, then pollItems(). m_polling stays true for the
// whole chain and keeps a second poll out, so each way out of the chain has to clear it; otherwise
// no later poll would start.
void InboxReceiver::poll()
{
    if (m_polling || !enabled || !enabled())
        return;
    const std::optional<InboxMac> mac = account ? account() : std::nullopt;
    if (!mac)
        return;
    m_polling = true;
    privateKey(m_alive.guard([this, mac = *mac](std::optional<Bytes> key) {
        const InboxCrypto* engine = crypto ? crypto() : nullptr;
        const std::optional<std::string> publicKey =
            key && engine ? InboxKey::publicKeyText(*engine, *key) : std::nullopt;
        if (!publicKey) {
            m_polling = false;
            return;
        }
        server.list(mac, *publicKey, m_alive.guard([this, mac, key = *key](ListResult reply) {
            // A failed answer leaves the list as it was; treating it as an empty inbox would
            // remove deliveries that still wait.
            if (!reply || !reply->ok || !reply->items) {
                m_polling = false;
                return;
            }
            // A missing or negative count becomes 0, and 25000 becomes 10000.
            setCounters(std::clamp<std::int64_t>(reply->otherMac.value_or(0), 0, maxCount),
                        std::clamp<std::int64_t>(reply->stale.value_or(0), 0, maxCount));
            std::set<std::string> listed;
            for (const InboxListItem& item : *reply->items)
                listed.insert(item.item);
            const auto before = m_deliveries.size();
            std::erase_if(m_deliveries, [this, &listed](const Delivery& d) {
                // Deliveries being received or imported stay although the service no longer lists
                // them, because work on them is still running; received ones stay until the user
                // dismisses them.
                const bool gone = !listed.contains(d.item.item) &&
                                  (holds<Waiting>(d.phase) || holds<Queued>(d.phase) || holds<Failed>(d.phase));
                if (gone)
                    m_backoff.erase(d.item.item);
                return gone;
            });
            if (m_deliveries.size() != before)
                emit deliveriesChanged();
            pollItems(mac, key, *reply->items, 0);
        }));
    }));
}

// Goes through the listing one item at a time. An item that needs a "done" ends this call, and the
// answer resumes at next + 1 whether it succeeded or not, so one failing confirmation does not
// hold up the rest. The key and the items travel by value because the call that started the walk
// has returned by then.
void InboxReceiver::pollItems(InboxMac mac, Bytes deviceKey, std::vector<InboxListItem> items, std::size_t next)
{
    for (; next < items.size(); ++next) {
        const InboxListItem& item = items[next];
        Delivery* existing = find(item.item);
        // A parcel received before that the service lists again: only "done" goes out for it.
        const bool again = !existing && !m_reconfirmed.contains(item.item) && wasReceived(item);
        // Covers two cases: a "done" that failed earlier in this run, and a parcel known from the
        // record but listed under an id not yet answered. If the request fails, neither set
        // changes in the item's favour, so the next poll that lists it tries again.
        if (m_unconfirmed.contains(item.item) || again) {
            server.done(mac, item.item,
                        m_alive.guard([this, mac, deviceKey, items, next, again, id = item.item](
                                          std::expected<InboxReply, ServiceAPIError> reply) {
                            if (reply && reply->ok) {
                                m_unconfirmed.erase(id);
                                if (again)
                                    m_reconfirmed.insert(id);
                            }
                            pollItems(mac, deviceKey, items, next + 1);
                        }));
            return;
        }
        if (existing) {
            const auto* failed = std::get_if<Failed>(&existing->phase);
            const auto backoff = m_backoff.find(item.item);
            // Only failures marked canRetry come back by themselves, and only once their pause is
            // over; a failure without the flag waits for the user.
            if (failed && failed->canRetry && (backoff == m_backoff.end() || now() >= backoff->second.notBefore))
                setPhase(item.item, Queued{});
            continue;
        }
        // An already reconfirmed parcel gets past the "done" branch above, so it has to be stopped
        // here or it would be added as new.
        if (wasReceived(item) || showsSameParcel(item))
            continue;
        addNewItem(item, deviceKey);
    }
    Bytes spent = std::move(deviceKey);
    wipe(spent);
    // Starts the failures queued again above; it does nothing if no delivery is queued or
    // receiving is already under way.
    pump();
    m_polling = false;
}

// Works out the parcel key from the device key, the sender's key and the salt, and opens the meta
// with it. If any step fails, the delivery is still listed, as Failed without retry, so the user
// sees it and later polls find it in the list instead of adding it again.
void InboxReceiver::addNewItem(const InboxListItem& item, const Bytes& deviceKey)
{
    const InboxCrypto* engine = crypto ? crypto() : nullptr;
    std::optional<InboxMeta> meta;
    const auto senderKey = base64Decode(item.senderKey);
    const auto salt = base64Decode(item.salt);
    const auto sealedMeta = base64Decode(item.meta);
    // An id that could name a path, or a part count out of range, is never opened.
    const bool plausible =
        InboxPackage::isSafeItemId(item.item) && item.parts >= 0 && item.parts <= InboxPackage::maxParts;
    if (engine && plausible && senderKey && salt && sealedMeta) {
        auto key = InboxEnvelope{deviceKey, *senderKey, *salt}.key(*engine);
        if (key) {
            if (auto opened = InboxPackage::openMeta(*engine, *key, *sealedMeta))
                meta = std::move(*opened);
            wipe(*key);
        }
    }
    if (meta) {
        m_deliveries.push_back({item, std::move(meta), Waiting{}});
        emit deliveriesChanged();
        if (notify)
            notify(m_deliveries.back());
        return;
    }
    m_deliveries.push_back({item, std::nullopt, Failed{cannotOpenText, false}});
    emit deliveriesChanged();
}

// The user's decisions ---------------------------------------------------------------

void InboxReceiver::accept(const std::string& item)
{
    const Delivery* d = find(item);
    // Only a waiting delivery can be accepted, so a second click finds it queued and does nothing.
    if (!d || !holds<Waiting>(d->phase))
        return;
    setPhase(item, Queued{});
    pump();
}

// Ignores canRetry and the backoff pause, since the user asked for it. A delivery without meta
// goes straight back to Failed in receive().
void InboxReceiver::retry(const std::string& item)
{
    const Delivery* d = find(item);
    if (!d || !holds<Failed>(d->phase))
        return;
    setPhase(item, Queued{});
    pump();
}

// Only changes the list here and sends nothing to the service. If the service still lists the
// parcel, the entry in `received` is what keeps it from showing up as new.
void InboxReceiver::dismiss(const std::string& item)
{
    const auto before = m_deliveries.size();
    std::erase_if(m_deliveries,
                  [&item](const Delivery& d) { return d.item.item == item && holds<Received>(d.phase); });
    if (m_deliveries.size() != before)
        emit deliveriesChanged();
}

void InboxReceiver::decline(const std::string& item)
{
    const std::optional<InboxMac> mac = account ? account() : std::nullopt;
    // One request per item at a time; endDiscarding() opens the way for another try.
    if (!mac || m_discarding.contains(item))
        return;
    m_discarding.insert(item);
    emit discardingChanged();
    // Declining sends the same "done" as a finished import. The delivery is removed only after the
    // service agrees; if that fails it becomes Failed without retry, so a poll does not start
    // receiving a parcel the user turned down.
    server.done(*mac, item, m_alive.guard([this, item](std::expected<InboxReply, ServiceAPIError> reply) {
        if (reply && reply->ok)
            removeDeliveries(item);
        else
            setPhase(item, Failed{declineFailedText, false});
        endDiscarding(item);
    }));
}

// Receiving one delivery ---------------------------------------------------------------

void InboxReceiver::pump()
{
    if (m_working)
        return;
    if (std::none_of(m_deliveries.begin(), m_deliveries.end(),
                     [](const Delivery& d) { return holds<Queued>(d.phase); }))
        return;
    // Set before the queued call runs, so several pump() calls in one turn of the event loop start
    // only one chain. receiveNext() is the only place that clears it.
    m_working = true;
    QMetaObject::invokeMethod(this, [this] { receiveNext(); }, Qt::QueuedConnection);
}

// Takes the first queued delivery in list order, which need not be the order of acceptance. Each
// delivery that ends must lead back here, or m_working stays true and the queue stands still.
void InboxReceiver::receiveNext()
{
    const auto queued = std::find_if(m_deliveries.begin(), m_deliveries.end(),
                                     [](const Delivery& d) { return holds<Queued>(d.phase); });
    if (queued == m_deliveries.end()) {
        m_working = false;
        return;
    }
    receive(queued->item.item);
}

void InboxReceiver::receive(const std::string& itemID)
{
    const Delivery* d = find(itemID);
    const auto senderKey = d ? base64Decode(d->item.senderKey) : std::nullopt;
    const auto salt = d ? base64Decode(d->item.salt) : std::nullopt;
    // Checked again because retry() can queue a delivery that addNewItem() could not open. The
    // failure takes it out of Queued, so the receiveNext() that follows cannot pick it up again.
    if (!d || !d->meta || !senderKey || !salt || !InboxPackage::isSafeItemId(itemID) || d->item.parts < 0 ||
        d->item.parts > InboxPackage::maxParts) {
        setPhase(itemID, Failed{cannotOpenText, false});
        return receiveNext();
    }
    const std::optional<InboxMac> mac = account ? account() : std::nullopt;
    if (!mac) {
        setPhase(itemID, Failed{signInText, true});
        return receiveNext();
    }
    // The parcel may have been recorded as received while this delivery was waiting or queued.
    if (wasReceived(d->item)) {
        receivedBefore(itemID, *mac);
        return receiveNext();
    }
    privateKey(m_alive.guard([this, itemID, mac = *mac, senderKey = *senderKey,
                              salt = *salt](std::optional<Bytes> key) {
        // Looked up again because the key arrives later: the list may have changed in between,
        // which makes old pointers invalid, and the delivery may have been declined.
        const Delivery* delivery = find(itemID);
        if (!delivery || !holds<Queued>(delivery->phase))
            return receiveNext();
        const InboxCrypto* engine = crypto ? crypto() : nullptr;
        if (!key || !engine) {
            setPhase(itemID, Failed{signInText, true});
            return receiveNext();
        }
        const std::filesystem::path target = folder(itemID);
        const InboxMeta meta = *delivery->meta;
        // An early check that saves a useless download; it is skipped when the size or the free
        // space is unknown. The unpacker is given freeSpace as well.
        if (meta.bytes && freeSpace) {
            if (const auto free = freeSpace(target);
                free && !InboxPackage::leavesReserve(*free, *meta.bytes, InboxPackage::freeSpaceReserve)) {
                setPhase(itemID, Failed{diskFullText, true});
                return receiveNext();
            }
        }
        setPhase(itemID, Receiving{0});
        auto fetch = std::make_shared<Fetch>();
        fetch->item = itemID;
        fetch->envelope = InboxReceivedParcels::envelopeOf(delivery->item.senderKey, delivery->item.salt);
        fetch->mac = mac;
        fetch->parts = delivery->item.parts;
        fetch->folder = target;
        fetch->crypto = engine;
        // From here on failures go through endFetch(), which removes the folder and clears
        // m_fetch, and removeDeliveries() can find and stop this parcel.
        m_fetch = fetch;
        auto parcelKey = InboxEnvelope{*key, senderKey, salt}.key(*engine);
        // The device key is needed only to derive the parcel key, so it is wiped before the
        // success check and does not remain on either path.
        wipe(*key);
        if (!parcelKey)
            return endFetch(fetch, Failure::cannotOpen, false, false);
        fetch->key = std::move(*parcelKey);
        // Clears what an earlier attempt left behind, because each attempt starts again from part
        // 0.
        removeFolder(target);
        std::error_code error;
        std::filesystem::create_directories(target, error);
        if (error)
            return endFetch(fetch, Failure::writeFailed, false, false);
        auto unpacker = InboxUnpacker::make(target, meta, freeSpace ? freeSpace : InboxUnpacker::FreeSpace());
        if (!unpacker)
            return endFetch(fetch, unpacker.error(), false, false);
        fetch->unpacker = std::move(*unpacker);
        fetchPart(fetch);
    }));
}

// Asks for a new link on each call, retries included, so a link is not used for two tries. The
// download starts from the link's answer, and the pool job from the download's answer.
void InboxReceiver::fetchPart(std::shared_ptr<Fetch> fetch)
{
    if (fetch->cancelled)
        return;
    // A parcel with zero parts comes here at once, and this is its only finish(). Otherwise the
    // pool job for the last part has already called it off the main thread.
    if (fetch->index == fetch->parts) {
        if (auto finished = fetch->unpacker->finish(); !finished)
            return endFetch(fetch, finished.error(), false, false);
        return importDelivery(fetch);
    }
    fetch->ticket = server.link(fetch->mac, fetch->item, fetch->index,
                                m_alive.guard([this, fetch](std::expected<InboxReply, ServiceAPIError> reply) {
        if (fetch->cancelled)
            return;
        if (!reply)
            return partFailed(fetch);
        if (!reply->ok || !reply->url) {
            // "not_found" means the parcel is gone, so the delivery is removed. Any other refusal
            // ends the fetch with refusedText and waits for the backoff, without the three quick
            // tries that connection errors get.
            const bool gone = reply->status == "not_found";
            return endFetch(fetch, std::nullopt, gone, !gone);
        }
        using Downloaded = std::expected<Bytes, InboxOffline>;
        fetch->ticket = server.download(*reply->url, m_alive.guard([this, fetch](Downloaded bytes) {
            if (fetch->cancelled)
                return;
            if (!bytes)
                return partFailed(fetch);
            // Opening and writing run on the thread pool; the answer comes back here.
            fetch->onPool = true;
            // Shared, so that copying the job copies a pointer and not the bytes of the part.
            auto sealed = std::make_shared<Bytes>(std::move(*bytes));
            QPointer<InboxReceiver> self(this);
            // Until the answer is posted, the job alone uses the unpacker; the main thread may
            // only set cancelled. The crypto object is held by a plain pointer and must outlive
            // the job. `self` is only handed on here and is looked at on the main thread.
            QThreadPool::globalInstance()->start([self, fetch, sealed] {
                // A part that throws (out of memory, say) fails the parcel instead of ending the program.
                auto openAndWrite = [&]() -> std::optional<Failure> {
                    std::optional<Failure> failure;
                    auto plain = InboxPackage::openPart(*fetch->crypto, fetch->key,
                                                        static_cast<std::uint64_t>(fetch->index),
                                                        static_cast<std::uint64_t>(fetch->parts), *sealed);
                    sealed->clear();
                    if (!plain)
                        failure = plain.error();
                    else if (!fetch->cancelled)
                        if (auto fed = fetch->unpacker->feed(std::move(*plain)); !fed)
                            failure = fed.error();
                    // The unpacker writes the last part while this thread waits for it, not the main thread.
                    if (!failure && !fetch->cancelled && fetch->index + 1 == fetch->parts)
                        if (auto finished = fetch->unpacker->finish(); !finished)
                            failure = finished.error();
                    return failure;
                };
                const auto guarded = desktop::runGuarded("inbox part", openAndWrite);
                // An empty result means that the job threw; it counts as writeFailed, which is
                // retried later.
                const std::optional<Failure> failure = guarded ? *guarded : std::optional(Failure::writeFailed);
                QMetaObject::invokeMethod(
                    QCoreApplication::instance(),
                    [self, fetch, failure] {
                        fetch->onPool = false;
                        if (fetch->cancelled || !self) {
                            // removeDeliveries() leaves this cleanup to the job while onPool is
                            // set. The unpacker goes first, so it no longer works in the folder
                            // that is being deleted.
                            fetch->unpacker.reset();
                            removeFolder(fetch->folder);
                            return;
                        }
                        if (failure)
                            return self->endFetch(fetch, failure, false, false);
                        ++fetch->index;
                        // Each part gets its own three tries. After the first of four parts index
                        // is 1 and the fraction shown is 0.25.
                        fetch->attempt = 1;
                        self->setPhase(fetch->item, Receiving{static_cast<double>(fetch->index) /
                                                              static_cast<double>(fetch->parts)});
                        self->fetchPart(fetch);
                    },
                    Qt::QueuedConnection);
            });
        }));
    }));
}

// With a retryPauseMs of 2000, the first failure waits 2000 ms, the second 4000 ms, and the third
// ends the fetch as offline. A parcel cancelled during the pause is caught by the check at the top
// of fetchPart().
void InboxReceiver::partFailed(std::shared_ptr<Fetch> fetch)
{
    if (fetch->attempt >= 3)
        return endFetch(fetch, std::nullopt, false, false);
    const int pause = server.retryPauseMs * fetch->attempt;
    ++fetch->attempt;
    QTimer::singleShot(pause, this, [this, fetch] { fetchPart(fetch); });
}

// Among the outcomes gone comes first, then failure, then refused; with none of them the text is
// the offline one. A fetch that fails starts over from part 0 next time, as its folder is deleted
// here.
void InboxReceiver::endFetch(std::shared_ptr<Fetch> fetch, std::optional<Failure> failure, bool gone,
                             bool refused)
{
    fetch->unpacker.reset();
    removeFolder(fetch->folder);
    // Has to come before removeDeliveries(), which would otherwise take the ended fetch for a
    // running one, cancel it and queue a second receiveNext().
    if (m_fetch == fetch)
        m_fetch.reset();
    if (gone) {
        removeDeliveries(fetch->item);
    } else if (failure) {
        const auto [text, canRetry] = failureText(*failure);
        setPhase(fetch->item, Failed{text, canRetry});
    } else {
        setPhase(fetch->item, Failed{refused ? refusedText : offlineText, true});
    }
    receiveNext();
}

void InboxReceiver::importDelivery(std::shared_ptr<Fetch> fetch)
{
    // Releases the unpacker before the importer reads the folder.
    fetch->unpacker.reset();
    if (m_fetch == fetch)
        m_fetch.reset();
    // Another running copy may have imported the parcel while this one fetched it.
    if (fetch->envelope && received && received->contains(*fetch->envelope)) {
        removeFolder(fetch->folder);
        receivedBefore(fetch->item, fetch->mac);
        return receiveNext();
    }
    setPhase(fetch->item, Importing{});
    if (!importer) {
        removeFolder(fetch->folder);
        setPhase(fetch->item, Failed{noLibraryText, false});
        return receiveNext();
    }
    importer(fetch->folder, m_alive.guard([this, fetch](library::InboxImportOutcome outcome) {
        // Only a failed import removes the folder here; after a successful one this code leaves it
        // alone.
        if (const auto* failed = std::get_if<library::InboxImportOutcome::Failed>(&outcome.value)) {
            removeFolder(fetch->folder);
            setPhase(fetch->item, Failed{failed->message, false});
            return receiveNext();
        }
        const auto& imported = std::get<library::InboxImportOutcome::Imported>(outcome.value);
        // Recorded before the "done" goes out: if the confirmation fails or the program ends
        // first, a later listing is recognised and not imported twice.
        if (fetch->envelope && received)
            received->add(*fetch->envelope, std::chrono::system_clock::now());
        setPhase(fetch->item, Received{imported.seriesID, imported.note});
        if (const Delivery* d = find(fetch->item); d && notify)
            notify(*d);
        // The next parcel does not wait for this answer; a failure is kept in m_unconfirmed and
        // repeated by pollItems().
        confirm(fetch->item, fetch->mac);
        receiveNext();
    }));
}

void InboxReceiver::confirm(const std::string& item, const InboxMac& mac)
{
    server.done(mac, item, m_alive.guard([this, item](std::expected<InboxReply, ServiceAPIError> reply) {
        if (reply && reply->ok)
            m_unconfirmed.erase(item);
        else
            m_unconfirmed.insert(item);
    }));
}

// Recognises a parcel by its sender key and salt and not by its id, so a new id for the same
// parcel still matches. Without a record or an envelope the answer is false, and the parcel is
// treated as new.
bool InboxReceiver::wasReceived(const InboxListItem& item) const
{
    if (!received)
        return false;
    const std::optional<std::string> envelope = InboxReceivedParcels::envelopeOf(item.senderKey, item.salt);
    return envelope && received->contains(*envelope);
}

bool InboxReceiver::showsSameParcel(const InboxListItem& item) const
{
    return std::any_of(m_deliveries.begin(), m_deliveries.end(), [&item](const Delivery& d) {
        return d.item.senderKey == item.senderKey && d.item.salt == item.salt;
    });
}

// The parcel is in the library already: the delivery shows it received, and the
// service hears "done" for this listing of it; nothing is imported.
void InboxReceiver::receivedBefore(const std::string& item, const InboxMac& mac)
{
    // Both fields are empty because nothing was imported in this pass, so there is no series to
    // point to; no notice is sent either.
    setPhase(item, Received{std::nullopt, std::nullopt});
    confirm(item, mac);
}

// State ---------------------------------------------------------------------------------

InboxReceiver::Delivery* InboxReceiver::find(const std::string& item)
{
    const auto found = std::find_if(m_deliveries.begin(), m_deliveries.end(),
                                    [&item](const Delivery& d) { return d.item.item == item; });
    // Points into m_deliveries, so it is valid only until the list grows or shrinks; look it up
    // again after an asynchronous step.
    return found == m_deliveries.end() ? nullptr : &*found;
}

// Phase changes of listed deliveries go through here, which keeps the backoff and the signal in
// step with them. An unknown item or an equal phase does nothing, so setting the same failure
// twice does not lengthen the pause.
void InboxReceiver::setPhase(const std::string& item, Phase phase)
{
    Delivery* d = find(item);
    if (!d || d->phase == phase)
        return;
    if (const auto* failed = std::get_if<Failed>(&phase); failed && failed->canRetry) {
        Backoff& backoff = m_backoff[item];
        // With the default settings the pauses are 60, 120, 240, 480, 960, 1920 and then 3600
        // seconds, since 3840 is over the limit. The entry survives Queued and Receiving, so the
        // doubling goes on from one attempt to the next until the parcel is received or removed.
        backoff.pause = backoff.pause.count() == 0 ? firstRetryPause : std::min(backoff.pause * 2, longestRetryPause);
        backoff.notBefore = now() + backoff.pause;
    } else if (holds<Received>(phase)) {
        m_backoff.erase(item);
    }
    d->phase = std::move(phase);
    emit deliveriesChanged();
}

void InboxReceiver::removeDeliveries(const std::string& item)
{
    // A delivery that goes while it is received stops there: nothing more is
    // fetched, its folder goes, and nothing of it is imported.
    if (m_fetch && m_fetch->item == item) {
        const std::shared_ptr<Fetch> fetch = std::exchange(m_fetch, nullptr);
        fetch->cancelled = true;
        if (fetch->ticket && server.cancel)
            server.cancel(fetch->ticket);
        // While a pool job is writing, the unpacker and the folder belong to it; its answer on the
        // main thread sees cancelled and cleans up.
        if (!fetch->onPool) {
            fetch->unpacker.reset();
            removeFolder(fetch->folder);
        }
        // The callbacks of a cancelled fetch return without calling receiveNext(), so the queue is
        // moved on from here. The call is queued and therefore runs after the delivery has been
        // erased below.
        QMetaObject::invokeMethod(this, [this] { receiveNext(); }, Qt::QueuedConnection);
    }
    const auto before = m_deliveries.size();
    std::erase_if(m_deliveries, [&item](const Delivery& d) { return d.item.item == item; });
    m_backoff.erase(item);
    if (m_deliveries.size() != before)
        emit deliveriesChanged();
}

void InboxReceiver::setCounters(std::int64_t otherMac, std::int64_t stale)
{
    if (otherMac != m_otherMac) {
        m_otherMac = otherMac;
        emit otherMacChanged();
    }
    if (stale != m_stale) {
        m_stale = stale;
        emit staleChanged();
    }
}

void InboxReceiver::endDiscarding(const std::string& item)
{
    // erase() returns the number of ids removed, so the signal goes out only if the item was
    // really in the set.
    if (m_discarding.erase(item) > 0)
        emit discardingChanged();
}

} // namespace quor::inbox
