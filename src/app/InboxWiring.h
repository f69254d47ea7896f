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
namespace quor::home {
class SidebarView;
}
namespace quor::library {
class LibraryStore;
}

class QWidget;

namespace quor::app {

/// Starts the inbox's receiver once the store is ready (after the first paint), with
/// the desktop notifications of arrivals and shipments, and
/// fills the quit question's upload part: quitting while a study is being sent asks
/// first, and quitting anyway cancels every running shipment. `inbox` is asked only
/// then, so the inbox is built after the application object and the settings.
void installInbox(shell::ModeScreens& screens, std::function<inbox::InboxServices&()> inbox);

/// The sidebar's inbox button over the app-wide inbox and switch; `inbox` is asked
/// when the panel first opens.
QWidget* makeInboxButton(std::function<inbox::InboxServices&()> inbox);

/// Adds the inbox button and the arrivals and departures lists to the sidebar; a
/// received series opens through the store.
void installInboxSidebar(home::SidebarView& sidebar, library::LibraryStore& store,
                         std::function<inbox::InboxServices&()> inbox);

} // namespace quor::app
