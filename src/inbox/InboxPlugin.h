// SPDX-License-Identifier: LicenseRef-Quor
// What the inbox plugin provides: cryptography, HTTPS and the keychain.
#pragma once

#include "inbox/CredentialValueStore.h"
#include "inbox/InboxCrypto.h"
#include "inbox/InboxTransport.h"

namespace quor::inbox {

/// The inbox's heavy dependencies (Qt Network with its TLS stack, OpenSSL's
/// libcrypto, QtKeychain) live in the plugin "quor_inbox_services.so", opened at
/// the inbox's first need, so the program starts without them. Everything here
/// lives until the program ends; the transport and the keychain are used from
/// the main thread.
struct InboxPlatform {
    const InboxCrypto* crypto = nullptr;
    InboxTransport* transport = nullptr;
    CredentialValueStore* keychain = nullptr;
};

namespace InboxPlugin {
inline constexpr char fileName[] = "quor_inbox_services.so";
inline constexpr char entryName[] = "quorInboxServicesV1";
/// Called on the main thread once a QCoreApplication exists; returns the same
/// platform on every call.
using Entry = InboxPlatform* (*)();
} // namespace InboxPlugin

} // namespace quor::inbox
