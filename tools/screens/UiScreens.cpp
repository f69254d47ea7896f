// SPDX-License-Identifier: LicenseRef-Quor
// The UI kit's gallery: every control in each of its states on the dark palette.
#include "ScreenRegistry.h"

#include "ui/Fonts.h"
#include "ui/Palette.h"
#include "ui/Glass.h"
#include "ui/HoverTooltip.h"
#include "ui/QuorButton.h"
#include "ui/QuorCloseButton.h"
#include "ui/QuorIconButton.h"
#include "ui/QuorLinkButton.h"
#include "ui/QuorPanelButton.h"
#include "ui/QuorSegmented.h"
#include "ui/QuorSlider.h"
#include "ui/QuorStatus.h"
#include "ui/QuorToolButton.h"
#include "ui/QuorAIBadge.h"
#include "ui/CoachmarkOverlay.h"
#include "ui/Glyphs.h"
#include "ui/QuorBanner.h"
#include "ui/QuorCheckbox.h"
#include "ui/QuorTextField.h"
#include "ui/WindowTheme.h"
#include "ui/QuorAppMenuButton.h"
#include "ui/QuorMenuHost.h"
#include "ui/QuorMenuList.h"
#include "ui/QuorPopover.h"

#include <QtGui/QPainter>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

#include <functional>

namespace {

using namespace quor::ui;

/// A dark page with a grid: one row per variant, one column per state.
class GalleryPage : public QWidget {
public:
    explicit GalleryPage(const QStringList& states)
    {
        // Row 0 holds the state headings and column 0 the row titles, so the top left cell stays
        // empty and state n lives in column n + 1. The headings also fix the number of columns,
        // which addRow() reads back, so they have to be in place before the first row.
        m_grid = new QGridLayout(this);
        m_grid->setContentsMargins(24, 24, 24, 24);
        m_grid->setHorizontalSpacing(24);
        m_grid->setVerticalSpacing(18);
        for (int column = 0; column < states.size(); ++column)
            m_grid->addWidget(caption(states[column]), 0, column + 1, Qt::AlignLeft);
    }

    /// Adds a row: `make(state)` builds the widget for each state column.
    void addRow(const QString& title, const std::function<QWidget*(int state)>& make)
    {
        // rowCount() is taken before anything is added, so it is the index of the new row: 1 for
        // the first row, just below the headings. The title goes in first, which claims the row
        // even when `make` gives no widget at all.
        const int row = m_grid->rowCount();
        m_grid->addWidget(caption(title), row, 0, Qt::AlignLeft | Qt::AlignVCenter);
        // The loop follows the grid's own width, so `make` is called once per heading, with 0 for
        // the first. A null result leaves that cell empty, which is how a row skips states it does
        // not have. Widgets put in the layout become children of the page and are deleted with it.
        for (int column = 1; column < m_grid->columnCount(); ++column)
            if (QWidget* widget = make(column - 1))
                m_grid->addWidget(widget, row, column, Qt::AlignLeft | Qt::AlignVCenter);
    }

    // Stretching one row and one column past the last used ones takes up the spare space, so the
    // controls stay packed at the top left. This has to be the final call: it also enlarges the
    // grid, so with six states columnCount() goes from 7 to 8 and a later addRow() would ask
    // `make` for a state 6.
    void finish() { m_grid->setRowStretch(m_grid->rowCount(), 1); m_grid->setColumnStretch(m_grid->columnCount(), 1); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), Palette::quorBackground());
    }

private:
    static QLabel* caption(const QString& text)
    {
        auto* label = new QLabel(text);
        label->setFont(uiFont(11, QFont::DemiBold, true));
        // The label's palette is copied and only the text role replaced, so the other colours stay
        // as they were.
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, Palette::quorTextTertiary());
        label->setPalette(palette);
        return label;
    }

    QGridLayout* m_grid;
};

// The values double as state column numbers, so their order must match kButtonStates: `pressed` is
// 2, the third heading. The enum is unscoped to allow direct comparison with the int that addRow()
// passes. Galleries with headings of their own reuse the numbers with a different meaning for some
// columns.
enum State { normal, hover, pressed, disabled, busy, disabledBusy };

const QStringList kButtonStates = {QStringLiteral("обычная"), QStringLiteral("наведение"), QStringLiteral("нажата"),
                                   QStringLiteral("выключена"), QStringLiteral("занята"),
                                   QStringLiteral("выкл. + занята")};

// Hover and press are forced because no mouse is involved when a gallery is drawn. Each flag is
// set from a comparison, so at most one of the two is on. Busy is left to the caller, as not all
// controls here are given a busy look: state `busy` leaves the control enabled, and `disabledBusy`
// only disables it. The control comes back with its own type for use in a return statement.
template <typename Control>
Control* inState(Control* control, int state)
{
    control->setForcedHover(state == hover);
    control->setForcedPressed(state == pressed);
    control->setEnabled(state != disabled && state != disabledBusy);
    return control;
}

std::unique_ptr<QWidget> buttonsGallery()
{
    auto page = std::make_unique<GalleryPage>(kButtonStates);
    const std::pair<QString, QuorButtonKind> kinds[] = {{QStringLiteral("primary"), QuorButtonKind::primary},
                                                        {QStringLiteral("ghost"), QuorButtonKind::ghost},
                                                        {QStringLiteral("danger"), QuorButtonKind::danger}};
    // Each kind gets two rows, a plain one and a compact one with an icon, so the three kinds give
    // six rows before the fill row. addRow() runs the lambda at once, and the lambda holds its own
    // copy of the kind.
    for (const auto& [name, kind] : kinds) {
        page->addRow(name, [kind](int state) {
            auto* button = new QuorButton(QStringLiteral("Открыть"), kind);
            button->setBusy(state == busy || state == disabledBusy);
            return inState(button, state);
        });
        page->addRow(name + QStringLiteral(" + icon, compact"), [kind](int state) {
            auto* button = new QuorButton(QStringLiteral("Экспорт"), kind);
            button->setIcon(QStringLiteral("square.and.arrow.down"));
            button->setCompact(true);
            button->setBusy(state == busy || state == disabledBusy);
            return inState(button, state);
        });
    }
    // Filling is about width, not state, so only the first column has a button. Both returns are
    // cast to QWidget* because a lambda without a declared return type needs all its returns to
    // agree.
    page->addRow(QStringLiteral("fill"), [](int state) {
        if (state != normal)
            return static_cast<QWidget*>(nullptr);
        auto* button = new QuorButton(QStringLiteral("На всю ширину"), QuorButtonKind::primary);
        button->setFill(true);
        button->setMinimumWidth(220);
        return static_cast<QWidget*>(button);
    });
    page->finish();
    return page;
}

QUOR_REGISTER_SCREEN("ui-buttons", QSize(1100, 520), buttonsGallery, {});

QuorToolButton::Options toolOptions(QString icon, QString label, bool ai = false)
{
    QuorToolButton::Options options;
    options.icon = std::move(icon);
    options.label = std::move(label);
    options.ai = ai;
    options.minWidth = 36;
    return options;
}

std::unique_ptr<QWidget> iconButtonsGallery()
{
    // The sixth heading here means "selected", yet its column still arrives as state 5, which the
    // enum calls `disabledBusy`. Every builder below has to translate that value itself; handing
    // it straight to inState() would show a disabled control under the selected heading.
    auto page = std::make_unique<GalleryPage>(QStringList{kButtonStates[0], kButtonStates[1], kButtonStates[2],
                                                          kButtonStates[3], kButtonStates[4], QStringLiteral("выбрана")});
    auto toolRow = [&page](const QString& title, QuorToolButton::Options options) {
        page->addRow(title, [options](int state) {
            auto* button = new QuorToolButton(options);
            button->setBusy(state == busy);
            button->setActive(state == disabledBusy);
            // For state 5 the button is made active and then styled as `normal`, so it is enabled,
            // without hover or press. State 4 is busy and passes through unchanged, which leaves
            // it enabled too.
            return inState(button, state == disabledBusy ? normal : state);
        });
    };
    toolRow(QStringLiteral("tool: icon"), toolOptions(QStringLiteral("ruler"), {}));
    toolRow(QStringLiteral("tool: icon + label"), toolOptions(QStringLiteral("angle"), QStringLiteral("Угол")));
    toolRow(QStringLiteral("tool: AI + label"), toolOptions(QStringLiteral("wand.and.stars"), QStringLiteral("Канал"), true));
    toolRow(QStringLiteral("tool: AI only"), toolOptions({}, QStringLiteral("Авторазметка"), true));
    page->addRow(QStringLiteral("icon button"), [](int state) {
        auto* button = new QuorIconButton(QStringLiteral("slider.horizontal.3"));
        button->setActive(state == disabledBusy);
        // This button is given no busy look, so the busy column repeats the normal one instead of
        // staying empty.
        return inState(button, state == disabledBusy || state == busy ? normal : state);
    });
    page->addRow(QStringLiteral("icon: danger / amber"), [](int state) {
        auto* button = new QuorIconButton(QStringLiteral("trash"));
        button->setDanger(true);
        // Danger is on in every column, while amber is added only together with the active state,
        // so the last cell shows how the three combine.
        button->setAmber(state == disabledBusy);
        button->setActive(state == disabledBusy);
        return inState(button, state == disabledBusy || state == busy ? normal : state);
    });
    page->addRow(QStringLiteral("floating icon"), [](int state) {
        // Just the first three states are shown. The forced state goes to the inner button, but
        // the floating wrapper is what must be placed in the grid.
        if (state > pressed)
            return static_cast<QWidget*>(nullptr);
        auto* floating = new QuorFloatingIconButton(QStringLiteral("arrow.up.forward"), QStringLiteral("Развернуть"));
        inState(floating->button(), state);
        return static_cast<QWidget*>(floating);
    });
    page->addRow(QStringLiteral("panel"), [](int state) {
        auto* button = new QuorPanelButton(QStringLiteral("Добавить"), QStringLiteral("plus"));
        button->setBusy(state == busy);
        // The selected column shows the prominent style for this control, in place of an active
        // state.
        button->setProminent(state == disabledBusy);
        return inState(button, state == disabledBusy ? normal : state);
    });
    page->addRow(QStringLiteral("panel: AI"), [](int state) {
        auto* button = new QuorPanelButton(QStringLiteral("Авторазметка"));
        button->setAI(true);
        button->setBusy(state == busy);
        // The AI variant has no special look for the last column, so that cell repeats the normal
        // one.
        return inState(button, state == disabledBusy ? normal : state);
    });
    page->addRow(QStringLiteral("close"), [](int state) {
        // Normal, hover, pressed and disabled are shown; the busy and selected cells stay empty.
        return state > disabled ? nullptr : inState(new QuorCloseButton(QStringLiteral("Закрыть")), state);
    });
    page->addRow(QStringLiteral("link / quiet"), [](int state) {
        // The last column holds the quiet variant, drawn with hover forced on, so it is not
        // comparable with the plain link in the first column; compare it with the second.
        auto* link = new QuorLinkButton(QStringLiteral("Подробнее"), state == disabledBusy);
        link->setBusy(state == busy);
        return inState(link, state == disabledBusy ? hover : state);
    });
    page->finish();
    return page;
}

QUOR_REGISTER_SCREEN("ui-icon-buttons", QSize(1100, 640), iconButtonsGallery, {});

/// A dark page with a column of captioned rows, for controls with no states to show.
class ShowcasePage : public QWidget {
public:
    ShowcasePage() : m_column(new QVBoxLayout(this))
    {
        m_column->setContentsMargins(24, 24, 24, 24);
        m_column->setSpacing(14);
    }
    void addRow(const QString& caption, std::initializer_list<QWidget*> widgets)
    {
        // The row layout starts without a parent. Its widgets become children of the page once
        // addLayout() attaches it, so that call must not be skipped, or nothing would own or show
        // them.
        auto* row = new QHBoxLayout;
        row->setSpacing(16);
        auto* label = new QuorSectionLabel(caption);
        // A common label width lines up the controls of all rows: 24 of margin, 190 of label and
        // 16 of spacing put the first control at x = 230.
        label->setFixedWidth(190);
        row->addWidget(label);
        for (QWidget* widget : widgets)
            row->addWidget(widget, 0, Qt::AlignVCenter);
        // The stretch takes the spare width, so the controls keep to the left instead of being
        // spread across the page.
        row->addStretch(1);
        m_column->addLayout(row);
    }
    // Pushes the rows to the top. A row added afterwards would land below the stretch, at the
    // bottom of the page.
    void finish() { m_column->addStretch(1); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), Palette::quorBackground());
    }

private:
    QVBoxLayout* m_column;
};

std::unique_ptr<QWidget> pickersGallery()
{
    auto page = std::make_unique<ShowcasePage>();
    // The numbers paired with the labels run from 1 to 4, and the three controls below are created
    // with 2, 4 and 1 from the same range. Changing a number here means checking those calls too.
    const QList<QuorSegmented::Option> layouts = {{QStringLiteral("1×1"), 1}, {QStringLiteral("2×2"), 2},
                                                  {QStringLiteral("1+3"), 3}, {QStringLiteral("3D"), 4}};
    page->addRow(QStringLiteral("сегменты"), {new QuorSegmented(layouts, 2)});
    QuorSegmentedStyle floating;
    floating.floating = true;
    page->addRow(QStringLiteral("сегменты на стекле"), {new QuorSegmented(layouts, 4, floating)});
    QuorSegmentedStyle fill;
    fill.fill = true;
    auto* filled = new QuorSegmented(layouts, 1, fill);
    filled->setMinimumWidth(420);
    page->addRow(QStringLiteral("сегменты fill"), {filled});
    auto* slider = new QuorSlider(0, 1, 0.35);
    slider->setFixedWidth(160);
    // A range that crosses zero, next to one that starts there: 0.4 lies at (0.4 + 1) / 2 = 70% of
    // the way from -1 to 1.
    auto* zeroSlider = new QuorSlider(-1, 1, 0.4);
    zeroSlider->setFixedWidth(160);
    page->addRow(QStringLiteral("слайдер 0…1, −1…1"), {slider, zeroSlider});
    // Each status is passed in by hand and is not worked out from the text beside it, so editing a
    // distance does not change its colour.
    page->addRow(QStringLiteral("показания"),
                 {new QuorReading(QuorStatus::good, QStringLiteral("4.2 мм")),
                  new QuorReading(QuorStatus::warn, QStringLiteral("1.8 мм"), true),
                  new QuorReading(QuorStatus::danger, QStringLiteral("0.6 мм")),
                  new QuorReading(QuorStatus::unknown, QStringLiteral("— мм")), new QuorAIBadge});
    auto* note = new QuorStatusNote(QuorStatus::warn,
                                    QStringLiteral("Расстояние до канала меньше 2 мм. Проверьте положение импланта "
                                                   "на срезах, прежде чем продолжить."));
    note->setFixedWidth(360);
    page->addRow(QStringLiteral("статус"), {note});
    page->addRow(QStringLiteral("строка статуса"),
                 {new QuorStatusRow(QuorStatus::good, QStringLiteral("Сегментация готова"))});
    auto* bar = new QuorGlassBar(14, 6, 1);
    bar->row()->addWidget(new QuorIconButton(QStringLiteral("hand.draw")));
    bar->row()->addWidget(new QuorIconButton(QStringLiteral("ruler")));
    bar->row()->addWidget(new QuorGroupDivider);
    // Kept in a variable because it has to be switched to active before it joins the bar.
    auto* active = new QuorIconButton(QStringLiteral("angle"));
    active->setActive(true);
    bar->row()->addWidget(active);
    page->addRow(QStringLiteral("стеклянная панель"), {bar});
    auto* hairline = new QuorHairline;
    hairline->setFixedWidth(360);
    page->addRow(QStringLiteral("линия"), {hairline});
    // Both parts are markup, so they can be joined as text. The gap uses non-breaking spaces
    // because rich text collapses ordinary ones, and the format is set explicitly so that the
    // label does not have to guess it.
    auto* readout = new QLabel(readoutText(QStringLiteral("12.4"), QStringLiteral("мм"), 14) + QStringLiteral("&nbsp;&nbsp;") +
                               readoutText(QStringLiteral("37"), QStringLiteral("°"), 14));
    readout->setTextFormat(Qt::RichText);
    page->addRow(QStringLiteral("readoutText"), {readout});
    page->finish();
    return page;
}

QUOR_REGISTER_SCREEN("ui-pickers-status", QSize(1000, 640), pickersGallery, {});

} // namespace

namespace {

/// A popover drawn inside the page (the real one is a window of its own).
class PopoverPreview : public QWidget {
public:
    explicit PopoverPreview(QuorMenuList* list)
    {
        auto* layout = new QVBoxLayout(this);
        // The top margin reserves the strip in which the arrow is painted; without it the first
        // menu row would cover the arrow.
        layout->setContentsMargins(0, kPopoverArrow, 0, 0);
        layout->addWidget(list);
        // Leaves the area around the rounded shape unpainted, so the page shows through at the
        // corners and beside the arrow.
        setAttribute(Qt::WA_TranslucentBackground);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        paintPopoverChrome(painter, rect(), ArrowEdge::bottom, 40);
    }
};

// `selected` has three values: true and false are for rows that belong to a choice, and nullopt is
// for plain commands that are neither chosen nor unchosen.
QuorMenuItem::Options menuRow(const QString& title, const QString& icon, std::optional<bool> selected = std::nullopt,
                              bool destructive = false, const QString& trailing = {})
{
    QuorMenuItem::Options options;
    options.title = title;
    options.icon = icon;
    options.selected = selected;
    options.destructive = destructive;
    options.trailing = trailing;
    return options;
}

// Serves both as the builder handed to the menu controls and as a direct call for the preview
// list. It only appends, so it expects an empty list. The handlers are empty, so picking a row
// triggers nothing here.
void sampleMenu(QuorMenuList& list)
{
    list.addItem(menuRow(QStringLiteral("Спереди"), {}, true), {});
    list.addItem(menuRow(QStringLiteral("Сбоку"), {}, false), {});
    list.addDivider();
    list.addItem(menuRow(QStringLiteral("Экспорт PNG"), QStringLiteral("square.and.arrow.down"), std::nullopt, false,
                         QStringLiteral("Ctrl+E")), {});
    list.addItem(menuRow(QStringLiteral("Отчёт"), QStringLiteral("doc.text")), {})->setEnabled(false);
    list.addItem(menuRow(QStringLiteral("Удалить разметку"), QStringLiteral("trash"), std::nullopt, true), {});
}

std::unique_ptr<QWidget> menusGallery()
{
    auto page = std::make_unique<GalleryPage>(QStringList{kButtonStates[0], kButtonStates[1], QStringLiteral("открыт"),
                                                          kButtonStates[3], QStringLiteral("выкл. + открыт")});
    // The columns of this gallery differ from the State enum, hence the plain numbers: 2 is open
    // and 4 is disabled and open, where the enum has pressed and busy. State 4 therefore sets the
    // open look and also disables the control, because only states below 3 are enabled.
    auto states = [](QuorMenuHost* host, int state) {
        host->setForcedHover(state == 1);
        host->setPreviewOpen(state == 2 || state == 4);
        host->setEnabled(state < 3);
        return host;
    };
    page->addRow(QStringLiteral("menu button"), [&states](int state) -> QWidget* {
        return states(new QuorMenuButton(QStringLiteral("Метод: Штейнер"), 30, QStringLiteral("Метод анализа"),
                                         ArrowEdge::bottom, sampleMenu),
                      state);
    });
    page->addRow(QStringLiteral("icon menu"), [&states](int state) -> QWidget* {
        return states(new QuorIconMenu(QStringLiteral("ellipsis.circle"), QStringLiteral("Дополнительно"),
                                       ArrowEdge::bottom, sampleMenu),
                      state);
    });
    page->addRow(QStringLiteral("app menu"), [&states](int state) -> QWidget* {
        // The app menu is shown normal, hovered and open; its two disabled cells stay empty.
        return state > 2 ? nullptr : states(new QuorAppMenuButton(38), state);
    });
    // The headings do not apply to this row: it uses the first and third cells to show two
    // different lists, the sample menu and the app menu. The return type is spelled out because
    // the branches return a preview or nullptr.
    page->addRow(QStringLiteral("menu list"), [](int state) -> QWidget* {
        if (state == 0) {
            auto* list = new QuorMenuList;
            sampleMenu(*list);
            // The index follows the order in which sampleMenu() adds its items, so inserting or
            // moving a row there changes which one appears hovered.
            list->items().at(2)->setForcedHover(true);
            return new PopoverPreview(list);
        }
        if (state == 2) {
            auto* list = new QuorMenuList(216.0);
            // The app menu is filled with every item it offers, and choosing one does nothing.
            fillAppMenu(*list, allAppMenuItems(), [](QuorAppMenuItem) {});
            return new PopoverPreview(list);
        }
        return nullptr;
    });
    page->finish();
    return page;
}

QUOR_REGISTER_SCREEN("ui-menus", QSize(1300, 560), menusGallery, {});

} // namespace

namespace {

std::unique_ptr<QWidget> inputsGallery()
{
    auto page = std::make_unique<ShowcasePage>();
    // All fields share one placeholder, so the row with an empty text shows the placeholder and
    // the others their content. The flags default to a plain single-line field.
    auto field = [](const QString& text, bool invalid, bool multiline = false, bool mono = false) {
        QuorTextField::Options options;
        options.invalid = invalid;
        options.multiline = multiline;
        options.monospaced = mono;
        auto* f = new QuorTextField(QStringLiteral("Имя пациента"), options);
        f->setText(text);
        f->setFixedWidth(220);
        return f;
    };
    auto* focused = field(QStringLiteral("Иванов"), false);
    // The name is the link to the setup step in the registration below, which looks the field up
    // by it. Focus cannot be given at this point, because the field is not yet in a shown window.
    focused->setObjectName(QStringLiteral("focused"));
    page->addRow(QStringLiteral("поле: пусто, текст, фокус"),
                 {field({}, false), field(QStringLiteral("Иванов И. И."), false), focused});
    page->addRow(QStringLiteral("поле: ошибка, моно"),
                 {field(QStringLiteral("12/34"), true), field(QStringLiteral("A1B2-C3D4"), false, false, true)});
    page->addRow(QStringLiteral("поле: несколько строк"),
                 {field(QStringLiteral("Первая строка заметки\nвторая строка\nтретья"), false, true)});
    auto* emptySearch = new QuorSearchField(QStringLiteral("Поиск снимков"));
    emptySearch->setFixedWidth(220);
    auto* fullSearch = new QuorSearchField(QStringLiteral("Поиск снимков"));
    fullSearch->setText(QStringLiteral("Петров"));
    fullSearch->setFixedWidth(220);
    page->addRow(QStringLiteral("поиск"), {emptySearch, fullSearch});
    auto* on = new QuorCheckbox(true, QStringLiteral("Показывать нерв"));
    on->setFixedWidth(220);
    auto* off = new QuorCheckbox(false, QStringLiteral("Показывать оси"));
    off->setFixedWidth(220);
    page->addRow(QStringLiteral("флажок"), {on, off});
    QuorBanner::Options banner;
    banner.icon = QStringLiteral("exclamationmark.triangle.fill");
    banner.tint = Palette::quorWarning();
    banner.text = QStringLiteral("Срезы идут с неравным шагом: измерения по оси Z могут быть неточны.");
    banner.maxWidth = 520;
    banner.closeHelp = QStringLiteral("Скрыть");
    banner.actionTitle = QStringLiteral("Подробнее");
    // An empty lambda gives the banner's action something to call, and a click has no effect.
    banner.action = [] {};
    page->addRow(QStringLiteral("баннер"), {new QuorBanner(banner)});
    // The two message blocks have different widths but the same height of 250, so they line up
    // side by side in one row.
    auto* empty = new QuorEmptyState(QStringLiteral("tray"), QStringLiteral("Нет снимков"),
                                     QStringLiteral("Перетащите сюда папку с DICOM или архив, чтобы открыть исследование."),
                                     17, false,
                                     {new QuorButton(QStringLiteral("Открыть…"), QuorButtonKind::primary),
                                      new QuorButton(QStringLiteral("Импорт"), QuorButtonKind::ghost)});
    empty->setFixedSize(360, 250);
    auto* failure = new QuorFailureNote(QStringLiteral("Не удалось построить объём: в серии меньше трёх срезов."));
    failure->setFixedSize(320, 250);
    page->addRow(QStringLiteral("пусто, ошибка"), {empty, failure});
    page->finish();
    return page;
}

QUOR_REGISTER_SCREEN("ui-inputs-messages", QSize(1000, 900), inputsGallery, [](QWidget& page) {
    // The field is searched for by type and name, and if it is missing the page is simply left
    // without focus. The window is activated first because a widget in an inactive window does not
    // receive keyboard focus. The focus goes to the inner editor, which is the part that takes the
    // text.
    if (auto* field = page.findChild<QuorTextField*>(QStringLiteral("focused"))) {
        page.activateWindow();
        field->editor()->setFocus();
    }
});

/// Glyphs at icon size and large.
class GlyphsView : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillRect(rect(), Palette::quorBackground());
        painter.fillPath(toothShape(QRectF(24, 24, 120, 120)), Palette::quorText());
        painter.fillPath(toothShape(QRectF(164, 24, 120, 120), true), Palette::quorText());
        paintImplantGlyph(painter, QRectF(304, 24, 100, 120), 2.5, Palette::quorAccent());
        double x = 24;
        // Each tool takes a 32 wide box and a 12 gap, and x ends at the next free place, so the
        // small tooth and the mark follow however many tools there are. The screen is 460 wide:
        // seven tools leave x at 332 and the mark ends at 420, while with eight it would end at
        // 464.
        for (const auto tool : quor::planning::kAllMeasurementTools) {
            paintToolIcon(painter, QRectF(x, 170, 32, 32), tool, 16, Palette::quorTextSecondary());
            x += 44;
        }
        painter.fillPath(toothShape(QRectF(x + 10, 174, 24, 24), true), Palette::quorTextSecondary());
        paintQuorMark(painter, QRectF(x + 50, 167, 38, 38));
    }
};

QUOR_REGISTER_SCREEN("ui-glyphs", QSize(460, 230), [] { return std::unique_ptr<QWidget>(new GlyphsView); }, {});

std::unique_ptr<QWidget> backdropScreen()
{
    auto backdrop = std::make_unique<MQBackground>();
    auto* layout = new QVBoxLayout(backdrop.get());
    // Equal stretches above and below centre the row vertically; the alignment flag does the same
    // horizontally.
    layout->addStretch(1);
    layout->addWidget(new QuorStatusRow(QuorStatus::good, QStringLiteral("Фон окна: градиент и три свечения")), 0,
                      Qt::AlignHCenter);
    layout->addStretch(1);
    return backdrop;
}

QUOR_REGISTER_SCREEN("ui-backdrop", QSize(1280, 800), backdropScreen, {});

/// A tool bar with tagged controls under the tour overlay.
std::unique_ptr<QWidget> tourScreen(int step)
{
    auto window = std::make_unique<MQBackground>();
    // The bar is a child of the window but in no layout, so its place and size have to be set by
    // hand below.
    auto* bar = new QuorGlassBar(14, 6, 1, window.get());
    const std::pair<QString, CoachTarget> tools[] = {{QStringLiteral("hand.draw"), CoachTarget::pan},
                                                     {QStringLiteral("ruler"), CoachTarget::distance},
                                                     {QStringLiteral("angle"), CoachTarget::angle}};
    for (const auto& [symbol, target] : tools) {
        auto* button = new QuorIconButton(symbol);
        // Tagging ties a control to a target, and the steps below name the same targets. A tagged
        // control need not have a step: distance and angle have none.
        coachAnchor(button, target);
        bar->row()->addWidget(button);
    }
    auto* implant = new QuorIconButton;
    implant->setIconPainter([](QPainter& painter, const QRectF& box, const QColor& colour) {
        // Draws in a 16 by 19 box around the middle of the area it is given: for a centre of (18,
        // 18) the box starts at (10, 8.5).
        paintImplantGlyph(painter, QRectF(box.center().x() - 8, box.center().y() - 9.5, 16, 19), 1.3, colour);
    });
    coachAnchor(implant, CoachTarget::implant);
    bar->row()->addWidget(implant);
    bar->move(40, 24);
    // Comes after the last button, so that the size takes all of them into account.
    bar->adjustSize();
    // The step numbers used by the registrations are positions in this list: 1 is the implant,
    // which has a tagged button, and 2 is the report target, which no control here is tagged with.
    const QList<CoachStep> steps = {
        {CoachTarget::pan, QStringLiteral("hand.draw"), QStringLiteral("Перемещение"),
         QStringLiteral("Перетаскивание двигает перекрестие сразу по всем плоскостям, прокрутка листает срезы.")},
        {CoachTarget::implant, QStringLiteral("pill"), QStringLiteral("Имплант"),
         QStringLiteral("Поставьте виртуальную модель импланта кликом, тяните за торцы, чтобы наклонить.")},
        {CoachTarget::report, QStringLiteral("ellipsis.circle"), QStringLiteral("Дополнительно"),
         QStringLiteral("Дыхательные пути (AI), экспорт снимка в PNG, полный отчёт по исследованию.")},
    };
    // Created after the bar, so as a later sibling it is stacked on top of it.
    auto* overlay = new CoachmarkOverlay(steps, 340, window.get());
    overlay->setIndex(step);
    return window;
}

QUOR_REGISTER_SCREEN("ui-tour-implant", QSize(1000, 600), [] { return tourScreen(1); }, [](QWidget& window) {
    // No layout manages the overlay, so it is stretched over the whole window here, once the
    // window exists with its size.
    for (auto* overlay : window.findChildren<CoachmarkOverlay*>())
        overlay->setGeometry(window.rect());
});
QUOR_REGISTER_SCREEN("ui-tour-no-anchor", QSize(1000, 600), [] { return tourScreen(2); }, {});

} // namespace

namespace {

/// Glass plates in each weight and accessibility mode, and the tooltip panel, drawn
/// with explicit looks so no global setting changes.
class GlassView : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillRect(rect(), Palette::quorBackground());
        // Something behind the plates, so their translucency shows.
        painter.setPen(QPen(Palette::withOpacity(Palette::quorAccent(), 0.6), 3));
        for (int x = 0; x < width(); x += 28)
            painter.drawLine(x, 0, x + 200, height());
        const QuorGlassWeight weights[] = {QuorGlassWeight::small, QuorGlassWeight::medium, QuorGlassWeight::large};
        // Each pair holds the reduced transparency and increased contrast flags. Rows index this
        // array together with modeNames, and columns index weights together with weightNames, so
        // each pair of arrays must keep the same order.
        const std::pair<bool, bool> modes[] = {{false, false}, {true, false}, {false, true}};
        const QString modeNames[] = {QStringLiteral("обычное"), QStringLiteral("меньше прозрачности"),
                                     QStringLiteral("больше контраста")};
        const QString weightNames[] = {QStringLiteral("small"), QStringLiteral("medium"), QStringLiteral("large")};
        painter.setFont(uiFont(12, QFont::Medium));
        for (int row = 0; row < 3; ++row) {
            for (int column = 0; column < 3; ++column) {
                const GlassLook look = glassLook(weights[column], modes[row].first, modes[row].second);
                // Plates repeat every 240 across and 150 down. The last column ends at 40 + 480 +
                // 200 = 720, which leaves the space from 780 on for the tooltips.
                const QRectF plate(40 + column * 240, 40 + row * 150, 200, 100);
                // The shadow, as the drop-shadow effect draws it around glass widgets.
                for (int i = 6; i >= 1; --i) {
                    const double spread = look.shadowBlur * i / 6.0;
                    painter.fillPath(roundedRect(plate.translated(0, look.shadowOffsetY).adjusted(-spread / 2, -spread / 2,
                                                                                                  spread / 2, spread / 2),
                                                 14 + spread / 2),
                                     QColor(0, 0, 0, static_cast<int>(255 * look.shadowOpacity / 10)));
                }
                // Painted after the shadow, and the text after the glass, so that each layer
                // covers the one before it.
                paintGlass(painter, plate, 14, look);
                painter.setPen(Palette::quorText());
                painter.drawText(plate, Qt::AlignCenter, weightNames[column] + QStringLiteral("\n") + modeNames[row]);
            }
        }
        HoverTooltipPanel tooltip;
        tooltip.setText(QStringLiteral("Линейка: расстояние между двумя точками"));
        // The panel is never shown and has no layout around it, so it must be sized by hand, and
        // only after its text is set.
        tooltip.resize(tooltip.fittingSize());
        QImage image(tooltip.size(), QImage::Format_ARGB32_Premultiplied);
        // A new image holds undefined pixels, so it is cleared before the panel is drawn into it.
        image.fill(Qt::transparent);
        // DrawChildren alone leaves out the window background, so the corners outside the panel's
        // shape stay transparent and the stripes show through.
        tooltip.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        painter.drawImage(QPointF(780, 60), image);
        HoverTooltipPanel wrapped;
        // A text long enough to need wrapping, to compare with the short one above, which keeps
        // its own width.
        wrapped.setText(QStringLiteral("Длинная подсказка переносится по ширине 320 точек, а короткая сохраняет "
                                       "свою естественную ширину."));
        wrapped.resize(wrapped.fittingSize());
        QImage wrappedImage(wrapped.size(), QImage::Format_ARGB32_Premultiplied);
        wrappedImage.fill(Qt::transparent);
        wrapped.render(&wrappedImage, QPoint(), QRegion(), QWidget::DrawChildren);
        painter.drawImage(QPointF(780, 110), wrappedImage);
    }
};

QUOR_REGISTER_SCREEN("ui-glass-tooltips", QSize(1140, 520), [] { return std::unique_ptr<QWidget>(new GlassView); },
                     {});

} // namespace
