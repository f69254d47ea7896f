// SPDX-License-Identifier: LicenseRef-Quor
#include "anatomymode/AnatomyModeView.h"

#include "anatomy/AnatomyLog.h"
#include "anatomymode/AnatomyView.h"
#include "anatomymode/WaitNote.h"
#include "ui/QuorBanner.h"
#include "volume/VolumeWorkCancellation.h"

#include <QtGui/QShowEvent>

namespace quor::anatomymode {

namespace {

// Takes a series from cache or build to a displayed workspace, with one refresh that decides which
// child widget is in front. Coming on screen starts either a texture request or a volume build
// followed by a texture request. The completion callbacks test the cancellation flag they
// captured, write the result fields and call that refresh. The same flag goes into the store's
// request, so cancelling it also drops an answer that arrives late.
constexpr char kPrefix[] = "[Anatomy] AnatomyModeView";

// The message is joined to the prefix without a separator, so callers begin theirs with a dot or a
// space, as in ".buildVolume START".
void log(const std::string& message)
{
    anatomy::anatomyLog(std::string(kPrefix) + message);
}

} // namespace

std::string AnatomyModeView::shortID(const std::string& seriesID)
{
    // The length test keeps the unsigned subtraction from wrapping: a 12-character id is cut from
    // index 2, one of 10 or fewer is returned whole.
    return seriesID.size() <= 10 ? seriesID : seriesID.substr(seriesID.size() - 10);
}

std::string AnatomyModeView::errorKindName(volume::VolumeBuilder::BuildError::Kind kind)
{
    using Kind = volume::VolumeBuilder::BuildError::Kind;
    // There is no default label, so a compiler can warn when a new kind lacks a name; the return
    // after the switch covers values outside the list.
    switch (kind) {
    case Kind::sliceDecodeFailed: return "sliceDecodeFailed";
    case Kind::empty: return "empty";
    case Kind::nonUniformSliceShape: return "nonUniformSliceShape";
    case Kind::unsupportedBitDepth: return "unsupportedBitDepth";
    case Kind::jpeg2000PrecisionUnsupported: return "jpeg2000PrecisionUnsupported";
    case Kind::insufficientMemory: return "insufficientMemory";
    case Kind::cancelled: return "cancelled";
    }
    return "unknown";
}

AnatomyModeView::AnatomyModeView(dicom::DicomSeriesPtr series, library::LibraryStore& store,
                                 desktop::UserDefaults* defaults, QWidget* parent)
    : QWidget(parent), m_series(std::move(series)), m_store(store), m_defaults(defaults)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAutoFillBackground(true);
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);
    // With no volume yet this puts up the progress block, so the first show already has content.
    refresh();
}

AnatomyModeView::~AnatomyModeView()
{
    // The completion callbacks capture this object and test the flag set here before they touch a
    // member.
    cancelTask();
}

void AnatomyModeView::setRendererActive(bool active)
{
    // Stored even without a workspace, because refresh() hands the value over when it creates one.
    m_rendererActive = active;
    if (m_workspace)
        m_workspace->setRendererActive(active);
}

void AnatomyModeView::setPillTrailing(double trailing)
{
    m_pillTrailing = trailing;
    if (m_workspace)
        m_workspace->setPillTrailing(trailing);
}

void AnatomyModeView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Spontaneous events come from the window system, for example on restoring a minimised window;
    // they neither start nor cancel a load.
    if (!event->spontaneous())
        appear();
}

void AnatomyModeView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // Leaving the screen cancels the recorded task; the handle stays recorded.
    if (!event->spontaneous() && m_task)
        m_task->cancel();
}

void AnatomyModeView::cancelTask()
{
    if (m_task)
        m_task->cancel();
}

void AnatomyModeView::appear()
{
    // Runs again on each return to the screen, so a build cancelled by leaving is requested anew
    // here unless the store has cached the volume meanwhile.
    const std::string& id = m_series->id();
    const library::LibraryStore::VolumePtr cached = m_store.cachedVolume(id);
    log(".onAppear series=" + shortID(id) + " cacheHas=" + (cached ? "true" : "false"));
    if (cached) {
        log(" using cached volume");
        m_volume = cached;
        m_volumeTex = m_store.cachedTexture(id);
        // The workspace is shown without waiting for this task: it is created with a null texture,
        // displays its own preparing note, and gets the texture through refresh().
        if (!m_volumeTex)
            startTextureTask();
        refresh();
        return;
    }
    log(" no cache → building volume");
    buildVolume();
}

void AnatomyModeView::startTextureTask()
{
    cancelTask();
    auto task = std::make_shared<volume::VolumeWorkCancellation>();
    m_task = task;
    m_store.volumeTexture(m_series, library::LibraryStore::requestFrom(this, task),
                          [this, task](library::LibraryStore::TexturePtr texture) {
                              // Tests the captured flag rather than m_task, which may by now
                              // belong to a newer request.
                              if (task->isCancelled())
                                  return;
                              m_volumeTex = texture;
                              m_textureFailed = texture == nullptr;
                              refresh();
                          });
}

void AnatomyModeView::buildVolume()
{
    // m_task holds one flag, so the earlier request must be cancelled before its handle is
    // replaced.
    cancelTask();
    auto task = std::make_shared<volume::VolumeWorkCancellation>();
    m_task = task;
    log(".buildVolume START seriesID=" + shortID(m_series->id()));
    m_store.volume(
        m_series, library::LibraryStore::requestFrom(this, task),
        [this, task](library::LibraryStore::VolumeResult result) {
            // Cancellation may show in our own flag or in the store's error. Neither is recorded
            // as a failure, so the progress block stays and the next show can start over.
            if (task->isCancelled() || (!result && result.error().isCancellation())) {
                log(".buildVolume CANCELLED");
                return;
            }
            if (!result) {
                // The kind only: the error's sentence may carry details of the files.
                log(".buildVolume FAIL: " + errorKindName(result.error().kind()));
                m_buildError = result.error().message();
                refresh();
                return;
            }
            const library::LibraryStore::VolumePtr volume = *result;
            // The second stage reuses the same flag, so one cancel covers both. The volume is
            // stored only together with the texture's outcome, which keeps the progress block in
            // front until both are known.
            m_store.volumeTexture(m_series, library::LibraryStore::requestFrom(this, task),
                                  [this, task, volume](library::LibraryStore::TexturePtr texture) {
                                      if (task->isCancelled())
                                          return;
                                      log(".buildVolume OK cols=" + std::to_string(volume->cols) +
                                          " rows=" + std::to_string(volume->rows) +
                                          " slices=" + std::to_string(volume->slices) +
                                          " texOK=" + (texture ? "true" : "false"));
                                      m_volume = volume;
                                      m_volumeTex = texture;
                                      m_textureFailed = texture == nullptr;
                                      refresh();
                                  });
        },
        [this](std::int64_t done, std::int64_t total) { setProgress(done, total); });
}

void AnatomyModeView::setProgress(std::int64_t done, std::int64_t total)
{
    // A total below one gives 0 instead of a division by zero; 30 of 120 gives 0.25. The value is
    // kept for a block that is created later.
    m_buildProgress = total >= 1 ? static_cast<double>(done) / static_cast<double>(total) : 0.0;
    if (m_progressBlock)
        m_progressBlock->setFraction(m_buildProgress);
}

void AnatomyModeView::refresh()
{
    QWidget* next = nullptr;
    // A build error takes precedence over a texture failure.
    const std::optional<std::string> failure =
        m_buildError ? m_buildError
                     : (m_textureFailed ? std::optional<std::string>(textureFailedText) : std::nullopt);
    if (failure) {
        // The accessible name doubles as the record of the sentence on display, so the note is
        // rebuilt only when the text changes.
        if (!m_note || m_note->accessibleName() != QString::fromStdString(*failure)) {
            delete m_note;
            m_note = new ui::QuorFailureNote(QString::fromStdString(*failure), this);
            m_note->setAccessibleName(QString::fromStdString(*failure));
        }
        next = m_note;
    } else if (!m_volume) {
        if (!m_progressBlock)
            m_progressBlock = new WaitNote(QString::fromUtf8(buildingText), m_buildProgress, this);
        next = m_progressBlock;
    } else {
        if (!m_workspace) {
            m_workspace = new AnatomyView(m_volume, m_volumeTex, m_series->id(), m_store, m_defaults, this);
            m_workspace->setPillTrailing(m_pillTrailing);
            m_workspace->setRendererActive(m_rendererActive);
        } else {
            m_workspace->setVolumeTexture(m_volumeTex);
        }
        next = m_workspace;
    }
    // A failure replaces the workspace for good; the workspace itself is not torn down.
    for (QWidget* child : {static_cast<QWidget*>(m_note), static_cast<QWidget*>(m_progressBlock),
                           static_cast<QWidget*>(m_workspace)})
        if (child && child != next)
            child->hide();
    // Only the front widget follows resizes; the others get their geometry here when they next
    // come to the front.
    m_shown = next;
    if (next) {
        next->setGeometry(rect());
        next->show();
        next->raise();
    }
}

void AnatomyModeView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_shown)
        m_shown->setGeometry(rect());
}

} // namespace quor::anatomymode
