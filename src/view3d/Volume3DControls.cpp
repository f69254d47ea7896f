// SPDX-License-Identifier: LicenseRef-Quor
#include "view3d/Volume3DControls.h"

#include "ui/Fonts.h"
#include "ui/Glass.h"
#include "ui/Palette.h"
#include "ui/QuorMenuHost.h"
#include "ui/QuorMenuList.h"
#include "ui/QuorPopover.h"
#include "ui/QuorSegmented.h"
#include "ui/QuorSlider.h"
#include "ui/QuorToolButton.h"
#include "ui/Symbols.h"
#include "view3d/Volume3DModel.h"

#include <QtGui/QGuiApplication>
#include <QtWidgets/QGraphicsOpacityEffect>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>

#include <algorithm>

namespace quor::view3d {

namespace {

/// The flexible spaces beside a bar: at least 150 pt on its left (the pane's corner title
/// sits there) and 8 pt on its right.
constexpr int kLeadingSpace = 150;
// Both spaces also enter the width test that lifts the toolbar, so changing either moves the pane
// width at which the bar rises.
constexpr int kTrailingSpace = 8;

// Sets the colour through the label's own palette, leaving its other colour roles as they were.
QLabel* textLabel(const QString& text, const QFont& font, const QColor& colour, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    return label;
}

// Shared shape of the plain tool buttons. An empty label is passed for the buttons that show an
// icon alone.
ui::QuorToolButton* toolButton(const QString& icon, const QString& label, double height, double iconSize,
                               const QString& help, QWidget* parent)
{
    ui::QuorToolButton::Options options;
    options.icon = icon;
    options.label = label;
    options.height = height;
    options.iconSize = iconSize;
    options.minWidth = 46;
    auto* button = new ui::QuorToolButton(options, parent);
    button->setHelp(help);
    return button;
}

QColor muted()
{
    return {125, 135, 148};
}

} // namespace

// The model is kept by reference and captured by reference in the handlers, so it must outlive
// this widget.
Volume3DControls::Volume3DControls(Volume3DModel& model, QWidget* parent) : QWidget(parent), m_model(model)
{
    rebuild();
}

// Condenses the model into numbers that decide which widgets are built. `refresh` compares them
// with those of the last build. Slider values stay out of the list on purpose: with them in, each
// step of a drag would replace the slider under the pointer.
std::vector<int> Volume3DControls::signature() const
{
    std::vector<int> s;
    // The items go in by order as well as by kind, so a reordered toolbar also counts as a change.
    // The six flags after them have fixed places at the end.
    for (auto item : m_model.toolbarItems())
        s.push_back(static_cast<int>(item));
    const auto& state = m_model.state();
    const auto& inputs = m_model.inputs();
    // The same condition under which `rebuild` adds the effects bar; the two must stay equal, or
    // the bar would not appear or vanish on a refresh.
    s.push_back(inputs.anatomyExtras && state.showEffects ? 1 : 0);
    s.push_back(state.clipEnabled ? 1 : 0);
    // The teeth button reads this while it is built, for its help text and its dimming, so the
    // arrival of the assets has to cause a rebuild.
    s.push_back(inputs.teethAssets ? 1 : 0);
    s.push_back(inputs.airway ? 1 : 0);
    // Stands for the note label in the effects bar, which exists only with a note and with the
    // airway effect on.
    s.push_back(inputs.airway && inputs.airway->note && state.fxAirway ? 1 : 0);
    // The turntable button gets its play or pause icon when it is created, and its restyler
    // changes only the active look. Swapping the icon therefore needs a rebuild.
    s.push_back(state.turntable ? 1 : 0);
    return s;
}

// Chooses between two costs: new rows when the signature differs, otherwise just the restylers,
// which copy the current state into the existing widgets.
void Volume3DControls::refresh()
{
    if (signature() != m_signature) {
        rebuild();
        // `rebuild` has already run the new restylers, so there is nothing left to do.
        return;
    }
    for (const auto& restyle : m_restyle)
        restyle();
}

// Makes this widget the owner of a bar that was created without a parent. Qt hides a widget when
// its parent changes, which is why `rebuild` shows the rows afterwards.
QWidget* Volume3DControls::centred(QWidget* bar)
{
    // The row is placed by `layoutRows`: the bar at its ideal size between a flexible space
    // of at least 150 pt and one of at least 8 pt.
    bar->setParent(this);
    return bar;
}

// Adds one control per item in the order the model gives. The clicks call the model and do not
// touch the buttons; the new state comes back through `refresh` and the restylers.
QWidget* Volume3DControls::makeToolbarRow()
{
    auto* bar = new ui::QuorGlass(14, ui::QuorGlassWeight::medium);
    auto* layout = new QHBoxLayout(bar);
    layout->setContentsMargins(10, 4, 10, 4);
    layout->setSpacing(6);
    Volume3DModel& model = m_model;
    for (Volume3DToolbarItem item : model.toolbarItems()) {
        switch (item) {
        case Volume3DToolbarItem::display: {
            auto* menu = new ui::QuorMenuButton(
                QStringLiteral("Отображение"), 30, QStringLiteral("Режим отображения"), ui::ArrowEdge::top,
                [&model](ui::QuorMenuList& list) {
                    // The entries are read from the model inside the callback, not while the
                    // button is built, so the selected mark follows the state at the time of the
                    // call.
                    for (const auto& entry : model.displayMenuItems()) {
                        ui::QuorMenuItem::Options options;
                        options.title = QString::fromStdString(entry.title);
                        options.selected = entry.selected;
                        // The preset is copied into the action because `entry` ends with its loop
                        // pass, while the action runs later on a click.
                        list.addItem(options, [&model, preset = entry.preset] { model.choosePreset(preset); });
                    }
                },
                bar);
            layout->addWidget(menu);
            break;
        }
        case Volume3DToolbarItem::standardView: {
            auto* menu = new ui::QuorMenuButton(
                QStringLiteral("Ракурс"), 30, QStringLiteral("Стандартный вид"), ui::ArrowEdge::top,
                [&model](ui::QuorMenuList& list) {
                    const AnatomicalView order[] = {AnatomicalView::anterior, AnatomicalView::posterior,
                                                    AnatomicalView::leftProfile, AnatomicalView::rightProfile,
                                                    AnatomicalView::top, AnatomicalView::bottom};
                    for (int i = 0; i < 6; ++i) {
                        // Dividers before the third and fifth entries split the six views into the
                        // pairs front and back, left and right, top and bottom. Reordering the
                        // array means moving these indices too.
                        if (i == 2 || i == 4)
                            list.addDivider();
                        ui::QuorMenuItem::Options options;
                        options.title = QString::fromStdString(AnatomicalViews::title(order[i]));
                        // The view is captured by value, since `order` is a local array that is
                        // gone when the user clicks.
                        list.addItem(options, [&model, view = order[i]] { model.turnCamera(view); });
                    }
                },
                bar);
            layout->addWidget(menu);
            break;
        }
        case Volume3DToolbarItem::clip: {
            auto* b = toolButton(QStringLiteral("scissors"), QStringLiteral("Срез"), 30, 15,
                                 QStringLiteral("Плоскость среза"), bar);
            connect(b, &ui::QuorControl::clicked, this, [&model] { model.toggleClip(); });
            // The restyler holds a plain pointer to the button. That is sound as long as `rebuild`
            // drops the restylers together with the rows they point into.
            m_restyle.push_back([b, &model] { b->setActive(model.state().clipEnabled); });
            layout->addWidget(b);
            break;
        }
        case Volume3DToolbarItem::lens: {
            auto* b = toolButton(QStringLiteral("circle.dashed.inset.filled"), QStringLiteral("Линза"), 30, 15,
                                 QStringLiteral("Рентгеновская линза: в круге под курсором — корни, каналы и пломбы. "
                                                "Alt + прокрутка — размер"),
                                 bar);
            connect(b, &ui::QuorControl::clicked, this, [&model] { model.toggleLens(); });
            // The lens state is not part of the signature, so switching the lens only recolours
            // this button and leaves the rows in place.
            m_restyle.push_back([b, &model] { b->setActive(model.state().lensOn); });
            layout->addWidget(b);
            break;
        }
        case Volume3DToolbarItem::teeth: {
            // Read once while building. The matching flag in `signature` brings a new button when
            // the assets come or go.
            const bool ready = model.inputs().teethAssets != nullptr;
            auto* b = toolButton(QStringLiteral("number.circle"), QStringLiteral("Зубы"), 30, 15,
                                 ready ? QStringLiteral("Зубы по номерам: наведите — номер зуба, клик — только этот "
                                                        "зуб с пульпой и каналом. Esc — все зубы")
                                       : QStringLiteral("AI находит зубы на снимке…"),
                                 bar);
            // The effect changes only how the button looks, at 45 % opacity; its click stays
            // connected and still reaches the model.
            if (!ready) {
                auto* effect = new QGraphicsOpacityEffect(b);
                effect->setOpacity(0.45);
                b->setGraphicsEffect(effect);
            }
            connect(b, &ui::QuorControl::clicked, this, [&model] { model.toggleTeeth(); });
            m_restyle.push_back([b, &model] { b->setActive(model.state().teethOn); });
            layout->addWidget(b);
            break;
        }
        case Volume3DToolbarItem::effects: {
            auto* b = toolButton(QStringLiteral("wand.and.stars"), QStringLiteral("Эффекты"), 30, 15,
                                 QStringLiteral("Пазухи · растворение · вырез · свет · глубина"), bar);
            connect(b, &ui::QuorControl::clicked, this, [&model] { model.toggleEffects(); });
            // Shows the state of the switch itself. The effects bar additionally needs
            // `anatomyExtras`, so the button can be active with no bar above it.
            m_restyle.push_back([b, &model] { b->setActive(model.state().showEffects); });
            layout->addWidget(b);
            break;
        }
        case Volume3DToolbarItem::turntable: {
            auto* b = toolButton(model.state().turntable ? QStringLiteral("pause.fill") : QStringLiteral("play.fill"),
                                 {}, 30, 13, QStringLiteral("Авто-вращение"), bar);
            connect(b, &ui::QuorControl::clicked, this, [&model] { model.toggleTurntable(); });
            m_restyle.push_back([b, &model] { b->setActive(model.state().turntable); });
            layout->addWidget(b);
            break;
        }
        case Volume3DToolbarItem::resetView: {
            auto* b = toolButton(QStringLiteral("arrow.counterclockwise"), {}, 30, 15, QStringLiteral("Сбросить вид"),
                                 bar);
            // Reset is the same camera turn as the front view in the menu above. It has no lasting
            // state, hence no restyler.
            connect(b, &ui::QuorControl::clicked, this, [&model] { model.turnCamera(AnatomicalView::anterior); });
            layout->addWidget(b);
            break;
        }
        }
    }
    return centred(bar);
}

// Axis choice, position slider, readout and flip button. The bar exists only while the clip is
// enabled, and a single restyler keeps the first three in step with the model.
QWidget* Volume3DControls::makeClipBar()
{
    auto* bar = new ui::QuorGlass(14, ui::QuorGlassWeight::medium);
    auto* layout = new QHBoxLayout(bar);
    layout->setContentsMargins(10, 5, 10, 5);
    layout->setSpacing(8);
    Volume3DModel& model = m_model;
    QList<ui::QuorSegmented::Option> options;
    QHash<QString, QString> help;
    for (VolumeClipAxis axis : VolumeClipAxes::allCases()) {
        // The number of the axis, as text, is the option's value, the key of its help text and the
        // selection. The handler below turns it back into the axis, so all of them must use the
        // same form.
        const QString value = QString::number(static_cast<int>(axis));
        options.append({QString::fromStdString(VolumeClipAxes::title(axis)), value});
        help.insert(value, QString::fromStdString(VolumeClipAxes::help(axis)));
    }
    ui::QuorSegmented::Style style;
    style.font = 11;
    style.hPad = 9;
    style.height = 22;
    auto* axes = new ui::QuorSegmented(options, QString::number(static_cast<int>(model.state().clipAxis)), style, bar);
    axes->setOptionHelp(help);
    connect(axes, &ui::QuorSegmented::selectionChanged, this, [&model](const QVariant& value) {
        model.setClipAxis(static_cast<VolumeClipAxis>(value.toString().toInt()));
    });
    layout->addWidget(axes);
    auto* slider = new ui::QuorSlider(0, 1, model.state().clipFraction, bar);
    slider->setFixedWidth(130);
    connect(slider, &ui::QuorSlider::valueChanged, this,
            [&model](double v) { model.setClipFraction(static_cast<float>(v)); });
    layout->addWidget(slider);
    auto* readout = textLabel({}, ui::uiFont(12, QFont::Normal, true), ui::Palette::quorText(), bar);
    // The width is fixed because rows are placed on a rebuild or a resize, not on a plain restyle.
    // A readout that grew with its digits would ask for a wider bar without getting one.
    readout->setFixedWidth(36);
    readout->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    layout->addWidget(readout);
    auto* flip = toolButton(QStringLiteral("arrow.up.arrow.down"), {}, 40, 18, QStringLiteral("Перевернуть сторону среза"),
                            bar);
    connect(flip, &ui::QuorControl::clicked, this, [&model] { model.toggleClipFlip(); });
    layout->addWidget(flip);
    // The readout is created empty and gets its first text here, when `rebuild` runs the
    // restylers.
    m_restyle.push_back([&model, axes, slider, readout] {
        axes->setSelection(QString::number(static_cast<int>(model.state().clipAxis)));
        // The slider is written only when it differs. The model's float is widened for the
        // comparison, so a slider at 0.3 differs from a model holding 0.3f, about 0.30000001, and
        // takes over the model's value.
        if (slider->value() != static_cast<double>(model.state().clipFraction))
            slider->setValue(model.state().clipFraction);
        readout->setText(QString::fromStdString(VolumeClipAxes::positionText(model.state().clipFraction)));
    });
    return centred(bar);
}

// Left to right: the effect switches, a divider, the fade between its two captions, another
// divider and the light direction. The airway button and its note join only when the model has
// them.
QWidget* Volume3DControls::makeEffectsBar()
{
    auto* bar = new ui::QuorGlass(14, ui::QuorGlassWeight::medium);
    auto* layout = new QHBoxLayout(bar);
    layout->setContentsMargins(10, 5, 10, 5);
    layout->setSpacing(8);
    Volume3DModel& model = m_model;
    // This reference serves the building code below. The restylers ask the model for its inputs
    // again on each run instead of capturing it.
    const auto& airway = model.inputs().airway;

    auto* air = toolButton(QStringLiteral("wind"), QStringLiteral("Пазухи"), 26, 13,
                           QStringLiteral("Пазухи, носовые ходы и дыхательные пути светятся сквозь кость"), bar);
    connect(air, &ui::QuorControl::clicked, this, [&model] { model.toggleAirHighlight(); });
    m_restyle.push_back([air, &model] { air->setActive(model.state().fxAirHighlight); });
    layout->addWidget(air);
    if (airway) {
        ui::QuorToolButton::Options options;
        options.label = QStringLiteral("Дых. пути");
        options.height = 26;
        options.iconSize = 13;
        options.minWidth = 46;
        options.ai = true;
        auto* way = new ui::QuorToolButton(options, bar);
        way->setHelp(QStringLiteral("Дыхательные пути: глотка светится сквозь кость, цвет — ширина просвета "
                                    "(красный — узко, синий — широко). ") +
                     QString::fromStdString(airway->note.value_or("")));
        connect(way, &ui::QuorControl::clicked, this, [&model] { model.toggleAirway(); });
        m_restyle.push_back([way, &model] {
            way->setActive(model.state().fxAirway);
            // The running flag is not in the signature; this line is what starts and ends the busy
            // look, without a rebuild. The presence test comes first because the flag is read
            // through `airway`.
            way->setBusy(model.inputs().airway && model.inputs().airway->running);
        });
        layout->addWidget(way);
        // The note is dereferenced below, so its presence is tested first. `signature` holds the
        // same condition.
        if (airway->note && model.state().fxAirway) {
            const QFont font = ui::uiFont(12, QFont::Medium);
            layout->addWidget(textLabel(QString::fromStdString(*airway->note), font, ui::Palette::quorText(), bar));
        }
    }
    auto* depth = toolButton(QStringLiteral("circle.lefthalf.filled"), QStringLiteral("Глубина"), 26, 13,
                             QStringLiteral("Тонировка по глубине: ближе тёплое, дальше холодное"), bar);
    connect(depth, &ui::QuorControl::clicked, this, [&model] { model.toggleDepthHue(); });
    m_restyle.push_back([depth, &model] { depth->setActive(model.state().fxDepthHue); });
    layout->addWidget(depth);
    auto* cut = toolButton(QStringLiteral("square.split.bottomrightquarter"), QStringLiteral("Вырез"), 26, 13,
                           QStringLiteral("Вырезать четверть черепа (клик повторно — повернуть вырез, Alt — выкл)"), bar);
    connect(cut, &ui::QuorControl::clicked, this, [&model] {
        // The click handler takes no event, so Alt is read from the keyboard at this moment. The
        // model gets it as a flag and decides what the click does.
        model.clickCutaway(QGuiApplication::queryKeyboardModifiers() & Qt::AltModifier);
    });
    // The cutaway is a number and not a switch: 0 is off, and other values all show the button as
    // active.
    m_restyle.push_back([cut, &model] { cut->setActive(model.state().fxCutaway != 0); });
    layout->addWidget(cut);
    layout->addWidget(new ui::QuorGroupDivider(bar));
    // The two captions name the ends of the slider between them: skin at 0, bone at 1.
    layout->addWidget(textLabel(QStringLiteral("Кожа"), ui::uiFont(11), muted(), bar));
    auto* fade = new ui::QuorSlider(0, 1, model.state().fadeT, bar);
    fade->setFixedWidth(110);
    auto* fadeOpacity = new QGraphicsOpacityEffect(fade);
    // The slider takes ownership of the effect, so the pointer captured by the restyler lives
    // exactly as long as the slider does.
    fade->setGraphicsEffect(fadeOpacity);
    connect(fade, &ui::QuorSlider::valueChanged, this, [&model](double v) { model.setFade(v); });
    m_restyle.push_back([fade, fadeOpacity, &model] {
        // With the fade inactive the slider is dimmed to 55 % but keeps accepting input.
        fadeOpacity->setOpacity(model.state().fadeActive ? 1.0 : 0.55);
        if (fade->value() != model.state().fadeT)
            fade->setValue(model.state().fadeT);
    });
    layout->addWidget(fade);
    layout->addWidget(textLabel(QStringLiteral("Кость"), ui::uiFont(11), muted(), bar));
    layout->addWidget(new ui::QuorGroupDivider(bar));
    auto* sun = new QLabel(bar);
    const qreal ratio = devicePixelRatioF();
    QPixmap sunIcon = QPixmap::fromImage(ui::Symbols::image(QStringLiteral("sun.max"), 11, muted(), QFont::Normal, ratio));
    // Tells Qt how many pixels make a point. At a ratio of 2 an icon 22 pixels wide then takes 11
    // points; with a ratio of 1 it would be drawn at double size.
    sunIcon.setDevicePixelRatio(ratio);
    sun->setPixmap(sunIcon);
    layout->addWidget(sun);
    auto* light = new ui::QuorSlider(0, 360, model.state().lightAzimuthDeg, bar);
    light->setFixedWidth(90);
    connect(light, &ui::QuorSlider::valueChanged, this, [&model](double v) { model.setLightAzimuth(v); });
    m_restyle.push_back([light, &model] {
        // As with the other sliders, an equal value is not written back, so a drag that came from
        // this slider does not get its own value again.
        if (light->value() != model.state().lightAzimuthDeg)
            light->setValue(model.state().lightAzimuthDeg);
    });
    layout->addWidget(light);
    return centred(bar);
}

// Replaces all rows. The steps depend on their order: drop the old rows and restylers, record the
// signature, build, show, restyle, then place.
void Volume3DControls::rebuild()
{
    for (QWidget* row : m_rows) {
        row->hide(); // deletion waits for the event loop
        // A rebuild can be reached from a click on a button inside one of these rows. Deleting the
        // row at once would destroy the button while its signal is still being handled.
        row->deleteLater();
    }
    m_rows.clear();
    // Cleared together with the rows: the old restylers point to widgets that are about to be
    // deleted.
    m_restyle.clear();
    m_signature = signature();
    if (m_model.inputs().anatomyExtras && m_model.state().showEffects)
        m_rows.push_back(makeEffectsBar());
    if (m_model.state().clipEnabled)
        m_rows.push_back(makeClipBar());
    // The toolbar is always added and always last. `toolbarLiftedIn`, `cornerLane` and
    // `layoutRows` take the last row for the toolbar, so new bars belong before this line.
    m_rows.push_back(makeToolbarRow());
    for (QWidget* row : m_rows)
        row->show();
    // Runs before the placing so that size hints are taken from widgets that already carry their
    // text and state.
    for (const auto& restyle : m_restyle)
        restyle();
    layoutRows();
}

// Compares the toolbar's ideal width plus both side spaces with the pane less 8 pt at each edge. A
// toolbar of 500 pt needs 658 pt, so it is lifted in panes narrower than 674 pt.
bool Volume3DControls::toolbarLiftedIn(int width) const
{
    if (m_rows.empty())
        return false;
    const int area = std::max(width - 16, 0);
    return m_rows.back()->sizeHint().width() + kLeadingSpace + kTrailingSpace > area;
}

int Volume3DControls::cornerLane() const { return m_rows.empty() ? 0 : m_rows.back()->sizeHint().height(); }

// Must add up the same distances as `layoutRows`, or the top row would be cut off or float too
// low. With no inset, a toolbar of 38 pt and a bar of 32 pt take 8 + 46 + 40 = 94 pt, and 132 pt
// when the toolbar is lifted.
int Volume3DControls::columnHeight(int width) const
{
    int height = 8 + static_cast<int>(m_model.inputs().bottomControlsInset);
    for (QWidget* row : m_rows)
        height += row->sizeHint().height() + 8;
    return toolbarLiftedIn(width) ? height + cornerLane() : height;
}

void Volume3DControls::layoutRows()
{
    // Rows from the bottom up: the toolbar lowest, 8 pt between rows and around them.
    int y = height() - 8 - static_cast<int>(m_model.inputs().bottomControlsInset);
    // A pane too narrow for the toolbar beside its 150 pt space (the fourth pane of a
    // 1024-point window, a laptop at 150 %) would push the bar over the pane's corner
    // title, whose switch then took the clicks meant for the display menu and whose text
    // ran into the menu's. The bar rises by a row instead and leaves the corner free.
    if (toolbarLiftedIn(width()))
        y -= cornerLane();
    const int area = std::max(width() - 16, 0);
    // The rows are stored from top to bottom, so walking them backwards starts with the toolbar
    // and stacks the others above it.
    for (auto it = m_rows.rbegin(); it != m_rows.rend(); ++it) {
        const QSize size = (*it)->sizeHint();
        // y is the lower edge of the free space until here and the top edge of this row
        // afterwards.
        y -= size.height();
        // Equal flexible spaces beside the bar with their minimums; a bar too wide for
        // them keeps 8 pt on the right and moves left as far as the pane allows.
        const int extra = area - size.width() - kLeadingSpace - kTrailingSpace;
        // In a pane of 900 pt the area is 884; a bar of 500 leaves 226 over, so left is 150 + 113
        // = 263. With an area of 500 and a bar of 450 the spaces do not fit, and left is 42. A bar
        // wider than the area starts at 0 and is cut to the area's width.
        const int left = extra >= 0 ? kLeadingSpace + extra / 2 : std::max(area - size.width() - kTrailingSpace, 0);
        (*it)->setGeometry(8 + left, y, std::min(size.width(), area), size.height());
        y -= 8;
    }
}

// The rows are not in a Qt layout, so nothing else would move them. A resize only places them
// again; no widget is replaced.
void Volume3DControls::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutRows();
}

} // namespace quor::view3d
