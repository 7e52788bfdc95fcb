#pragma once

#include "editor/record_form.h"

#include <QSize>
#include <QString>
#include <QStringList>

class picture_label;
class record_list_model;
class row_choice;
class search_entry;
class step_controls;
class text_box;
class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class QWidget;

// The box the editor fits a picture into, and what it shows with no record chosen: after Clear,
// and after a click in the search field.
inline constexpr QSize editor_picture_box{468, 317};
inline const QString editor_select_picture = QStringLiteral("./image/4_text_select.JPG");
inline const QString editor_search_picture = QStringLiteral("./image/moon.1.2.jpg");
inline const QString editor_search_words = QStringLiteral("Search by the title or date");

// The editor's widgets, children of its window, each named for tests and screen readers.
struct editor_widgets {
    picture_label* image_label_admin = nullptr;
    QPushButton* button_before_admin = nullptr;
    QLabel* label_number_image_admin = nullptr;
    QPushButton* button_next_admin = nullptr;
    step_controls* steps = nullptr;
    text_box* textbox_admin = nullptr;
    QLineEdit* entry_title_admin = nullptr;
    QLineEdit* entry_date_admin = nullptr;
    search_entry* entry_search_admin = nullptr;
    QListView* listbox_list_record_admin = nullptr;
    record_list_model* rows = nullptr;
    row_choice* row_chosen = nullptr;
    QLineEdit* entry_images_admin = nullptr;
    QLineEdit* entry_image_admin = nullptr;

    // What the date, title and description widgets hold now.
    form_texts texts() const;
    // Fits the file into the picture box; the neighbours, if given, are decoded ahead.
    void show_picture(const QString& path, const QStringList& neighbours = {}) const;
    // Picture q of n shown, with its counter, its steps and its path.
    void show_at(const picture_list& pictures, int q, const QStringList& beside) const;
    // An imported picture's path put first in the all-pictures entry and shown as the picture's.
    void put_first(const QString& path) const;
    // The two picture entries and the search field emptied, the steps reset, picture shown.
    void reset(const QString& picture) const;
};

// The panel's buttons beside the picture, by object name, in the order Tab reaches them.
inline constexpr const char* editor_panel_buttons[] = {
    "before_button",           "next_button",          "button_add_image_admin", "button_insert_record_admin",
    "button_update_image_admin", "button_list_records_admin", "button_remove_record_admin",
    "button_remove_image_admin", "button_clear_entry_admin",  "button_close_window_admin"};

// Lays the editor's widgets out in the window's grid, names them for screen readers and sets
// the order Tab reads them in. The window connects them to its handlers.
editor_widgets lay_out_editor(QWidget* window);
