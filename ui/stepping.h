#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

class QLabel;
class QPushButton;

// "2(5)": picture p of n.
QString position_text(int p, int n);

// The pictures one key from position p can reach, the likeliest first: the next, the one
// before, then the first and the last (Home and End). They are decoded ahead.
QStringList neighbours_of(const QStringList& pictures, int p);

// What the counter and the two step buttons show. A button with a target steps there when
// pressed; an enabled button without one (before any record is chosen) does nothing.
struct step_state {
    QString counter;
    bool back_enabled = true;
    bool next_enabled = true;
    int back_target = 0;  // 0: none
    int next_target = 0;

    bool operator==(const step_state&) const = default;
};

// Before any record is chosen: "Images", both buttons look enabled and do nothing.
step_state no_record_state();
// After a form reset: "Images", both disabled.
step_state reset_state();
// At picture p of n: Back enabled exactly when p > 1 (target p - 1), Next exactly when p < n.
step_state position_state(int p, int n);

// The counter and the Back and Next buttons of one window, kept to a step_state.
class step_controls : public QObject {
    Q_OBJECT
public:
    step_controls(QPushButton* back, QLabel* counter, QPushButton* next, QObject* parent);

    void show(const step_state& state);
    // Changes the counter alone; the buttons keep their targets.
    void show_counter(const QString& text);
    const step_state& state() const { return state_; }

signals:
    // A press on a button that holds a target.
    void step_to(int position);

private:
    QPointer<QPushButton> back_;
    QPointer<QLabel> counter_;
    QPointer<QPushButton> next_;
    step_state state_;
};
