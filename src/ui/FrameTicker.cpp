// SPDX-License-Identifier: LicenseRef-Quor
#include "ui/FrameTicker.h"

#include <QtCore/QElapsedTimer>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtGui/QWindow>
#include <QtWidgets/QWidget>

#include <algorithm>
#include <cmath>

namespace quor::ui {
namespace {

double monotonicSeconds()
{
    static QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return static_cast<double>(clock.nsecsElapsed()) * 1e-9;
}

} // namespace

FrameTicker::FrameTicker(QWidget* host, QObject* parent) : FrameTicker(DisplayRate{}, monotonicSeconds, parent)
{
    host_ = host;
    displayRate_ = [this] { return hostDisplayRate(); };
}

FrameTicker::FrameTicker(DisplayRate displayRate, Clock clock, QObject* parent)
    : QObject(parent), displayRate_(std::move(displayRate)), clock_(std::move(clock))
{
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &FrameTicker::tick);
}

std::optional<double> FrameTicker::hostDisplayRate() const
{
    const QScreen* screen = nullptr;
    if (host_ && host_->window()->windowHandle())
        screen = host_->window()->windowHandle()->screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen && !QGuiApplication::screens().isEmpty())
        screen = QGuiApplication::screens().front();
    if (!screen)
        return std::nullopt;
    return screen->refreshRate();
}

void FrameTicker::start(FrameCallback onFrame)
{
    onFrame_ = std::move(onFrame);
    if (timer_.isActive())
        return;
    const std::optional<double> rate = displayRate_ ? displayRate_() : std::nullopt;
    if (!rate)
        return;
    const double hz = *rate > 1.0 ? *rate : 60.0;
    nominalSeconds_ = 1.0 / hz;
    last_ = 0.0;
    timer_.start(std::max(1, static_cast<int>(std::lround(1000.0 / hz))));
}

void FrameTicker::stop()
{
    timer_.stop();
    onFrame_ = nullptr;
}

float FrameTicker::frameStep(double last, double now, double nominalSeconds)
{
    if (last > 0.0)
        return std::min(static_cast<float>(now - last), maxFrameSeconds);
    return static_cast<float>(nominalSeconds);
}

void FrameTicker::tick()
{
    const double now = clock_();
    const float dt = frameStep(last_, now, nominalSeconds_);
    last_ = now;
    if (onFrame_) {
        const FrameCallback callback = onFrame_; // the callback may stop or restart the ticker
        callback(dt);
    }
}

} // namespace quor::ui
