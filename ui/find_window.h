#pragma once

#include "store/find_index.h"
#include "ui/app_context.h"

#include <QAbstractListModel>
#include <QWidget>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

class QLabel;
class QLineEdit;
class QListView;
class QProgressBar;
class QPushButton;

// Ctrl+F anywhere in the window opens "Find in the archive" over it; a record chosen there is
// handed to choose. Returns the shortcut.
QObject* add_find_shortcut(QWidget* window, app_context context, std::function<void(std::int64_t)> choose);

// The records found by words, as rows of a list: the title, the date and the words around the
// match, the matched words marked.
class found_model : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    void show_found(std::vector<store::found_record> found);
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    std::int64_t id_at(int row) const { return found_[static_cast<std::size_t>(row)].id; }

private:
    std::vector<store::found_record> found_;
};

// A found row's text with the marked words in bold, the rest escaped, for the list to draw.
QString found_row_html(const store::found_record& found);
// What a screen reader is told of a found row: the title, the date and the words, unmarked.
QString found_row_spoken(const store::found_record& found);

// "Find in the archive": searches the titles and descriptions by their words as the person
// types, and tells the record chosen (Enter, a click) to the window it was opened from.
// A missing or stale index is built first, off the GUI thread, with its progress and Cancel.
class find_window : public QWidget {
    Q_OBJECT
public:
    find_window(app_context context, QWidget* opened_from);
    ~find_window() override;

    // For tests: whether the index is being built.
    bool building() const { return builder_.joinable(); }

signals:
    void record_chosen(std::int64_t id);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build_widgets();
    void start_build();
    void build_ended(bool built, const QString& failure);
    void search();
    void choose();
    void cancel_build();

    app_context context_;
    QLineEdit* entry_find = nullptr;
    QListView* listbox_find = nullptr;
    QLabel* label_find_status = nullptr;
    QProgressBar* progress_find = nullptr;
    QPushButton* button_cancel_find = nullptr;
    found_model* found_ = nullptr;

    std::thread builder_;
    // The builder's end is told through the event loop; the window waits for it when closed.
    std::atomic<bool> cancel_{false};
};
