// SPDX-License-Identifier: LicenseRef-Quor
#include "inbox/InboxSender.h"

#include "desktop/BackgroundTask.h"
#include "inbox/Base64.h"
#include "inbox/InboxByteSize.h"
#include "inbox/InboxKeyPins.h"
#include "inbox/InboxPacker.h"
#include "inbox/InboxTally.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QMetaObject>
#include <QtCore/QPointer>
#include <QtCore/QThreadPool>
#include <QtCore/QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>

namespace quor::inbox {

// Sends studies to a colleague's inbox, sealed for the recipient's key, and keeps the list of
// shipments with their phases. A run goes from start through run, which looks up the recipient,
// checks the key and opens the upload, into the part loop of pullParts, launchPart, uploadPart and
// partEnded, then to finishUpload and complete. m_shipments holds what is shown, m_orders what a
// retry needs, and m_jobs the live runs, whose shared state is this Job. Callbacks hold the Job
// and test its flags first, because answers may come after a run was cancelled or ended.
struct InboxSender::Job {
    core::Uuid id;
    std::string code;
    // A copy, so later changes to the entry in m_orders do not reach a run under way.
    Order order;
    std::string senderName;
    InboxMac mac;
    std::int64_t total = 0;
    const InboxCrypto* crypto = nullptr;
    // Set when the user drops the shipment or the sender is destroyed; the run then stops without
    // reporting a phase.
    std::atomic<bool> cancelled = false;
    // Set once the run has its outcome, which keeps late answers from completing it a second time.
    bool ended = false;
    std::string fingerprint;
    /// The recipient key the service named, when it differed from the one expected.
    std::optional<std::string> offeredKey;
    std::string item;
    std::string token;
    std::int64_t partLimit = InboxPackage::defaultPartLimit;
    std::shared_ptr<InboxPacker> packer;
    bool packing = false;
    // The packer has returned its end mark, so no further part will come.
    bool exhausted = false;
    // The one sealed part waiting for a free upload slot.
    std::optional<InboxSealedPart> prepared;
    // Sealed bytes by part index, kept until the part ends so that a repeated attempt sends the
    // same data.
    std::map<std::int64_t, std::shared_ptr<const Bytes>> uploading;
    // The request in flight for a part: first the link call, then the upload itself.
    std::map<std::int64_t, std::uint64_t> tickets;
    std::uint64_t callTicket = 0;
    std::int64_t parts = 0;
    // Source bytes covered by the parts launched so far.
    std::int64_t readSoFar = 0;
    std::shared_ptr<InboxTally> tally;
    // The first failure of a part; later ones do not replace it.
    std::optional<InboxSendFailure> failure;
};

namespace {

using RecipientResult = std::expected<InboxRecipientReply, InboxOffline>;
using UploadResult = std::expected<InboxUploadReply, ServiceAPIError>;

template <typename T>
bool phaseHolds(const InboxSender::Phase& phase)
{
    return std::holds_alternative<T>(phase);
}

} // namespace

InboxSender::InboxSender(std::string senderName, QObject* parent)
    : QObject(parent), m_senderName(std::move(senderName))
{
}

InboxSender::~InboxSender()
{
    // A packing task can keep its job alive longer than this object. Its queued result checks both
    // the pointer to the sender and this flag before going on.
    for (auto& [id, job] : m_jobs)
        job->cancelled = true;
}

void InboxSender::setSenderName(const std::string& name)
{
    // Stored even when the name is unchanged; only the signal depends on a change. A run under way
    // keeps the name it copied at its start.
    if (storeSenderName)
        storeSenderName(name);
    if (name == m_senderName)
        return;
    m_senderName = name;
    emit senderNameChanged();
}

core::Uuid InboxSender::send(std::vector<InboxOutgoingFile> files, InboxMeta::Study study, std::string note,
                             std::string code, std::optional<std::string> shownKey)
{
    std::int64_t total = 0;
    for (const InboxOutgoingFile& file : files)
        total += file.size;
    InboxMeta description;
    description.studies = {study};
    description.files = static_cast<std::int64_t>(files.size());
    description.bytes = total;
    const core::Uuid id = core::Uuid::random();
    Shipment shipment{id, description.title(), description.kindLabel() + " · " + formatByteSize(total), code,
                      Sending{0}};
    m_shipments.insert(m_shipments.begin(), std::move(shipment));
    emit shipmentsChanged();
    // remember and start both look the order up by id, so it has to be in place before them.
    m_orders[id] = Order{std::move(files), std::move(study), std::move(note), std::move(shownKey)};
    // Kept before the first request, so a shipment interrupted while sending can be restored from
    // the outbox.
    remember(id);
    start(id);
    return id;
}

void InboxSender::remember(const core::Uuid& id)
{
    const Shipment* shipment = find(id);
    const auto order = m_orders.find(id);
    // Needs both the shipment and its order. The entry carries no unfinished parcel, so that state
    // lives in memory only.
    if (!outbox || !shipment || order == m_orders.end())
        return;
    const Order& o = order->second;
    outbox->keep({id, shipment->title, shipment->details, shipment->code, o.files, o.study, o.note, o.shownKey});
}

void InboxSender::forget(const core::Uuid& id)
{
    if (outbox)
        outbox->drop(id);
}

void InboxSender::restoreInterrupted()
{
    if (!outbox)
        return;
    for (InboxOutboxEntry& entry : outbox->takeOver()) {
        // A shipment already in the list keeps its current phase and order.
        if (find(entry.id))
            continue;
        // Restored shipments go to the end of the list, new ones to the front. They appear as
        // failed but retryable and are not sent again by themselves.
        m_shipments.push_back(Shipment{entry.id, entry.title, entry.details, entry.code,
                                       Failed{interruptedText, true, InboxSendFailure::offline}});
        m_orders[entry.id] =
            Order{std::move(entry.files), std::move(entry.study), std::move(entry.note), std::move(entry.shownKey)};
    }
    emit shipmentsChanged();
}

void InboxSender::start(const core::Uuid& id)
{
    const auto order = m_orders.find(id);
    Shipment* shipment = find(id);
    // A sent shipment has no order any more, so a retry of it ends here.
    if (order == m_orders.end() || !shipment)
        return;
    const std::optional<InboxMac> mac = credentials ? credentials() : std::nullopt;
    // This failure does not go through complete: there is no job yet, and notify is not called.
    if (!mac) {
        setPhase(id, Failed{inboxSendFailureMessage(InboxSendFailure::notSignedIn), true,
                            InboxSendFailure::notSignedIn});
        return;
    }
    setPhase(id, Sending{0});
    updateActivity(true);
    auto job = std::make_shared<Job>();
    job->id = id;
    job->code = shipment->code;
    job->order = order->second;
    job->senderName = m_senderName;
    job->mac = *mac;
    job->crypto = crypto ? crypto() : nullptr;
    for (const InboxOutgoingFile& file : job->order.files)
        job->total += file.size;
    // Registered before the run begins, since run can fail at once and complete then has to find
    // this entry to remove it.
    m_jobs[id] = job;
    // An earlier run uploaded the parts but got no answer to its finish. Neither the crypto
    // object, a packer nor a tally is needed here, and they stay null.
    if (const auto& unfinished = job->order.unfinished) {
        job->item = unfinished->item;
        job->token = unfinished->token;
        job->parts = unfinished->parts;
        job->fingerprint = unfinished->fingerprint;
        advance(id, InboxTally::ceiling); // every part is up already: only the finish is left
        return finishUpload(job, 1);
    }
    run(job);
}

void InboxSender::run(std::shared_ptr<Job> job)
{
    if (!job->crypto)
        return failRun(job, InboxSendFailure::offline);
    job->callTicket = server.recipient(job->code, m_alive.guard([this, job](RecipientResult reply) {
        if (job->cancelled)
            return;
        if (!reply)
            return failRun(job, InboxSendFailure::offline);
        const std::optional<Bytes> key =
            reply->ok && reply->publicKey ? base64Decode(*reply->publicKey) : std::nullopt;
        // Covers a refusal, a missing key and a key that is not Base64. With no status the code
        // counts as not found, not as offline.
        if (!key)
            return failRun(job, inboxSendFailureFromStatus(reply->status.value_or("not_found")));
        if (reply->storage == false)
            return failRun(job, InboxSendFailure::storageOff);
        // Compares the plain file sizes, before packing. A total equal to the limit passes, and
        // without a limit the check is skipped.
        if (reply->maxBytes && *reply->maxBytes < job->total)
            return failRun(job, InboxSendFailure::tooBig);
        // The key must be the one the user saw and, once sent to, stay the same.
        job->fingerprint = keyFingerprint(*key);
        const std::optional<std::string> pinned = pins ? pins->pinOf(job->code) : std::nullopt;
        // The shown key is compared as Base64 text, the pin as a fingerprint. With neither
        // present, as in a first send without a shown key, the key is taken as it comes.
        if ((job->order.shownKey && *job->order.shownKey != *reply->publicKey) ||
            (pinned && *pinned != job->fingerprint)) {
            // Kept so that the Failed phase can offer this key to acceptRecipientKey.
            job->offeredKey = *reply->publicKey;
            return failRun(job, InboxSendFailure::keyChanged);
        }
        auto seal = InboxSeal::make(*job->crypto, *key);
        if (!seal)
            return failRun(job, seal.error());
        const std::string meta = inboxMetaJSON(job->order.study, job->order.files, "deflate-raw",
                                               std::chrono::system_clock::now(), job->senderName, job->order.note);
        const std::optional<Bytes> sealedMeta =
            seal->seal(*job->crypto, bytesOf(meta), InboxPackage::metaNonce, bytesOf(InboxPackage::metaInfo));
        if (!sealedMeta)
            return failRun(job, InboxSendFailure::offline);
        const InboxUploadRequest request{job->code, base64Encode(seal->senderKey), base64Encode(seal->salt),
                                         base64Encode(*sealedMeta), job->mac};
        // The parts must be sealed with the same seal whose sender key and salt go out in the
        // request, so it is held until the reply. The shared pointer lets the callback, whose
        // captures are const, still move the seal into the packer.
        auto sealHeld = std::make_shared<InboxSeal>(std::move(*seal));
        job->callTicket = server.start(request, m_alive.guard([this, job, sealHeld](UploadResult up) {
            if (job->cancelled)
                return;
            if (!up)
                return failRun(job, InboxSendFailure::offline);
            if (!up->ok || !up->item || !up->token) {
                // At this call a denial concerns the account, so the user is asked to check the
                // sign-in. Later calls keep the plain "denied" failure.
                if (up->status == "denied")
                    return failRun(job, InboxSendFailure::notSignedIn);
                return failRun(job, inboxSendFailureFromStatus(up->status));
            }
            // No service means a part size or a part limit below one: such a reply is
            // malformed and taken as any other malformed reply is. Limits beyond what a
            // parcel may hold are cut to it.
            if ((up->chunkBytes && *up->chunkBytes < 1) || (up->maxParts && *up->maxParts < 1))
                return failRun(job, InboxSendFailure::offline);
            job->item = *up->item;
            job->token = *up->token;
            job->partLimit = std::clamp<std::int64_t>(up->maxParts.value_or(InboxPackage::defaultPartLimit), 1,
                                                      InboxPackage::maxParts);
            job->packer = std::make_shared<InboxPacker>(job->order.files, std::move(*sealHeld), up->chunkBytes,
                                                        *job->crypto);
            QPointer<InboxSender> self(this);
            const core::Uuid id = job->id;
            // Progress is handed over as a queued call to the application object's thread, and the
            // sender is checked there, since it may be gone by then.
            job->tally = std::make_shared<InboxTally>(job->total, [self, id](double fraction) {
                QMetaObject::invokeMethod(
                    QCoreApplication::instance(),
                    [self, id, fraction] {
                        if (self)
                            self->advance(id, fraction);
                    },
                    Qt::QueuedConnection);
            });
            pullParts(job);
        }));
    }));
}

// Parts: the packer seals the next part on the thread pool while at most two upload.
void InboxSender::pullParts(std::shared_ptr<Job> job)
{
    // Called after each step that could free a slot or bring a part, so it has to cope with a run
    // that has ended meanwhile.
    if (job->cancelled || job->ended)
        return;
    // Two uploads plus one part waiting or being sealed bound the sealed data held at a time.
    // Parts 0 and 1 go up at once, and part 2 waits in `prepared` until one of them ends.
    if (job->prepared && job->uploading.size() < 2 && !job->failure)
        launchPart(job);
    // launchPart can end the run, and it calls this method again itself, so the state is tested
    // anew.
    if (job->cancelled || job->ended)
        return;
    // A single packing task at a time: next() is not called concurrently, and `prepared` is free
    // when its result arrives.
    if (!job->prepared && !job->packing && !job->exhausted && !job->failure) {
        job->packing = true;
        QPointer<InboxSender> self(this);
        // The pool holds its own reference: a run that ends meanwhile drops only its own.
        QThreadPool::globalInstance()->start([self, job, packer = job->packer] {
            // Packing that throws (out of memory, say) fails the shipment instead of ending the program.
            auto pack = [&] { return packer->next(); };
            auto guarded = desktop::runGuarded("inbox packing", pack);
            // The first layer tells whether packing threw, the inner one carries the packer's own
            // failure or its part.
            auto part = guarded ? std::move(*guarded) : decltype(packer->next())(std::unexpected(InboxSendFailure::unreadable));
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [self, job, part = std::move(part)]() mutable {
                    // Back on the application's thread, where the other fields of the job are
                    // changed too. The job outlives the sender through this capture, so the flag
                    // can be cleared before the sender is checked.
                    job->packing = false;
                    if (!self || job->cancelled || job->ended)
                        return;
                    if (!part)
                        return self->failRun(job, part.error());
                    // An empty optional is the normal end of the parcel, not a failure.
                    if (!*part)
                        job->exhausted = true;
                    else
                        job->prepared = std::move(**part);
                    self->pullParts(job);
                },
                Qt::QueuedConnection);
        });
        return;
    }
    // Nothing is left to pack, launch or upload. A failure held back by partEnded while other
    // parts were still uploading is reported now.
    if (job->exhausted && !job->prepared && job->uploading.empty()) {
        if (job->failure)
            return failRun(job, *job->failure);
        finishUpload(job, 1);
    }
}

void InboxSender::launchPart(std::shared_ptr<Job> job)
{
    InboxSealedPart part = std::move(*job->prepared);
    // Emptied before the nested pullParts, which would otherwise not start packing the next part.
    job->prepared.reset();
    // Indices start at zero, so a limit of 3 allows parts 0, 1 and 2, and index 3 fails the
    // shipment as too big.
    if (part.index >= job->partLimit)
        return failRun(job, InboxSendFailure::tooBig);
    // part.read is a running total. If the first part ends at 100 and the second at 250, their
    // shares of the progress are 100 and 150.
    job->tally->span(part.index, part.read - job->readSoFar);
    job->readSoFar = part.read;
    job->parts = part.index + 1;
    job->uploading[part.index] = std::make_shared<const Bytes>(std::move(part.data));
    uploadPart(job, part.index, 1);
    if (!job->cancelled && !job->ended)
        pullParts(job);
}

void InboxSender::uploadPart(std::shared_ptr<Job> job, std::int64_t index, int attempt)
{
    if (job->cancelled || job->ended)
        return;
    // at() relies on the part still being listed; partEnded removes it only after its last
    // attempt.
    const auto data = job->uploading.at(index);
    auto retry = [this, job, index, attempt] {
        // The pauses grow by doubling: 1, 2, 4 and 8 times retryPauseMs after attempts 1 to 4. A
        // fifth failed attempt ends the part.
        if (attempt >= 5)
            return partEnded(job, index, InboxSendFailure::offline);
        // The part starts from zero again. The shown progress does not fall, because advance
        // ignores lower values.
        job->tally->update(index, 0);
        QTimer::singleShot(server.retryPauseMs * (1 << (attempt - 1)), this,
                           [this, job, index, attempt] { uploadPart(job, index, attempt + 1); });
    };
    // A repeated attempt comes back here for a new link and does not reuse the address of the one
    // before.
    job->tickets[index] = server.link(
        job->item, job->token, index, static_cast<std::int64_t>(data->size()),
        m_alive.guard([this, job, index, data, retry](std::expected<InboxReply, ServiceAPIError> reply) {
            if (job->cancelled || job->ended)
                return;
            if (!reply)
                return retry();
            if (!reply->ok) {
                const InboxSendFailure failure = inboxSendFailureFromStatus(reply->status);
                // Offline here also stands for a missing or unknown status and is worth another
                // attempt; a status that names a failure ends the part at once.
                if (failure == InboxSendFailure::offline)
                    return retry();
                return partEnded(job, index, failure);
            }
            if (!reply->url)
                return retry();
            const std::shared_ptr<InboxTally> tally = job->tally;
            // Replaces the ticket of the answered link call, so that a cancel reaches the upload
            // now running.
            job->tickets[index] = server.put(
                *reply->url, *data, [tally, index](double fraction) { tally->update(index, fraction); },
                m_alive.guard([this, job, index, retry](std::expected<void, InboxPutError> put) {
                    if (job->cancelled || job->ended)
                        return;
                    if (!put) {
                        if (put.error() == InboxPutError::cancelled)
                            return;
                        return retry();
                    }
                    // Before partEnded, which may go straight on to the finish call.
                    job->tally->finish(index);
                    partEnded(job, index, std::nullopt);
                }));
        }));
}

void InboxSender::partEnded(std::shared_ptr<Job> job, std::int64_t index, std::optional<InboxSendFailure> failure)
{
    // Frees the slot and the sealed bytes before pullParts counts the uploads.
    job->uploading.erase(index);
    job->tickets.erase(index);
    if (failure && !job->failure)
        job->failure = failure;
    // While the packer still runs, a failure stops the other uploads at once; once it
    // ran out, they may end first.
    if (job->failure && !job->exhausted)
        return failRun(job, *job->failure);
    pullParts(job);
}

// The finish is asked again, like a part, while it goes unanswered: the parcel may be
// ready on the service already, and sending the study again would deliver it twice.
void InboxSender::finishUpload(std::shared_ptr<Job> job, int attempt)
{
    job->callTicket = server.finish(
        job->item, job->token, job->parts,
        m_alive.guard([this, job, attempt](std::expected<InboxReply, ServiceAPIError> reply) {
            if (job->cancelled || job->ended)
                return;
            if (!reply) {
                // Same doubling pauses as for a part. After the fifth unanswered call the parcel
                // is kept, so that a retry asks for the finish alone.
                if (attempt >= 5) {
                    keepUnfinished(*job);
                    return failRun(job, InboxSendFailure::offline);
                }
                QTimer::singleShot(server.retryPauseMs * (1 << (attempt - 1)), this, [this, job, attempt] {
                    if (!job->cancelled && !job->ended)
                        finishUpload(job, attempt + 1);
                });
                return;
            }
            // An answer of either kind settles the parcel. After a refusal a retry therefore packs
            // and uploads the study anew.
            if (const auto order = m_orders.find(job->id); order != m_orders.end())
                order->second.unfinished.reset();
            if (!reply->ok)
                return failRun(job, inboxSendFailureFromStatus(reply->status));
            // This path bypasses failRun, so the flag is set here.
            job->ended = true;
            // The key is offered for pinning after a confirmed delivery, not when the upload
            // begins.
            if (pins)
                pins->pinIfAbsent(job->code, job->fingerprint);
            complete(job, std::nullopt);
        }));
}

void InboxSender::keepUnfinished(const Job& job)
{
    // Written to the order and not to the job, because the job goes away with the run and the next
    // start copies the order.
    if (const auto order = m_orders.find(job.id); order != m_orders.end())
        order->second.unfinished = Order::Unfinished{job.item, job.token, job.parts, job.fingerprint};
}

void InboxSender::failRun(std::shared_ptr<Job> job, InboxSendFailure failure)
{
    if (job->ended)
        return;
    // Set before the cancels: a callback that fires during the loop then returns early and does
    // not change the tickets being walked.
    job->ended = true;
    if (server.cancel) {
        for (const auto& [index, ticket] : job->tickets)
            server.cancel(ticket);
    }
    job->tickets.clear();
    complete(job, failure);
}

void InboxSender::complete(std::shared_ptr<Job> job, std::optional<InboxSendFailure> failure)
{
    // Removes the entry only if it still belongs to this run.
    if (const auto found = m_jobs.find(job->id); found != m_jobs.end() && found->second == job)
        m_jobs.erase(found);
    job->packer.reset();
    // A shipment that has left the list gets neither a phase nor a notice.
    if (find(job->id)) {
        if (!failure) {
            // The order and the outbox entry go only on success; after a failure they stay for a
            // retry.
            m_orders.erase(job->id);
            forget(job->id);
            setPhase(job->id, Sent{});
        } else {
            setPhase(job->id, Failed{inboxSendFailureMessage(*failure), inboxSendFailureCanRetry(*failure), *failure,
                                     *failure == InboxSendFailure::keyChanged ? job->offeredKey : std::nullopt});
        }
        if (notify)
            if (const Shipment* shipment = find(job->id))
                notify(*shipment);
    }
    // Computed from the phases just set, so activity stays on while another shipment is still
    // sending.
    updateActivity(hasSendingShipment());
}

void InboxSender::advance(const core::Uuid& id, double fraction)
{
    Shipment* shipment = find(id);
    if (!shipment)
        return;
    // Progress moves upwards only, and only while sending: with 0.4 shown, a late 0.3 changes
    // nothing, and a queued update cannot revive a finished shipment.
    if (const auto* sending = std::get_if<Sending>(&shipment->phase); sending && sending->progress < fraction)
        setPhase(id, Sending{fraction});
}

void InboxSender::retry(const core::Uuid& id)
{
    const Shipment* shipment = find(id);
    // A shipment has at most one run; a second one would replace the first in m_jobs.
    if (!shipment || phaseHolds<Sending>(shipment->phase) || m_jobs.contains(id))
        return;
    start(id);
}

void InboxSender::acceptRecipientKey(const core::Uuid& id)
{
    const Shipment* shipment = find(id);
    const auto* failed = shipment ? std::get_if<Failed>(&shipment->phase) : nullptr;
    const auto order = m_orders.find(id);
    // Works only on a key change that carries the offered key, and only while the order is still
    // there.
    if (!failed || failed->failure != InboxSendFailure::keyChanged || !failed->offeredKey || order == m_orders.end())
        return;
    // The accepted key is the one the user saw: it replaces the pin, and the run
    // sends to it and to no other.
    const std::optional<std::string> fingerprint = keyFingerprintOfText(*failed->offeredKey);
    // A key that gives no fingerprint changes neither the order nor the pin.
    if (!fingerprint)
        return;
    // run checks the shown key and the pin separately, so both have to follow, or the retry would
    // end in keyChanged again. The copy is made before retry, which replaces the phase holding the
    // offered key.
    order->second.shownKey = failed->offeredKey;
    // Stored again, so that an interrupted shipment is restored with the accepted key.
    remember(id);
    if (pins)
        pins->pin(shipment->code, *fingerprint);
    retry(id);
}

void InboxSender::remove(const core::Uuid& id)
{
    const Shipment* shipment = find(id);
    // A shipment under way is left alone here; cancelShipment is the way to stop and drop it.
    if (!shipment || phaseHolds<Sending>(shipment->phase))
        return;
    std::erase_if(m_shipments, [&id](const Shipment& s) { return s.id == id; });
    emit shipmentsChanged();
    m_orders.erase(id);
    forget(id);
}

void InboxSender::cancelShipment(const core::Uuid& id)
{
    if (const auto found = m_jobs.find(id); found != m_jobs.end()) {
        const std::shared_ptr<Job> job = found->second;
        // Set before the requests are cancelled, so that their callbacks do not start another
        // attempt or report a failure.
        job->cancelled = true;
        if (server.cancel) {
            for (const auto& [index, ticket] : job->tickets)
                server.cancel(ticket);
            // Zero means that no such call was made.
            if (job->callTicket)
                server.cancel(job->callTicket);
        }
        m_jobs.erase(found);
    }
    // The rest applies to shipments without a run as well, and the signal is sent only if one was
    // really removed.
    const auto before = m_shipments.size();
    std::erase_if(m_shipments, [&id](const Shipment& s) { return s.id == id; });
    if (m_shipments.size() != before)
        emit shipmentsChanged();
    m_orders.erase(id);
    forget(id);
    updateActivity(hasSendingShipment());
}

bool InboxSender::hasSendingShipment() const
{
    return std::any_of(m_shipments.begin(), m_shipments.end(),
                       [](const Shipment& s) { return phaseHolds<Sending>(s.phase); });
}

std::vector<core::Uuid> InboxSender::jobs() const
{
    std::vector<core::Uuid> ids;
    // Lists live runs, not shipments; failed and sent ones are not among them.
    for (const auto& [id, job] : m_jobs)
        ids.push_back(id);
    return ids;
}

void InboxSender::setPhase(const core::Uuid& id, Phase phase)
{
    Shipment* shipment = find(id);
    // An equal phase sends no signal, so setting Sending{0} again right after send is silent.
    if (!shipment || shipment->phase == phase)
        return;
    shipment->phase = std::move(phase);
    emit shipmentsChanged();
}

// The pointer leads into m_shipments and is good only until the list changes.
InboxSender::Shipment* InboxSender::find(const core::Uuid& id)
{
    const auto found =
        std::find_if(m_shipments.begin(), m_shipments.end(), [&id](const Shipment& s) { return s.id == id; });
    return found == m_shipments.end() ? nullptr : &*found;
}

void InboxSender::updateActivity(bool on)
{
    // The callback hears only the switches between idle and busy, not each shipment.
    if (on == m_awake)
        return;
    m_awake = on;
    if (activity)
        activity(on);
}

} // namespace quor::inbox
