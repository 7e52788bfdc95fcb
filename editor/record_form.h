#pragma once

#include "store/archive_record.h"

#include <QString>
#include <QStringList>

#include <optional>

// What the form's text widgets hold at a write.
struct form_texts {
    QString date;         // the date entry's text
    QString title;        // the title entry's text
    QString description;  // the description box's raw text (non-breaking spaces kept)
};

// One editor's form apart from its widgets: the record chosen in its list as it was read, the
// pictures it steps through, the pictures imported and not yet stored, and the rest of a long
// title or description that the widgets were not given. A field the user left as it was read
// goes back exactly as it was read.
class record_form {
public:
    const std::optional<archive_record>& chosen() const { return chosen_; }
    // The record chosen in the list; beside are the first pictures of the rows next to it,
    // decoded ahead.
    void choose(const archive_record& record, QStringList beside);

    // The chosen record's pictures, in order, as the steps go through them.
    const picture_list& pictures() const { return pictures_; }
    void reread_pictures() { pictures_ = read_picture_list(chosen_->picture); }
    void swap_pictures(qsizetype i, qsizetype j) { pictures_.swapItemsAt(i, j); }
    const QStringList& beside() const { return beside_; }

    // Pictures imported through this form and not yet saved with a record.
    const picture_list& imported() const { return imported_; }
    void add_imported(const QString& path) { imported_.append(path); }
    void forget_imported() { imported_.clear(); }

    // What the text widgets were given of a long text, and what they were not.
    void title_shown(QString rest) { title_rest_ = std::move(rest); }
    void description_shown(QString rest) { description_rest_ = std::move(rest); }
    // The description box's raw text right after it was filled from the chosen record: while
    // the box still holds it, a write gives the stored description back as it was read.
    void description_filled(QString raw) { description_as_filled_ = std::move(raw); }
    // The title and the description as the form writes them: what the widget holds, then
    // the rest that it was not given.
    QString title(const form_texts& now) const;
    QString description(const form_texts& now) const;

    // The fields this form writes for the chosen record.
    stored_fields fields_to_write(const form_texts& now, const QString& picture) const;
    // After a write for the chosen record, the form's copy holds what was written.
    void follow_write(const stored_fields& written, const form_texts& now, const QString& picture);

private:
    std::optional<archive_record> chosen_;
    picture_list pictures_;
    QStringList beside_;
    picture_list imported_;
    QString title_rest_;
    QString description_rest_;
    // The description box's raw text right after it was filled from the chosen record.
    QString description_as_filled_;
};
