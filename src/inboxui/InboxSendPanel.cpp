// SPDX-License-Identifier: LicenseRef-Quor
#include "inboxui/InboxSendPanel.h"

#include "desktop/BackgroundTask.h"
#include "inbox/InboxByteSize.h"
#include "inbox/InboxKeyPins.h"
#include "inbox/InboxPacker.h"
#include "inbox/InboxSendFailure.h"
#include "inbox/InboxSender.h"
#include "ui/Fonts.h"
#include "ui/Palette.h"
#include "ui/QuorButton.h"
#include "ui/QuorCheckbox.h"
#include "ui/QuorTextField.h"

#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

namespace quor::inboxui {

namespace {

// Builds the send panel and keeps its widgets in step with three inputs: the code check of the
// form, the background listing of the study's files and the key confirmation box. Changes in any
// of them lead to one refresh, which recomputes every dependent text, visibility and the send
// button from current state. Sending tests the same condition as the button, stores the name, pins
// a confirmed key, hands the files over and closes. The form and widgets are used on the main
// thread; only the file walk runs elsewhere.
QLabel* panelLabel(const QString& text, double size, QFont::Weight weight, const QColor& colour)
{
    auto* result = new QLabel(text);
    result->setTextFormat(Qt::PlainText);
    result->setWordWrap(true);
    result->setFont(ui::uiFont(size, weight));
    QPalette palette = result->palette();
    palette.setColor(QPalette::WindowText, colour);
    result->setPalette(palette);
    return result;
}

QString trimmedName(const QString& text)
{
    // The second trim matters because the cut can land just after a space: 79 letters, a space and
    // more text are cut to 80 characters ending in that space, and 79 remain. The limit counts
    // QString's UTF-16 units.
    return text.trimmed().left(InboxSendPanel::kNameLimit).trimmed();
}

} // namespace

std::string sendCheckSentence(inbox::InboxSendForm::Check check)
{
    using Check = inbox::InboxSendForm::Check;
    switch (check) {
    case Check::empty:
        return "Введите код коллеги: 6 цифр.";
    case Check::incomplete:
        return "В коде 6 цифр.";
    case Check::invalid:
        return "В коде ошибка. Проверьте цифры.";
    case Check::old:
        return "Это код прежнего вида. Попросите у коллеги новый код.";
    case Check::checking:
        return "Проверяем код…";
    case Check::accepted:
        return "Код принят.";
    case Check::notFound:
        return "Такого кода нет. Проверьте код у коллеги.";
    case Check::storageOff:
        return "У коллеги выключен приём КТ.";
    case Check::offline:
        return "Нет связи с сервером. Проверьте интернет.";
    }
    // Covers a value outside the enumerators; each named verdict returns its own sentence above.
    return {};
}

// The form is built from m_sources.pins, not from the parameter, which has already been moved
// from. This relies on m_sources being declared before m_form, since members are initialised in
// declaration order.
InboxSendPanel::InboxSendPanel(InboxSendPanelSources sources, std::filesystem::path studyFolder,
                               inbox::InboxMeta::Study study, std::function<void()> close, QWidget* parent)
    : QWidget(parent), m_sources(std::move(sources)), m_form(m_sources.pins), m_folder(std::move(studyFolder)),
      m_study(std::move(study)), m_close(std::move(close))
{
    // Set before the code field is connected, so a check started by typing finds the lookup in
    // place.
    m_form.lookup = m_sources.lookup;
    setFixedWidth(340);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 14, 16, 14);
    column->setSpacing(6);
    column->addWidget(panelLabel(QStringLiteral("Отправить коллеге"), 15, QFont::DemiBold, ui::Palette::quorText()));
    if (!m_study.patient.empty())
        column->addWidget(
            panelLabel(QString::fromStdString(m_study.patient), 12, QFont::Normal, ui::Palette::quorTextSecondary()));
    m_code = new ui::QuorTextField(QStringLiteral("Код коллеги, например 123 459"), {.monospaced = true});
    m_sentence = panelLabel({}, 11, QFont::Normal, ui::Palette::quorTextTertiary());
    m_fingerprint = panelLabel({}, 11, QFont::Normal, ui::Palette::quorTextSecondary());
    // Lets the user select and copy the fingerprint to compare it with the colleague.
    m_fingerprint->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_keyConfirmed = new ui::QuorCheckbox(false, QStringLiteral("Отпечаток сверен с коллегой"));
    m_note = new ui::QuorTextField(QStringLiteral("Комментарий для коллеги"), {.multiline = true});
    m_name = new ui::QuorTextField(QStringLiteral("Ваше имя"));
    // The sender may be null; the name field then starts empty and canSend stays false.
    if (m_sources.sender)
        m_name->setText(QString::fromStdString(m_sources.sender->senderName()));
    m_filesLabel = panelLabel(QStringLiteral("Собираем файлы снимка…"), 11, QFont::Normal, ui::Palette::quorTextTertiary());
    // The widgets are created without a parent; adding them to the panel's layout makes the panel
    // own them.
    for (QWidget* widget : std::initializer_list<QWidget*>{m_code, m_sentence, m_fingerprint, m_keyConfirmed, m_note,
                                                           m_name, m_filesLabel})
        column->addWidget(widget);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* cancel = new ui::QuorButton(QStringLiteral("Отмена"));
    m_send = new ui::QuorButton(QStringLiteral("Отправить"), ui::QuorButtonKind::primary);
    m_send->setIcon(QStringLiteral("paperplane"));
    for (ui::QuorButton* button : {cancel, m_send}) {
        button->setCompact(true);
        buttons->addWidget(button);
    }
    column->addLayout(buttons);
    connect(cancel, &ui::QuorButton::clicked, this, [this] {
        if (m_close)
            m_close();
    });
    connect(m_send, &ui::QuorButton::clicked, this, &InboxSendPanel::send);
    connect(m_code, &ui::QuorTextField::textChanged, this,
            [this](const QString& text) { m_form.checkText(text.toStdString()); });
    connect(&m_form, &inbox::InboxSendForm::checkChanged, this, &InboxSendPanel::refresh);
    // A tick confirms one particular key, so it is cleared as soon as the recipient's key changes.
    // Otherwise a confirmation given for the earlier key would let the new one through.
    connect(&m_form, &inbox::InboxSendForm::recipientKeyChanged, this, [this] {
        m_keyConfirmed->setOn(false);
        refresh();
    });
    connect(&m_form, &inbox::InboxSendForm::maxBytesChanged, this, &InboxSendPanel::refresh);
    connect(m_keyConfirmed, &ui::QuorCheckbox::toggled, this, &InboxSendPanel::refresh);
    listFiles();
    refresh();
}

// Listing a large study walks thousands of files: on the pool, answered on the main thread.
void InboxSendPanel::listFiles()
{
    // The worker gets its own copy of the path and so never reads a member of the panel from
    // another thread.
    const std::filesystem::path folder = m_folder;
    desktop::runInBackground(
        "inbox send listing", this, [folder] { return inbox::collectStudyFiles(folder); },
        [this](auto listed) {
            // Two layers of result are unpacked: the outer one fails when the background run
            // itself failed, the inner one when the files could not be collected. Either failure
            // leaves m_files unset and puts a sentence in m_filesError.
            if (!listed) {
                m_filesError = listed.error().message();
            } else if (*listed) {
                // The sizes are summed before the list is moved into m_files, because the
                // moved-from vector can no longer be counted on for its contents.
                m_totalBytes = 0;
                for (const inbox::InboxOutgoingFile& file : **listed)
                    m_totalBytes += file.size;
                m_files = std::move(**listed);
            } else {
                m_filesError = inbox::inboxSendFailureMessage(listed->error());
            }
            refresh();
        });
}

QString InboxSendPanel::filesText() const
{
    // An error comes first, because m_files is also unset after a failure and the line would
    // otherwise keep saying that files are being collected.
    if (!m_filesError.empty())
        return QString::fromStdString(m_filesError);
    if (!m_files)
        return QStringLiteral("Собираем файлы снимка…");
    const QString size = QString::fromStdString(inbox::formatByteSize(m_totalBytes));
    // A total equal to the limit still fits, matching the <= test in canSend.
    if (m_totalBytes > m_form.maxBytes())
        return QStringLiteral("Снимок (%1) больше, чем принимает коллега (%2).")
            .arg(size, QString::fromStdString(inbox::formatByteSize(m_form.maxBytes())));
    return QStringLiteral("Файлов: %1, %2").arg(m_files->size()).arg(size);
}

bool InboxSendPanel::canSend() const
{
    // The order protects the later tests: m_files is checked for presence before it is
    // dereferenced. An empty listing blocks sending too, and a changed key needs the confirmation
    // tick.
    return m_sources.sender && m_form.check() == inbox::InboxSendForm::Check::accepted && m_form.code() && m_files &&
           !m_files->empty() && m_totalBytes <= m_form.maxBytes() &&
           (!m_form.keyChanged() || m_keyConfirmed->isOn());
}

void InboxSendPanel::refresh()
{
    using Check = inbox::InboxSendForm::Check;
    m_sentence->setText(QString::fromStdString(sendCheckSentence(m_form.check())));
    const Check check = m_form.check();
    // Only verdicts that fault the code itself mark the field. An unfinished code, a lost
    // connection or a colleague with receiving switched off are explained by the sentence alone.
    m_code->setInvalid(check == Check::invalid || check == Check::old || check == Check::notFound);
    const bool accepted = check == Check::accepted;
    // The fingerprint is shown only for an accepted code, so a key from an earlier check does not
    // stay visible while another code is typed.
    const bool hasKey = accepted && m_form.fingerprint();
    QString keyText;
    if (hasKey) {
        keyText = QStringLiteral("Отпечаток ключа коллеги:\n") + QString::fromStdString(*m_form.fingerprint());
        if (m_form.keyChanged())
            keyText = QStringLiteral("Ключ коллеги изменился после прошлой отправки. Сверьте отпечаток с коллегой.\n") +
                      keyText;
    }
    m_fingerprint->setText(keyText);
    m_fingerprint->setVisible(hasKey);
    m_keyConfirmed->setVisible(hasKey && m_form.keyChanged());
    m_filesLabel->setText(filesText());
    m_send->setEnabled(canSend());
    // Labels appear, vanish and wrap to a different number of lines, so the height has to follow;
    // the width is fixed.
    adjustSize();
}

void InboxSendPanel::send()
{
    // This method is public and can be called without the button, so it repeats the test. Passing
    // it also guarantees that the sender, the files and the code dereferenced below exist.
    if (!canSend())
        return;
    const QString name = trimmedName(m_name->text());
    m_sources.sender->setSenderName(name.toStdString());
    // The user compared the new key with the colleague: the key shown replaces the pinned one.
    if (m_form.keyChanged() && m_form.fingerprint() && m_sources.pins)
        m_sources.pins->pin(*m_form.code(), *m_form.fingerprint());
    m_sources.sender->send(*m_files, m_study, m_note->text().trimmed().toStdString(), *m_form.code(),
                           m_form.publicKey());
    // Closing is the last step, so no member is read after the owner's callback has run.
    if (m_close)
        m_close();
}

} // namespace quor::inboxui
