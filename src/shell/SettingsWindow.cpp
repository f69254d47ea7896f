// SPDX-License-Identifier: LicenseRef-Quor
#include "shell/SettingsWindow.h"

#include "desktop/UserDefaults.h"
#include "ui/Fonts.h"
#include "ui/Palette.h"
#include "ui/Symbols.h"

#include <QtCore/QTimer>
#include <QtGui/QPixmap>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QVBoxLayout>

#include <cstring>

namespace quor::shell {
namespace {

QLabel* makeLabel(const QString& text, double size, const QColor& colour, QWidget* parent, bool bold = false)
{
    auto* label = new QLabel(text, parent);
    label->setFont(ui::uiFont(size, bold ? QFont::DemiBold : QFont::Normal));
    label->setWordWrap(true);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    return label;
}

} // namespace

const std::vector<SettingsSwitch>& settingsSwitches()
{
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

SettingsWindow::SettingsWindow(desktop::UserDefaults& defaults, QWidget* parent)
    : QWidget(parent, Qt::Window), m_defaults(defaults)
{
    setWindowTitle(QStringLiteral("Настройки"));
    setFixedSize(480, 340);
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
    m_tabs->addTab(buildGeneralTab(),
                   QIcon(QPixmap::fromImage(ui::Symbols::image(QStringLiteral("gearshape"), 13, ui::Palette::quorText()))),
                   QStringLiteral("Основные"));
    column->addWidget(m_tabs);
    refresh();
    auto* poll = new QTimer(this);
    poll->setInterval(250);
    connect(poll, &QTimer::timeout, this, &SettingsWindow::refresh);
    poll->start();
}

QWidget* SettingsWindow::buildGeneralTab()
{
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* form = new QWidget;
    auto* column = new QVBoxLayout(form);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(6);
    auto section = [&](const QString& header) {
        column->addSpacing(6);
        column->addWidget(makeLabel(header, 12, ui::QuorPalette::textSecondary(), form, true));
    };
    auto switchRow = [&](const SettingsSwitch& item) {
        auto* toggle = new QCheckBox(QString::fromUtf8(item.title), form);
        toggle->setObjectName(QString::fromLatin1(item.key));
        connect(toggle, &QCheckBox::toggled, this, [this, key = item.key](bool on) {
            m_defaults.setValue(QString::fromLatin1(key), on);
        });
        column->addWidget(toggle);
        auto* help = makeLabel(QString::fromUtf8(item.help), 12, ui::QuorPalette::textSecondary(), form);
        help->setContentsMargins(24, 0, 0, 2);
        column->addWidget(help);
        m_toggles.emplace_back(item.key, toggle);
    };
    const auto& switches = settingsSwitches();
    section(QStringLiteral("Измерения"));
    switchRow(switches[0]);
    section(QStringLiteral("Производительность"));
    switchRow(switches[1]);
    section(QStringLiteral("Режимы просмотра · бета-версия"));
    for (std::size_t i = 2; i < switches.size(); ++i)
        switchRow(switches[i]);
    column->addWidget(makeLabel(QStringLiteral("Экспериментальные функции по умолчанию отключены и могут работать "
                                               "нестабильно."),
                                12, ui::QuorPalette::textTertiary(), form));
    section(QStringLiteral("Обучение"));
    m_tourButton = new QPushButton(
        QIcon(QPixmap::fromImage(ui::Symbols::image(QStringLiteral("sparkles"), 13, ui::Palette::quorText()))),
        QStringLiteral("Показать экскурсию снова"), form);
    connect(m_tourButton, &QPushButton::clicked, this, [this] {
        m_defaults.setValue(QString::fromLatin1(didCoachKey), false);
        refresh();
    });
    column->addWidget(m_tourButton, 0, Qt::AlignLeft);
    m_tourFooter = makeLabel(QString(), 12, ui::QuorPalette::textTertiary(), form);
    column->addWidget(m_tourFooter);
    column->addStretch(1);
    scroll->setWidget(form);
    return scroll;
}

QCheckBox* SettingsWindow::toggle(const char* key) const
{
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
            const QSignalBlocker blocker(box);
            box->setChecked(on);
        }
    }
    const bool didCoach = m_defaults.boolValue(QString::fromLatin1(didCoachKey));
    m_tourButton->setEnabled(didCoach);
    m_tourFooter->setText(tourFooter(didCoach));
}

} // namespace quor::shell
