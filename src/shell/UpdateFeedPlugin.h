// SPDX-License-Identifier: LicenseRef-Quor
// The plugin that reads the update feed, so that the program starts without a network library.
#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QUrl>

#include <functional>
#include <optional>

class QObject;

namespace quor::shell {

/// The update feed is read by the plugin "quor_update_feed.so" (Qt's network
/// library with its TLS, proxy and Kerberos dependencies), opened on the first
/// check. Its one entry point starts one HTTPS GET and returns at once.
namespace UpdateFeedPlugin {

inline constexpr char fileName[] = "quor_update_feed.so";
inline constexpr char entryName[] = "quorFetchUpdateFeedV1";

/// Called once, on the thread of the fetch's owner: the whole body, or nothing when
/// the fetch failed, ran over the size limit or time, or ended on a non-HTTPS address.
using Done = std::function<void(std::optional<QByteArray> body)>;

/// Starts a GET of `feed` (refused unless HTTPS, redirects never to a less safe
/// address) reading at most `maxBytes`, giving up after `timeoutMs` without data.
/// Its objects are children of `owner`, so nothing is reported after `owner` ends.
using Entry = void (*)(const QUrl& feed, qint64 maxBytes, int timeoutMs, QObject* owner, const Done& done);

} // namespace UpdateFeedPlugin

} // namespace quor::shell
