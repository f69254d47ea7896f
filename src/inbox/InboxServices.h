// SPDX-License-Identifier: LicenseRef-Quor
// The inbox's app-wide objects, built once and wired to the plugin, the keychain and the settings.
#pragma once

#include "inbox/AliveToken.h"
#include "inbox/CredentialStore.h"
#include "inbox/FileValueStore.h"
#include "inbox/InboxAPI.h"
#include "inbox/InboxKey.h"
#include "inbox/InboxKeyPins.h"
#include "inbox/InboxModel.h"
#include "inbox/InboxReceivedParcels.h"
#include "inbox/InboxPlugin.h"
#include "inbox/InboxReceiver.h"
#include "inbox/InboxSender.h"

#include <QtCore/QObject>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace quor::inbox {

/// What the inbox needs of its surroundings. The shared instance takes the plugin,
/// the user defaults, the inbox switch and this run's imports folder; tests give
/// their own.
struct InboxEnvironment {
    /// The plugin's services, opened at the first call; null when it cannot be used.
    std::function<InboxPlatform*()> platform;
    std::function<bool()> enabled;
    /// The signed-in account's e-mail ("quor.inbox.accountEmail"); empty when nobody.
    std::function<std::string()> accountEmail;
    /// The service address ("quor.inbox.serviceURL"): https, scheme and host.
    std::function<std::string()> serviceURL;
    std::function<std::filesystem::path(const std::string& item)> deliveryFolder;
    std::function<std::optional<std::int64_t>(const std::filesystem::path&)> freeSpace;
    std::filesystem::path credentialFolder;
    std::filesystem::path pinsFile;
    std::filesystem::path receivedFile;
    /// The unfinished shipments (InboxOutbox); empty keeps them in memory only.
    std::filesystem::path outboxFile;
    std::filesystem::path machineIDFile = "/etc/machine-id";
    std::string senderName;
    std::function<void(const std::string&)> storeSenderName;
    std::function<void(bool)> keepAwake;
};

/// Builds the code model, the receiver and the sender over one credential store,
/// one device key and one service client, and holds the account: its e-mail
/// setting, its device token (keychain item "quor.inbox.deviceToken", or the file
/// "quor.inbox.deviceToken.dat" of the credential folder when no keychain answers)
/// and the device identifier, loaded once when first needed. Main thread.
class InboxServices : public QObject {
    Q_OBJECT
public:
    static constexpr char tokenKey[] = "quor.inbox.deviceToken";
    static constexpr char emailSetting[] = "quor.inbox.accountEmail";
    static constexpr char serviceURLSetting[] = "quor.inbox.serviceURL";

    explicit InboxServices(InboxEnvironment environment, QObject* parent = nullptr);
    ~InboxServices() override;

    /// The app-wide instance over the plugin, the standard user defaults and the inbox switch.
    static InboxServices& shared();

    InboxModel& model() { return *m_model; }
    InboxReceiver& receiver() { return *m_receiver; }
    InboxSender& sender() { return *m_sender; }
    InboxKey& key() { return *m_key; }
    InboxKeyPins& pins() { return m_pins; }
    InboxReceivedParcels& received() { return m_received; }
    CredentialStore& credentials() { return *m_credentials; }
    /// The service client; null while the plugin cannot be used.
    InboxAPI* api();

    /// The signed-in account; nothing when nobody is signed in or it is still being
    /// read (the read starts here the first time).
    std::optional<InboxMac> account();
    /// Reads the device token and identifier again (after signing in).
    void reloadAccount();

signals:
    void accountChanged();

private:
    const InboxCrypto* crypto();

    InboxEnvironment m_env;
    FileValueStore m_files;
    std::unique_ptr<CredentialStore> m_credentials;
    std::unique_ptr<InboxKey> m_key;
    InboxKeyPins m_pins;
    InboxReceivedParcels m_received;
    std::unique_ptr<InboxOutbox> m_outbox;
    std::unique_ptr<InboxAPI> m_api;
    InboxModel* m_model;
    InboxReceiver* m_receiver;
    InboxSender* m_sender;
    bool m_accountLoading = false;
    bool m_accountLoaded = false;
    std::optional<std::string> m_token;
    std::optional<std::string> m_deviceID;
    AliveToken m_alive;
};

} // namespace quor::inbox
