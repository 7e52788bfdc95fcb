/*
 * Builds the fixed-size window that shows the title, the credits, the about text and the terms of
 * use, one below the other. The constructor does everything: it creates the widgets, measures the
 * labels, shares the leftover height out as paddings, fills the text box and shows the window. The
 * measuring has to follow the setting of fonts and texts, because the paddings depend on their
 * real heights.
 */
#include "info/info_window.h"

#include "ui/accessibility.h"
#include "ui/appearance.h"
#include "ui/centring.h"
#include "ui/window_rule.h"

#include <QLabel>
#include <QTextEdit>
#include <QVBoxLayout>

#include <algorithm>
#include <array>

const QString info_window::about_text = QStringLiteral(
    " The program allows you to group photos thematically, describe all together and save in the "
    "database. The program may interest: tourists, anglers, etc. \n"
    "A record keeps one or more pictures under a title and a description, with the date it was "
    "first saved. Admin creates and changes records and puts their pictures in order; Open shows "
    "them one by one across the whole screen.\n"
    "Everything stays on this computer: the records in data/kestrova.db and the pictures in the "
    "images folder beside it.");

namespace {

constexpr int info_width = 610;
constexpr int info_height = 500;
constexpr int about_height = 300;
constexpr int padding = 20;

// Six paddings of at most 20 that, with content pixels between them, fill height; each is
// trimmed by the same amount, to within a pixel.
std::array<int, 6> even_paddings(int content, int height)
{
    // Texts taller than the window leave no spare height, and all six paddings become 0 rather
    // than negative.
    const int spare = std::max(0, height - content);
    std::array<int, 6> pads{};
    const int each = std::min(padding, spare / 6);
    // Content of 415 in 500 leaves 85: each padding gets 14 and the one pixel left over goes to
    // the first, giving 15 and five times 14. Content of 350 leaves 150: each stops at 20, and the
    // remaining 30 are not handed out.
    const int left_over = std::min(spare - 6 * each, each < padding ? 6 : 0);
    for (int i = 0; i < 6; ++i)
        pads[static_cast<std::size_t>(i)] = each + (i < left_over ? 1 : 0);
    return pads;
}

}  // namespace

info_window::info_window(app_context context)
{
    resize_window(this, info_width, info_height);
    open_child_window(context.root, this, QStringLiteral("Info"));

    auto* stack = new QVBoxLayout(this);
    // The layout's own margins and spacing are zero, so the paddings computed below are the only
    // gaps counted.
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);

    auto* label_title = new QLabel(QStringLiteral("Kestrova"), this);
    label_title->setObjectName(QStringLiteral("label_title"));
    label_title->setFont(helvetica(18));
    label_title->setAlignment(Qt::AlignCenter);
    stack->addWidget(label_title);

    auto* label_autor = new QLabel(QStringLiteral("Written by the Kestrova developers\nfor everyone who keeps photographs with their stories"), this);
    label_autor->setObjectName(QStringLiteral("label_autor"));
    label_autor->setFont(helvetica(16));
    label_autor->setAlignment(Qt::AlignCenter);
    stack->addWidget(label_autor);

    auto* textbox_about = new QTextEdit(this);
    textbox_about->setObjectName(QStringLiteral("textbox_about"));
    textbox_about->setFont(helvetica(16));
    textbox_about->setWordWrapMode(QTextOption::WordWrap);
    textbox_about->setFixedHeight(about_height);
    textbox_about->setAcceptRichText(false);
    // The text box stands in a row of its own so that the paddings can go around it as the row's
    // margins, outside its frame.
    auto* about_row = new QHBoxLayout;
    about_row->addWidget(textbox_about);
    stack->addLayout(about_row);

    auto* label_law = new QLabel(QStringLiteral("Free to use and to share.\nYour pictures never leave this computer."), this);
    label_law->setObjectName(QStringLiteral("label_law"));
    label_law->setFont(helvetica(16));
    label_law->setAlignment(Qt::AlignCenter);
    stack->addWidget(label_law);
    // Takes up the height that remains once the paddings have reached 20, so the texts keep
    // together at the top.
    stack->addStretch(1);

    // Every vertical padding is 20 as far as the 500 pixels allow; what the texts need beyond
    // them is taken evenly from the six paddings, measured with the fonts in use.
    const int content = label_title->sizeHint().height() + label_autor->sizeHint().height() + about_height +
                        label_law->sizeHint().height();
    const std::array<int, 6> pads = even_paddings(content, info_height);
    // The six go from top to bottom in pairs, around the title, the text box and the last label;
    // label_autor gets none and relies on its neighbours' paddings.
    label_title->setContentsMargins(padding, pads[0], padding, pads[1]);
    about_row->setContentsMargins(padding, pads[2], padding, pads[3]);
    label_law->setContentsMargins(0, pads[4], 0, pads[5]);

    textbox_about->setPlainText(about_text);
    name_for_readers(textbox_about, QStringLiteral("About Kestrova"));
    keyboard_friendly(this);
    // Shown last, so the window first appears with its paddings and text in place.
    show();
}
