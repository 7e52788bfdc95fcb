#pragma once

#include <QImage>
#include <QSize>
#include <QString>

// How one decode by one of the decoders ended: the picture, why there is none, or nothing
// because it was no longer wanted on the way.
struct picture_decode {
    enum class ending { decoded, refused, stopped };
    ending end = ending::refused;
    QImage image;     // decoded: the picture (or the part), at the size the decoder gives it
    QString problem;  // refused: why, in a few plain words

    static picture_decode of(QImage image) { return {ending::decoded, std::move(image), {}}; }
    static picture_decode refused(QString why) { return {ending::refused, {}, std::move(why)}; }
    static picture_decode stopped() { return {ending::stopped, {}, {}}; }
};

// A picture's size as its file stores it, before any orientation; or why it cannot be read.
struct stored_size {
    QSize size;
    QString problem;  // empty when size holds the size

    bool ok() const { return problem.isEmpty(); }
};
