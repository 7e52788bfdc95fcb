/*
 * Waits for pictures and reads or clicks record lists for tests. Titles come from the model, and
 * clicks go to the viewport at the centre of a row's rectangle. A wait that runs out or an unknown
 * title ends the program.
 */
#include "tests/testing/widgets.h"

#include "ui/picture_label.h"
#include "ui/record_rows.h"

#include <QTest>

namespace {

const record_list_model* records_of(const QListView* list)
{
    // The cast is unchecked: the list's model must be a record_list_model.
    return static_cast<const record_list_model*>(list->model());
}

void click_at(QListView* list, int row)
{
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(row, 0)).center());
}

}  // namespace

picture_label* settled(picture_label* label)
{
    if (!QTest::qWaitFor([label] { return !label->waiting(); }, 20000))
        qFatal("the picture for %s never came", qPrintable(label->objectName()));
    return label;
}

QStringList list_titles(const QListView* list)
{
    QStringList titles;
    const record_selection& records = records_of(list)->records();
    for (std::size_t i = 0; i < records.size(); ++i)
        titles << records.title(i);
    return titles;
}

void click_row(QListView* list, const QString& title)
{
    const int row = static_cast<int>(list_titles(list).indexOf(title));
    if (row < 0)
        qFatal("no row titled %s", qPrintable(title));
    click_at(list, row);
}

void click_first_row(QListView* list)
{
    // Clearing first makes the click change the selection even if row 0 was already selected.
    list->selectionModel()->clearSelection();
    click_at(list, 0);
}
