#pragma once

#include "store/history.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>

class dialogs;
class QListView;
class QWidget;

// The archive's history on one editor: the last change made through any editor taken back,
// or the last one taken back made again, from Ctrl+Z and Ctrl+Shift+Z outside the text fields
// and from the record list's menu; what the editor says when a replay cannot be made.
class history_actions : public QObject {
    Q_OBJECT
public:
    // What a replay does on its window.
    struct window_steps {
        std::function<void()> list_all;                  // the list shows every record again
        std::function<void(const QString& path, const QString& trashed)> trash_again;
    };

    history_actions(QWidget* window, QListView* list, dialogs* ask, window_steps steps);

    void replay(store::direction way);

private:
    void show_menu(QPoint at);
    // Chooses the record with that id in the list, as a click on its row would.
    void choose_record(std::int64_t id);

    QWidget* window_;
    QListView* list_;
    dialogs* ask_;
    window_steps steps_;
};
