// SPDX-License-Identifier: LicenseRef-Quor
#include "home/StudyTabBar.h"

#include "library/LibraryStore.h"
#include "ui/Fonts.h"
#include "ui/Glass.h"
#include "ui/Palette.h"
#include "ui/QuorCloseButton.h"
#include "ui/QuorMenuList.h"
#include "ui/Symbols.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QHBoxLayout>

#include <cmath>

namespace quor::home {

namespace {

// Shows the selected study's patient name and the number of open tabs in a glass pill, and fills
// the menu that hangs from it. Names, titles and the count are read from the library store at each
// use and never kept here. The store's signals lead to refresh, which updates the size, texts and
// picture and reloads an open menu. Menu rows act on the store by series ID, and the pill follows
// through those signals.
constexpr double pillHeight = 30;
constexpr double sideInset = 12;
constexpr double tabSpacing = 7;
constexpr double stackGlyph = 14;
constexpr double chevronGlyph = 11;
constexpr double maxNameWidth = 280;

QFont tabNameFont()
{
    return ui::uiFont(13, QFont::Medium);
}

QFont badgeFont()
{
    return ui::uiFont(11, QFont::DemiBold, true);
}

QString badgeText(const library::LibraryStore& store)
{
    return QString::number(store.openTabs().size());
}

double nameWidth(const QString& name)
{
    // Longer names are limited to 280 points here and shortened with an ellipsis when painted.
    return std::min(QFontMetricsF(tabNameFont()).horizontalAdvance(name), maxNameWidth);
}

QSizeF badgeSize(const QString& text)
{
    // Leaves 6 points on each side of the number and 2 above and below.
    return {QFontMetricsF(badgeFont()).horizontalAdvance(text) + 12, QFontMetricsF(badgeFont()).height() + 4};
}

} // namespace

// The filler is handed to the base class before m_store and m_openLibrary are initialised, so it
// must not run until construction is over.
StudyTabBar::StudyTabBar(library::LibraryStore& store, std::function<void()> openLibrary, QWidget* parent)
    : ui::QuorMenuHost(ui::ArrowEdge::bottom, QString(), std::nullopt,
                       [this](ui::QuorMenuList& list) { fillMenu(list); }, parent),
      m_store(store),
      m_openLibrary(std::move(openLibrary))
{
    setCursor(Qt::PointingHandCursor);
    connect(&store, &library::LibraryStore::openTabsChanged, this, &StudyTabBar::refresh);
    connect(&store, &library::LibraryStore::selectedSeriesIDChanged, this, &StudyTabBar::refresh);
    connect(&store, &library::LibraryStore::patientsChanged, this, &StudyTabBar::refresh);
    // No signal has arrived yet, so the first size, help text and accessible name are set here.
    refresh();
}

QString StudyTabBar::patientName() const
{
    const std::optional<std::string>& selected = m_store.selectedSeriesID();
    // With nothing selected, the store is asked with an empty ID.
    return QString::fromStdString(m_store.patientShortName(selected.value_or(std::string())));
}

QString StudyTabBar::helpText() const
{
    return patientName() + QStringLiteral(" — открытые исследования");
}

void StudyTabBar::refresh()
{
    setMenuHelp(helpText());
    setAccessibleName(helpText());
    // The width depends on the name and the digits of the count, so it is fixed anew after each
    // change.
    setFixedSize(sizeHint());
    update();
    reloadOpenMenu();
}

void StudyTabBar::fillMenu(ui::QuorMenuList& list)
{
    const std::optional<std::string>& selected = m_store.selectedSeriesID();
    for (const std::string& seriesID : m_store.openTabs()) {
        auto* row = new QWidget;
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(2);
        ui::QuorMenuItem::Options options;
        options.title = QString::fromStdString(m_store.tabTitle(seriesID));
        // Every study row keeps the check column, so the titles line up.
        options.selected = selected == seriesID;
        // The ID is captured by copy: the loop's reference leads into the store's tab list, which
        // can change while the menu is open.
        auto* item = new ui::QuorMenuItem(options, [this, seriesID] {
            // Choosing the study already selected leaves the store untouched.
            if (m_store.selectedSeriesID() != seriesID)
                m_store.setSelectedSeriesID(seriesID);
        });
        item->setObjectName(QString::fromStdString(seriesID));
        // The stretch gives the title all spare width and keeps the close buttons aligned at the
        // right edge.
        layout->addWidget(item, 1);
        auto* close = new ui::QuorCloseButton(QStringLiteral("Закрыть вкладку"));
        close->setObjectName(QString::fromStdString(seriesID));
        connect(close, &ui::QuorControl::clicked, this, [this, seriesID] { m_store.closeTab(seriesID); });
        layout->addWidget(close, 0, Qt::AlignVCenter);
        list.addWidget(row);
    }
    list.addDivider();
    ui::QuorMenuItem::Options library;
    library.title = QStringLiteral("Библиотека…");
    library.icon = QStringLiteral("sidebar.left");
    list.addItem(library, [this] {
        // The callback may be empty; the row then does nothing.
        if (m_openLibrary)
            m_openLibrary();
    });
}

QSize StudyTabBar::sizeHint() const
{
    // These terms follow the steps of `x` in paintHostFace, and a change to one needs the same
    // change in the other. A name 100 wide and a badge 19 wide give 24 + 14 + 7 + 100 + 7 + 19 + 7
    // + 11 = 189.
    const double width = sideInset * 2 + stackGlyph + tabSpacing + nameWidth(patientName()) + tabSpacing +
                         badgeSize(badgeText(m_store)).width() + tabSpacing + chevronGlyph;
    return {static_cast<int>(std::ceil(width)), static_cast<int>(pillHeight)};
}

void StudyTabBar::paintHostFace(QPainter& painter, bool open)
{
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF pill(0, 0, width(), pillHeight);
    ui::paintGlass(painter, pill, pillHeight / 2, ui::glassLook(ui::QuorGlassWeight::medium));
    const QColor text = ui::Palette::quorText();
    double x = sideInset;
    ui::Symbols::paint(painter, QRectF(x, (pillHeight - stackGlyph) / 2, stackGlyph, stackGlyph),
                       QStringLiteral("rectangle.stack"), 12, text);
    x += stackGlyph + tabSpacing;

    const QString name = patientName();
    // The same limited width as in sizeHint, so the badge and chevron end exactly at the right
    // inset.
    const double nameRoom = nameWidth(name);
    painter.setFont(tabNameFont());
    painter.setPen(text);
    painter.drawText(QRectF(x, 0, nameRoom, pillHeight), Qt::AlignVCenter | Qt::AlignLeft,
                     QFontMetricsF(tabNameFont()).elidedText(name, Qt::ElideRight, nameRoom));
    x += nameRoom + tabSpacing;

    const QString count = badgeText(m_store);
    const QSizeF badge = badgeSize(count);
    const QRectF badgeRect(x, (pillHeight - badge.height()) / 2, badge.width(), badge.height());
    // Cleared so that the badge gets no outline; the text pen is set again before the count is
    // drawn.
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 255, 255, 23));
    painter.drawRoundedRect(badgeRect, badge.height() / 2, badge.height() / 2);
    painter.setPen(text);
    painter.setFont(badgeFont());
    painter.drawText(badgeRect, Qt::AlignCenter, count);
    x += badge.width() + tabSpacing;

    ui::Symbols::paint(painter, QRectF(x, (pillHeight - chevronGlyph) / 2, chevronGlyph, chevronGlyph),
                       QStringLiteral("chevron.down"), 10, ui::Palette::quorTextSecondary(),
                       QFont::DemiBold);
    if (open) {
        QColor outline = ui::Palette::quorAccent();
        outline.setAlphaF(0.55f);
        painter.setPen(QPen(outline, 1));
        painter.setBrush(Qt::NoBrush);
        // Half a point of inset keeps the 1-point line inside the widget, and the radius shrinks
        // equally, from 15 to 14.5, to stay parallel to the pill's edge.
        painter.drawRoundedRect(pill.adjusted(0.5, 0.5, -0.5, -0.5), pillHeight / 2 - 0.5, pillHeight / 2 - 0.5);
    }
}

} // namespace quor::home
