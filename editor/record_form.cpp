#include "editor/record_form.h"

#include <memory>

void record_form::choose(const archive_record& record, QStringList beside)
{
    chosen_ = record;
    beside_ = std::move(beside);
    pictures_ = read_picture_list(record.picture);
}

QString record_form::title(const form_texts& now) const
{
    return now.title + title_rest_;
}

QString record_form::description(const form_texts& now) const
{
    // The box's raw text ends its paragraphs with the separator that the stored text
    // writes as a line feed.
    QString text = now.description;
    text.replace(QChar::ParagraphSeparator, u'\n');
    return text + description_rest_;
}

stored_fields record_form::fields_to_write(const form_texts& now, const QString& picture) const
{
    const stored_fields read = fields_as_read(*chosen_);
    const bool description_untouched = now.description == description_as_filled_;
    const QString whole_title = title(now);
    return {now.date == chosen_->date ? read[0] : stored_value::text(now.date),
            whole_title == chosen_->title ? read[1] : stored_value::text(whole_title),
            description_untouched ? read[2] : stored_value::text(description(now)),
            picture == chosen_->picture ? read[3] : stored_value::text(picture)};
}

void record_form::follow_write(const stored_fields& written, const form_texts& now, const QString& picture)
{
    // A field written as it was read keeps its text; the others hold the form's text.
    const stored_fields read = fields_as_read(*chosen_);
    if (written[0] != read[0])
        chosen_->date = now.date;
    if (written[1] != read[1])
        chosen_->title = title(now);
    if (written[2] != read[2]) {
        chosen_->content = description(now);
        description_as_filled_ = now.description;
    }
    chosen_->picture = picture;
    // Only a row read with odd values can have written one back; the rest hold plain texts.
    if (chosen_->as_stored)
        chosen_->as_stored = std::make_shared<const stored_fields>(written);
    pictures_ = read_picture_list(picture);
}
