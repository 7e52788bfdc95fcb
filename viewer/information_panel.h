#pragma once

#include "archive/picture_information.h"

#include <QFrame>
#include <QStringList>

// The picture's information over the top-left corner of the picture area, one label a line
// ("Camera: Kestrel Optics KX-24"), so that a screen reader reads each value with its name.
// The mouse goes through it to the picture below.
class information_panel : public QFrame {
    Q_OBJECT
public:
    // font_px: the text's size; max_width: what the picture area leaves it.
    information_panel(int font_px, int max_width, QWidget* parent);

    void show_information(const picture_information& information);
    void show_reading();
    // The lines on show, as a reader reads them.
    QStringList lines() const;

private:
    void show_lines(const QStringList& lines);

    int max_width_;
};
