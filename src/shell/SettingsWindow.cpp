// SPDX-License-Identifier: LicenseRef-Quor
#include "shell/SettingsWindow.h"

#include "desktop/UserDefaults.h"
#include "library/InboxSwitch.h"
#include "library/LibraryStore.h"
#include "library/StudyLibrary.h"
#include "scanlibrary/ScanLibraryStore.h"
#include "shell/SettingsForm.h"
#include "shell/ThirdPartyNotice.h"
#include "ui/Fonts.h"
#include "ui/Palette.h"
#include "ui/Symbols.h"

#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtGui/QDesktopServices>
#include <QtGui/QGuiApplication>
#include <QtGui/QPixmap>
#include <QtGui/QScreen>
#include <QtGui/QShortcut>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QStyle>
#include <QtWidgets/QTabBar>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>
#include <cstring>
#include <vector>

namespace quor::shell {

// Builds the Settings window, whose checkboxes mirror stored user defaults. Data runs both ways: a
// toggle writes its key, and refresh() reads the keys back on a timer with the checkbox signals
// blocked, so changes made elsewhere appear without being written again. The file openers take
// another path, where a button asks m_fileHandlers to assign a kind and its changed signal redraws
// the rows through showFileHandlers(). Both redraw methods use widgets without null checks, so the
// tabs must be built first. The shared window is tied to the store its services refer to.
const std::vector<SettingsSwitch>& settingsSwitches()
{
    // The order is part of the contract with buildGeneralTab(): entry 0 goes under measurements,
    // entry 1 under performance and entries 2 to 5 under the viewer modes, so an insertion at the
    // front moves rows into other sections. The keys are string literals because m_toggles and the
    // toggle handlers keep the bare pointers.
    static const std::vector<SettingsSwitch> switches = {
        {"huProbeEnabled", "HU-зонд под курсором",
         "Показывает значение вокселя в HU в углу MPR-окна при наведении. У КЛКТ шкала часто не откалибрована — "
         "это не точная плотность ткани."},
        {"quor.disable3D", "Отключить 3D-окно",
         "Для повышения производительности на младших моделях компьютеров. В 4-м окне будет только панорама, "
         "3D-объём не строится."},
        {"showPanoMode", "Показать режим Пано", "Панорама и поперечные срезы вдоль зубной дуги."},
        {"showCephMode", "Показать режим «Cephview»",
         "Боковая и прямая ТРГ из объёма или открытый снимок ТРГ: точки, расчёты и отчёт."},
        {"showXRayMode", "Показать режим «Рентген»", "Захват с USB-датчика Pexamor Z1, импорт и просмотр снимков."},
        {"showExplodeMode", "Показать «Разрыв» в Анатомии",
         "Челюсти расходятся, зубы вылетают из лунок — части находит AI. Переключатель «Объём | Разрыв» появится "
         "в Анатомии слева вверху."},
    };
    return switches;
}

QString tourFooter(bool didCoach)
{
    return didCoach ? QStringLiteral("Откройте исследование — экскурсия по кнопкам запустится заново.")
                    : QStringLiteral("Экскурсия появится при открытии следующего исследования.");
}

SettingsServices SettingsServices::standard(library::LibraryStore& store)
{
    SettingsServices services;
    // Read once and copied into the callback below, so the folder that opens is the one whose path
    // the tab shows.
    const std::filesystem::path root = library::StudyLibrary::shared().rootURL();
    services.library.libraryPath = root;
    services.library.showLibraryFolder = [root] {
        QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(root.string())));
    };
    // Holds the store by reference, so the services must not be used after it is destroyed;
    // showShared() deletes its window along with the store.
    services.library.deleteAllStudies = [&store] { return store.deleteAllStudies(); };
    services.library.inbox = &library::InboxSwitch::shared();
    // The shared scan store is looked up on the click, not while the window is being made.
    services.library.clearScanCache = [] { scanlibrary::ScanLibraryStore::shared().clearWorkFolder(); };
    services.fileHandlers = FileHandlerSettings::systemServices();
    services.openLink = [](const QUrl& url) { QDesktopServices::openUrl(url); };
    return services;
}

void SettingsWindow::showShared(library::LibraryStore& store)
{
    static QPointer<SettingsWindow> window;
    // The QPointer turns null when the closed window is deleted, and the next call makes a new one
    // with freshly read services. While a window exists, the store passed in is not looked at.
    if (!window) {
        window = new SettingsWindow(desktop::UserDefaults::standard(), SettingsServices::standard(store));
        window->setAttribute(Qt::WA_DeleteOnClose);
        // The window works on the store: it goes when the store does.
        connect(&store, &QObject::destroyed, window, &QObject::deleteLater);
    }
    window->show();
    window->raise();
    window->activateWindow();
}

// The initialisers run in the order of the member declarations: m_services must stay declared
// before m_fileHandlers, which is made from it. The parameter is moved from, so the body uses
// m_services.
SettingsWindow::SettingsWindow(desktop::UserDefaults& defaults, SettingsServices services, QWidget* parent)
    : QWidget(parent, Qt::Window), m_defaults(defaults), m_services(std::move(services)),
      m_fileHandlers(new FileHandlerSettings(m_services.fileHandlers, this))
{
    setWindowTitle(QStringLiteral("Настройки"));
    // The window serves the main window and does not keep the program running: closing the main
    // window (or "Выход") with it open left the program running on the settings alone.
    setAttribute(Qt::WA_QuitOnClose, false);
    // A window of its own with no close button of ours: the keyboard closes it as any settings
    // window on a Linux desktop, with Escape or Ctrl+W.
    for (const QKeySequence& keys : {QKeySequence(Qt::Key_Escape), QKeySequence(QKeySequence::Close)}) {
        auto* shortcut = new QShortcut(keys, this);
        connect(shortcut, &QShortcut::activated, this, &QWidget::close);
    }
    // Always the dark look, whatever the desktop's appearance.
    QPalette dark = palette();
    dark.setColor(QPalette::Window, ui::Palette::quorSurface());
    dark.setColor(QPalette::Base, ui::Palette::quorPanel());
    dark.setColor(QPalette::WindowText, ui::Palette::quorText());
    dark.setColor(QPalette::Text, ui::Palette::quorText());
    dark.setColor(QPalette::Button, ui::Palette::quorSurfaceRaised());
    dark.setColor(QPalette::ButtonText, ui::Palette::quorText());
    setPalette(dark);
    setAutoFillBackground(true);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(8, 8, 8, 8);
    m_tabs = new QTabWidget(this);
    // Creates the checkboxes, the tour controls and the file rows that showFileHandlers() and
    // refresh() use further down.
    m_tabs->addTab(buildGeneralTab(), settingsSymbol(QStringLiteral("gearshape")), QStringLiteral("Основные"));
    // Made without a parent, since addTab() takes ownership; the tab gets its own copy of the
    // library services.
    m_libraryTab = new SettingsLibraryTab(m_services.library);
    m_tabs->addTab(m_libraryTab, settingsSymbol(QStringLiteral("folder")), QStringLiteral("Библиотека"));
    column->addWidget(m_tabs);
    connect(m_fileHandlers, &FileHandlerSettings::changed, this, &SettingsWindow::showFileHandlers);
    // The default may have been changed in the file manager meanwhile.
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive && isVisible())
            m_fileHandlers->refresh();
    });
    // Texts and visible controls are filled in before fitToContent() measures, because empty
    // labels would give a smaller size.
    showFileHandlers();
    refresh();
    fitToContent();
    // A child of the window, so the polling stops when the window is deleted.
    auto* poll = new QTimer(this);
    poll->setInterval(250);
    connect(poll, &QTimer::timeout, this, &SettingsWindow::refresh);
    poll->start();
}

QSize SettingsWindow::contentSize(const QSize& available) const
{
    // At least the classic 480 x 340; as wide as the widest row wants (within reason),
    // then as tall as the taller tab needs at that width, scrolling only beyond the screen.
    constexpr int kMinWidth = 480, kMaxWidth = 640, kMinHeight = 340;
    const int chrome = layout()->contentsMargins().left() + layout()->contentsMargins().right() + 4;
    const int scrollBar = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    std::vector<QWidget*> bodies;
    for (int i = 0; i < m_tabs->count(); ++i) {
        QWidget* page = m_tabs->widget(i);
        // A page can be the scroll area itself or hold it deeper, as the library tab does by
        // placing the form's widget in its own layout. A page with neither is not measured.
        auto* scroll = qobject_cast<QScrollArea*>(page);
        if (!scroll)
            scroll = page->findChild<QScrollArea*>();
        if (scroll && scroll->widget())
            bodies.push_back(scroll->widget());
    }
    // Room for the scroll bar is counted even if none shows. With 8-pixel margins chrome is 8 + 8
    // + 4 = 20, so a body wanting 500 beside a 14-pixel bar gives 500 + 14 + 20 = 534, within 480
    // to 640.
    int width = kMinWidth;
    for (QWidget* body : bodies)
        width = std::max(width, body->sizeHint().width() + scrollBar + chrome);
    width = std::min(width, kMaxWidth);
    const int bodyWidth = width - chrome - scrollBar;
    int bodyHeight = 0;
    for (QWidget* body : bodies) {
        QLayout* rows = body->layout();
        // Wrapped texts grow taller as the width shrinks, so the layout is asked for its height at
        // the final width. The plain size hint serves bodies whose layout has no such dependence.
        const int h = rows && rows->hasHeightForWidth() ? rows->totalHeightForWidth(bodyWidth) : body->sizeHint().height();
        bodyHeight = std::max(bodyHeight, h);
    }
    const int tabBar = m_tabs->tabBar()->sizeHint().height();
    const int margins = layout()->contentsMargins().top() + layout()->contentsMargins().bottom() + 8;
    // Keeps the upper bound from falling below the lower one, for which std::clamp is undefined:
    // an available height of 400 gives 320, raised to 340.
    const int maxHeight = std::max(kMinHeight, available.height() - 80);
    // With rows of 700, a tab bar of 30 and margins of 8 + 8 + 8 = 24, the sum is 754; on an
    // available height of 800 the limit is 720, so the window gets 720 and the rest scrolls.
    return {width, std::clamp(bodyHeight + tabBar + margins, kMinHeight, maxHeight)};
}

void SettingsWindow::fitToContent()
{
    const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    const QSize available = screen ? screen->availableSize() : QSize(1280, 800);
    // Runs once, from the constructor, so texts that change later do not resize the window.
    setFixedSize(contentSize(available));
}

void SettingsWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The rows are redrawn when the changed signal arrives, not by this call's return.
    m_fileHandlers->refresh();
}

QWidget* SettingsWindow::buildGeneralTab()
{
    SettingsForm form;
    auto switchRow = [&](const SettingsSwitch& item) {
        QCheckBox* toggle = form.switchRow(QString::fromUtf8(item.title), QString::fromUtf8(item.help));
        toggle->setObjectName(QString::fromLatin1(item.key));
        // Connected while the box still has its initial state; the stored value comes later from
        // refresh(), which blocks signals, so loading writes nothing. The key pointer is copied
        // because the handler outlives this function.
        connect(toggle, &QCheckBox::toggled, this, [this, key = item.key](bool on) {
            m_defaults.setValue(QString::fromLatin1(key), on);
        });
        m_toggles.emplace_back(item.key, toggle);
    };
    addFileOpeningSection(form);
    const auto& switches = settingsSwitches();
    form.header(QStringLiteral("Измерения"));
    switchRow(switches[0]);
    form.header(QStringLiteral("Производительность"));
    switchRow(switches[1]);
    form.header(QStringLiteral("Режимы просмотра · бета-версия"));
    for (std::size_t i = 2; i < switches.size(); ++i)
        switchRow(switches[i]);
    form.footer(QStringLiteral("Экспериментальные функции по умолчанию отключены и могут работать нестабильно."));
    form.header(QStringLiteral("Обучение"));
    m_tourButton = new QPushButton(settingsSymbol(QStringLiteral("sparkles")), QStringLiteral("Показать экскурсию снова"),
                                   form.body());
    connect(m_tourButton, &QPushButton::clicked, this, [this] {
        // The refresh right after the write disables the button and changes the footer without
        // waiting for the next timer tick.
        m_defaults.setValue(QString::fromLatin1(didCoachKey), false);
        refresh();
    });
    form.column()->addWidget(m_tourButton, 0, Qt::AlignLeft);
    // Left empty here; refresh() sets the text that fits the stored flag.
    m_tourFooter = form.footer(QString());
    addNoticesSection(form);
    form.finish();
    return form.widget();
}

void SettingsWindow::addFileOpeningSection(SettingsForm& form)
{
    form.header(QStringLiteral("Открытие файлов"));
    QWidget* body = form.body();
    for (const library::DefaultFileKind kind : library::allDefaultFileKinds) {
        auto* row = new QHBoxLayout;
        auto* label = new QVBoxLayout;
        label->setSpacing(2);
        label->addWidget(settingsLabel(QString::fromUtf8(library::title(kind).data(),
                                                         static_cast<qsizetype>(library::title(kind).size())),
                                       13, ui::Palette::quorText(), body));
        // Creates the row on first access. References into a std::map stay valid while further
        // kinds are inserted.
        FileRow& controls = m_fileRows[kind];
        controls.status = settingsLabel(QString(), 12, ui::QuorPalette::textSecondary(), body);
        label->addWidget(controls.status);
        row->addLayout(label, 1);
        controls.checkmark = new QLabel(body);
        controls.checkmark->setPixmap(
            QPixmap::fromImage(ui::Symbols::image(QStringLiteral("checkmark"), 13, ui::QuorPalette::textSecondary())));
        controls.spinner = new QProgressBar(body);
        // An equal minimum and maximum of 0 makes a QProgressBar show a busy indicator instead of
        // a percentage.
        controls.spinner->setRange(0, 0);
        controls.spinner->setTextVisible(false);
        controls.spinner->setFixedSize(48, 6);
        controls.button = new QPushButton(QStringLiteral("Открывать в Quor"), body);
        connect(controls.button, &QPushButton::clicked, this, [this, kind] { m_fileHandlers->assign(kind); });
        // The three controls share the end of the row, and showFileHandlers() leaves exactly one
        // of them visible.
        row->addWidget(controls.checkmark);
        row->addWidget(controls.spinner);
        row->addWidget(controls.button);
        form.column()->addLayout(row);
    }
    m_fileFailure = settingsLabel(QString(), 12, ui::QuorPalette::textSecondary(), body);
    form.column()->addWidget(m_fileFailure);
    form.footer(QStringLiteral("После назначения двойной щелчок по файлу и кнопка «Открыть» в почте запускают Quor — "
                               "для всех файлов этого вида, включая архивы без снимков. Вернуть другую программу: в "
                               "файловом менеджере «Свойства» файла → «Открывать в приложении» → «Изменить все…»."));
}

void SettingsWindow::showFileHandlers()
{
    const FileHandlerSettings::States& states = m_fileHandlers->states();
    const auto pending = m_fileHandlers->pending();
    for (const auto& [kind, controls] : m_fileRows) {
        const auto found = states.find(kind);
        // A kind without a reported state is passed on as nullopt; it counts as not opened by
        // Quor, so its button is still offered.
        const std::optional<library::DefaultHandlerState> state =
            found == states.end() ? std::nullopt : std::optional(found->second);
        controls.status->setText(handlerStatusLine(state));
        const bool isQuor = state && state->isQuor;
        controls.checkmark->setVisible(isQuor);
        // While kind A is being assigned, its row shows the spinner and the row of kind B keeps
        // its button, but disabled: no second assignment can be started from here until pending is
        // empty.
        controls.spinner->setVisible(!isQuor && pending == kind);
        controls.button->setVisible(!isQuor && pending != kind);
        controls.button->setEnabled(!pending);
    }
    const auto& failure = m_fileHandlers->failure();
    m_fileFailure->setText(failure.value_or(QString()));
    m_fileFailure->setVisible(failure.has_value());
}

void SettingsWindow::addNoticesSection(SettingsForm& form)
{
    const std::vector<ThirdPartyNotice>& notices = ThirdPartyNotice::all();
    // Leaves m_noticesToggle null, which noticesToggle() passes on to its callers.
    if (notices.empty())
        return;
    form.column()->addSpacing(6);
    m_noticesToggle = new QToolButton(form.body());
    m_noticesToggle->setText(QStringLiteral("Сторонние материалы"));
    m_noticesToggle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_noticesToggle->setArrowType(Qt::RightArrow);
    m_noticesToggle->setCheckable(true);
    m_noticesToggle->setAutoRaise(true);
    form.column()->addWidget(m_noticesToggle, 0, Qt::AlignLeft);
    auto* group = new QWidget(form.body());
    auto* column = new QVBoxLayout(group);
    column->setContentsMargins(16, 0, 0, 0);
    for (const ThirdPartyNotice& notice : notices) {
        auto* stack = new QVBoxLayout;
        stack->setSpacing(4);
        stack->addWidget(settingsLabel(notice.usage, 13, ui::Palette::quorText(), group));
        QLabel* line = settingsLabel(notice.attributionLine(), 12, ui::QuorPalette::textSecondary(), group);
        line->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        stack->addWidget(line);
        auto* links = new QHBoxLayout;
        links->setSpacing(14);
        for (const auto& [title, url] : {std::pair{QStringLiteral("Источник"), notice.source},
                                         std::pair{QStringLiteral("Текст лицензии"), notice.license}}) {
            auto* link = new QPushButton(title, group);
            link->setFlat(true);
            link->setFont(ui::uiFont(12));
            link->setCursor(Qt::PointingHandCursor);
            // The address is captured by value, since the list it comes from ends with the loop.
            connect(link, &QPushButton::clicked, this, [this, url] {
                if (m_services.openLink)
                    m_services.openLink(url);
            });
            links->addWidget(link);
        }
        links->addStretch(1);
        stack->addLayout(links);
        column->addLayout(stack);
    }
    // Hidden from the start to match the unchecked toggle and its right arrow. Layouts skip hidden
    // widgets, so the window is sized for the folded group and an opened one makes the tab scroll.
    group->hide();
    form.column()->addWidget(group);
    connect(m_noticesToggle, &QToolButton::toggled, group, [this, group](bool open) {
        m_noticesToggle->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
        group->setVisible(open);
    });
}

QCheckBox* SettingsWindow::toggle(const char* key) const
{
    // Compares the text rather than the pointers, so a caller may pass its own string with the
    // same characters. An unknown key gives null; the key itself must not be null.
    for (const auto& [name, box] : m_toggles)
        if (std::strcmp(name, key) == 0)
            return box;
    return nullptr;
}

void SettingsWindow::refresh()
{
    for (const auto& [key, box] : m_toggles) {
        const bool on = m_defaults.boolValue(QString::fromLatin1(key));
        if (box->isChecked() != on) {
            // Without the blocker, setChecked() would emit toggled and write the value just read
            // back to the defaults.
            const QSignalBlocker blocker(box);
            box->setChecked(on);
        }
    }
    const bool didCoach = m_defaults.boolValue(QString::fromLatin1(didCoachKey));
    // With the flag false the tour is already due, so there is nothing to reset and the button is
    // disabled.
    m_tourButton->setEnabled(didCoach);
    m_tourFooter->setText(tourFooter(didCoach));
}

} // namespace quor::shell
