// SPDX-License-Identifier: LicenseRef-Quor
// The receive-code panel: this workstation's code, its share link and QR code.
#pragma once

#include "inboxui/InboxPanelContent.h"

#include <QtWidgets/QWidget>

#include <functional>
#include <optional>
#include <string>

class QLabel;
class QVBoxLayout;

namespace quor::inbox {
class InboxModel;
class InboxReceiver;
}

namespace quor::ui {
class QuorButton;
}

namespace quor::inboxui {

/// What the panel reads and asks; the program gives the app-wide inbox, tests fakes.
struct InboxPanelSources {
    inbox::InboxModel* model = nullptr;
    inbox::InboxReceiver* receiver = nullptr;
    /// This workstation's key fingerprint, answered later; nothing when there is no key.
    std::function<void(std::function<void(std::optional<std::string>)>)> fingerprint;
    /// The service address ("quor.inbox.serviceURL").
    std::function<std::string()> serviceURL;
    /// Asks whether to change the code; a dialog unless tests answer.
    std::function<bool(QWidget* parent)> confirmCodeChange;
};

/// The popover content of the inbox button. Asks for the code each time it is
/// shown (the model drops a second request while one runs) and follows the
/// model and the receiver's counts. Every text is plain text: the computer's
/// name comes from the service. Main thread.
class InboxPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 340;

    explicit InboxPanel(InboxPanelSources sources, QWidget* parent = nullptr);

    const InboxPanelContent& content() const { return m_content; }
    const std::string& fingerprint() const { return m_fingerprint; }
    /// The QR code of the share link on display (null when none).
    QImage qrImage() const { return m_qr; }
    /// What a press of the action's button does (tests press through here too).
    void trigger(InboxPanelContent::Action action);
    /// Asks for the code and the fingerprint (called when the panel is shown).
    void appear();

    static bool askCodeChange(QWidget* parent);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();
    void askFingerprint();
    QLabel* label(double size, int weight, const QColor& colour);

    InboxPanelSources m_sources;
    InboxPanelContent m_content;
    std::string m_fingerprint;
    bool m_askingFingerprint = false;
    QImage m_qr;
    QLabel* m_headline;
    QLabel* m_code;
    QLabel* m_qrLabel;
    QLabel* m_link;
    QLabel* m_message;
    QLabel* m_note;
    QLabel* m_counts;
    QLabel* m_fingerprintLabel;
    QWidget* m_buttonRow;
    ui::QuorButton* m_copy;
    ui::QuorButton* m_change;
    ui::QuorButton* m_receiveHere;
    ui::QuorButton* m_retry;
};

} // namespace quor::inboxui
