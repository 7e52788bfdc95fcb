/*
 * Finds records by their words in a window of its own: each change of the entry runs a search on
 * the GUI thread, and the rows go through found_model to a delegate that draws them as HTML. When
 * the index is not current a thread builds it first and reports back through queued calls, so the
 * widgets are touched on the GUI thread alone. A joinable builder_ stands for a build in progress:
 * search does nothing until build_ended has joined it, and runs again then. A chosen row goes out
 * as record_chosen, which add_find_shortcut hands to its caller.
 */
#include "ui/find_window.h"

#include "ui/accessibility.h"
#include "ui/centring.h"
#include "ui/dialogs.h"
#include "ui/handler_guard.h"

#include <QAbstractTextDocumentLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QStyledItemDelegate>
#include <QTextDocument>
#include <QVBoxLayout>

#include <cstdio>

namespace {

const QString window_title = QStringLiteral("Find in the archive");
const QString building_text = QStringLiteral("Preparing the index of words…");
const QString too_broad_text = QStringLiteral("These words are in too many records; add a word.");
const QString newest_text = QStringLiteral("Many records hold these words: the newest are shown; add a word to rank them.");
const QString nothing_found_text = QStringLiteral("No record holds these words.");

// Draws a found row from its HTML: the title and date, then the words with the matches bold.
class found_delegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyleOptionViewItem item = option;
        initStyleOption(&item, index);
        const QString html = index.data(Qt::UserRole).toString();
        // With its text emptied the item still gets its background and selection from the style;
        // the HTML is then painted over them.
        item.text.clear();
        item.widget->style()->drawControl(QStyle::CE_ItemViewItem, &item, painter, item.widget);
        QTextDocument document;
        document.setDefaultFont(item.font);
        document.setDocumentMargin(2);
        document.setHtml(html);
        document.setTextWidth(item.rect.width());
        QAbstractTextDocumentLayout::PaintContext context;
        context.palette = item.palette;
        // HTML text with no colour of its own takes the palette's Text role, so on a selected row
        // that role is given the highlighted text's colour.
        const bool selected = item.state & QStyle::State_Selected;
        context.palette.setColor(QPalette::Text, item.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
        painter->save();
        painter->translate(item.rect.topLeft());
        // The painter now starts at the row's corner, so the clip is moved there too. Without it a
        // text that wraps to more lines than the row holds would run into its neighbours.
        painter->setClipRect(item.rect.translated(-item.rect.topLeft()));
        document.documentLayout()->draw(painter, context);
        painter->restore();
    }

    // The height depends on the font alone, as setUniformItemSizes needs: with a font 16 pixels
    // high each row takes 2 * 16 + 6 = 38.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override
    {
        // Two lines: the title and date, and the words around the match.
        return {option.rect.width(), 2 * option.fontMetrics.height() + 6};
    }
};

// Text gathers in plain and is escaped before it joins the HTML, so a "<" in a record shows as a
// character and the bold tags added at the marks are the only markup.
QString marked_html(const QString& snippet)
{
    QString html;
    QString plain;
    const auto flush = [&] {
        html += plain.toHtmlEscaped();
        plain.clear();
    };
    for (QChar c : snippet) {
        if (c == store::found_mark_start) {
            flush();
            html += QStringLiteral("<b>");
        } else if (c == store::found_mark_end) {
            flush();
            html += QStringLiteral("</b>");
        } else if (c == u'\n' || c == u'\r' || c == u'\t') {
            plain += u' ';
        } else {
            plain += c;
        }
    }
    // The text after the last mark is still waiting in plain.
    flush();
    return html;
}

QString unmarked(const QString& snippet)
{
    QString text = snippet;
    text.remove(store::found_mark_start);
    text.remove(store::found_mark_end);
    return text.simplified();
}

// A title of megabytes is shown by its beginning, as the record lists do.
QString shown(const QString& text)
{
    constexpr qsizetype longest = 200;
    return text.size() <= longest ? text : text.left(longest) + QChar(0x2026);
}

}  // namespace

// The shortcut belongs to window, and each press opens another find_window, which deletes itself
// when closed. The lambdas copy context and choose because they run long after this function has
// returned.
QObject* add_find_shortcut(QWidget* window, app_context context, std::function<void(std::int64_t)> choose)
{
    auto* keys = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_F), window);
    QObject::connect(keys, &QShortcut::activated, window, [window, context, choose] {
        guarded("find_in_archive", [&] {
            auto* found = new find_window(context, window);
            // Needs a guard of its own: it runs later, from the find window's signal, when the
            // outer guard has already ended.
            QObject::connect(found, &find_window::record_chosen, window,
                             [choose](std::int64_t id) { guarded("find_choose", [&] { choose(id); }); });
        });
    });
    return keys;
}

// The title and date are cut before they are escaped, so the cut never splits an entity. Giving
// arg() all its texts in one call keeps a "%2" inside a title from being taken for a place to
// fill.
QString found_row_html(const store::found_record& found)
{
    return QStringLiteral("%1 &nbsp; <span>%2</span><br>%3")
        .arg(shown(found.title).simplified().toHtmlEscaped(), shown(found.date).toHtmlEscaped(), marked_html(found.snippet));
}

QString found_row_spoken(const store::found_record& found)
{
    return QStringLiteral("%1, %2: %3").arg(shown(found.title).simplified(), shown(found.date), unmarked(found.snippet));
}

// The reset makes the view drop its current row, so search sets one again afterwards.
void found_model::show_found(std::vector<store::found_record> found)
{
    beginResetModel();
    found_ = std::move(found);
    endResetModel();
}

// A flat list: a valid parent is a row, and rows have no children.
int found_model::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(found_.size());
}

QVariant found_model::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const store::found_record& found = found_[static_cast<std::size_t>(index.row())];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return found_row_spoken(found);
    case Qt::UserRole:
        return found_row_html(found);
    default:
        return {};
    }
}

find_window::find_window(app_context context, QWidget* opened_from) : QWidget(opened_from, Qt::Window), context_(context)
{
    setObjectName(QStringLiteral("find_window"));
    setWindowTitle(window_title);
    // Closing destroys the window, and so runs the destructor that stops a build.
    setAttribute(Qt::WA_DeleteOnClose);
    build_widgets();
    resize_window(this, 460, 420);
    show();
    if (store::find_index_current())
        search();
    else
        start_build();
}

// A std::thread destroyed while joinable ends the program, so the builder is joined while the
// window and its bar still exist. Calls it has queued for them are dropped when they are
// destroyed.
find_window::~find_window()
{
    cancel_build();
}

void find_window::build_widgets()
{
    auto* column = new QVBoxLayout(this);
    entry_find = new QLineEdit(this);
    entry_find->setObjectName(QStringLiteral("entry_find"));
    entry_find->setPlaceholderText(QStringLiteral("Words of a title or description"));
    found_ = new found_model(this);
    listbox_find = new QListView(this);
    listbox_find->setObjectName(QStringLiteral("listbox_find"));
    listbox_find->setModel(found_);
    listbox_find->setItemDelegate(new found_delegate(listbox_find));
    // The view measures one row and takes its height for the others, which holds because
    // found_delegate gives them all the same.
    listbox_find->setUniformItemSizes(true);
    listbox_find->setSelectionMode(QAbstractItemView::SingleSelection);
    listbox_find->setStyleSheet(QStringLiteral("QListView { background-color: #333; color: #ccc; }"));
    label_find_status = new QLabel(this);
    label_find_status->setObjectName(QStringLiteral("label_find_status"));
    progress_find = new QProgressBar(this);
    progress_find->setObjectName(QStringLiteral("progress_find"));
    // The builder's progress is multiplied by 1000 for this range: 0.25 puts the bar at 250.
    progress_find->setRange(0, 1000);
    progress_find->hide();
    button_cancel_find = new QPushButton(QStringLiteral("Cancel"), this);
    button_cancel_find->setObjectName(QStringLiteral("button_cancel_find"));
    button_cancel_find->hide();
    column->addWidget(entry_find);
    column->addWidget(listbox_find, 1);
    column->addWidget(label_find_status);
    column->addWidget(progress_find);
    column->addWidget(button_cancel_find);

    name_for_readers(entry_find, QStringLiteral("Words to find"),
                     QStringLiteral("Every word must be in the record's title or description; the last may be the start of a word"));
    name_for_readers(listbox_find, QStringLiteral("Records found"), QStringLiteral("Enter chooses the record"));
    name_for_readers(label_find_status, QStringLiteral("What was found"));
    name_for_readers(progress_find, QStringLiteral("Preparing the index of words"));
    name_for_readers(button_cancel_find, QStringLiteral("Cancel preparing the index"));
    keyboard_friendly(this);
    entry_find->installEventFilter(this);
    listbox_find->installEventFilter(this);

    connect_guarded(entry_find, &QLineEdit::textChanged, this, "find_search", &find_window::search);
    // The click has already made its row the current one, which is what choose reads.
    connect_guarded(listbox_find, &QListView::clicked, this, "find_choose", &find_window::choose);
    // Closing stops the build after the rows it is copying, and leaves the index as it was.
    connect(button_cancel_find, &QPushButton::clicked, this, &QWidget::close);
}

// Must not be called while builder_ is joinable, since assigning over such a thread ends the
// program. The constructor calls it before there is a thread, and search returns early while there
// is one.
void find_window::start_build()
{
    label_find_status->setText(building_text);
    progress_find->setValue(0);
    progress_find->show();
    button_cancel_find->show();
    cancel_ = false;
    // This body runs on the builder's thread, where an escaping exception would end the program;
    // the text of a caught one travels to build_ended instead.
    builder_ = std::thread([this] {
        bool built = false;
        QString failure;
        try {
            if (store::find_index_damaged())
                store::set_find_index_aside("it could not be read");
            built = store::rebuild_find_index(
                [this](double done) {
                    // Widgets may be changed on the GUI thread only, so the value is queued to the
                    // bar and not set here.
                    QMetaObject::invokeMethod(
                        progress_find, [bar = progress_find, done] { bar->setValue(static_cast<int>(done * 1000)); },
                        Qt::QueuedConnection);
                },
                &cancel_);
        } catch (const std::exception& error) {
            failure = QString::fromUtf8(error.what());
        }
        // The last thing the thread does, so the join in build_ended has next to nothing to wait
        // for.
        QMetaObject::invokeMethod(
            this, [this, built, failure] { guarded("find_build", [&] { build_ended(built, failure); }); },
            Qt::QueuedConnection);
    });
}

// Runs on the GUI thread. The join has to come first: while builder_ is joinable, the search at
// the end would return without looking.
void find_window::build_ended(bool built, const QString& failure)
{
    if (builder_.joinable())
        builder_.join();
    progress_find->hide();
    button_cancel_find->hide();
    label_find_status->clear();
    if (!failure.isEmpty()) {
        std::fprintf(stderr, "kestrova: the index for Find could not be built: %s\n", qPrintable(failure));
        context_.ask->information(this, window_title, QStringLiteral("The index of words could not be built: %1").arg(failure));
        // No second try is made here. The next change of the entry calls search, which starts a
        // build again if the index is still not current.
        return;
    }
    if (built)
        search();
}

// The flag is raised before the join, or the GUI thread would wait for the whole build.
void find_window::cancel_build()
{
    cancel_ = true;
    if (builder_.joinable())
        builder_.join();
}

void find_window::search()
{
    if (builder_.joinable())
        return;  // the words are looked for once the index is ready
    // Asked at each search, because the index can fall out of date while the window is open.
    if (!store::find_index_current()) {
        start_build();
        return;
    }
    std::vector<store::found_record> found;
    try {
        bool ranked = true;
        found = store::find_records(entry_find->text(), 200, &ranked);
        // An entry without any words to look for falls through to "0 found", as nothing was asked
        // that could be missing.
        if (!ranked)
            label_find_status->setText(newest_text);
        else if (found.empty() && !store::find_query(entry_find->text()).isEmpty())
            label_find_status->setText(nothing_found_text);
        else
            label_find_status->setText(QStringLiteral("%1 found").arg(found.size()));
    } catch (const store::find_too_broad&) {
        label_find_status->setText(too_broad_text);
    }
    // After find_too_broad, found is still empty, so the rows of the previous search are cleared
    // as well.
    found_->show_found(std::move(found));
    // With the first row current, Enter in the entry chooses it without a move into the list.
    if (found_->rowCount() > 0)
        listbox_find->setCurrentIndex(found_->index(0));
}

// Does nothing when no row is current, as with an empty list. The window stays open, so several
// records can be chosen in turn.
void find_window::choose()
{
    const QModelIndex current = listbox_find->currentIndex();
    if (!current.isValid())
        return;
    emit record_chosen(found_->id_at(current.row()));
}

bool find_window::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    const int key = static_cast<QKeyEvent*>(event)->key();
    // With no rows the arrows go on to the entry, and the focus stays where words can be typed.
    if (watched == entry_find && (key == Qt::Key_Down || key == Qt::Key_Up) && found_->rowCount() > 0) {
        // Into the list, onto the best record found, which Enter then chooses.
        listbox_find->setFocus(Qt::TabFocusReason);
        return true;
    }
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && (watched == entry_find || watched == listbox_find)) {
        guarded("find_choose", [this] { choose(); });
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// Reached by keys the focused widget did not use. Escape closes the window, and with it stops a
// build in progress.
void find_window::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}
