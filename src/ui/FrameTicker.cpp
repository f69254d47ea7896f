// SPDX-License-Identifier: LicenseRef-Quor
#include "ui/FrameTicker.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QTimer>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtGui/QWindow>
#include <QtWidgets/QWidget>

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

namespace quor::ui {
namespace {

// Steps frame callbacks from one precise timer per window. start asks for the display rate, finds
// or makes the window's FrameClock and registers tick with it; on each timeout the clock calls its
// tickers, and tick passes the time since the previous frame to the callback. stop and the
// destructor take the ticker off, and the timer halts with the last one. All of it shares one
// registry of clocks keyed by window.
double monotonicSeconds()
{
    static QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return static_cast<double>(clock.nsecsElapsed()) * 1e-9;
}

/// The one timer of a window (or of the windowless tickers) that all its running tickers
/// step on. It lives as long as its window (the windowless one as long as the
/// application object, so nothing outlives the run) and runs only while a ticker is on it.
class FrameClock final : public QObject {
public:
    static FrameClock* forWindow(QWindow* window)
    {
        auto& clocks = registry();
        const auto it = clocks.find(window);
        if (it != clocks.end())
            return it->second;
        auto* clock = new FrameClock(window);
        clocks.emplace(window, clock);
        return clock;
    }

    // The entry must go with the clock: a later window could get the same address, and forWindow
    // would hand out a deleted clock.
    ~FrameClock() override { registry().erase(window_); }

    /// Adds a ticker; the first one starts the timer at its interval.
    void add(const QObject* ticker, int intervalMs, std::function<void()> tick)
    {
        tickers_.push_back({ticker, std::move(tick)});
        // A running timer keeps its interval, so a ticker that joins with a different one steps at
        // the pace already set.
        if (!timer_.isActive())
            timer_.start(intervalMs);
    }

    void remove(const QObject* ticker)
    {
        std::erase_if(tickers_, [ticker](const Entry& e) { return e.ticker == ticker; });
        if (tickers_.empty())
            timer_.stop();
    }


private:
    struct Entry {
        const QObject* ticker;
        std::function<void()> tick;
    };

    explicit FrameClock(QWindow* window)
        : QObject(window ? static_cast<QObject*>(window) : QCoreApplication::instance()), window_(window)
    {
        timer_.setTimerType(Qt::PreciseTimer);
        connect(&timer_, &QTimer::timeout, this, [this] {
            // A tick may stop or start tickers: step the ones present now, if still there.
            const std::vector<Entry> now = tickers_;
            // The copied entry also keeps its function alive while it runs, even if the ticker
            // removes itself during the call.
            for (const Entry& e : now) {
                const bool present =
                    std::any_of(tickers_.begin(), tickers_.end(), [&](const Entry& t) { return t.ticker == e.ticker; });
                if (present)
                    e.tick();
            }
        });
    }

    static std::map<QWindow*, FrameClock*>& registry()
    {
        static std::map<QWindow*, FrameClock*> clocks;
        return clocks;
    }

    QWindow* window_;
    QTimer timer_;
    std::vector<Entry> tickers_;
};

} // namespace

FrameTicker::FrameTicker(QWidget* host, QObject* parent) : FrameTicker(DisplayRate{}, monotonicSeconds, parent)
{
    host_ = host;
    // Asked on start and not here, so a ticker made before its window exists, or whose window has
    // moved, gets the screen it is on by then.
    displayRate_ = [this] { return hostDisplayRate(); };
}

FrameTicker::FrameTicker(DisplayRate displayRate, Clock clock, QObject* parent)
    : QObject(parent), displayRate_(std::move(displayRate)), clock_(std::move(clock))
{
}

FrameTicker::~FrameTicker()
{
    if (auto* clock = static_cast<FrameClock*>(frameClock_.data()))
        clock->remove(this);
}

std::optional<double> FrameTicker::hostDisplayRate() const
{
    const QScreen* screen = nullptr;
    // windowHandle is null until the native window is created; the primary screen's rate serves
    // until then.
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
    // On a ticker that is already running, start only swaps the callback: its rate and the time of
    // its last frame stay.
    onFrame_ = std::move(onFrame);
    if (frameClock_)
        return;
    const std::optional<double> rate = displayRate_ ? displayRate_() : std::nullopt;
    // With no screen the callback is kept but nothing ticks; a later start asks for the rate
    // again.
    if (!rate)
        return;
    const double hz = *rate > 1.0 ? *rate : 60.0;
    nominalSeconds_ = 1.0 / hz;
    // Zero marks that there is no previous frame, so the pause between stop and start is not
    // counted as frame time.
    last_ = 0.0;
    QWindow* window = host_ ? host_->window()->windowHandle() : nullptr;
    auto* clock = FrameClock::forWindow(window);
    // Whole milliseconds: 60 Hz gives 16.67, rounded to 17, and 144 Hz gives 7. Rates above 2000
    // Hz would round to 0, which the lower limit of 1 prevents.
    clock->add(this, std::max(1, static_cast<int>(std::lround(1000.0 / hz))), [this] { tick(); });
    frameClock_ = clock;
}

void FrameTicker::stop()
{
    if (auto* clock = static_cast<FrameClock*>(frameClock_.data()))
        clock->remove(this);
    frameClock_ = nullptr;
    onFrame_ = nullptr;
}

float FrameTicker::frameStep(double last, double now, double nominalSeconds)
{
    // Subtracted as double and only then narrowed, so a small step keeps its precision late in a
    // long run. A stall is cut to maxFrameSeconds; the first frame takes the nominal length, about
    // 0.0167 at 60 Hz.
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
