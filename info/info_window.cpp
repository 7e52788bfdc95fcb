#include "info/info_window.h"

#include "ui/appearance.h"
#include "ui/centring.h"
#include "ui/window_rule.h"

#include <QLabel>
#include <QTextEdit>
#include <QVBoxLayout>

const QString info_window::about_text = QStringLiteral(
    " The program allows you to group photos thematically, describe all together and save in the "
    "database. The program may interest: tourists, anglers, etc. \n"
    "A record keeps one or more pictures under a title and a description, with the date it was "
    "first saved. Admin creates and changes records and puts their pictures in order; Open shows "
    "them one by one across the whole screen.\n"
    "Everything stays on this computer: the records in data/kestrova.db and the pictures in the "
    "images folder beside it.");

info_window::info_window(app_context context)
{
    resize_window(this, 610, 500);
    open_child_window(context.root, this, QStringLiteral("Info"));

    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);

    auto* label_title = new QLabel(QStringLiteral("Kestrova"), this);
    label_title->setObjectName(QStringLiteral("label_title"));
    label_title->setFont(helvetica(18));
    label_title->setAlignment(Qt::AlignCenter);
    // The padding is 20 all round as far as the 500 pixels allow: the four widgets with every
    // padding at 20 would need 518.
    label_title->setContentsMargins(20, 14, 20, 10);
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
    textbox_about->setFixedHeight(300);
    textbox_about->setAcceptRichText(false);
    stack->addSpacing(20);
    auto* about_row = new QHBoxLayout;
    about_row->setContentsMargins(20, 0, 20, 0);
    about_row->addWidget(textbox_about);
    stack->addLayout(about_row);
    stack->addSpacing(10);

    auto* label_law = new QLabel(QStringLiteral("Free to use and to share.\nYour pictures never leave this computer."), this);
    label_law->setObjectName(QStringLiteral("label_law"));
    label_law->setFont(helvetica(16));
    label_law->setAlignment(Qt::AlignCenter);
    label_law->setContentsMargins(0, 10, 0, 10);
    stack->addWidget(label_law);
    stack->addStretch(1);

    textbox_about->setPlainText(about_text);
    show();
}
