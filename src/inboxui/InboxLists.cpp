// SPDX-License-Identifier: LicenseRef-Quor
#include "inboxui/InboxLists.h"

#include "library/InboxSwitch.h"
#include "ui/Fonts.h"
#include "ui/Palette.h"
#include "ui/QuorButton.h"

#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>

namespace quor::inboxui {

namespace {

// Draws the arriving parcels and the outgoing shipments as rows of labels and buttons. Both lists
// work alike: a change signal from the receiver or sender, or from the switch, leads to refresh(),
// which throws the old rows away and builds new ones from the current data. A pressed button goes
// through the row's callback to act() with the item's id, and act() passes the request on to the
// receiver or sender. Rows are never edited in place, so a result shows up only through the next
// change signal.
QLabel* label(const std::string& text, double size, QFont::Weight weight, const QColor& colour)
{
    auto* result = new QLabel(QString::fromStdString(text));
    // The default format guesses from the content, so a title that looks like markup would be
    // rendered as such.
    result->setTextFormat(Qt::PlainText);
    result->setWordWrap(true);
    result->setFont(ui::uiFont(size, weight));
    QPalette palette = result->palette();
    palette.setColor(QPalette::WindowText, colour);
    result->setPalette(palette);
    return result;
}

QLabel* heading(const QString& text)
{
    QLabel* result = label(text.toStdString(), 11, QFont::DemiBold, ui::Palette::quorTextTertiary());
    result->setContentsMargins(4, 4, 0, 0);
    return result;
}

// Empties a list layout before it is refilled. Only widgets are disposed of here, which is enough
// because the lists add nothing but row widgets to it.
void clear(QVBoxLayout* list)
{
    // Later: the row whose button was pressed may be what changed the list.
    while (QLayoutItem* item = list->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            // Deletion waits for the event loop, so without hiding, the old rows could still be
            // painted among the new ones.
            widget->hide();
            widget->deleteLater();
        }
        // A layout item doesn't own its widget, so the two are disposed of separately.
        delete item;
    }
}

// Blocks in the dialog's own event loop. True comes only from the decline button itself;
// cancelling or closing the dialog gives false.
bool askDecline(QWidget* parent, const std::string& title)
{
    QMessageBox box(QMessageBox::Question, QStringLiteral("Отклонить снимок?"),
                    QStringLiteral("Отклонить «%1»?").arg(QString::fromStdString(title)), QMessageBox::NoButton,
                    parent);
    box.setTextFormat(Qt::PlainText);
    box.setInformativeText(QStringLiteral("Посылка будет удалена с сервера, принять её будет нельзя."));
    QPushButton* decline = box.addButton(QStringLiteral("Отклонить"), QMessageBox::DestructiveRole);
    box.addButton(QStringLiteral("Отмена"), QMessageBox::RejectRole);
    box.exec();
    return box.clickedButton() == decline;
}

} // namespace

// A snapshot of `content`: the values are copied into child widgets, and `content` isn't needed
// after construction. Empty texts get no label at all, so they leave no gap in the column.
InboxRowView::InboxRowView(const InboxRowContent& content, std::function<void(InboxRowContent::Action)> act,
                           QWidget* parent)
    : QWidget(parent)
{
    // A plain QWidget subclass doesn't paint a style sheet background without this attribute.
    setAttribute(Qt::WA_StyledBackground);
    setObjectName(QStringLiteral("inboxRow"));
    // The selector names the row, which keeps the background and rounding off its child widgets.
    setStyleSheet(QStringLiteral("#inboxRow { background: rgba(255,255,255,0.05); border-radius: 10px; }"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(10, 8, 10, 8);
    column->setSpacing(3);
    column->addWidget(label(content.title, 13, QFont::DemiBold, ui::Palette::quorText()));
    std::string line = content.subtitle;
    if (!content.party.empty())
        line += (line.empty() ? "" : " · ") + content.party;
    if (!line.empty())
        column->addWidget(label(line, 11, QFont::Normal, ui::Palette::quorTextSecondary()));
    if (!content.note.empty())
        column->addWidget(label(content.note, 11, QFont::Normal, ui::Palette::quorTextSecondary()));
    if (content.progress) {
        auto* bar = new QProgressBar;
        bar->setRange(0, 1000);
        // Progress is a fraction of one, scaled to the bar's thousand steps and cut to a whole
        // number: 0.25 becomes 250, 0.9996 becomes 999.
        bar->setValue(static_cast<int>(*content.progress * 1000));
        bar->setTextVisible(false);
        bar->setFixedHeight(4);
        column->addWidget(bar);
    }
    if (!content.status.empty())
        column->addWidget(label(content.status, 11, QFont::Normal, ui::Palette::quorTextTertiary()));
    if (!content.actions.empty()) {
        auto* row = new QHBoxLayout;
        row->setSpacing(6);
        for (const InboxRowContent::Action action : content.actions) {
            // Actions that move the item forward get the primary look; the others, such as decline
            // or cancel, stay ghost buttons.
            const bool main = action == InboxRowContent::Action::accept || action == InboxRowContent::Action::open ||
                              action == InboxRowContent::Action::retry ||
                              action == InboxRowContent::Action::acceptKey;
            auto* button = new ui::QuorButton(QString::fromUtf8(rowActionTitle(action)),
                                              main ? ui::QuorButtonKind::primary : ui::QuorButtonKind::ghost);
            button->setCompact(true);
            // Each button keeps its own copy of the callback and the action, since the
            // constructor's arguments are gone by the time of a press.
            connect(button, &ui::QuorButton::clicked, this, [act, action] { act(action); });
            row->addWidget(button);
        }
        row->addStretch();
        column->addLayout(row);
    }
}

// The receiver and the switch are held by reference and must outlive this widget. `open` may be
// empty, in which case a press on open does nothing.
InboxArrivals::InboxArrivals(inbox::InboxReceiver& receiver, std::function<void(const std::string&)> open,
                             library::InboxSwitch& inboxSwitch, QWidget* parent)
    : QWidget(parent), confirmDecline(&askDecline), m_receiver(receiver), m_open(std::move(open)),
      m_switch(inboxSwitch)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 0, 12, 8);
    column->setSpacing(6);
    column->addWidget(heading(QStringLiteral("ВХОДЯЩИЕ")));
    m_list = new QVBoxLayout;
    m_list->setSpacing(6);
    column->addLayout(m_list);
    connect(&receiver, &inbox::InboxReceiver::deliveriesChanged, this, &InboxArrivals::refresh);
    connect(&receiver, &inbox::InboxReceiver::discardingChanged, this, &InboxArrivals::refresh);
    connect(&inboxSwitch, &library::InboxSwitch::isOnChanged, this, &InboxArrivals::refresh);
    // The signals tell only of later changes, so what has already arrived is drawn here. This
    // needs m_list to exist already.
    refresh();
}

// Rebuilds m_rows and the row widgets together, in the receiver's order, so rows() matches what is
// on display.
void InboxArrivals::refresh()
{
    clear(m_list);
    m_rows.clear();
    for (const inbox::InboxReceiver::Delivery& delivery : m_receiver.deliveries()) {
        m_rows.push_back(arrivalRow(delivery, m_receiver.discarding().contains(delivery.item.item)));
        // The row's callback keeps a copy of the id, not a reference to the delivery, because the
        // receiver's list may change before the button is pressed.
        const std::string item = delivery.item.item;
        m_list->addWidget(new InboxRowView(m_rows.back(), [this, item](InboxRowContent::Action a) { act(item, a); }));
    }
    // With the switch off the rows are still built, only hidden; turning it on refreshes again and
    // shows them.
    setVisible(m_switch.isOn() && !m_rows.empty());
}

// Looks the parcel up again by id, because it may have left the receiver's list since the row was
// built; then the press is ignored.
void InboxArrivals::act(const std::string& item, InboxRowContent::Action action)
{
    const auto& deliveries = m_receiver.deliveries();
    const auto found = std::ranges::find_if(deliveries, [&item](const auto& d) { return d.item.item == item; });
    if (found == deliveries.end())
        return;
    switch (action) {
    case InboxRowContent::Action::accept:
        m_receiver.accept(item);
        return;
    case InboxRowContent::Action::decline: {
        // A parcel without meta is asked about under a general word. An empty confirmDecline
        // counts as a yes.
        const std::string title = found->meta ? found->meta->title() : "Снимок";
        if (!confirmDecline || confirmDecline(this, title))
            m_receiver.decline(item);
        return;
    }
    case InboxRowContent::Action::open:
        // Opens only a parcel in the Received phase that has a series id; in any other phase the
        // press does nothing.
        if (const auto* received = std::get_if<inbox::InboxReceiver::Received>(&found->phase);
            received && received->seriesID && m_open)
            m_open(*received->seriesID);
        return;
    case InboxRowContent::Action::dismiss:
        m_receiver.dismiss(item);
        return;
    case InboxRowContent::Action::retry:
        m_receiver.retry(item);
        return;
    default:
        return;
    }
}

// Same build as the arrivals list, with one signal from the sender. The sender and the switch must
// outlive this widget.
InboxDepartures::InboxDepartures(inbox::InboxSender& sender, library::InboxSwitch& inboxSwitch, QWidget* parent)
    : QWidget(parent), m_sender(sender), m_switch(inboxSwitch)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 0, 12, 8);
    column->setSpacing(6);
    column->addWidget(heading(QStringLiteral("ОТПРАВЛЕННЫЕ")));
    m_list = new QVBoxLayout;
    m_list->setSpacing(6);
    column->addLayout(m_list);
    connect(&sender, &inbox::InboxSender::shipmentsChanged, this, &InboxDepartures::refresh);
    connect(&inboxSwitch, &library::InboxSwitch::isOnChanged, this, &InboxDepartures::refresh);
    refresh();
}

void InboxDepartures::refresh()
{
    clear(m_list);
    m_rows.clear();
    for (const inbox::InboxSender::Shipment& shipment : m_sender.shipments()) {
        m_rows.push_back(departureRow(shipment));
        const core::Uuid id = shipment.id;
        m_list->addWidget(new InboxRowView(m_rows.back(), [this, id](InboxRowContent::Action a) { act(id, a); }));
    }
    setVisible(m_switch.isOn() && !m_rows.empty());
}

// Hands the id straight to the sender without looking the shipment up first. Actions that belong
// to arrivals, such as decline, fall to the default and do nothing.
void InboxDepartures::act(const core::Uuid& id, InboxRowContent::Action action)
{
    switch (action) {
    case InboxRowContent::Action::retry:
        m_sender.retry(id);
        return;
    case InboxRowContent::Action::remove:
        m_sender.remove(id);
        return;
    case InboxRowContent::Action::cancel:
        m_sender.cancelShipment(id);
        return;
    case InboxRowContent::Action::acceptKey:
        m_sender.acceptRecipientKey(id);
        return;
    default:
        return;
    }
}

} // namespace quor::inboxui
