// SPDX-License-Identifier: LicenseRef-Quor
// One workstation of the inbox tests: the real models, transport and cryptography, a keychain in memory.
#pragma once

#include "FakeInboxService.h"
#include "MemoryValueStore.h"
#include "inbox/InboxServices.h"
#include "inbox/OpenSslCrypto.h"
#include "inbox/QtInboxTransport.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace quor::inbox::test {

namespace fs = std::filesystem;

// One workstation: its own keychain, credential folder, pins and delivery folders.
struct Workstation {
    // The service must exist first and outlive the workstation: its certificate is read here,
    // while its address is asked for again at each call through a stored reference.
    Workstation(FakeInboxService& service, const std::string& email, const fs::path& folder)
        : transport(service.server.certificate()), root(folder)
    {
        platform.crypto = &crypto;
        platform.transport = &transport;
        platform.keychain = &keychain;
        // Put straight into the map rather than through write(), so the token is there at once,
        // without an event-loop turn, and `writes` stays 0.
        keychain.values[InboxServices::tokenKey] = "token-of-" + email;
        InboxEnvironment env;
        // These closures hold `this`, so the workstation has to stay where it was built. They read
        // the flags when called, which lets a test change `enabled` or `freeBytes` midway.
        env.platform = [this] { return &platform; };
        env.enabled = [this] { return enabled; };
        env.accountEmail = [email] { return email; };
        env.serviceURL = [&service] { return service.base(); };
        env.deliveryFolder = [folder](const std::string& item) { return folder / "imports" / ("inbox-" + item); };
        env.freeSpace = [this](const fs::path&) { return freeBytes; };
        env.credentialFolder = folder / "QuorSub";
        env.pinsFile = folder / "pins.json";
        env.receivedFile = folder / "received.json";
        env.machineIDFile = folder / "machine-id";
        env.keepAwake = [this](bool on) { awake = on; };
        services = std::make_unique<InboxServices>(std::move(env));
        // One hour, so timed polls do not add requests of their own during a short test.
        services->receiver().pollIntervalMs = 3600000;
        // Finishes before it returns: the folder is recorded first, then `done` gets whatever
        // `outcome` holds at that moment.
        services->receiver().importer = [this](const fs::path& delivered, InboxReceiver::ImportDone done) {
            imported.push_back(delivered);
            done(outcome);
        };
    }

    OpenSslCrypto crypto;
    QtInboxTransport transport;
    MemoryValueStore keychain;
    InboxPlatform platform;
    fs::path root;
    bool enabled = true;
    bool awake = false;
    std::optional<std::int64_t> freeBytes = std::int64_t{100} << 30;
    std::vector<fs::path> imported;
    library::InboxImportOutcome outcome{library::InboxImportOutcome::Imported{"series-1", std::nullopt}};
    // Declared last and so destroyed first, while the members its closures point to still exist.
    std::unique_ptr<InboxServices> services;
};

} // namespace quor::inbox::test
