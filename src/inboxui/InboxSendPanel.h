// SPDX-License-Identifier: LicenseRef-Quor
// The send-to-colleague panel: the colleague's code, the note, the sender's name and the files.
#pragma once

#include "inbox/InboxMeta.h"
#include "inbox/InboxSendForm.h"

#include <QtWidgets/QWidget>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QLabel;

namespace quor::inbox {
class InboxKeyPins;
class InboxSender;
}

namespace quor::ui {
class QuorButton;
class QuorCheckbox;
class QuorTextField;
}

namespace quor::inboxui {

/// The sentence under the code field for a verdict of the code check.
std::string sendCheckSentence(inbox::InboxSendForm::Check check);

/// What the panel needs of the inbox.
struct InboxSendPanelSources {
    inbox::InboxSender* sender = nullptr;
    /// The pinned keys; a changed key the user confirmed is forgotten before sending.
    inbox::InboxKeyPins* pins = nullptr;
    std::function<void(const std::string& code, inbox::InboxSendForm::LookupDone)> lookup;
};

/// Sends one library study to a colleague. The code is checked as it is typed;
/// once accepted the colleague's key fingerprint shows, and a key that differs from
/// the one pinned for the code must be confirmed. The study's files are listed on
/// the thread pool and held against the colleague's size limit. «Отправить» works
/// only when the code is accepted, the files are listed and fit. The sender's name
/// (trimmed, at most 80 characters) is stored before sending. `study` is what the
/// shipment says of the study (`InboxMeta::Study::fromStudy`); its patient heads the
/// panel. Main thread.
class InboxSendPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr int kNameLimit = 80;

    InboxSendPanel(InboxSendPanelSources sources, std::filesystem::path studyFolder, inbox::InboxMeta::Study study,
                   std::function<void()> close, QWidget* parent = nullptr);

    inbox::InboxSendForm& form() { return m_form; }
    ui::QuorTextField& codeField() const { return *m_code; }
    ui::QuorTextField& noteField() const { return *m_note; }
    ui::QuorTextField& nameField() const { return *m_name; }
    ui::QuorCheckbox& keyConfirmation() const { return *m_keyConfirmed; }
    ui::QuorButton& sendButton() const { return *m_send; }
    /// The files line ("12 файлов, 340 МБ" or why they cannot go).
    QString filesText() const;
    bool filesReady() const { return m_files.has_value(); }
    bool canSend() const;
    /// Sends (when allowed) and closes.
    void send();

private:
    void refresh();
    void listFiles();

    InboxSendPanelSources m_sources;
    inbox::InboxSendForm m_form;
    std::filesystem::path m_folder;
    inbox::InboxMeta::Study m_study;
    std::function<void()> m_close;
    std::optional<std::vector<inbox::InboxOutgoingFile>> m_files;
    std::int64_t m_totalBytes = 0;
    std::string m_filesError;
    ui::QuorTextField* m_code;
    QLabel* m_sentence;
    QLabel* m_fingerprint;
    ui::QuorCheckbox* m_keyConfirmed;
    ui::QuorTextField* m_note;
    ui::QuorTextField* m_name;
    QLabel* m_filesLabel;
    ui::QuorButton* m_send;
};

} // namespace quor::inboxui
