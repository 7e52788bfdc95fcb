#pragma once

#include <QColor>
#include <QImage>
#include <QSize>
#include <QString>
#include <QTemporaryDir>

// A fresh temporary working directory for one test case, made current while it lives.
// It holds a copy of the program's own pictures in image/ and, unless told otherwise, the
// data and images folders with an empty table, as start-up leaves them.
class work_dir {
public:
    enum class setup { empty, with_pictures, ready };
    explicit work_dir(setup how = setup::ready);
    ~work_dir();
    work_dir(const work_dir&) = delete;
    work_dir& operator=(const work_dir&) = delete;

    QString path(const QString& relative = QString()) const;

private:
    QTemporaryDir dir_;
    QString previous_;
};

// A picture with a gradient and a mark in one corner, so that scaled copies stay distinct.
QImage test_picture(QSize size, QColor colour = QColor(40, 90, 160));

// Writes a test picture of that size to path in the format its extension names.
void write_test_picture(const QString& path, QSize size, QColor colour = QColor(40, 90, 160));

// Copies the program's own pictures into folder.
void copy_program_pictures(const QString& folder);

// Captures what the program writes to stdout or stderr while it lives.
class captured_output {
public:
    explicit captured_output(int fd);
    ~captured_output();
    QString text();

private:
    int fd_;
    int saved_;
    QString file_;
};
