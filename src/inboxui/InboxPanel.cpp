// SPDX-License-Identifier: LicenseRef-Quor
#include "inboxui/InboxPanel.h"

#include "inbox/InboxModel.h"
#include "inbox/InboxReceiver.h"
#include "inboxui/InboxQrCode.h"
#include "ui/Fonts.h"
#include "ui/Palette.h"
#include "ui/QuorButton.h"

#include <QtCore/QPointer>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>

namespace quor::inboxui {

namespace {

// Shows the receive code with its link, QR code and key fingerprint, and turns button presses into
// requests to the model. Data flows one way: a signal from the model or the receiver leads to
// refresh(), which computes the whole content anew and fills every widget from it. Buttons go
// through trigger(), which changes no widget itself; the outcome returns as a model signal. The
// fingerprint comes separately, through a callback, and is asked for only once there is a code to
// show.
constexpr int kQrModule = 4;

QString text(const std::string& value)
{
    return QString::fromStdString(value);
}

} // namespace

// Creates every widget once; refresh() later only fills, shows and hides them. The model and the
// receiver aren't owned and either may be null, but one that is given must stay alive as long as
// the panel can refresh.
InboxPanel::InboxPanel(InboxPanelSources sources, QWidget* parent) : QWidget(parent), m_sources(std::move(sources))
{
    setFixedWidth(kWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 14, 16, 14);
    column->setSpacing(8);
    m_headline = label(15, QFont::DemiBold, ui::Palette::quorText());
    m_code = label(30, QFont::DemiBold, ui::Palette::quorText());
    m_code->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_qrLabel = new QLabel;
    m_qrLabel->setAlignment(Qt::AlignCenter);
    m_link = label(11, QFont::Normal, ui::Palette::quorTextSecondary());
    m_link->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_message = label(12, QFont::Normal, ui::Palette::quorTextSecondary());
    m_note = label(12, QFont::Normal, ui::Palette::quorWarning());
    m_counts = label(12, QFont::Normal, ui::Palette::quorTextTertiary());
    m_fingerprintLabel = label(11, QFont::Normal, ui::Palette::quorTextTertiary());
    m_fingerprintLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);

    // The buttons sit in a widget of their own, so the whole row with its top margin can be hidden
    // when no action is offered.
    m_buttonRow = new QWidget;
    auto* buttons = new QHBoxLayout(m_buttonRow);
    buttons->setContentsMargins(0, 4, 0, 0);
    buttons->setSpacing(8);
    m_copy = new ui::QuorButton(QStringLiteral("Скопировать ссылку"), ui::QuorButtonKind::primary);
    m_copy->setIcon(QStringLiteral("doc.on.doc"));
    m_change = new ui::QuorButton(QStringLiteral("Сменить код…"));
    m_receiveHere = new ui::QuorButton(QStringLiteral("Принимать здесь"), ui::QuorButtonKind::primary);
    m_retry = new ui::QuorButton(QStringLiteral("Повторить"), ui::QuorButtonKind::primary);
    m_retry->setIcon(QStringLiteral("arrow.clockwise"));
    // The list order is the order on screen, from left to right.
    for (ui::QuorButton* button : {m_copy, m_change, m_receiveHere, m_retry}) {
        button->setCompact(true);
        buttons->addWidget(button);
    }
    buttons->addStretch();
    connect(m_copy, &ui::QuorButton::clicked, this, [this] { trigger(InboxPanelContent::Action::copyLink); });
    connect(m_change, &ui::QuorButton::clicked, this, [this] { trigger(InboxPanelContent::Action::changeCode); });
    connect(m_receiveHere, &ui::QuorButton::clicked, this,
            [this] { trigger(InboxPanelContent::Action::receiveHere); });
    connect(m_retry, &ui::QuorButton::clicked, this, [this] { trigger(InboxPanelContent::Action::retry); });

    for (QWidget* widget : std::initializer_list<QWidget*>{m_headline, m_code, m_qrLabel, m_link, m_message, m_note,
                                                           m_buttonRow, m_fingerprintLabel, m_counts})
        column->addWidget(widget);

    if (m_sources.model) {
        connect(m_sources.model, &inbox::InboxModel::stateChanged, this, &InboxPanel::refresh);
        connect(m_sources.model, &inbox::InboxModel::noteChanged, this, &InboxPanel::refresh);
        connect(m_sources.model, &inbox::InboxModel::busyChanged, this, &InboxPanel::refresh);
    }
    if (m_sources.receiver) {
        connect(m_sources.receiver, &inbox::InboxReceiver::otherMacChanged, this, &InboxPanel::refresh);
        connect(m_sources.receiver, &inbox::InboxReceiver::staleChanged, this, &InboxPanel::refresh);
    }
    // Fills the panel from the current state, as the signals report only later changes.
    refresh();
}

QLabel* InboxPanel::label(double size, int weight, const QColor& colour)
{
    auto* result = new QLabel;
    result->setTextFormat(Qt::PlainText);
    result->setWordWrap(true);
    result->setFont(ui::uiFont(size, static_cast<QFont::Weight>(weight)));
    QPalette palette = result->palette();
    palette.setColor(QPalette::WindowText, colour);
    result->setPalette(palette);
    return result;
}

// Safe to call at any time and as often as signals come, since it keeps nothing from the previous
// content. Most widgets are hidden when their text is empty, so they take no room in the column.
void InboxPanel::refresh()
{
    const inbox::InboxModel* model = m_sources.model;
    // Without a model the panel shows the Unavailable state rather than staying blank.
    const inbox::InboxModel::State state = model ? model->state() : inbox::InboxModel::State{inbox::InboxModel::Unavailable{}};
    m_content = inboxPanelContent(state, model ? model->note() : std::nullopt, model && model->busy(),
                                  m_sources.receiver ? m_sources.receiver->otherMac() : 0,
                                  m_sources.receiver ? m_sources.receiver->stale() : 0,
                                  m_sources.serviceURL ? m_sources.serviceURL() : std::string());
    m_headline->setText(text(m_content.headline));
    m_code->setText(text(m_content.code));
    m_code->setVisible(!m_content.code.empty());
    // Kept as a member because qrImage() hands it out; a null image hides the label.
    m_qr = inboxQrImage(m_content.link, kQrModule);
    m_qrLabel->setPixmap(m_qr.isNull() ? QPixmap() : QPixmap::fromImage(m_qr));
    m_qrLabel->setVisible(!m_qr.isNull());
    m_link->setText(text(m_content.link));
    m_link->setVisible(!m_content.link.empty());
    m_message->setText(text(m_content.message));
    m_message->setVisible(!m_content.message.empty());
    m_note->setText(text(m_content.note));
    m_note->setVisible(!m_content.note.empty());
    QStringList counts;
    for (const std::string& line : m_content.counts)
        counts << text(line);
    m_counts->setText(counts.join(QLatin1Char('\n')));
    m_counts->setVisible(!counts.isEmpty());
    // A button is visible only if the content lists its action, so the choice of buttons is made
    // in inboxPanelContent().
    const auto offers = [this](InboxPanelContent::Action action) {
        return std::ranges::find(m_content.actions, action) != m_content.actions.end();
    };
    m_copy->setVisible(offers(InboxPanelContent::Action::copyLink));
    m_change->setVisible(offers(InboxPanelContent::Action::changeCode));
    m_receiveHere->setVisible(offers(InboxPanelContent::Action::receiveHere));
    m_retry->setVisible(offers(InboxPanelContent::Action::retry));
    // The copy button is left out on purpose of this loop: it needs only the link on display, so
    // it stays usable while the model is busy.
    for (ui::QuorButton* button : {m_change, m_receiveHere, m_retry}) {
        button->setEnabled(!m_content.busy);
        button->setBusy(m_content.busy);
    }
    m_buttonRow->setVisible(!m_content.actions.empty());
    const bool showsCode = !m_content.code.empty();
    m_fingerprintLabel->setVisible(showsCode && !m_fingerprint.empty());
    m_fingerprintLabel->setText(QStringLiteral("Отпечаток ключа этого компьютера:\n") + text(m_fingerprint));
    // Ends by itself: the answer triggers another refresh, which finds the fingerprint filled in
    // and doesn't ask again.
    if (showsCode && m_fingerprint.empty())
        askFingerprint();
    // The width is fixed, so this fits the height to the widgets now visible.
    adjustSize();
}

// Lets one question run at a time, as several refreshes may come before the answer does.
void InboxPanel::askFingerprint()
{
    if (m_askingFingerprint || !m_sources.fingerprint)
        return;
    // Set before the call, because the callback may answer straight away and clear the flag; set
    // afterwards, it would then stay on and block later questions.
    m_askingFingerprint = true;
    // The panel can be deleted with its popover before the answer arrives; the guarded pointer is
    // then null and the answer is dropped.
    QPointer<InboxPanel> self(this);
    m_sources.fingerprint([self](std::optional<std::string> fingerprint) {
        if (!self)
            return;
        self->m_askingFingerprint = false;
        // A missing or empty answer causes no refresh. Refreshing on it would find the fingerprint
        // still empty and ask again at once; as it is, the next ordinary refresh asks.
        if (fingerprint && *fingerprint != self->m_fingerprint) {
            self->m_fingerprint = *fingerprint;
            self->refresh();
        }
    });
}

// Makes the same plain request as the retry button, with neither a change of code nor a takeover.
// The fingerprint follows from refresh() once a code is shown.
void InboxPanel::appear()
{
    if (m_sources.model)
        m_sources.model->requestCode(false, false);
}

void InboxPanel::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    appear();
}

// Blocks until answered. Only the destructive button gives true; cancelling or closing the dialog
// keeps the code.
bool InboxPanel::askCodeChange(QWidget* parent)
{
    QMessageBox box(QMessageBox::Question, QStringLiteral("Сменить код?"),
                    QStringLiteral("Сменить код?"), QMessageBox::NoButton, parent);
    box.setTextFormat(Qt::PlainText);
    box.setInformativeText(QStringLiteral(
        "Прежний код и ссылка перестанут действовать: коллегам понадобится новый код."));
    QPushButton* change = box.addButton(QStringLiteral("Сменить код"), QMessageBox::DestructiveRole);
    box.addButton(QStringLiteral("Отмена"), QMessageBox::RejectRole);
    box.exec();
    return box.clickedButton() == change;
}

// Copying works from the content on display and needs no model. The other actions do nothing when
// the model is null.
void InboxPanel::trigger(InboxPanelContent::Action action)
{
    inbox::InboxModel* model = m_sources.model;
    switch (action) {
    case InboxPanelContent::Action::copyLink:
        if (!m_content.link.empty())
            QGuiApplication::clipboard()->setText(text(m_content.link));
        return;
    case InboxPanelContent::Action::changeCode: {
        // Only this action asks first, since the old code stops working; a supplied
        // confirmCodeChange takes the dialog's place.
        const bool confirmed = m_sources.confirmCodeChange ? m_sources.confirmCodeChange(this) : askCodeChange(this);
        // The first flag asks for a new code, the second for receiving on this computer; no action
        // sets both.
        if (confirmed && model)
            model->requestCode(true, false);
        return;
    }
    case InboxPanelContent::Action::receiveHere:
        if (model)
            model->requestCode(false, true);
        return;
    case InboxPanelContent::Action::retry:
        if (model)
            model->requestCode(false, false);
        return;
    }
}

} // namespace quor::inboxui
