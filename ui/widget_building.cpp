#include "ui/widget_building.h"

#include "ui/record_rows.h"

#include <QFrame>
#include <QGridLayout>
#include <QListView>
#include <QStyle>
#include <QStyleOptionViewItem>

QFrame* coloured_frame(const char* name, QWidget* parent, const QString& colour)
{
    auto* frame = new QFrame(parent);
    frame->setObjectName(QString::fromLatin1(name));
    if (!colour.isEmpty())
        frame->setStyleSheet(QStringLiteral("QFrame#%1 { background-color: %2; border: none; }")
                                 .arg(QString::fromLatin1(name), colour));
    return frame;
}

QGridLayout* tight_grid(QWidget* parent, int pad_x, int pad_y)
{
    auto* grid = new QGridLayout(parent);
    grid->setContentsMargins(pad_x, pad_y, pad_x, pad_y);
    grid->setSpacing(0);
    return grid;
}

void place(QGridLayout* grid, QWidget* widget, int row, int column, int pad_x, int pad_y, int row_span,
           int column_span, Qt::Alignment align)
{
    auto* cell = new QWidget(widget->parentWidget());
    tight_grid(cell, pad_x, pad_y)->addWidget(widget, 0, 0);
    grid->addWidget(cell, row, column, row_span, column_span, align);
}

QListView* record_list(const char* name, record_list_model* model, QWidget* parent)
{
    auto* list = new QListView(parent);
    list->setObjectName(QString::fromLatin1(name));
    list->setModel(model);
    list->setUniformItemSizes(true);
    list->setTextElideMode(Qt::ElideNone);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setStyleSheet(QStringLiteral("QListView { background-color: #333; color: #ccc; }"));
    return list;
}

int list_height_for_rows(QListView* list, int rows)
{
    // A list with no records yet has no row to measure. A row is one line of text as the
    // delegate lays it out: the style sizes it from the font's metrics and its own margins,
    // asked here as the delegate asks it, without a widget made and thrown away for it (that
    // would hand a just-closed window's memory back to the system to fault in again).
    list->ensurePolished();
    QStyleOptionViewItem row;
    row.initFrom(list);
    row.font = list->font();
    row.fontMetrics = QFontMetrics(row.font);
    row.text = QStringLiteral("Xg");
    row.features = QStyleOptionViewItem::HasDisplay;
    row.textElideMode = list->textElideMode();
    row.displayAlignment = Qt::AlignLeft | Qt::AlignVCenter;
    row.decorationSize = list->iconSize();
    row.viewItemPosition = QStyleOptionViewItem::OnlyOne;
    row.widget = list;
    const int row_height = list->style()->sizeFromContents(QStyle::CT_ItemViewItem, &row, QSize(), list).height();
    return rows * row_height + 2 * list->frameWidth();
}
