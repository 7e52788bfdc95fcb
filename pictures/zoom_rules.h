#pragma once

#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QSizeF>

// The arithmetic of a zoomed picture, on plain values. Every length here is in device pixels
// of the box or in pixels of the picture as stored, so that 100 % is one picture pixel per
// device pixel whatever the screen's scale factor.

// How a picture lies in its box: drawn at `scale` device pixels per picture pixel, its
// top-left corner at `origin`, measured from the box's top-left corner.
struct zoom_view {
    double scale = 1.0;
    QPointF origin;

    bool operator==(const zoom_view&) const = default;
};

// One zoom key changes the scale by this factor.
constexpr double zoom_step = 1.25;
// The most a picture is enlarged: 8 device pixels per picture pixel.
constexpr double zoom_most = 8.0;

// The scale of the fit: the fitted picture's size against the stored picture's.
double fit_scale(QSizeF picture, QSizeF fitted);

// A scale kept between the fit and 8, never below the fit (a picture fitted larger than 8
// times its size stays at the fit).
double clamp_scale(double scale, double fit);

// One step in or out from scale; a step that passes 100 % stops there, so that the keys
// always reach one picture pixel per device pixel.
double zoomed_in(double scale, double fit);
double zoomed_out(double scale, double fit);

// The view at scale with the picture centred in the box.
zoom_view centred_view(double scale, QSizeF picture, QSizeF box);

// The view moved as little as it takes so that it never leaves a gap on a side where the
// picture could fill the box: a side of the picture larger than the box covers it, a smaller
// one is centred.
zoom_view clamp_view(zoom_view view, QSizeF picture, QSizeF box);

// The view at another scale, the picture point under `point` of the box staying under it as
// far as the clamp allows.
zoom_view zoom_about(zoom_view view, double scale, QPointF point, QSizeF picture, QSizeF box);

// The view moved by `by` device pixels, then clamped.
zoom_view pan_view(zoom_view view, QPointF by, QSizeF picture, QSizeF box);

// The part of the picture, in picture pixels, that the box shows.
QRectF visible_part(zoom_view view, QSizeF picture, QSizeF box);

// The part of the picture worth decoding for a view: what the box shows and a margin of a
// quarter of it on every side, so a short pan needs no new decode; its corners moved out to
// multiples of 8 picture pixels (whole JPEG blocks), within the picture.
QRect region_to_decode(zoom_view view, QSize picture, QSizeF box);

// The size to decode a region at for a scale: below 100 % its size at that scale, at or above
// 100 % the picture's own pixels, which the window enlarges as it draws.
QSize region_pixels(QRect region, double scale);

