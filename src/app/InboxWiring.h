// SPDX-License-Identifier: LicenseRef-Quor
// The program's cloud inbox: the receiver starts with the store, quitting asks about uploads.
#pragma once

#include <functional>

namespace quor::shell {
class ModeScreens;
}
namespace quor::inbox {
class InboxServices;
}

namespace quor::app {

/// Starts the inbox's receiver once the store is ready (after the first paint), with
/// the desktop notifications of arrivals and shipments, and
/// fills the quit question's upload part: quitting while a study is being sent asks
/// first, and quitting anyway cancels every running shipment. `inbox` is asked only
/// then, so the inbox is built after the application object and the settings.
void installInbox(shell::ModeScreens& screens, std::function<inbox::InboxServices&()> inbox);

} // namespace quor::app
