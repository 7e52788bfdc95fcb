#include "ui/widget_building.h"

#include "ui/record_rows.h"

#include <QFrame>
#include <QGridLayout>
#include <QListView>
#include <QStringListModel>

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
    // A list with no records yet has no row to measure: measure one on a list alike.
    QStringListModel sample({QStringLiteral("Xg")});
    QListView probe;
    probe.setFont(list->font());
    probe.setStyleSheet(list->styleSheet());
    probe.setUniformItemSizes(true);
    probe.setModel(&sample);
    list->ensurePolished();
    return rows * probe.sizeHintForRow(0) + 2 * list->frameWidth();
}
