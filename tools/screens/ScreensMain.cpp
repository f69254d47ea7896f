// SPDX-License-Identifier: LicenseRef-Quor
// Renders every registered screen (or those whose name contains the first argument)
// into PNG files: quor_screens [FILTER] [--out DIR].
#include "ScreenRegistry.h"

#include "render/AdaptiveRenderScale.h"
#include "shell/ProgramStart.h"
#include "view3d/Volume3DFrames.h"
#include "view3d/Volume3DModel.h"
#include "view3d/Volume3DView.h"

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtGui/QPixmap>
#include <QtWidgets/QApplication>

#include <cstdio>

namespace {

void settle(int milliseconds)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < milliseconds)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
}

/// Whether every 3-D pane below `widget` shows its settled look: no camera animation runs
/// and the pane draws at full scale again. While the camera turns, frames are drawn small
/// and stretched, and the full-scale frame follows a pause; a grab before it showed
/// whichever small frame the timing of that run gave.
bool volumePanesSettled(QWidget& widget)
{
    for (quor::view3d::Volume3DView* pane : widget.findChildren<quor::view3d::Volume3DView*>()) {
        if (!pane->isVisible())
            continue;
        quor::view3d::Volume3DModel& model = pane->model();
        quor::view3d::Volume3DFrames& frames = pane->frames();
        if (model.presetAnimation().isRunning() || model.framingAnimation().isRunning() ||
            frames.scaler().isMoving() || frames.renderScale() < 1.0)
            return false;
    }
    return true;
}

/// Lets the 3-D panes below `widget` settle, for at most `limitMS`; screens without one
/// do not wait. The grab then waits for the full-scale frame under way, or draws it.
void settleVolumePanes(QWidget& widget, int limitMS)
{
    QElapsedTimer timer;
    timer.start();
    while (!volumePanesSettled(widget) && timer.elapsed() < limitMS)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication application(argc, argv);
    // The program's own language and formats (dates, Qt's buttons), so a screen shows what
    // the clinician sees rather than the build machine's locale.
    quor::shell::installRussianInterface(application);
    QString filter;
    QString outDir = QStringLiteral("build/screens");
    const QStringList arguments = QApplication::arguments();
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        if (arguments[i] == QStringLiteral("--out") && i + 1 < arguments.size())
            outDir = arguments[++i];
        else
            filter = arguments[i];
    }
    QDir().mkpath(outDir);
    int written = 0;
    int failed = 0;
    for (const auto& screen : quor::screens::registeredScreens()) {
        const QString name = QString::fromStdString(screen.name);
        if (!filter.isEmpty() && !name.contains(filter))
            continue;
        std::unique_ptr<QWidget> widget = screen.make();
        if (!widget) {
            std::fprintf(stderr, "screens: %s made no widget\n", screen.name.c_str());
            ++failed;
            continue;
        }
        widget->resize(screen.size);
        widget->show();
        settle(300);
        if (screen.prepare) {
            screen.prepare(*widget);
            settle(300);
        }
        settleVolumePanes(*widget, 5000);
        const QString path = outDir + QLatin1Char('/') + name + QStringLiteral(".png");
        if (widget->window()->grab().save(path)) {
            std::printf("screens: %s\n", qPrintable(path));
            ++written;
        } else {
            std::fprintf(stderr, "screens: could not write %s\n", qPrintable(path));
            ++failed;
        }
        widget->close();
    }
    std::printf("screens: %d written, %d failed\n", written, failed);
    return failed == 0 ? 0 : 1;
}
