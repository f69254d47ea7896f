// SPDX-License-Identifier: LicenseRef-Quor
#include "shell/SettingsLibraryTab.h"

#include "library/InboxSwitch.h"
#include "shell/InboxPasswordPrompt.h"
#include "shell/SettingsForm.h"
#include "ui/CancelAsDefault.h"
#include "ui/Fonts.h"
#include "ui/Palette.h"

#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QVBoxLayout>

namespace quor::shell {

// Builds the tab's sections and turns their clicks into calls on the services handed in. The
// constructor stacks the sections in one form and leaves out those whose service is not set, so
// their widget pointers stay null. The inbox switch holds the real on/off state, and the checkbox
// follows its signal. The password prompt and the clearing confirmation open without blocking and
// answer through signals. Each is held in a QPointer that turns null once the closed dialog is
// deleted, so a set pointer means one is still open.
SettingsLibraryTab::SettingsLibraryTab(LibraryTabServices services, QWidget* parent)
    : QWidget(parent), m_services(std::move(services))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    SettingsForm form;
    addStorageSection(form);
    if (m_services.inbox)
        addInboxSection(form);
    addClearSection(form);
    if (m_services.clearScanCache)
        addScanViewSection(form);
    form.finish();
    layout->addWidget(form.widget());
}

void SettingsLibraryTab::addStorageSection(SettingsForm& form)
{
    form.header(QStringLiteral("Хранилище исследований"));
    QWidget* body = form.body();
    form.column()->addWidget(settingsLabel(QStringLiteral("Папка библиотеки"), 13, ui::Palette::quorText(), body));
    m_path = settingsLabel(QString::fromStdString(m_services.libraryPath.string()), 12,
                           ui::QuorPalette::textSecondary(), body);
    m_path->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // At most three lines; the whole path stays selectable.
    m_path->setMaximumHeight(3 * m_path->fontMetrics().lineSpacing() + 2);
    form.column()->addWidget(m_path);
    m_showFolder = new QPushButton(QStringLiteral("Показать в папке"), body);
    connect(m_showFolder, &QPushButton::clicked, this, [this] {
        // Calling an empty std::function throws std::bad_function_call, so without a callback the
        // click does nothing.
        if (m_services.showLibraryFolder)
            m_services.showLibraryFolder();
    });
    form.column()->addWidget(m_showFolder, 0, Qt::AlignLeft);
    form.footer(QStringLiteral("Открытые КТ копируются во внутреннюю папку приложения (оригинал не трогается) и "
                               "доступны при следующем запуске. Папка хранится внутри приложения — без выбора и "
                               "разрешений."));
}

void SettingsLibraryTab::addInboxSection(SettingsForm& form)
{
    form.header(QStringLiteral("Приём КТ"));
    m_inboxToggle = form.switchRow(QStringLiteral("Приём КТ с другого компьютера"),
                                   QStringLiteral("Код приёма в библиотеке и «Отправить коллеге…». Включается паролем."));
    // Set before toggled is connected: with reception already on, inboxToggled(true) would
    // otherwise run here, uncheck the box and ask for the password while the tab is being built.
    m_inboxToggle->setChecked(m_services.inbox->isOn());
    connect(m_inboxToggle, &QCheckBox::toggled, this, &SettingsLibraryTab::inboxToggled);
    // The checkbox is the receiver, so the connection ends with it; the switch is not owned by the
    // tab and can live longer.
    connect(m_services.inbox, &library::InboxSwitch::isOnChanged, m_inboxToggle, [this](bool on) {
        // Without the blocker, checking the box after an accepted password would run
        // inboxToggled(true), which unchecks it and prompts again.
        const QSignalBlocker blocker(m_inboxToggle);
        m_inboxToggle->setChecked(on);
    });
    m_wrongPassword = settingsLabel(QStringLiteral("Неверный пароль."), 12, ui::QuorPalette::textSecondary(), form.body());
    m_wrongPassword->setContentsMargins(24, 0, 0, 0);
    m_wrongPassword->hide();
    form.column()->addWidget(m_wrongPassword);
}

QString SettingsLibraryTab::inboxPasswordUnsetText()
{
    return QStringLiteral("Пароль приёма КТ не задан. Его задаёт администратор: SHA-256 от «quor.inbox.v1:» и пароля "
                          "в настройке quor.inbox.passwordDigest (см. README).");
}

// Turning off acts at once. Turning on takes a detour: the click checks the box, the code silently
// unchecks it and opens the prompt, an entry goes to enableWithPassword(), and the box is checked
// again when the switch reports isOnChanged(true). A cancelled prompt therefore needs no undoing.
void SettingsLibraryTab::inboxToggled(bool on)
{
    if (!on) {
        m_services.inbox->turnOff();
        return;
    }
    // The switch stays off until the password is accepted.
    {
        const QSignalBlocker blocker(m_inboxToggle);
        m_inboxToggle->setChecked(false);
    }
    m_wrongPassword->hide();
    if (m_prompt)
        return;
    // Parented to the top-level window rather than to the tab, so open() below blocks the whole
    // Settings window and returns at once.
    m_prompt = new InboxPasswordPrompt(window());
    m_prompt->setAttribute(Qt::WA_DeleteOnClose);
    connect(m_prompt, &InboxPasswordPrompt::entered, this, [this](const QString& text) {
        if (m_services.inbox->enableWithPassword(text)) {
            m_wrongPassword->hide();
            return;
        }
        // A fresh install has no password at all: say who sets it rather than call the entry wrong.
        m_wrongPassword->setText(m_services.inbox->hasPasswordDigest() ? QStringLiteral("Неверный пароль.")
                                                                       : inboxPasswordUnsetText());
        m_wrongPassword->show();
    });
    m_prompt->open();
}

void SettingsLibraryTab::addClearSection(SettingsForm& form)
{
    form.column()->addSpacing(12);
    m_clear = new QPushButton(settingsSymbol(QStringLiteral("trash")), QStringLiteral("Очистить библиотеку"), form.body());
    // Starts from the button's own palette so that the roles other than the text colour stay as
    // they are.
    QPalette destructive = m_clear->palette();
    destructive.setColor(QPalette::ButtonText, ui::QuorPalette::danger());
    m_clear->setPalette(destructive);
    connect(m_clear, &QPushButton::clicked, this, &SettingsLibraryTab::askClear);
    form.column()->addWidget(m_clear, 0, Qt::AlignLeft);
    m_clearFailure = settingsLabel(QString(), 12, ui::QuorPalette::textSecondary(), form.body());
    m_clearFailure->hide();
    form.column()->addWidget(m_clearFailure);
}

void SettingsLibraryTab::addScanViewSection(SettingsForm& form)
{
    form.header(QStringLiteral("ScanView"));
    m_clearScanCache =
        new QPushButton(settingsSymbol(QStringLiteral("view.3d")), QStringLiteral("Очистить кэш ScanView"), form.body());
    form.column()->addWidget(m_clearScanCache, 0, Qt::AlignLeft);
    m_scanCacheCleared = settingsLabel(QStringLiteral("Кэш очищен. Исходные сканы и связи с КТ сохранены."), 12,
                                       ui::QuorPalette::textSecondary(), form.body());
    m_scanCacheCleared->hide();
    form.column()->addWidget(m_scanCacheCleared);
    // Failures are not reported: the cache holds only data that is made again.
    connect(m_clearScanCache, &QPushButton::clicked, this, [this] {
        // Called without a test, because the constructor adds this section only when the callback
        // is set.
        m_services.clearScanCache();
        m_scanCacheCleared->show();
    });
    form.footer(QStringLiteral("Удаляются только пересоздаваемые данные отображения. Управляемые копии исходных файлов не "
                               "затрагиваются."));
}

void SettingsLibraryTab::askClear()
{
    if (m_confirm)
        return;
    m_confirm = new QMessageBox(QMessageBox::Warning, QStringLiteral("Удалить все исследования из библиотеки?"),
                                QStringLiteral("Удалить все исследования из библиотеки?"), QMessageBox::NoButton,
                                window());
    m_confirm->setInformativeText(
        QStringLiteral("Файлы будут удалены с диска. Открытые вкладки этих исследований закроются."));
    QPushButton* remove = m_confirm->addButton(QStringLiteral("Удалить всё"), QMessageBox::DestructiveRole);
    ui::addCancelAsDefault(*m_confirm);
    m_confirm->setWindowModality(Qt::WindowModal);
    m_confirm->setAttribute(Qt::WA_DeleteOnClose);
    // The signal comes for whichever button was clicked, so the pointer kept from addButton()
    // tells the removal from a cancel.
    connect(m_confirm, &QMessageBox::buttonClicked, this, [this, remove](QAbstractButton* button) {
        if (button != remove)
            return;
        // A missing callback counts as success: the result is nullopt, as when the deletion
        // reports no failure.
        const std::optional<std::string> failure =
            m_services.deleteAllStudies ? m_services.deleteAllStudies() : std::nullopt;
        // Written after each deletion, so a success also clears and hides the message of an
        // earlier failure.
        m_clearFailure->setText(failure ? QString::fromStdString(*failure) : QString());
        m_clearFailure->setVisible(failure.has_value());
    });
    m_confirm->open();
}

} // namespace quor::shell
