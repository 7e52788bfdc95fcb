#pragma once

#include "ui/dialogs.h"

#include <QPrinter>

#include <QStringList>
#include <QTest>

#include <deque>

// Answers what the program asks from a script, and logs every prompt as "title|text"
// (questions start with "?", and those with named answers end with "|" and the answers joined
// with "/"; file dialogs with "file:", those that choose several files with
// "files:"; the export dialog with "export:", the save dialog with "save:", the print dialog
// with "print:"). A prompt that the script has no answer for fails the running test, and so does
// an answer still unused when the script ends: a test that scripts a box nobody showed does not
// test what it says.
class scripted_dialogs final : public dialogs {
public:
    scripted_dialogs() = default;
    scripted_dialogs(const scripted_dialogs&) = delete;
    scripted_dialogs& operator=(const scripted_dialogs&) = delete;
    ~scripted_dialogs() override
    {
        // A test that has failed already stopped before its boxes: its answers say nothing more.
        if (!QTest::runningTest() || QTest::currentTestFailed())
            return;
        if (const QStringList unused = unused_answers(); !unused.isEmpty())
            QTest::qFail(qPrintable(QStringLiteral("answers scripted that no box asked for: ") + unused.join(QStringLiteral("; "))),
                         __FILE__, __LINE__);
    }

    // The answers no box has taken yet, each named as the script gave it.
    QStringList unused_answers() const
    {
        QStringList unused;
        for (const bool answer : answers)
            unused << (answer ? QStringLiteral("yes") : QStringLiteral("no"));
        for (const QString& choice : choices)
            unused << QStringLiteral("choice \"%1\"").arg(choice);
        for (const QString& file : files)
            unused << QStringLiteral("file \"%1\"").arg(file);
        for (const QStringList& chosen : file_choices)
            unused << QStringLiteral("files \"%1\"").arg(chosen.join(QStringLiteral(", ")));
        for (const std::optional<export_choice>& choice : export_choices)
            unused << QStringLiteral("export \"%1\"").arg(choice ? choice->folder : QString());
        for (const QString& file : saved_files)
            unused << QStringLiteral("save \"%1\"").arg(file);
        for (const QString& file : print_files)
            unused << QStringLiteral("print \"%1\"").arg(file);
        return unused;
    }

    QStringList asked;
    std::deque<bool> answers;     // for questions: true is "yes"
    std::deque<QString> choices;  // for questions with named answers: the answer given
    std::deque<QString> files;    // for file dialogs: the empty text cancels
    std::deque<QStringList> file_choices;  // for dialogs that choose several files: none cancels
    std::deque<std::optional<export_choice>> export_choices;  // for the export dialog: nothing cancels
    std::deque<QString> saved_files;  // for the save dialog: the empty text cancels
    // for the print dialog: the PDF file the printer is to print into; the empty text cancels
    std::deque<QString> print_files;

    void information(QWidget*, const QString& title, const QString& text) override
    {
        asked << title + u'|' + text;
    }

    bool question(QWidget*, const QString& title, const QString& text) override
    {
        asked << u'?' + title + u'|' + text;
        if (answers.empty()) {
            QTest::qFail("a question that the script does not answer", __FILE__, __LINE__);
            return false;
        }
        const bool answer = answers.front();
        answers.pop_front();
        return answer;
    }

    int choose(QWidget*, const QString& title, const QString& text, const QStringList& offered) override
    {
        asked << u'?' + title + u'|' + text + u'|' + offered.join(u'/');
        if (choices.empty()) {
            QTest::qFail("a question that the script does not answer", __FILE__, __LINE__);
            return -1;
        }
        const QString choice = choices.front();
        choices.pop_front();
        return static_cast<int>(offered.indexOf(choice));
    }

    QString open_file(QWidget*, const QString& folder, const QString& title, const QString& filters) override
    {
        asked << QStringLiteral("file:%1|%2|%3").arg(title, folder, filters);
        if (files.empty()) {
            QTest::qFail("a file dialog that the script does not answer", __FILE__, __LINE__);
            return {};
        }
        const QString file = files.front();
        files.pop_front();
        return file;
    }

    QStringList open_files(QWidget*, const QString& folder, const QString& title, const QString& filters) override
    {
        asked << QStringLiteral("files:%1|%2|%3").arg(title, folder, filters);
        if (file_choices.empty()) {
            QTest::qFail("a file dialog that the script does not answer", __FILE__, __LINE__);
            return {};
        }
        const QStringList chosen = file_choices.front();
        file_choices.pop_front();
        return chosen;
    }

    std::optional<export_choice> choose_export(QWidget*, const QString& title, const QString& folder) override
    {
        asked << QStringLiteral("export:%1|%2").arg(title, folder);
        if (export_choices.empty()) {
            QTest::qFail("an export dialog that the script does not answer", __FILE__, __LINE__);
            return std::nullopt;
        }
        const std::optional<export_choice> choice = export_choices.front();
        export_choices.pop_front();
        return choice;
    }

    QString save_file(QWidget*, const QString& suggested, const QString& title, const QString& filters) override
    {
        asked << QStringLiteral("save:%1|%2|%3").arg(title, suggested, filters);
        if (saved_files.empty()) {
            QTest::qFail("a save dialog that the script does not answer", __FILE__, __LINE__);
            return {};
        }
        const QString file = saved_files.front();
        saved_files.pop_front();
        return file;
    }

    bool print_setup(QWidget*, QPrinter& printer, const QString& title) override
    {
        asked << QStringLiteral("print:%1").arg(title);
        if (print_files.empty()) {
            QTest::qFail("a print dialog that the script does not answer", __FILE__, __LINE__);
            return false;
        }
        const QString file = print_files.front();
        print_files.pop_front();
        if (file.isEmpty())
            return false;
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(file);
        return true;
    }

    // The prompts so far, and forget them.
    QStringList take()
    {
        QStringList taken = asked;
        asked.clear();
        return taken;
    }
};
