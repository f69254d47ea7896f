// SPDX-License-Identifier: LicenseRef-Quor
// The body of the plugin quor_inbox_services.so: OpenSSL, Qt Network and the keychain.
// Built only into the plugin, never into the program.
#include "inbox/InboxPlugin.h"
#include "inbox/KeychainValueStore.h"
#include "inbox/OpenSslCrypto.h"
#include "inbox/QtInboxTransport.h"

#include <type_traits>

extern "C" __attribute__((visibility("default"))) quor::inbox::InboxPlatform* quorInboxServicesV1()
{
    // Made once, on the main thread, and kept until the process ends: the network
    // thread is never stopped under a running request.
    static auto* platform = [] {
        static const quor::inbox::OpenSslCrypto crypto;
        auto* made = new quor::inbox::InboxPlatform;
        made->crypto = &crypto;
        made->transport = new quor::inbox::QtInboxTransport;
        made->keychain = new quor::inbox::KeychainValueStore("com.tessavondor.Marbelquist2");
        return made;
    }();
    return platform;
}

static_assert(std::is_same_v<decltype(&quorInboxServicesV1), quor::inbox::InboxPlugin::Entry>);
