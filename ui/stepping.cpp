/*
 * Turns a position among pictures into the counter text and the state of the two step buttons, and
 * keeps the widgets to it. The free functions build a step_state; show stores and applies it, and
 * a click then takes its target from the stored state and emits step_to. The click itself changes
 * no widget here: the display moves on when show is called again.
 */
#include "ui/stepping.h"

#include <QLabel>
#include <QPushButton>

QString position_text(int p, int n)
{
    return QStringLiteral("%1(%2)").arg(p).arg(n);
}

QStringList neighbours_of(const QStringList& pictures, int p)
{
    QStringList reachable;
    const auto add = [&](int q) {
        if (q >= 1 && q <= pictures.size() && q != p && !reachable.contains(pictures[q - 1]))
            reachable << pictures[q - 1];
    };
    // With five pictures and p = 2 this gives pictures 3, 1 and 5: the second add of 1 is dropped
    // as a duplicate, and positions outside the list are skipped.
    add(p + 1);
    add(p - 1);
    add(1);
    add(static_cast<int>(pictures.size()));
    return reachable;
}

step_state no_record_state()
{
    return {QStringLiteral("Images"), true, true, 0, 0};
}

step_state reset_state()
{
    return {QStringLiteral("Images"), false, false, 0, 0};
}

step_state position_state(int p, int n)
{
    step_state state{position_text(p, n), p > 1, p < n, 0, 0};
    if (state.back_enabled)
        state.back_target = p - 1;
    if (state.next_enabled)
        state.next_target = p + 1;
    return state;
}

step_controls::step_controls(QPushButton* back, QLabel* counter, QPushButton* next, QObject* parent)
    : QObject(parent), back_(back), counter_(counter), next_(next)
{
    connect(back, &QPushButton::clicked, this, [this] {
        if (state_.back_enabled && state_.back_target > 0)
            emit step_to(state_.back_target);
    });
    connect(next, &QPushButton::clicked, this, [this] {
        if (state_.next_enabled && state_.next_target > 0)
            emit step_to(state_.next_target);
    });
    show(no_record_state());
}

void step_controls::show(const step_state& state)
{
    state_ = state;
    // A focused button that is disabled hands the focus to the next control in the tab order:
    // an entry, whose text the next key would replace. So the focus goes first to the other
    // step button, or to the window when that one is disabled too.
    QWidget* focused = back_->window()->focusWidget();
    QPushButton* losing = nullptr;
    if (focused == back_ && !state.back_enabled)
        losing = back_;
    else if (focused == next_ && !state.next_enabled)
        losing = next_;
    // The button about to lose the focus stays enabled here and is disabled only after heir has
    // been given it. The other button already has its new state, so isEnabled can decide the heir.
    back_->setEnabled(state.back_enabled || losing == back_);
    next_->setEnabled(state.next_enabled || losing == next_);
    if (losing) {
        QPushButton* other = losing == back_ ? next_.data() : back_.data();
        QWidget* heir = other->isEnabled() ? static_cast<QWidget*>(other) : losing->window();
        heir->setFocus(Qt::OtherFocusReason);
        losing->setEnabled(false);
    }
    counter_->setText(state.counter);
}

void step_controls::show_counter(const QString& text)
{
    state_.counter = text;
    counter_->setText(text);
}
