// SPDX-License-Identifier: LicenseRef-Quor
// Tooth numbers over a slice, the teeth sheet, the tooth notes panel and the note editor.
#include "ScreenRegistry.h"

#include "teeth/ToothNotesDocument.h"
#include "ui/Palette.h"
#include "workspace/teeth/TeethSheet.h"
#include "workspace/overlays/ToothLabelOverlay.h"
#include "workspace/teeth/ToothNoteEditor.h"
#include "workspace/teeth/ToothNotesPanel.h"
#include "workspace/teeth/ToolbarToothNote.h"

#include <QtCore/QDir>
#include <QtGui/QPainter>
#include <QtGui/QRadialGradient>
#include <QtWidgets/QVBoxLayout>
#include <QtWidgets/QWidget>

#include <cmath>
#include <numbers>

namespace {

using namespace quor;
using teeth::FindingSource;
using teeth::ToothLabel;
using teeth::ToothNotesDocument;

ToothLabel label(std::int64_t fdi, FindingSource source = FindingSource::model, double confidence = 0.9)
{
    ToothLabel l;
    l.id = core::Uuid::random();
    l.fdi = fdi;
    l.source = source;
    l.confidence = confidence;
    // The position follows from the number, for example 16 gives (8, 10, 20). Two labels with the
    // same number share a place but differ in their random ids.
    l.centroidMM = {double(fdi) * 0.5, 10, 20};
    return l;
}

/// An axial slice with a jaw arch and the tooth badges over it.
class LabelsPane : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillRect(rect(), Qt::black);
        // The centre sits below the middle of the pane because the badges are laid out upwards
        // from it.
        const QPointF centre(width() / 2.0, height() * 0.62);
        QRadialGradient bone(centre, height() * 0.5);
        bone.setColorAt(0, QColor(40, 40, 44));
        bone.setColorAt(0.6, QColor(90, 90, 94));
        bone.setColorAt(1, QColor(20, 20, 22));
        painter.setBrush(bone);
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(centre, width() * 0.36, height() * 0.42);

        workspace::ToothLabelOverlay overlay;
        // The order is the order along the arch from left to right. The closing 0 is not a tooth
        // number and adds a badge for that case.
        const std::int64_t numbers[] = {17, 16, 15, 14, 13, 12, 11, 21, 22, 23, 24, 25, 26, 0};
        const int count = static_cast<int>(std::size(numbers));
        for (int i = 0; i < count; ++i) {
            // Spreads the badges evenly from 0.08 to 0.92 of a half turn, 14.4 to 165.6 degrees.
            // The divisor is count - 1, so the last badge lands on the end angle; the list needs
            // at least two entries.
            const double angle = std::numbers::pi * (0.08 + 0.84 * i / (count - 1));
            // Subtracting the cosine starts the row on the left, and subtracting the sine raises
            // it, since y grows downwards on screen.
            const QPointF point(centre.x() - std::cos(angle) * width() * 0.3, centre.y() - std::sin(angle) * height() * 0.36);
            // Ids are new at each paint. That works because the aligned, hovered and noted ids are
            // taken from these same badges before the overlay is painted.
            workspace::ToothBadge badge{core::Uuid::random(), numbers[i], 0.9, false, point, 1.0};
            // From here on single numbers get one special state each: low confidence, set by the
            // doctor, faded, aligned, hovered or noted. Tooth 26 combines two, faded and noted.
            if (numbers[i] == 14)
                badge.confidence = 0.4;
            if (numbers[i] == 22)
                badge.byDoctor = true;
            if (numbers[i] == 26)
                badge.opacity = 0.55;
            overlay.badges.push_back(badge);
            if (numbers[i] == 11)
                overlay.alignedID = badge.id;
            if (numbers[i] == 23)
                overlay.hoveredID = badge.id;
            if (numbers[i] == 16 || numbers[i] == 21 || numbers[i] == 26)
                overlay.notedIDs.insert(badge.id);
        }
        overlay.paint(painter);
    }
};

std::vector<ToothLabel>& sheetLabels()
{
    // One list for the whole process, reached by the sheet through its getter and setter, so edits
    // made in the sheet are read back from here.
    static std::vector<ToothLabel> labels;
    return labels;
}

std::unique_ptr<QWidget> sheet(std::vector<ToothLabel> labels)
{
    // Filled before the sheet is created, because the binding reads this list. A second call
    // replaces the labels that an earlier sheet would read.
    sheetLabels() = std::move(labels);
    return std::make_unique<workspace::TeethSheet>(
        workspace::ToothLabelsBinding{[] { return sheetLabels(); },
                                      [](std::vector<ToothLabel> l) { sheetLabels() = std::move(l); }},
        [] {});
}

/// A notes document that is never written: the screens touch no disk.
std::shared_ptr<ToothNotesDocument> notesDocument()
{
    auto document = *ToothNotesDocument::load(QDir::temp().filePath(QStringLiteral("quor-screens-none.notes.json")).toStdString());
    // Returning true reports each save as successful, so the document behaves as saved while
    // nothing reaches the disk.
    document->setWriter([](const std::filesystem::path&, const std::string&) { return true; });
    return document;
}

/// A dark backdrop with the widget at its top left, 16 pt in.
std::unique_ptr<QWidget> onBackdrop(QWidget* child)
{
    auto host = std::make_unique<QWidget>();
    host->setAutoFillBackground(true);
    QPalette pal = host->palette();
    pal.setColor(QPalette::Window, ui::Palette::quorBackground());
    host->setPalette(pal);
    auto* layout = new QVBoxLayout(host.get());
    layout->setContentsMargins(16, 16, 16, 16);
    // The host becomes the parent and with it the owner, so a child created with new is deleted
    // together with the returned widget.
    child->setParent(host.get());
    // The alignment keeps the child at its own size; without it the layout would stretch it over
    // the full width.
    layout->addWidget(child, 0, Qt::AlignLeft | Qt::AlignTop);
    layout->addStretch(1);
    return host;
}

std::unique_ptr<QWidget> notesPanel()
{
    static std::shared_ptr<ToothNotesDocument> document;
    // The static keeps the document alive after the function returns, and each call starts again
    // with a new one.
    document = notesDocument();
    const ToothLabel t16 = label(16);
    const ToothLabel t21 = label(21);
    const ToothLabel t36 = label(36);
    const ToothLabel t46 = label(46);
    // Tooth 47 gets a note but is left out of the label lists passed below, so its note belongs to
    // no present tooth.
    const ToothLabel gone = label(47);
    document->upsert("Глубокий кариес на дистальной поверхности, контроль через 3 месяца", t16, std::nullopt);
    document->upsert("Скол эмали", t21, std::nullopt);
    document->upsert("Корневой канал не пройден до верхушки", gone, std::nullopt);
    // Needs the note of tooth 21 to exist already, so it has to follow the upsert above.
    document->setSlice(teeth::ToothNoteSlice{}, document->note(t21.id)->id);
    // Runs after the notes are added, so the document can compare them with the four labels that
    // remain.
    document->reconcile({t16, t21, t36, t46});
    auto* panel = new workspace::ToothNotesPanel(document, {[] {}, [](const ToothLabel&, const auto&) {},
                                                            [] { return teeth::ToothNoteSlice{}; }});
    panel->setLabels({t16, t21, t36, t46});
    panel->setSelectedID(t21.id);
    // Last, once labels and selection are both set.
    panel->refresh();
    return onBackdrop(panel);
}

std::unique_ptr<QWidget> noteEditor()
{
    static std::shared_ptr<ToothNotesDocument> document;
    document = notesDocument();
    const ToothLabel tooth = label(36);
    document->upsert("Перед имплантацией проверить ширину гребня\nи расстояние до канала", tooth, std::nullopt);
    auto* editor = new workspace::ToothNoteEditor(document, tooth, true);
    editor->setFixedWidth(280);
    // The height is asked for the same 280 as the fixed width; the two need changing together, or
    // the wrapped text would not match the height.
    editor->setFixedHeight(*editor->fittedHeight(280));
    return onBackdrop(editor);
}

/// The toolbar note: a short and a long chip, and the editor after a failed save.
std::unique_ptr<QWidget> toolbarNote()
{
    static std::shared_ptr<ToothNotesDocument> document;
    document = notesDocument();
    const ToothLabel t21 = label(21);
    const ToothLabel t36 = label(36);
    document->upsert("Скол эмали", t21, std::nullopt);
    document->upsert("Перед имплантацией проверить ширину гребня и расстояние до нижнечелюстного канала; "
                     "при необходимости запланировать костную пластику",
                     t36, std::nullopt);
    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    layout->addWidget(new workspace::ToolbarToothNote(document, t21, [](const core::Uuid&) {}), 0, Qt::AlignLeft);
    layout->addWidget(new workspace::ToolbarToothNote(document, t36, [](const core::Uuid&) {}), 0, Qt::AlignLeft);
    // From here on saves fail. The two chip notes were stored before, under the writer that
    // reports success.
    document->setWriter([](const std::filesystem::path&, const std::string&) { return false; });
    const ToothLabel t46 = label(46);
    layout->addWidget(new workspace::ToolbarToothNoteEditor(document, t46, [] {}), 0, Qt::AlignLeft);
    // The editor for tooth 46 already exists when this change meets the failing writer, so it can
    // show the failed state.
    document->upsert("Проверить ширину гребня", t46, std::nullopt);
    return onBackdrop(column);
}

// The empty last argument means that no extra step runs after the widget is created; the same
// holds for the other screens of this group.
QUOR_REGISTER_SCREEN("workspace-teeth-toolbar-note", QSize(380, 320), [] { return toolbarNote(); }, {});
QUOR_REGISTER_SCREEN("workspace-teeth-labels", QSize(640, 480), [] { return std::make_unique<LabelsPane>(); }, {});
QUOR_REGISTER_SCREEN("workspace-teeth-sheet", QSize(340, 460), [] {
    // The input is unsorted and holds tooth 11 twice, one label set by a user and one with a
    // confidence of 0.5, to show how the sheet treats each case.
    return sheet({label(21), label(11), label(48, FindingSource::user), label(11), label(36, FindingSource::model, 0.5)});
}, {});
QUOR_REGISTER_SCREEN("workspace-teeth-sheet-empty", QSize(340, 460), [] { return sheet({}); }, {});
QUOR_REGISTER_SCREEN("workspace-teeth-notes-panel", QSize(420, 420), [] { return notesPanel(); }, {});
QUOR_REGISTER_SCREEN("workspace-teeth-note-editor", QSize(320, 120), [] { return noteEditor(); }, {});

} // namespace
