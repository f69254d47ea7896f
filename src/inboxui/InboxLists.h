// SPDX-License-Identifier: LicenseRef-Quor
// The sidebar's inbox lists: arriving parcels and outgoing shipments.
#pragma once

#include "inboxui/InboxRowContent.h"

#include <QtWidgets/QWidget>

#include <functional>
#include <string>

class QVBoxLayout;

namespace quor::library {
class InboxSwitch;
}

namespace quor::inboxui {

/// One row: title, subtitle, party, note, status with progress, and its buttons.
/// Texts are plain text: titles, names and notes come from other people.
class InboxRowView : public QWidget {
    Q_OBJECT
public:
    InboxRowView(const InboxRowContent& content, std::function<void(InboxRowContent::Action)> act,
                 QWidget* parent = nullptr);
};

/// The list of arrivals over the receiver, shown while the inbox switch is on and
/// anything arrived. «Отклонить» asks first. `open` gets a received series.
class InboxArrivals : public QWidget {
    Q_OBJECT
public:
    InboxArrivals(inbox::InboxReceiver& receiver, std::function<void(const std::string& seriesID)> open,
                  library::InboxSwitch& inboxSwitch, QWidget* parent = nullptr);

    /// Asks whether to decline a parcel; a dialog unless tests answer.
    std::function<bool(QWidget* parent, const std::string& title)> confirmDecline;
    /// What a press of a row's button does (tests press through here too).
    void act(const std::string& item, InboxRowContent::Action action);
    /// The rows on display, in order.
    const std::vector<InboxRowContent>& rows() const { return m_rows; }

private:
    void refresh();

    inbox::InboxReceiver& m_receiver;
    std::function<void(const std::string&)> m_open;
    library::InboxSwitch& m_switch;
    QVBoxLayout* m_list;
    std::vector<InboxRowContent> m_rows;
};

/// The list of shipments over the sender, shown while the switch is on and anything is listed.
class InboxDepartures : public QWidget {
    Q_OBJECT
public:
    InboxDepartures(inbox::InboxSender& sender, library::InboxSwitch& inboxSwitch, QWidget* parent = nullptr);

    void act(const core::Uuid& id, InboxRowContent::Action action);
    const std::vector<InboxRowContent>& rows() const { return m_rows; }

private:
    void refresh();

    inbox::InboxSender& m_sender;
    library::InboxSwitch& m_switch;
    QVBoxLayout* m_list;
    std::vector<InboxRowContent> m_rows;
};

} // namespace quor::inboxui
