#include "viewer/tick_source.h"

#include <QTimer>

namespace {

class timer_tick_source : public tick_source {
public:
    timer_tick_source()
    {
        timer_.setSingleShot(true);
        // A slideshow shows its pictures on the beat: a coarse timer may end a wait 5 % early or late.
        timer_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            if (on_tick)
                on_tick();
        });
    }
    void start(int ms) override { timer_.start(ms); }
    void stop() override { timer_.stop(); }
    bool active() const override { return timer_.isActive(); }
    int interval() const override { return timer_.interval(); }

private:
    QTimer timer_;
};

}  // namespace

std::unique_ptr<tick_source> timer_ticks()
{
    return std::make_unique<timer_tick_source>();
}
