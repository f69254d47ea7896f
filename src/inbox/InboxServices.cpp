// SPDX-License-Identifier: LicenseRef-Quor
#include "inbox/InboxServices.h"

#include "desktop/UserDefaults.h"
#include "inbox/SleepInhibitor.h"
#include "inbox/DeviceIdentity.h"
#include "library/InboxSwitch.h"
#include "platform/AppPaths.h"
#include "platform/ImportsFolder.h"
#include "platform/Log.h"
#include "platform/PluginLibrary.h"

namespace quor::inbox {

// Connects the model, the receiver and the sender to one credential store, one device key and one
// service client by filling their function fields with lambdas that call back into this object.
// Service requests go through `api()`, asked anew for each request, so a missing plugin reaches
// the caller as an ordinary network or offline error. Account data takes two chained asynchronous
// reads, and until both have ended `account()` answers nothing. `shared()` supplies the real
// surroundings, and the constructor ends by listing the interrupted shipments.
InboxServices::InboxServices(InboxEnvironment environment, QObject* parent)
    : QObject(parent), m_env(std::move(environment)), m_files(m_env.credentialFolder),
      m_pins(m_env.pinsFile), m_received(m_env.receivedFile), m_model(new InboxModel(this)), m_receiver(new InboxReceiver(this)),
      m_sender(new InboxSender(m_env.senderName, this))
{
    // The keychain is passed as a function, so building the store here does not by itself open the
    // plugin. `m_files` is declared before `m_credentials` and therefore outlives it.
    m_credentials = std::make_unique<CredentialStore>(
        [this]() -> CredentialValueStore* {
            InboxPlatform* p = m_env.platform ? m_env.platform() : nullptr;
            return p ? p->keychain : nullptr;
        },
        m_files);
    m_key = std::make_unique<InboxKey>(*m_credentials, [this] { return crypto(); });

    m_model->account = [this] { return account(); };
    m_model->publicKey = [this](std::function<void(std::optional<std::string>)> done) {
        m_key->publicKey(std::move(done));
    };
    // The cast drops the client's return value, because this field returns nothing. `done` is
    // moved only in the branch that returns, so it is still usable below.
    m_model->fetch = [this](const InboxCodeRequest& request, InboxModel::CodeDone done) {
        if (InboxAPI* service = api())
            return static_cast<void>(service->code(request, std::move(done)));
        // Without a client the answer arrives synchronously, before `fetch` returns; the other
        // fallbacks in this constructor do the same.
        done(std::unexpected(ServiceAPIError::network));
    };

    InboxReceiver& r = *m_receiver;
    r.enabled = m_env.enabled;
    r.account = [this] { return account(); };
    r.privateKey = [this](std::function<void(std::optional<Bytes>)> done) { m_key->privateKey(std::move(done)); };
    r.crypto = [this] { return crypto(); };
    r.folder = m_env.deliveryFolder;
    r.received = &m_received;
    r.freeSpace = m_env.freeSpace;
    r.server.list = [this](const InboxMac& mac, const std::string& publicKey, InboxReceiver::ListDone done) {
        if (InboxAPI* service = api())
            return static_cast<void>(service->list(mac, publicKey, std::move(done)));
        done(std::unexpected(ServiceAPIError::network));
    };
    // The returned number is the ticket that `cancel` takes. Where no client exists, `done` has
    // already run by the time the 0 is returned.
    r.server.link = [this](const InboxMac& mac, const std::string& item, std::int64_t index,
                           InboxReceiver::ReplyDone done) -> std::uint64_t {
        if (InboxAPI* service = api())
            return service->fetch(mac, item, index, std::move(done));
        done(std::unexpected(ServiceAPIError::network));
        return 0;
    };
    r.server.download = [this](const std::string& url, InboxReceiver::DownloadDone done) -> std::uint64_t {
        if (InboxAPI* service = api())
            return service->download(url, std::move(done));
        done(std::unexpected(InboxOffline{}));
        return 0;
    };
    r.server.done = [this](const InboxMac& mac, const std::string& item, InboxReceiver::ReplyDone done) {
        if (InboxAPI* service = api())
            return static_cast<void>(service->done(mac, item, std::move(done)));
        done(std::unexpected(ServiceAPIError::network));
    };
    // Tickets come from the one client, so without it there is nothing to cancel.
    r.server.cancel = [this](std::uint64_t ticket) {
        if (InboxAPI* service = api())
            service->cancel(ticket);
    };

    InboxSender& s = *m_sender;
    s.credentials = [this] { return account(); };
    s.crypto = [this] { return crypto(); };
    s.pins = &m_pins;
    // An empty path leaves `s.outbox` null. The outbox has to be set before `restoreInterrupted()`
    // runs at the end, since that call reads the leftover shipments from it.
    if (!m_env.outboxFile.empty()) {
        m_outbox = std::make_unique<InboxOutbox>(m_env.outboxFile);
        s.outbox = m_outbox.get();
    }
    s.activity = m_env.keepAwake;
    s.storeSenderName = m_env.storeSenderName;
    s.server.recipient = [this](const std::string& code,
                                InboxSender::Done<InboxRecipientReply, InboxOffline> done) -> std::uint64_t {
        if (InboxAPI* service = api())
            return service->recipient(code, std::move(done));
        done(std::unexpected(InboxOffline{}));
        return 0;
    };
    s.server.start = [this](const InboxUploadRequest& request,
                            InboxSender::Done<InboxUploadReply, ServiceAPIError> done) -> std::uint64_t {
        if (InboxAPI* service = api())
            return service->upload(request, std::move(done));
        done(std::unexpected(ServiceAPIError::network));
        return 0;
    };
    s.server.link = [this](const std::string& item, const std::string& token, std::int64_t index, std::int64_t size,
                           InboxSender::Done<InboxReply, ServiceAPIError> done) -> std::uint64_t {
        if (InboxAPI* service = api())
            return service->part(item, token, index, size, std::move(done));
        done(std::unexpected(ServiceAPIError::network));
        return 0;
    };
    // Uploading has its own error type, so a missing client is reported here as
    // `InboxPutError::offline` instead of `ServiceAPIError::network`.
    s.server.put = [this](const std::string& url, const Bytes& bytes, std::function<void(double)> report,
                          InboxSender::Done<void, InboxPutError> done) -> std::uint64_t {
        if (InboxAPI* service = api())
            return service->put(url, bytes, std::move(report), std::move(done));
        done(std::unexpected(InboxPutError::offline));
        return 0;
    };
    s.server.finish = [this](const std::string& item, const std::string& token, std::int64_t parts,
                             InboxSender::Done<InboxReply, ServiceAPIError> done) -> std::uint64_t {
        if (InboxAPI* service = api())
            return service->finish(item, token, parts, std::move(done));
        done(std::unexpected(ServiceAPIError::network));
        return 0;
    };
    // The sender can share the receiver's function because both get their tickets from the same
    // client. This copies the function, so it must come after `r.server.cancel` is assigned;
    // earlier it would copy an empty one.
    s.server.cancel = r.server.cancel;
    // What a run that was closed or killed while sending left behind lists again, for a retry.
    s.restoreInterrupted();
}

InboxServices::~InboxServices() = default;

// Null when no platform function is set, when the plugin did not open, or when it offers no
// crypto; the key, the receiver and the sender get that null passed on.
const InboxCrypto* InboxServices::crypto()
{
    InboxPlatform* p = m_env.platform ? m_env.platform() : nullptr;
    return p ? p->crypto : nullptr;
}

InboxAPI* InboxServices::api()
{
    // Only success is remembered: while the platform or its transport is missing, each call asks
    // again, and the first one that finds both builds the client kept from then on.
    if (!m_api) {
        InboxPlatform* p = m_env.platform ? m_env.platform() : nullptr;
        if (!p || !p->transport)
            return nullptr;
        m_api = std::make_unique<InboxAPI>(*p->transport, m_env.serviceURL);
    }
    return m_api.get();
}

std::optional<InboxMac> InboxServices::account()
{
    // The e-mail is read on each call, while the token and the device identifier stay cached until
    // `reloadAccount()`. Checking it first means that nobody being signed in starts no credential
    // read.
    const std::string email = m_env.accountEmail ? m_env.accountEmail() : std::string();
    if (email.empty())
        return std::nullopt;
    // The call that starts the read always returns nothing; callers learn of the result through
    // `accountChanged` or by asking again.
    if (!m_accountLoaded) {
        reloadAccount();
        return std::nullopt;
    }
    // A finished read may still have found no token. `m_accountLoaded` is true then, so this keeps
    // answering nothing without reading again until `reloadAccount()` is called.
    if (!m_token || m_token->empty() || !m_deviceID)
        return std::nullopt;
    return InboxMac{email, *m_deviceID, *m_token};
}

void InboxServices::reloadAccount()
{
    // `account()` comes here on each call until the first read ends, so a repeated poll would
    // otherwise start several reads side by side.
    if (m_accountLoading)
        return;
    m_accountLoading = true;
    using ReadResult = std::expected<std::optional<std::string>, CredentialError>;
    m_credentials->readSecret(tokenKey, m_alive.guard([this](ReadResult token) {
        // A failed read and an absent token both end up as no token, which `account()` treats as
        // not signed in.
        m_token = token ? *token : std::nullopt;
        // The identifier is read only after the token has arrived. This second callback needs its
        // own guard, because the object may be destroyed between the two answers.
        DeviceIdentity::current(*m_credentials, m_env.machineIDFile, m_alive.guard([this](std::string id) {
            m_deviceID = std::move(id);
            // Both flags change before the signal, so a slot that calls `account()` already sees
            // the new values and one that calls `reloadAccount()` is not turned away.
            m_accountLoading = false;
            m_accountLoaded = true;
            emit accountChanged();
            // The first poll may have found no account while it was being read.
            if (m_env.enabled && m_env.enabled())
                m_receiver->poll();
        }));
    }));
}

InboxServices& InboxServices::shared()
{
    // Built on the first call and never deleted here.
    static InboxServices* instance = [] {
        desktop::UserDefaults& defaults = desktop::UserDefaults::standard();
        InboxEnvironment env;
        env.platform = []() -> InboxPlatform* {
            // The plugin is opened once, at the first request, and the outcome is kept even when
            // it is null. After a failure the error is logged a single time and later requests get
            // null until the program restarts.
            static InboxPlatform* opened = [] () -> InboxPlatform* {
                const auto entry = platform::PluginLibrary::entry<InboxPlugin::Entry>(
                    platform::PluginLibrary::pathOf(InboxPlugin::fileName), InboxPlugin::entryName);
                if (!entry) {
                    platform::Log::tools().error("Входящие: " + entry.error().message());
                    return nullptr;
                }
                return (*entry)();
            }();
            return opened;
        };
        env.enabled = [] { return library::InboxSwitch::shared().isOn(); };
        // Trimming makes a setting of blanks count as signed out: "  " becomes "", and `account()`
        // returns nothing.
        env.accountEmail = [&defaults] { return defaults.stringValue(QString::fromLatin1(emailSetting)).trimmed().toStdString(); };
        env.serviceURL = [&defaults] { return defaults.stringValue(QString::fromLatin1(serviceURLSetting)).trimmed().toStdString(); };
        // Each parcel gets its own folder: item "42" goes to `inbox-42` under the current imports
        // folder.
        env.deliveryFolder = [](const std::string& item) { return platform::ImportsFolder::current() / ("inbox-" + item); };
        env.freeSpace = [](const std::filesystem::path& folder) { return InboxPackage::freeSpace(folder); };
        env.credentialFolder = FileValueStore::standardFolder();
        env.pinsFile = InboxKeyPins::standardFile();
        env.receivedFile = InboxReceivedParcels::standardFile();
        env.outboxFile = InboxOutbox::standardFile();
        env.senderName = defaults.stringValue(QStringLiteral("quor.inbox.senderName")).toStdString();
        env.storeSenderName = [&defaults](const std::string& name) {
            defaults.setValue(QStringLiteral("quor.inbox.senderName"), QString::fromStdString(name));
        };
        // The inhibitor has to exist before the services, whose environment captures it, so it
        // starts without a parent and is handed to them for ownership afterwards.
        auto* awake = new SleepInhibitor(QStringLiteral("Отправка КТ коллеге"));
        env.keepAwake = [awake](bool on) { awake->setHeld(on); };
        auto* services = new InboxServices(std::move(env));
        awake->setParent(services);
        return services;
    }();
    return *instance;
}

} // namespace quor::inbox
