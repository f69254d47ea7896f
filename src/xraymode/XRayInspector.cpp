// SPDX-License-Identifier: LicenseRef-Quor
#include "xraymode/XRayInspector.h"

#include "ui/Fonts.h"
#include "ui/Palette.h"
#include "ui/QuorCheckbox.h"
#include "ui/QuorIconButton.h"
#include "ui/QuorMenuHost.h"
#include "ui/QuorMenuList.h"
#include "ui/QuorPanelButton.h"
#include "ui/QuorSlider.h"
#include "ui/QuorStatus.h"
#include "xraymode/XRayPalette.h"

#include <QtCore/QLocale>
#include <QtWidgets/QGraphicsOpacityEffect>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

#include <cmath>

namespace quor::xraymode {

using ui::Palette;

namespace {

// Builds a fixed-width column of controls for the selected X-ray image and keeps it in step with
// the review. The widgets are made once, when refresh() first finds a selected image, and reused
// after that. A control's callback changes the data through writeAdjustments(), storeMarkup() or
// an edit of the review state. When the review emits changed, refresh() reads the data back from
// the workspace and puts it into the widgets. The callbacks share m_image, the id of the image
// being edited, and do nothing to adjustments, markup or notes while it is empty.
constexpr xray::XRayDisplayFilter kOfferedFilters[] = {
    xray::XRayDisplayFilter::contrast, xray::XRayDisplayFilter::denoise, xray::XRayDisplayFilter::smooth,
    xray::XRayDisplayFilter::relief, xray::XRayDisplayFilter::falseColor};

// The column is 208 wide with margins of 14 on both sides, which leaves 180 for text, so these
// labels have to wrap.
QLabel* secondary(const QString& text, QWidget* parent, double size = 12)
{
    auto* label = new QLabel(text, parent);
    label->setFont(ui::uiFont(size));
    label->setWordWrap(true);
    label->setStyleSheet(QStringLiteral("color: rgba(242,244,248,204);"));
    return label;
}

// Icon and title are plain UTF-8 literals so that the table can be constexpr; they become QString
// only when the buttons are built.
struct ToolInfo {
    xray::XRayTool tool;
    const char* icon;
    const char* title;
};
// The order here is the order on screen: build() fills a grid three to a row, so pan, ruler and
// rectangle come first and ellipse, freehand and text go below.
constexpr ToolInfo kTools[] = {
    {xray::XRayTool::pan, "hand.draw", "Перемещение"},     {xray::XRayTool::ruler, "ruler", "Линейка"},
    {xray::XRayTool::rectangle, "rectangle", "Прямоугольник"}, {xray::XRayTool::ellipse, "oval", "Эллипс"},
    {xray::XRayTool::freehand, "scribble", "Свободная линия"}, {xray::XRayTool::text, "textformat", "Текст"},
};

} // namespace

// Clamping comes after rounding, so rounding can't push the result past a limit. With the range
// -0.5 to 0.5, -0.537 rounds to -0.54 and is then clamped to -0.5; with 0.5 to 2.0, 1.237 becomes
// 1.24. `lower` must not exceed `upper`.
double sliderStep(double value, double lower, double upper)
{
    return std::clamp(std::round(value * 100) / 100, lower, upper);
}

// legacyDetail is not among kOfferedFilters, so the menu can't set it. An image that carries it
// shows the same words as the menu entry that removes the filter.
QString filterCaption(const std::optional<xray::XRayDisplayFilter>& filter)
{
    if (!filter)
        return QStringLiteral("Фильтр");
    if (*filter == xray::XRayDisplayFilter::legacyDetail)
        return QStringLiteral("Без фильтра");
    return QString::fromUtf8(xray::displayFilterTitle(*filter));
}

// A scale calibrated by hand wins over the one that came with the image; with neither, lengths are
// given in pixels.
QString scaleLine(const xray::XRayMarkup& markup, const XRayImage& image)
{
    if (markup.calibratedPixelSize)
        return QStringLiteral("Масштаб по эталону");
    if (image.calibratedPixelSize)
        return QStringLiteral("Масштаб из DICOM");
    return QStringLiteral("Измерения в пикселях");
}

// The review is kept by reference and must outlive this widget. The direct refresh() call fills
// the column at once if an image is already selected; otherwise the area stays empty until a later
// change brings one.
XRayInspector::XRayInspector(PexamorFrameReview& review, QWidget* parent) : QScrollArea(parent), m_review(review)
{
    setFixedWidth(208);
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    applyDarkPalette(this);
    viewport()->setAutoFillBackground(true);
    connect(&review, &PexamorFrameReview::changed, this, &XRayInspector::refresh);
    refresh();
}

// Reads the image's whole set of adjustments, lets `change` alter its part and writes the set
// back, so the other fields keep their values. `save` is false for the steps of a slider drag,
// which are saved once at the end. The write takes no image id, so m_image has to match the
// review's selection, which refresh() sees to.
void XRayInspector::writeAdjustments(const std::function<void(xray::XRayAdjustments&)>& change, bool save)
{
    if (!m_image)
        return;
    xray::XRayAdjustments adjustments = m_review.workspace().imageAdjustments(*m_image);
    change(adjustments);
    m_review.writeAdjustments(adjustments);
    if (save)
        m_review.saveSelectedEdits();
}

// Replaces the whole markup of the image and saves it at once. Callers therefore start from a full
// copy of the current markup and change that, or the other marks would be lost.
void XRayInspector::storeMarkup(xray::XRayMarkup markup)
{
    if (!m_image)
        return;
    m_review.workspace().setImageMarkup(*m_image, std::move(markup));
    m_review.workspace().saveImageEdits(*m_image);
}

// Creates the widgets with placeholder values and connects them. Only refresh() calls this, and it
// goes on to fill in the real values. The callbacks look up m_image when they run, so the same
// widgets serve whichever image is selected later.
void XRayInspector::build()
{
    // Both lists hold plain pointers to widgets created below, so they start empty and match the
    // new content exactly.
    m_sliders.clear();
    m_tools.clear();
    m_content = new QWidget;
    m_content->setAutoFillBackground(false);
    auto* column = new QVBoxLayout(m_content);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(14);
    column->addWidget(new ui::QuorSectionLabel(QStringLiteral("Изображение"), false, m_content));
    m_original = new ui::QuorCheckbox(false, QStringLiteral("Исходный вид"), m_content);
    // This changes only the review state, not the image's stored adjustments, so switching back
    // brings the edited look back.
    connect(m_original, &ui::QuorCheckbox::toggled, this,
            [this](bool on) { m_review.edit([on](PexamorReviewState& s) { s.showOriginal = on; }); });
    column->addWidget(m_original);
    column->addWidget(new ui::QuorHairline(m_content));

    // Adjustments.
    m_adjustments = new QWidget(m_content);
    auto* adjustments = new QVBoxLayout(m_adjustments);
    adjustments->setContentsMargins(0, 0, 0, 0);
    adjustments->setSpacing(8);
    m_filter = new ui::QuorMenuButton(
        QStringLiteral("Фильтр"), 30, QStringLiteral("Включить фильтр отображения снимка"), ui::ArrowEdge::bottom,
        [this](ui::QuorMenuList& menu) {
            // Read when the menu is filled, so the tick follows the current image. Without an
            // image the result counts as no filter.
            const auto filter = m_image ? m_review.workspace().imageAdjustments(*m_image).filter : std::nullopt;
            // -1 means no filter, which relies on the enum's own values not being negative.
            const int current = filter ? static_cast<int>(*filter) : -1;
            menu.addItem(menuItem(QStringLiteral("Без фильтра"), {}, current < 0),
                         [this] { writeAdjustments([](xray::XRayAdjustments& a) { a.filter.reset(); }, true); });
            for (const auto offered : kOfferedFilters)
                menu.addItem(menuItem(filterCaption(offered), {}, current == static_cast<int>(offered)), [this, offered] {
                    writeAdjustments([offered](xray::XRayAdjustments& a) { a.filter = offered; }, true);
                });
        },
        m_adjustments);
    adjustments->addWidget(m_filter, 0, Qt::AlignLeft);
    // The pointer to member lets one loop serve all four sliders: the callback writes through it
    // and refresh() reads through the same one.
    struct RowInfo {
        const char* label;
        double xray::XRayAdjustments::*field;
        double lower;
        double upper;
    };
    static constexpr RowInfo rows[] = {{"Яркость", &xray::XRayAdjustments::brightness, -0.5, 0.5},
                                       {"Контраст", &xray::XRayAdjustments::contrast, 0.5, 2.0},
                                       {"Гамма", &xray::XRayAdjustments::gamma, 0.4, 2.5},
                                       {"Резкость", &xray::XRayAdjustments::sharpness, 0, 1}};
    for (const RowInfo& info : rows) {
        auto* row = new QWidget(m_adjustments);
        auto* rowLayout = new QVBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        rowLayout->setSpacing(4);
        auto* header = new QHBoxLayout;
        auto* label = new QLabel(QString::fromUtf8(info.label), row);
        label->setFont(ui::uiFont(13));
        header->addWidget(label);
        header->addStretch(1);
        auto* value = new QLabel(row);
        value->setFont(ui::uiFont(12, QFont::Normal, true));
        header->addWidget(value);
        rowLayout->addLayout(header);
        // The 0 is a placeholder, even where it lies outside the row's range; refresh() sets the
        // stored value right after build().
        auto* slider = new ui::QuorSlider(info.lower, info.upper, 0, row);
        slider->setAccessibleName(QString::fromUtf8(info.label));
        rowLayout->addWidget(slider);
        adjustments->addWidget(row);
        // Copied out of the row so that the lambda below holds its own values.
        const auto field = info.field;
        const double lower = info.lower;
        const double upper = info.upper;
        // Runs for each step of a drag. The picture's adjustments change at once, but nothing is
        // saved until the drag ends.
        connect(slider, &ui::QuorSlider::valueChanged, this, [this, field, lower, upper](double v) {
            writeAdjustments([&](xray::XRayAdjustments& a) { a.*field = sliderStep(v, lower, upper); }, false);
        });
        // editingChanged(false) marks the end of the drag, so one drag leads to one save instead
        // of one for each step.
        connect(slider, &ui::QuorSlider::editingChanged, this, [this](bool editing) {
            if (!editing)
                m_review.saveSelectedEdits();
        });
        m_sliders.push_back({value, slider, field, lower, upper});
    }
    m_inverted = new ui::QuorCheckbox(false, QStringLiteral("Инверсия"), m_adjustments);
    connect(m_inverted, &ui::QuorCheckbox::toggled, this,
            [this](bool on) { writeAdjustments([on](xray::XRayAdjustments& a) { a.inverted = on; }, true); });
    adjustments->addWidget(m_inverted);
    adjustments->addWidget(new ui::QuorHairline(m_adjustments));
    auto* flips = new QHBoxLayout;
    flips->setSpacing(2);
    auto* horizontal = new ui::QuorIconButton(
        QStringLiteral("arrow.left.and.right.righttriangle.left.righttriangle.right"), m_adjustments);
    horizontal->setHelp(QStringLiteral("Отразить по горизонтали"));
    horizontal->setAccessibleName(QStringLiteral("Отразить по горизонтали"));
    auto* vertical = new ui::QuorIconButton(QStringLiteral("arrow.up.and.down"), m_adjustments);
    vertical->setHelp(QStringLiteral("Отразить по вертикали"));
    vertical->setAccessibleName(QStringLiteral("Отразить по вертикали"));
    connect(horizontal, &ui::QuorIconButton::clicked, this,
            [this] { writeAdjustments([](xray::XRayAdjustments& a) { a.mirrored = !a.mirrored; }, true); });
    connect(vertical, &ui::QuorIconButton::clicked, this, [this] {
        writeAdjustments(
            [](xray::XRayAdjustments& a) {
                // A vertical flip is stored as a half turn plus a left-right mirror: the half turn
                // moves (x, y) to (1-x, 1-y), and the mirror brings x back. The modulo keeps the
                // turns in 0 to 3, so 3 becomes 1. A second click restores both fields.
                a.quarterTurns = (a.quarterTurns + 2) % 4;
                a.mirrored = !a.mirrored;
            },
            true);
    });
    flips->addWidget(horizontal);
    flips->addWidget(vertical);
    flips->addStretch(1);
    adjustments->addLayout(flips);
    m_reset = new ui::QuorPanelButton(QStringLiteral("Сбросить"), QStringLiteral("arrow.counterclockwise"), m_adjustments);
    m_reset->setHelp(QStringLiteral("Сбросить настройки изображения"));
    // Assigning an empty value resets the filter, inversion, turns and mirroring along with the
    // sliders. Markup and notes are stored apart and stay as they are.
    connect(m_reset, &ui::QuorPanelButton::clicked, this,
            [this] { writeAdjustments([](xray::XRayAdjustments& a) { a = {}; }, true); });
    adjustments->addWidget(m_reset, 0, Qt::AlignLeft);
    column->addWidget(m_adjustments);
    column->addWidget(new ui::QuorHairline(m_content));

    // Markup.
    m_markupBlock = new QWidget(m_content);
    auto* markup = new QVBoxLayout(m_markupBlock);
    markup->setContentsMargins(0, 0, 0, 0);
    markup->setSpacing(8);
    markup->addWidget(new ui::QuorSectionLabel(QStringLiteral("Разметка"), false, m_markupBlock));
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(2);
    grid->setVerticalSpacing(2);
    int index = 0;
    for (const ToolInfo& info : kTools) {
        auto* button = new ui::QuorIconButton(QString::fromUtf8(info.icon), m_markupBlock);
        button->setFixedWidth(40);
        button->setHelp(QString::fromUtf8(info.title));
        button->setAccessibleName(QString::fromUtf8(info.title));
        // The button keeps its own copy of the tool, which setTool() receives on a click.
        const xray::XRayTool tool = info.tool;
        connect(button, &ui::QuorIconButton::clicked, this, [this, tool] { m_review.setTool(tool); });
        // Index 4, for example, lands in row 1, column 1.
        grid->addWidget(button, index / 3, index % 3, Qt::AlignLeft);
        m_tools.emplace_back(tool, button);
        ++index;
    }
    // Column 3 holds no button; it takes up the spare width so that the three real columns stay
    // together on the left.
    grid->setColumnStretch(3, 1);
    markup->addLayout(grid);
    m_hint = secondary(QString(), m_markupBlock);
    markup->addWidget(m_hint);
    auto* actions = new ui::QuorMenuButton(
        QStringLiteral("Действия"), 30, QStringLiteral("Отменить отметку или откалибровать линейку"),
        ui::ArrowEdge::bottom,
        [this](ui::QuorMenuList& menu) {
            if (!m_image)
                return;
            // A snapshot taken when the menu is filled. The undo and calibration-reset entries
            // work on their copies of it, not on the markup at the time of the click.
            const xray::XRayMarkup current = m_review.workspace().imageMarkup(*m_image);
            auto* undo = menu.addItem(menuItem(QStringLiteral("Отменить последнюю отметку"), QStringLiteral("arrow.uturn.backward")),
                                      [this, current] {
                                          xray::XRayMarkup fewer = current;
                                          // pop_back() on an empty vector is undefined, so the
                                          // callback checks for itself and doesn't lean on the
                                          // entry being disabled.
                                          if (fewer.marks.empty())
                                              return;
                                          fewer.marks.pop_back();
                                          storeMarkup(std::move(fewer));
                                      });
            undo->setEnabled(!current.marks.empty());
            // Setting a length needs a ruler to apply it to, so the entry is enabled only when at
            // least one mark is a ruler.
            const bool hasRuler = std::any_of(current.marks.begin(), current.marks.end(), [](const xray::XRayMark& m) {
                return std::holds_alternative<xray::XRayRuler>(m.shape);
            });
            auto* calibrate = menu.addItem(
                menuItem(QStringLiteral("Задать длину по линейке…"), QStringLiteral("ruler")), [this] {
                    // This only opens the calibration prompt. Clearing the length in the same edit
                    // keeps a value typed earlier from showing up again.
                    m_review.edit([](PexamorReviewState& s) {
                        s.calibrationLength.clear();
                        s.showScaleCalibration = true;
                    });
                });
            calibrate->setEnabled(hasRuler);
            // Offered only while a manual calibration exists. Removing it leaves the marks alone,
            // and the scale falls back to the image's own, or to pixels.
            if (current.calibratedPixelSize)
                menu.addItem(menuItem(QStringLiteral("Сбросить ручную калибровку"), QStringLiteral("arrow.counterclockwise")),
                             [this, current] {
                                 xray::XRayMarkup plain = current;
                                 plain.calibratedPixelSize.reset();
                                 storeMarkup(std::move(plain));
                             });
        },
        m_markupBlock);
    markup->addWidget(actions, 0, Qt::AlignLeft);
    m_scale = secondary(QString(), m_markupBlock);
    markup->addWidget(m_scale);
    column->addWidget(m_markupBlock);
    column->addWidget(new ui::QuorHairline(m_content));

    // Teeth and comment.
    column->addWidget(new ui::QuorSectionLabel(QStringLiteral("Зубы и комментарий"), false, m_content));
    m_teeth = new QLabel(m_content);
    m_teeth->setFont(ui::uiFont(13, QFont::Normal, true));
    column->addWidget(m_teeth);
    m_comment = new QLabel(m_content);
    m_comment->setFont(ui::uiFont(13));
    m_comment->setWordWrap(true);
    m_comment->setStyleSheet(QStringLiteral("color: rgb(166,176,190);"));
    column->addWidget(m_comment);
    auto* editNotes = new ui::QuorPanelButton(QStringLiteral("Изменить…"), QStringLiteral("pencil"), m_content);
    editNotes->setHelp(QStringLiteral("Указать зубы и комментарий к снимку"));
    connect(editNotes, &ui::QuorPanelButton::clicked, this, [this] {
        // The id is copied into the edit, so the notes open for the image that was selected at the
        // click.
        if (m_image)
            m_review.edit([id = *m_image](PexamorReviewState& s) { s.notesImage = id; });
    });
    column->addWidget(editNotes, 0, Qt::AlignLeft);
    column->addStretch(1);
    // The scroll area takes ownership here. Qt wants the layout in place before setWidget(), so
    // this comes last.
    setWidget(m_content);
}

// Copies the state of the selected image into the existing widgets. With no selection only m_image
// is cleared: the widgets keep their last values, and the guards on m_image stop them from
// writing.
void XRayInspector::refresh()
{
    const XRayWorkspace& workspace = m_review.workspace();
    const XRayImage* image = workspace.selectedImage();
    if (!image) {
        m_image.reset();
        return;
    }
    if (!m_content)
        build();
    m_image = image->id;
    const auto& state = m_review.state();
    const xray::XRayAdjustments adjustments = workspace.imageAdjustments(image->id);
    const xray::XRayMarkup markup = workspace.imageMarkup(image->id);
    const xray::XRayImageNotes notes = workspace.imageNotes(image->id);
    // Holds until the function returns. Without it, a toggle caused by setOn() would be taken for
    // a click and sent back to the review as an edit.
    const QSignalBlocker blockOriginal(m_original);
    m_original->setOn(state.showOriginal);
    m_adjustments->setEnabled(!state.showOriginal);
    m_markupBlock->setEnabled(!state.showOriginal);
    m_filter->setTitle(filterCaption(adjustments.filter));
    const QLocale locale;
    for (SliderRow& row : m_sliders) {
        const double value = adjustments.*(row.field);
        row.value->setText(locale.toString(value, 'f', 2));
        // Leaves a slider alone when it already agrees, which matters during a drag. If the drag
        // is at 1.237 and 1.24 was stored, the slider moves to 1.24 with its signals blocked, so
        // no second write follows.
        if (row.slider->value() != value) {
            const QSignalBlocker block(row.slider);
            row.slider->setValue(value);
        }
        // The effect itself records whether the slider is dimmed, so repeated refreshes don't
        // create it again. Setting a null effect makes Qt delete the old one.
        auto* effect = qobject_cast<QGraphicsOpacityEffect*>(row.slider->graphicsEffect());
        if (state.showOriginal && !effect) {
            effect = new QGraphicsOpacityEffect(row.slider);
            effect->setOpacity(0.45);
            row.slider->setGraphicsEffect(effect);
        } else if (!state.showOriginal && effect) {
            row.slider->setGraphicsEffect(nullptr);
        }
    }
    {
        // As with the original-view switch, an unblocked toggle here would write and save
        // adjustments the user never touched.
        const QSignalBlocker block(m_inverted);
        m_inverted->setOn(adjustments.inverted);
    }
    // Compares with the same default value that the reset button assigns, so the button is enabled
    // only when a reset would change something.
    m_reset->setEnabled(adjustments != xray::XRayAdjustments{});
    for (auto& [tool, button] : m_tools)
        button->setActive(tool == state.tool);
    // Panning needs no hint. Text is placed with a click, and the remaining tools are drawn by
    // dragging.
    m_hint->setVisible(state.tool != xray::XRayTool::pan);
    m_hint->setText(state.tool == xray::XRayTool::text ? QStringLiteral("Щёлкните на снимке для подписи.")
                                                       : QStringLiteral("Проведите мышью по снимку."));
    m_scale->setText(scaleLine(markup, *image));
    QStringList teeth;
    for (const int tooth : notes.teeth)
        teeth << QString::number(tooth);
    m_teeth->setText(teeth.join(QStringLiteral(", ")));
    // Empty labels are hidden so that they leave no gap in the column.
    m_teeth->setVisible(!notes.teeth.empty());
    m_comment->setText(QString::fromStdString(notes.text));
    m_comment->setVisible(!notes.text.empty());
}

} // namespace quor::xraymode
