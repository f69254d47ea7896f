// SPDX-License-Identifier: LicenseRef-Quor
// The exocad page view over a small stand-in page: a drawn canvas, and a toolbar and
// menu that the view hides.
#include "ScreenRegistry.h"

#include "scanlibrary/ExocadHTMLView.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QVBoxLayout>

#include <fstream>

namespace quor::screens {
namespace {

class ExocadPageScreen : public QWidget {
public:
    ExocadPageScreen()
    {
        // QtWebEngine's sandbox refuses to start as root, as on the build machines.
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
        const std::filesystem::path page = m_folder.filePath(QStringLiteral("scene.html")).toStdString();
        std::ofstream(page) << R"(<html><head><title>exocad</title></head><body>
<div class="toolbar">Панель инструментов экспорта</div><div id="mainMenu">Меню</div>
<canvas id="c" width="900" height="560"></canvas>
<script>
var g = document.getElementById('c').getContext('2d');
var grad = g.createRadialGradient(450, 280, 20, 450, 280, 260);
grad.addColorStop(0, '#f3ead8'); grad.addColorStop(1, '#9c8f7a');
g.fillStyle = grad;
g.beginPath(); g.ellipse(450, 300, 300, 190, 0, Math.PI, 2 * Math.PI); g.lineTo(750, 330);
g.ellipse(450, 330, 250, 140, 0, 0, Math.PI, true); g.closePath(); g.fill();
for (var i = 0; i < 10; ++i) { g.fillStyle = '#fbf7ee'; g.beginPath();
  var a = Math.PI + (i + 0.5) * Math.PI / 10; g.ellipse(450 + 270 * Math.cos(a), 300 + 165 * Math.sin(a), 26, 20, a, 0, 2 * Math.PI); g.fill(); }
</script></body></html>)";
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(new scanlibrary::ExocadHTMLView(page, m_controller));
    }

private:
    QTemporaryDir m_folder;
    scanlibrary::ExocadHTMLController m_controller;
};

} // namespace

QUOR_REGISTER_SCREEN("exocad-page", QSize(900, 560), [] { return std::make_unique<ExocadPageScreen>(); },
                     [](QWidget&) {
                         // The page loads and draws on its own threads.
                         QElapsedTimer timer;
                         timer.start();
                         while (timer.elapsed() < 3000)
                             QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
                     });

} // namespace quor::screens
