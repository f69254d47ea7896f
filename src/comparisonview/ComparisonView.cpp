// SPDX-License-Identifier: LicenseRef-Quor
#include "comparisonview/ComparisonView.h"

#include "comparisonview/ComparisonExport.h"
#include "comparisonview/ComparisonMPRGrid.h"
#include "comparisonview/ComparisonSideColumn.h"
#include "comparisonview/ComparisonStacking.h"
#include "comparisonview/ComparisonTexts.h"
#include "comparisonview/ComparisonToolbar.h"
#include "comparisonview/ComparisonWorkspace.h"
#include "comparisonview/LibraryVolumeSource.h"
#include "comparisonview/SuperimpositionPanel.h"
#include "desktop/UserDefaults.h"
#include "library/LibraryStore.h"
#include "ui/CancelAsDefault.h"
#include "ui/Fonts.h"
#include "ui/Glass.h"
#include "ui/ImageSavePanel.h"
#include "ui/Palette.h"
#include "ui/QuorSlider.h"
#include "ui/QuorStatus.h"
#include "workspace/model/MprFilterSetting.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QMetaMethod>
#include <QPushButton>
#include <QScrollArea>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <set>

namespace quor::comparisonview {

namespace {

// Runs the comparison screen of two studies. Signals of the workspace, its two side states and the
// superimposition lead to scheduleRefresh(), which merges a burst into one refresh(); that
// rebuilds the body, the notices, the toolbar and the floating panels and then places them.
// Toolbar actions and side requests change the workspace or the store, and the resulting signals
// bring the change back to the screen. A request marks the workspace as loading until its answer
// comes, possibly after the screen is gone, so the callbacks hold guarded pointers.
constexpr char kOpenFailed[] = "Не удалось открыть исследование.";
constexpr char kBrightnessNote[] = "Снимки разных аппаратов: яркость второго приведена к шкале первого.";

/// Whether the pair (base, overlay) has a superimposition file; a missing folder counts as none.
bool hasStoredSuperimposition(comparison::SuperimpositionStore& store, const std::string& base,
                              const std::string& overlay)
{
    // The overload with an error code returns false on a file system error instead of throwing.
    std::error_code error;
    const auto file = store.fileURL(base, overlay);
    return file && std::filesystem::exists(*file, error);
}

// Sorting makes two lists comparable as sets: a library that merely reorders its patients yields
// the same list, so no series is taken for removed or added.
std::vector<std::string> allSeriesIDs(const std::vector<dicom::DicomPatientPtr>& patients)
{
    std::vector<std::string> ids;
    for (const auto& patient : patients)
        for (const auto& study : patient->studies())
            for (const auto& series : study->series())
                ids.push_back(series->id());
    std::ranges::sort(ids);
    return ids;
}

QLabel* noteLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setFont(ui::uiFont(11));
    label->setStyleSheet(QStringLiteral("color: rgb(242,244,248);"));
    return label;
}

/// A small glass plate around one row of content (14 x 8 pt insets).
QWidget* glassRow(QWidget* parent, QHBoxLayout** row)
{
    // The plate belongs to `parent` and the row layout to the plate. A child added to an already
    // visible parent stays hidden until shown, so callers call show() after filling it.
    auto* glass = new ui::QuorGlass(14, ui::QuorGlassWeight::small, parent);
    *row = new QHBoxLayout(glass);
    (*row)->setContentsMargins(14, 8, 14, 8);
    (*row)->setSpacing(14);
    return glass;
}

/// A legend item in the status line: a 10 x 10 pt square and the study's title, or the note.
void addLegendItem(const ComparisonLegendItem& item, QWidget* glass, QHBoxLayout* row)
{
    if (item.square == ComparisonLegendItem::Square::none) {
        auto* note = new QLabel(QString::fromStdString(item.text), glass);
        note->setFont(ui::uiFont(11));
        note->setStyleSheet(QStringLiteral("color: rgba(242,244,248,204);"));
        row->addWidget(note);
        return;
    }
    // The colour comes from the superimposition's own tint constant, so the legend square follows
    // any change made there.
    const QColor colour = item.square == ComparisonLegendItem::Square::overlayTint
                              ? QColor::fromRgbF(SuperimpositionState::kOverlayTint[0],
                                                 SuperimpositionState::kOverlayTint[1],
                                                 SuperimpositionState::kOverlayTint[2])
                              : ui::Palette::quorText();
    auto* square = new QLabel(glass);
    square->setFixedSize(10, 10);
    square->setStyleSheet(QStringLiteral("background: %1; border-radius: 2px;").arg(colour.name(QColor::HexArgb)));
    auto* label = new QLabel(QString::fromStdString(item.text), glass);
    label->setFont(ui::uiFont(12, QFont::Medium));
    label->setStyleSheet(QStringLiteral("color: rgb(242,244,248);"));
    // The nested layout keeps 6 pt between a square and its title, while the outer row's larger
    // spacing separates one legend item from the next.
    auto* pair = new QHBoxLayout;
    pair->setSpacing(6);
    pair->addWidget(square, 0, Qt::AlignVCenter);
    pair->addWidget(label, 0, Qt::AlignVCenter);
    row->addLayout(pair);
}

} // namespace

// Rounds halves away from zero: 40.5 gives "41" and -40.5 gives "-41".
std::string windowValueText(double value)
{
    return std::to_string(std::llround(value));
}

// A width of 400 and a centre of 40 give "W 400 · L 40". snprintf cuts the text at the buffer's
// end rather than writing past it.
std::string windowHeaderText(const volume::SliceRenderer::Window& window)
{
    char text[64];
    std::snprintf(text, sizeof text, "W %.0f · L %.0f", window.width, window.center);
    return text;
}

// A missing side becomes "-", so "A" alone on the left gives "A|-". The order counts: "A|B" and
// "B|A" differ, which is how a swap is noticed as a new pair.
std::string comparisonPairKey(const std::optional<std::string>& first, const std::optional<std::string>& second)
{
    return first.value_or("-") + "|" + second.value_or("-");
}

// The order matters: the toolbar and the notice container must exist before refresh() uses them,
// and the reactions are wired before the initial runs so that signals raised by those runs are
// heard.
ComparisonView::ComparisonView(library::LibraryStore& store, ComparisonWorkspace& workspace, QWidget* parent)
    : QWidget(parent), m_store(store), m_workspace(workspace)
{
    setObjectName(QStringLiteral("quor.mpr.root"));
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::black);
    setPalette(palette);
    desktop::UserDefaults& defaults = desktop::UserDefaults::standard();
    m_filterMode = workspace::storedFilterMode(defaults.value(QStringLiteral("mprFilterMode")).toLongLong());
    // The presence of a stored value is asked separately, so a saved strength of 0 is kept and
    // only a missing one becomes 0.5.
    m_filterStrength = defaults.hasStoredValue(QStringLiteral("mprFilterStrength"))
                           ? static_cast<float>(defaults.value(QStringLiteral("mprFilterStrength")).toDouble())
                           : 0.5F;

    auto* bar = new ui::QuorGlassBar(14, 10, 100, this);
    m_toolbar = new ComparisonToolbar(*this, bar);
    bar->row()->addWidget(m_toolbar);
    m_toolbarBar = bar;

    m_notices = new QWidget(this);
    // Clicks and drags pass through the notices to the panes beneath; the attribute covers the
    // child rows as well.
    m_notices->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_noticeLayout = new QVBoxLayout(m_notices);
    m_noticeLayout->setContentsMargins(0, 0, 0, 0);
    m_noticeLayout->setSpacing(8);

    // The mode's undo history goes to the workspace's stack (both sides and the superimposition).
    m_workspace.shareUndoManager();
    // Taken before the store's signals are connected, so the first patientsChanged is compared
    // with the library as it was on opening and not with an empty list.
    m_librarySeriesIDs = allSeriesIDs(m_store.patients());
    wireReactions();
    // The initial runs of the reactions that have them.
    followSelectedSeries();
    applySuggestedWindow();
    // The ruler may still be chosen from an earlier visit, so it is checked here without waiting
    // for a change. The remembered message and pair key let the reactions react only to later
    // differences.
    m_lastUnavailable = m_workspace.measurementUnavailableMessage();
    m_workspace.dropRulerIfUnavailable();
    m_lastPairKey = comparisonPairKey(m_workspace.primarySeriesID(), m_workspace.secondarySeriesID());
    m_workspace.showCurrentPair();
    // Runs at once so the screen has its widgets before it is first shown. It also clears the
    // pending flag that the calls above may have set, and their timer then finds nothing to do.
    refresh();
}

ComparisonView::~ComparisonView() = default;

ComparisonVolumeSource ComparisonView::volumeSource() const
{
    // The workspace outlives the screen: loads started here finish for the next screen too.
    return libraryVolumeSource(m_store, &m_workspace);
}

// Two kinds of connections are made here. The first act on the workspace: they follow the selected
// tab, remove lost series, apply the window, restore a pair's superimposition and drop the ruler.
// The second, made by `relay`, only ask for a redraw.
void ComparisonView::wireReactions()
{
    connect(&m_store, &library::LibraryStore::selectedSeriesIDChanged, this, [this] { followSelectedSeries(); });
    connect(&m_store, &library::LibraryStore::patientsChanged, this, [this] {
        std::vector<std::string> ids = allSeriesIDs(m_store.patients());
        // patientsChanged also fires when the set of series is the same, so pruning waits for a
        // real difference. The new list is stored first because pruneMissingSeries() reads it.
        if (ids != m_librarySeriesIDs) {
            m_librarySeriesIDs = std::move(ids);
            pruneMissingSeries();
        }
        scheduleRefresh();
    });
    for (ComparisonMPRState* side : {&m_workspace.primaryMPR(), &m_workspace.secondaryMPR()})
        connect(side, &ComparisonMPRState::suggestedWindowChanged, this, [this, side] {
            // Both sides share one window, and it is the left study that sets it. A suggestion
            // from the right side is ignored here.
            if (side == &m_workspace.primaryMPR())
                applySuggestedWindow();
        });
    // Shared by five signals, because each can change the pair, the availability of measurements,
    // or both. It compares with the remembered values, so a signal that changes neither has no
    // effect.
    const auto pairOrRulers = [this] {
        const std::string key = comparisonPairKey(m_workspace.primarySeriesID(), m_workspace.secondarySeriesID());
        if (key != m_lastPairKey) {
            // Remembered before the call, so a signal raised from inside showCurrentPair() finds
            // the key already current and does not start it again. The ruler message below is
            // handled in the same order for the same reason.
            m_lastPairKey = key;
            m_workspace.showCurrentPair();
        }
        const auto unavailable = m_workspace.measurementUnavailableMessage();
        if (unavailable != m_lastUnavailable) {
            m_lastUnavailable = unavailable;
            m_workspace.dropRulerIfUnavailable();
        }
    };
    connect(&m_workspace, &ComparisonWorkspace::primarySeriesIDChanged, this, pairOrRulers);
    connect(&m_workspace, &ComparisonWorkspace::secondarySeriesIDChanged, this, pairOrRulers);
    connect(&m_workspace, &ComparisonWorkspace::sidesSwapped, this, pairOrRulers);
    connect(&m_workspace, &ComparisonWorkspace::toolChanged, this, pairOrRulers);
    connect(&m_workspace.superimposition(), &SuperimpositionState::isEnabledChanged, this, pairOrRulers);

    // Everything the body, the columns and the notices read.
    const int poke = metaObject()->indexOfSlot("scheduleRefresh()");
    // Connects all signals the source's class declares, and those of its bases below QObject, to
    // scheduleRefresh(), so a new signal in those classes needs no line here. Starting at
    // QObject's method count leaves out signals such as destroyed. The slot is looked up by its
    // text, so renaming scheduleRefresh() means changing that string, and it must remain a slot.
    const auto relay = [this, poke](QObject* source) {
        const QMetaObject* meta = source->metaObject();
        for (int i = QObject::staticMetaObject.methodCount(); i < meta->methodCount(); ++i)
            if (meta->method(i).methodType() == QMetaMethod::Signal)
                connect(source, meta->method(i), this, metaObject()->method(poke));
    };
    relay(&m_workspace);
    relay(&m_workspace.primaryMPR());
    relay(&m_workspace.secondaryMPR());
    relay(&m_workspace.superimposition());
    connect(&m_store, &library::LibraryStore::lastErrorChanged, this, &ComparisonView::scheduleRefresh);
}

// Makes the left side follow the library's selected tab. With nothing selected the left state is
// also told to load nothing.
void ComparisonView::followSelectedSeries()
{
    const std::optional<std::string> id = m_store.selectedSeriesID();
    m_workspace.setPrimarySeries(id);
    if (!id)
        m_workspace.primaryMPR().loadSeries(std::nullopt, volumeSource(), false);
    scheduleRefresh();
}

// The window is applied together with the series it was suggested for, so both must be present;
// until then the current window stays.
void ComparisonView::applySuggestedWindow()
{
    const ComparisonMPRState& primary = m_workspace.primaryMPR();
    if (primary.suggestedWindow() && primary.seriesID())
        m_workspace.applyWindow(*primary.seriesID(), *primary.suggestedWindow());
}

// Compares each side with the list of known series. If B disappears while "A|B" is open, the right
// side is emptied and its failure note removed, while A stays. If A disappears, the left side
// takes the selected tab when that one still exists, and is otherwise emptied.
void ComparisonView::pruneMissingSeries()
{
    const std::set<std::string> ids(m_librarySeriesIDs.begin(), m_librarySeriesIDs.end());
    if (const auto second = m_workspace.secondarySeriesID(); second && !ids.contains(*second)) {
        m_workspace.setSecondarySeriesID(std::nullopt);
        m_workspace.secondaryMPR().loadSeries(std::nullopt, volumeSource(), false);
        m_workspace.setRequestFailure(ComparisonSide::secondary, std::nullopt);
    }
    if (const auto first = m_workspace.primarySeriesID(); first && !ids.contains(*first)) {
        const auto selected = m_store.selectedSeriesID();
        m_workspace.setPrimarySeries(selected && ids.contains(*selected) ? selected : std::nullopt);
        if (!m_workspace.primarySeriesID())
            m_workspace.primaryMPR().loadSeries(std::nullopt, volumeSource(), false);
    }
}

std::optional<std::string> ComparisonView::seriesID(ComparisonSide side) const
{
    return side == ComparisonSide::primary ? m_workspace.primarySeriesID() : m_workspace.secondarySeriesID();
}

// Each state is asked about the series the workspace names now, so a side still holding the former
// study does not count as loaded.
bool ComparisonView::bothSidesLoaded() const
{
    return m_workspace.primaryMPR().hasLoaded(m_workspace.primarySeriesID()) &&
           m_workspace.secondaryMPR().hasLoaded(m_workspace.secondarySeriesID());
}

// Switching superimposition on is not enough: until both volumes are there the two columns remain,
// and with them their loading and failure displays. The body, the notices and the settings panel
// all go by this answer.
bool ComparisonView::isSuperimposedLayout() const
{
    return m_workspace.superimposition().isEnabled() && bothSidesLoaded() && m_workspace.primaryMPR().volume() &&
           m_workspace.secondaryMPR().volume();
}

// The left series is the base and comes first, the right one is the overlay. Without both there is
// no pair and so nothing to save under.
std::optional<SuperimpositionState::PairKey> ComparisonView::superimpositionKey() const
{
    if (!m_workspace.primarySeriesID() || !m_workspace.secondarySeriesID())
        return std::nullopt;
    return SuperimpositionState::PairKey{*m_workspace.primarySeriesID(), *m_workspace.secondarySeriesID()};
}

// The loading mark belongs to the whole workspace: while the left side is opening a series, the
// right side is busy too. Without a mark only the side's own loading state counts.
bool ComparisonView::isSideBusy(ComparisonSide side) const
{
    return m_workspace.loadingSide() ? true : m_workspace.mprState(side).isLoading();
}

// The flag may be set while the superimposed layout is not shown; syncSuperimpositionPanel()
// creates the panel once both conditions hold. An unchanged value returns early, without a signal
// or a refresh.
void ComparisonView::setShowSuperimpositionControls(bool show)
{
    if (m_showSuperimpositionControls == show)
        return;
    m_showSuperimpositionControls = show;
    emit viewStateChanged();
    scheduleRefresh();
}

void ComparisonView::setShowWindowControls(bool show)
{
    if (m_showWindowControls == show)
        return;
    m_showWindowControls = show;
    emit viewStateChanged();
    scheduleRefresh();
}

// Only records the side and asks. Nothing is deleted until answerMeasurementClear() receives a
// yes.
void ComparisonView::requestMeasurementClear(ComparisonSide side)
{
    m_pendingMeasurementClear = side;
    emit viewStateChanged();
    showClearConfirmation();
}

// The pending side is dropped after a yes and a no alike, so a second answer to the same question
// does nothing.
void ComparisonView::answerMeasurementClear(bool confirmed)
{
    if (!m_pendingMeasurementClear)
        return;
    const ComparisonSide side = *m_pendingMeasurementClear;
    if (confirmed)
        m_workspace.mprState(side).clearMeasurements();
    m_pendingMeasurementClear.reset();
    emit viewStateChanged();
}

void ComparisonView::showClearConfirmation()
{
    // A dialog that is already open is kept, so repeated requests do not stack up windows.
    if (!m_pendingMeasurementClear || m_clearDialog)
        return;
    const QString title = *m_pendingMeasurementClear == ComparisonSide::primary
                              ? QStringLiteral("Удалить все измерения слева?")
                              : QStringLiteral("Удалить все измерения справа?");
    // The title also leads the dialog: window titles of sheets are not shown everywhere.
    auto* dialog = new QMessageBox(QMessageBox::Warning, title, title, QMessageBox::NoButton, this);
    dialog->setInformativeText(QStringLiteral("Вернуть можно командой Ctrl+Z."));
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    auto* remove = dialog->addButton(QStringLiteral("Удалить все измерения"), QMessageBox::DestructiveRole);
    ui::addCancelAsDefault(*dialog);
    // `finished` comes for every way of closing, including Escape. Anything but the delete button
    // counts as a no, which also clears the pending side.
    connect(dialog, &QMessageBox::finished, this,
            [this, remove, dialog] { answerMeasurementClear(dialog->clickedButton() == remove); });
    m_clearDialog = dialog;
    // open() returns at once, unlike exec(), so the answer arrives only through the signal
    // connected above.
    dialog->open();
}

// Order matters: the waiting save of the present pair goes out first, then the inverse record is
// written for the reversed pair, and only then do the sides change places. After swapSides() the
// old pair's alignment could no longer be read here under the old key.
void ComparisonView::swapComparisonSides()
{
    SuperimpositionState& sup = m_workspace.superimposition();
    if (const auto key = superimpositionKey()) {
        sup.flushPendingSave();
        // A blank pair that is on disk was reset by the user: its blank inverse is written, so
        // an older record of the swapped pair cannot come back. A blank pair never stored (the
        // two studies only opened the other way round) says nothing about the swapped pair,
        // whose alignment, confirmed perhaps, is kept and shown after the swap.
        comparison::SuperimpositionStore* store = sup.store();
        // For the pair (A, B) the inverse is built for, and saved as, the pair (B, A): the former
        // overlay becomes the base.
        if (store && (!sup.isEmpty() || hasStoredSuperimposition(*store, key->first, key->second)))
            store->save(sup.swappedRecord(key->second, key->first));
    }
    // Opening the new left series as a tab brings the library's selection into line with the
    // swapped sides, since followSelectedSeries() ties the left side to that selection.
    if (const auto newFirst = m_workspace.swapSides())
        m_store.openTab(*newFirst);
}

void ComparisonView::exportComparison()
{
    const QString name = QString::fromStdString(comparisonExportName(std::chrono::system_clock::now()));
    // The toolbar disables export until both sides are loaded, but this method can be called
    // without it, so it checks for itself.
    if (!m_workspace.primarySeriesID() || !m_workspace.secondarySeriesID() || !bothSidesLoaded())
        return;
    // If no picture can be rendered, a snapshot of the window is saved instead under the same
    // name.
    if (const auto image = renderComparisonPicture(*this))
        ui::savePanoramaImage(*image, name, window());
    else
        ui::saveWindowSnapshot(name, window());
}

// Creates or removes the settings panel so that it exists exactly while it is wanted and the
// studies are superimposed. The user's wish stays in its flag, so the panel returns when the
// layout does.
void ComparisonView::syncSuperimpositionPanel()
{
    const bool wanted = m_showSuperimpositionControls && isSuperimposedLayout();
    if (!wanted) {
        // The panel sits in the scroll area inside this plate and is deleted along with it, so
        // both pointers are cleared together.
        delete m_panelHost;
        m_panelHost = nullptr;
        m_panel = nullptr;
        return;
    }
    if (!m_panelHost) {
        // 380 pt wide on large glass, scrolling when the window is short.
        auto* glass = new ui::QuorGlass(14, ui::QuorGlassWeight::large, this);
        auto* layout = new QVBoxLayout(glass);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* scroll = new QScrollArea(glass);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // A slim indicator on the glass in place of the platform's trough and arrows.
        scroll->setStyleSheet(QStringLiteral(
            "QScrollArea { background: transparent; }"
            " QScrollArea > QWidget > QWidget { background: transparent; }"
            " QScrollBar:vertical { background: transparent; width: 8px; margin: 14px 2px 14px 0; }"
            " QScrollBar::handle:vertical { background: rgba(255, 255, 255, 56); border-radius: 3px; min-height: 24px; }"
            " QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
            " QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }"));
        m_panel = new SuperimpositionPanel(*this);
        // The panel was created without a parent; the scroll area takes ownership here.
        scroll->setWidget(m_panel);
        layout->addWidget(scroll);
        m_panelHost = glass;
        glass->show();
    }
    m_panel->refresh();
}

// The popover is built once and afterwards updates itself through windowChanged, so a refresh with
// it already open leaves it alone. A rebuild on each refresh would destroy the slider under the
// user's hand, as moving it changes the window.
void ComparisonView::syncWindowPopover()
{
    if (!m_showWindowControls) {
        delete m_windowPopover;
        m_windowPopover = nullptr;
        return;
    }
    if (m_windowPopover)
        return;
    // The shared window's popover: both sliders write the workspace's window on every move.
    auto* panel = new ui::QuorGlass(20, ui::QuorGlassWeight::large, this);
    panel->setFixedWidth(360);
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(14);
    auto* header = new QHBoxLayout;
    auto* title = new QLabel(QStringLiteral("Окно / уровень"), panel);
    title->setFont(ui::uiFont(18, QFont::DemiBold));
    title->setStyleSheet(QStringLiteral("color: rgb(242,244,248);"));
    auto* value = new QLabel(panel);
    value->setFont(ui::uiFont(13, QFont::Normal, true));
    value->setStyleSheet(QStringLiteral("color: rgb(242,244,248);"));
    header->addWidget(title);
    header->addStretch(1);
    header->addWidget(value);
    column->addLayout(header);
    // Builds one captioned slider. `centre` chooses which half of the window it shows and writes,
    // the level or the width, so both rows share this code.
    const auto group = [&](const QString& name, double lower, double upper, bool centre) {
        auto* row = new QHBoxLayout;
        auto* label = new QLabel(name, panel);
        label->setFont(ui::uiFont(12));
        label->setStyleSheet(QStringLiteral("color: rgba(242,244,248,204);"));
        auto* number = new QLabel(panel);
        number->setFont(ui::uiFont(13, QFont::Normal, true));
        number->setStyleSheet(QStringLiteral("color: rgb(242,244,248);"));
        row->addWidget(label);
        row->addStretch(1);
        row->addWidget(number);
        const auto& w = m_workspace.window();
        auto* slider = new ui::QuorSlider(lower, upper, centre ? w.center : w.width, panel);
        slider->setAccessibleName(name);
        auto* box = new QVBoxLayout;
        box->setSpacing(6);
        box->addLayout(row);
        box->addWidget(slider);
        column->addLayout(box);
        // The current window is read again and only one half replaced, so moving the level keeps a
        // width that was changed meanwhile, and the other way round.
        connect(slider, &ui::QuorSlider::valueChanged, this, [this, centre](double v) {
            auto w2 = m_workspace.window();
            (centre ? w2.center : w2.width) = v;
            m_workspace.setWindow(w2);
        });
        const auto show = [this, number, slider, centre] {
            const auto& w2 = m_workspace.window();
            const double v = centre ? w2.center : w2.width;
            number->setText(QString::fromStdString(windowValueText(v)));
            // Moving the slider sets the window, whose signal comes back here. The comparison ends
            // that circle, while a change made elsewhere, such as a drag in a pane, still moves
            // the slider.
            if (std::abs(slider->value() - v) > 1e-9)
                slider->setValue(v);
        };
        // The label is the context object, so the connection ends with the popover. With the view
        // as context the closure would go on using a deleted label and slider.
        connect(&m_workspace, &ComparisonWorkspace::windowChanged, number, show);
        show();
    };
    group(QStringLiteral("Уровень (экспозиция)"), -4000, 4000, true);
    group(QStringLiteral("Ширина (контраст)"), 1, 8000, false);
    auto* hint = new QLabel(QStringLiteral("Также: правая кнопка или Alt + перетаскивание в любом окне"), panel);
    hint->setWordWrap(true);
    hint->setFont(ui::uiFont(11));
    hint->setStyleSheet(QStringLiteral("color: rgba(242,244,248,204);"));
    column->addWidget(hint);
    const auto header2 = [this, value] { value->setText(QString::fromStdString(windowHeaderText(m_workspace.window()))); };
    connect(&m_workspace, &ComparisonWorkspace::windowChanged, value, header2);
    header2();
    m_windowPopover = panel;
    panel->show();
}

// Side requests.

void ComparisonView::loadSideFromLibrary(const std::string& seriesID, ComparisonSide side)
{
    // One request at a time: the loading mark is single, and a second request would take over the
    // mark of the first.
    if (isSideBusy(side))
        return;
    // A series already open is refused before anything is marked as loading. The refusal is kept
    // like a failure, with the same series for a retry, and the picker closes so that the message
    // can be seen.
    if (const auto refusal = m_workspace.alreadyOpenMessage(seriesID, side)) {
        m_workspace.setRequestFailure(side, ComparisonRequestFailure{*refusal, ComparisonRetryRequest::library(seriesID)});
        closeLibraryPicker();
        return;
    }
    // The mark is set before the request is made; if the answer came at once, setting it
    // afterwards would leave the side loading. The store's old error is cleared so that an error
    // read in `finish` belongs to this request.
    m_workspace.setLoadingSide(side);
    m_workspace.setRequestFailure(side, std::nullopt);
    m_store.setLastError(std::nullopt);
    QPointer<ComparisonView> self(this);
    QPointer<ComparisonWorkspace> workspace(&m_workspace);
    QPointer<library::LibraryStore> store(&m_store);
    // The request may outlive the screen (the mode is left meanwhile): the workspace and the
    // store record its outcome; the picker belongs to the screen.
    const auto finish = [self, workspace, store, seriesID, side](bool succeeded) {
        if (!workspace || !store)
            return;
        if (!succeeded) {
            // A failure may come without an error text, and the general sentence then stands in
            // for it.
            const std::string message = store->lastError().value_or("");
            workspace->setRequestFailure(side, ComparisonRequestFailure{message.empty() ? kOpenFailed : message,
                                                                        ComparisonRetryRequest::library(seriesID)});
        }
        if (self)
            self->closeLibraryPicker();
        // Removed last, so the side stays busy until the outcome has been recorded and the picker
        // closed.
        workspace->setLoadingSide(std::nullopt);
    };
    // The two sides get their series by different routes. The left one is opened in the store, and
    // its id reaches the workspace through followSelectedSeries(); success therefore means that
    // the store's selection is now this series. The right one is only resolved, and its id is set
    // on the workspace directly.
    if (side == ComparisonSide::primary) {
        m_store.openSeries(seriesID, [store, seriesID, finish](const dicom::DicomSeriesPtr&) {
            finish(store && store->selectedSeriesID() == seriesID);
        });
    } else {
        m_store.resolveSeries(seriesID, [workspace, seriesID, finish](const dicom::DicomSeriesPtr& series) {
            if (series && workspace)
                workspace->setSecondarySeriesID(seriesID);
            finish(series != nullptr);
        });
    }
}

// Marks the side as loading while the user chooses, which blocks requests on both sides until the
// store answers.
void ComparisonView::openSideFromDisk(ComparisonSide side)
{
    if (isSideBusy(side))
        return;
    m_workspace.setLoadingSide(side);
    m_workspace.setRequestFailure(side, std::nullopt);
    m_store.setLastError(std::nullopt);
    QPointer<ComparisonView> self(this);
    QPointer<ComparisonWorkspace> workspace(&m_workspace);
    QPointer<library::LibraryStore> store(&m_store);
    m_store.openWithPanel(side == ComparisonSide::primary,
                          [self, workspace, store, side](const dicom::DicomSeriesPtr& series) {
                              // If the screen has been left meanwhile, the chosen series is not
                              // assigned to a side. Only the loading mark is lifted, as otherwise
                              // both sides would stay busy on the next screen.
                              if (self)
                                  self->finishOpenFromDisk(side, series);
                              else if (workspace)
                                  workspace->setLoadingSide(std::nullopt);
                          });
}

// There are three outcomes: a series is placed on its side, a store error becomes a failure with a
// retry, and neither, as when nothing was opened, leaves the side as it was. The loading mark is
// lifted in each case.
void ComparisonView::finishOpenFromDisk(ComparisonSide side, const dicom::DicomSeriesPtr& series)
{
    if (series) {
        // Which series a file holds is known only now, so the check against the other side comes
        // after opening. On a refusal the right side keeps its former series.
        if (side == ComparisonSide::secondary) {
            if (const auto refusal = m_workspace.alreadyOpenMessage(series->id(), side))
                m_workspace.setRequestFailure(side, ComparisonRequestFailure{*refusal, ComparisonRetryRequest::openInput()});
            else
                m_workspace.setSecondarySeriesID(series->id());
        } else if (m_store.selectedSeriesID() != series->id()) {
            m_store.openTab(series->id());
        }
    } else if (const auto error = m_store.lastError()) {
        m_workspace.setRequestFailure(side, ComparisonRequestFailure{*error, ComparisonRetryRequest::openInput()});
    }
    m_workspace.setLoadingSide(std::nullopt);
}

// Goes through the normal request methods, so a retry meets the same busy and duplicate checks as
// a first attempt.
void ComparisonView::retrySideRequest(const ComparisonRetryRequest& request, ComparisonSide side)
{
    m_workspace.setRequestFailure(side, std::nullopt);
    if (request.kind == ComparisonRetryRequest::Kind::library)
        loadSideFromLibrary(request.seriesID, side);
    else
        openSideFromDisk(side);
}

void ComparisonView::dismissSideFailure(ComparisonSide side) { m_workspace.setRequestFailure(side, std::nullopt); }

// A single picker serves both sides. Opening it for the other side moves it there, and a busy side
// does not open it.
void ComparisonView::showLibraryPicker(ComparisonSide side)
{
    if (isSideBusy(side))
        return;
    m_pickerSide = side;
    emit viewStateChanged();
    scheduleRefresh();
}

// Also called at the end of each library request, whether or not the picker started it, so a
// closed picker returns without a signal.
void ComparisonView::closeLibraryPicker()
{
    if (!m_pickerSide)
        return;
    m_pickerSide.reset();
    emit viewStateChanged();
    scheduleRefresh();
}

// Null while the studies are superimposed, because rebuildBody() deletes the columns then.
ComparisonSideColumn* ComparisonView::column(ComparisonSide side) const
{
    return m_columns[side == ComparisonSide::primary ? 0 : 1];
}

// Body.

void ComparisonView::scheduleRefresh()
{
    // The first call starts a zero-delay timer and later ones return here. Ten signals raised by
    // one action thus cost one rebuild, on the next turn of the event loop.
    if (m_refreshPending)
        return;
    m_refreshPending = true;
    // The flag is tested again because refreshNow() or a direct refresh() may have done the work
    // meanwhile. With the view as context, the timer is dropped if the view is destroyed first.
    QTimer::singleShot(0, this, [this] {
        if (m_refreshPending)
            refresh();
    });
}

// Does the outstanding refresh now for callers that need the widgets up to date; with nothing
// outstanding it does nothing.
void ComparisonView::refreshNow()
{
    if (m_refreshPending)
        refresh();
}

// The flag is cleared first, so a signal raised during the rebuild schedules another pass instead
// of being lost. The layout comes last because it reads the sizes of everything updated before it.
void ComparisonView::refresh()
{
    m_refreshPending = false;
    rebuildBody();
    rebuildNotices();
    m_toolbar->refresh();
    syncWindowPopover();
    syncSuperimpositionPanel();
    layoutOverlays();
}

// Shows either two side columns or one superimposed grid and deletes the other form. Within the
// same form the widgets are kept and refreshed, so the view position and a drag in progress are
// not lost to each change.
void ComparisonView::rebuildBody()
{
    const bool superimposed = isSuperimposedLayout();
    if (superimposed) {
        for (ComparisonSideColumn*& column : m_columns) {
            delete column;
            column = nullptr;
        }
        // The superimposed grid over the first study, when its series is in the library and the
        // second side holds its volume and texture.
        ComparisonMPRState& primary = m_workspace.primaryMPR();
        ComparisonMPRState& secondary = m_workspace.secondaryMPR();
        const auto id = m_workspace.primarySeriesID();
        const bool found = id && findLibrarySeries(m_store.patients(), *id);
        // The grid is bound to one state object and one series, so the key joins the id with the
        // object's address; if either differs, the grid is built anew. An empty key means there is
        // nothing to show yet, and then no grid is created.
        const std::string key = found && secondary.volume() && secondary.texture()
                                    ? *id + "|" + std::to_string(reinterpret_cast<std::uintptr_t>(&primary))
                                    : std::string();
        if (key != m_superimposedKey) {
            delete m_superimposed;
            m_superimposed = nullptr;
            m_superimposedKey = key;
            if (!key.empty()) {
                // The options move into the grid and are called later, so their closures copy the
                // id and hold the view, which is the grid's parent. Title, toolbar frame and
                // loading state are functions, to be read at the time of the call and not frozen
                // now.
                ComparisonGridOptions options;
                ComparisonView* view = this;
                options.title = [view, id = *id] {
                    return comparisonStudyTitle(view->store(),
                                                view->workspace().primaryMPR().seriesID().value_or(id));
                };
                options.windowLevelEnabled = [view] { return view->bothSidesLoaded(); };
                options.toolbarFrame = [view] { return view->toolbarFrame(); };
                options.filterMode = m_filterMode;
                options.filterStrength = m_filterStrength;
                options.onRetry = [view, id = *id] {
                    view->workspace().primaryMPR().loadSeries(id, view->volumeSource(), true);
                };
                ComparisonOverlayInput overlay;
                overlay.side = &secondary;
                overlay.superimposition = &m_workspace.superimposition();
                // The pair is looked up when the save happens, so the record goes to the studies
                // shown at that moment.
                overlay.onPairsChanged = [view] {
                    if (const auto pair = view->superimpositionKey())
                        view->workspace().superimposition().saveNow(pair->first, pair->second);
                };
                overlay.densityMap = m_workspace.secondaryDensityMap();
                options.overlay = std::move(overlay);
                m_superimposed = new ComparisonMPRGrid(m_workspace, primary, std::move(options), this);
                m_superimposed->show();
            }
        }
        if (m_superimposed)
            m_superimposed->refresh();
        return;
    }
    delete m_superimposed;
    m_superimposed = nullptr;
    // The key must go with the grid. If it stayed, switching superimposition on again for the same
    // series would find an equal key and never recreate the grid.
    m_superimposedKey.clear();
    for (std::size_t i = 0; i < m_columns.size(); ++i) {
        // Columns are created on first need and again after a superimposed phase; otherwise they
        // are only refreshed. Index 0 is the left side and 1 the right, as column() expects.
        if (!m_columns[i]) {
            m_columns[i] =
                new ComparisonSideColumn(*this, i == 0 ? ComparisonSide::primary : ComparisonSide::secondary, this);
            m_columns[i]->show();
        }
        m_columns[i]->refresh();
    }
}

// Lists the texts that rebuildNotices() will show, under the same conditions, and serves there as
// the test for a change. A row added there must be added here as well, or its appearance goes
// unnoticed until some other text changes.
std::vector<std::string> ComparisonView::bottomTexts() const
{
    std::vector<std::string> texts = m_workspace.notices(m_store.patients(), isSuperimposedLayout());
    if (m_workspace.secondaryDensityMap() && bothSidesLoaded())
        texts.emplace_back(kBrightnessNote);
    if (isSuperimposedLayout())
        texts.push_back(superimpositionStatus(m_workspace.superimposition()).second);
    return texts;
}

// Empty unless the studies are superimposed. A side without a series gets a dash for its title.
std::vector<ComparisonLegendItem> ComparisonView::shownLegend() const
{
    if (!isSuperimposedLayout())
        return {};
    const auto titleOf = [this](const std::optional<std::string>& id) {
        return id ? comparisonStudyTitle(m_store, *id) : std::string("—");
    };
    return superimpositionLegend(m_workspace.superimposition().effectiveDisplay(),
                                 titleOf(m_workspace.primarySeriesID()), titleOf(m_workspace.secondarySeriesID()));
}

void ComparisonView::rebuildNotices()
{
    // The legend is part of what is shown: a swap of two studies of one patient, or another
    // display, changes its titles and squares while every notice text stays the same.
    const std::vector<std::string> texts = bottomTexts();
    const std::vector<ComparisonLegendItem> legend = shownLegend();
    // The status rows are rebuilt only on a difference, since refreshes come with each scroll step
    // and recreating the labels each time would be wasted work.
    if (texts == m_noticeTexts && legend == m_noticeLegend)
        return;
    m_noticeTexts = texts;
    m_noticeLegend = legend;
    // takeAt() hands over the layout item but not the widget in it, so both are deleted. The
    // widget goes first because it is reached through the item.
    while (QLayoutItem* item = m_noticeLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // From top to bottom come the workspace's warnings, the brightness note, and the
    // superimposition status with its legend.
    const auto notices = m_workspace.notices(m_store.patients(), isSuperimposedLayout());
    for (const std::string& text : notices) {
        auto* row = new ui::QuorStatusRow(ui::QuorStatus::warn, QString::fromStdString(text), m_notices);
        row->setMaximumWidth(620);
        m_noticeLayout->addWidget(row, 0, Qt::AlignHCenter);
        row->show();
    }
    if (m_workspace.secondaryDensityMap() && bothSidesLoaded()) {
        QHBoxLayout* row = nullptr;
        QWidget* glass = glassRow(m_notices, &row);
        row->addWidget(noteLabel(QString::fromUtf8(kBrightnessNote), glass));
        m_noticeLayout->addWidget(glass, 0, Qt::AlignHCenter);
        glass->show();
    }
    if (isSuperimposedLayout()) {
        const auto [status, text] = superimpositionStatus(m_workspace.superimposition());
        QHBoxLayout* row = nullptr;
        QWidget* glass = glassRow(m_notices, &row);
        for (const ComparisonLegendItem& item : legend)
            addLegendItem(item, glass, row);
        row->addWidget(new ui::QuorStatusNote(status, QString::fromStdString(text), 11, glass));
        m_noticeLayout->addWidget(glass, 0, Qt::AlignHCenter);
        glass->show();
    }
}

// Only sets geometry and stacking, so it can run on each resize as well as at the end of
// refresh(). Each overlay is optional except the toolbar and the notices, which exist from the
// constructor on.
void ComparisonView::layoutOverlays()
{
    const int w = width();
    const int h = height();
    // Leaves a gap between the columns. At a width of 1001 each gets 500 and the right one starts
    // at 501, which leaves one black pixel; at 1000 each gets 499 and two pixels remain. The lower
    // limit keeps a width of 0 from giving a negative size.
    const int half = std::max((w - 1) / 2, 0);
    if (m_columns[0])
        m_columns[0]->setGeometry(0, 0, half, h);
    if (m_columns[1])
        m_columns[1]->setGeometry(w - half, 0, half, h);
    if (m_superimposed)
        m_superimposed->setGeometry(rect());
    m_toolbarBar->adjustSize();
    const QSize bar = m_toolbarBar->sizeHint();
    // Centred, 12 from the top. A bar of 600 by 48 in a width of 1400 starts at x = 400, and the
    // blocked frame below becomes 400, 0, 600 by 60.
    m_toolbarBar->setGeometry((w - bar.width()) / 2, 12, bar.width(), bar.height());
    // The panes take no input under the toolbar and the gap above it.
    const QRectF toolbarFrame((w - bar.width()) / 2, 0, bar.width(), 12 + bar.height());
    // The panes take the frame from the view, so they are refreshed when it changes and left alone
    // otherwise. The new value is stored first, because the grids read it back during that
    // refresh.
    if (toolbarFrame != m_toolbarFrame) {
        m_toolbarFrame = toolbarFrame;
        for (ComparisonSideColumn* column : m_columns)
            if (column && column->grid())
                column->grid()->refresh();
        if (m_superimposed)
            m_superimposed->refresh();
    }
    if (m_windowPopover) {
        // The width is fixed at 360 and only the height follows the content.
        m_windowPopover->adjustSize();
        const QSize pop = m_windowPopover->sizeHint();
        m_windowPopover->setGeometry((w - 360) / 2, m_toolbarBar->geometry().bottom() + 8, 360, pop.height());
    }
    if (m_panelHost) {
        // In a height of 800 the panel is 800 - 62 - 14 = 724 high. A very short window still
        // gives a height of 1 rather than a negative one.
        m_panelHost->setGeometry(w - 14 - 380, 62, 380, std::max(h - 62 - 14, 1));
    }
    m_notices->adjustSize();
    const QSize notices = m_notices->sizeHint();
    // Anchored 16 above the lower edge, so additional notices grow upwards.
    m_notices->setGeometry((w - notices.width()) / 2, h - 16 - notices.height(), notices.width(), notices.height());
    // Back to front above the body: the toolbar, the notices, the superimposition panel (its
    // last buttons, scrolled down, reach the notices at the bottom), the popover under the toolbar.
    raiseInOrder({m_toolbarBar, m_notices, m_panelHost, m_windowPopover});
    // The 3-D pane's own controls stay 8 points above the notices and their 16-point gap.
    if (m_superimposed)
        m_superimposed->setBottom3DInset(notices.height() + 16 + 8);
}

void ComparisonView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // A resize changes no content, so the children are placed at once without a refresh.
    // Scheduling it would leave them at their old geometry until the next turn of the event loop.
    layoutOverlays();
}

} // namespace quor::comparisonview
