/*
 * Computes scales and positions from plain values, with no state kept between calls. Everything
 * rests on one relation: a box point is the origin plus the picture point times the scale. Zooming
 * about a point and panning both end in clamp_view, while the decode region starts from the
 * visible part, which inverts the relation.
 */
#include "pictures/zoom_rules.h"

#include <algorithm>
#include <cmath>

namespace {

// One side of the view: a picture side at least as long as the box covers it, a shorter one
// is centred.
double clamp_side(double origin, double picture, double box)
{
    // Taken first because the clamp below needs box - picture to be no more than 0.
    if (picture <= box)
        return (box - picture) / 2;
    // A side of 1000 in a box of 400 may start anywhere from -600, its far edge flush, to 0, its
    // near edge flush.
    return std::clamp(origin, box - picture, 0.0);
}

}  // namespace

double fit_scale(QSizeF picture, QSizeF fitted)
{
    // An empty picture would divide by zero below.
    if (picture.isEmpty())
        return 1.0;
    return std::min(fitted.width() / picture.width(), fitted.height() / picture.height());
}

double clamp_scale(double scale, double fit)
{
    // The upper bound rises to the fit when that exceeds 8, which keeps the bounds in order for
    // std::clamp.
    return std::clamp(scale, fit, std::max(fit, zoom_most));
}

double zoomed_in(double scale, double fit)
{
    double next = scale * zoom_step;
    // From 0.9 a step gives 1.125 and stops at 1; from exactly 1 it goes on to 1.25.
    if (scale < 1.0 && next > 1.0)
        next = 1.0;
    return clamp_scale(next, fit);
}

double zoomed_out(double scale, double fit)
{
    double next = scale / zoom_step;
    if (scale > 1.0 && next < 1.0)
        next = 1.0;
    return clamp_scale(next, fit);
}

zoom_view centred_view(double scale, QSizeF picture, QSizeF box)
{
    return {scale, QPointF((box.width() - picture.width() * scale) / 2, (box.height() - picture.height() * scale) / 2)};
}

zoom_view clamp_view(zoom_view view, QSizeF picture, QSizeF box)
{
    view.origin = QPointF(clamp_side(view.origin.x(), picture.width() * view.scale, box.width()),
                          clamp_side(view.origin.y(), picture.height() * view.scale, box.height()));
    return view;
}

zoom_view zoom_about(zoom_view view, double scale, QPointF point, QSizeF picture, QSizeF box)
{
    // With origin -100, scale 1 and point 200, picture point 300 lies under it; at scale 2 the
    // origin becomes 200 - 600 = -400.
    const QPointF under = (point - view.origin) / view.scale;
    return clamp_view({scale, point - under * scale}, picture, box);
}

zoom_view pan_view(zoom_view view, QPointF by, QSizeF picture, QSizeF box)
{
    view.origin += by;
    return clamp_view(view, picture, box);
}

QRectF visible_part(zoom_view view, QSizeF picture, QSizeF box)
{
    const QRectF shown(-view.origin / view.scale, box / view.scale);
    return shown.intersected(QRectF(QPointF(0, 0), picture));
}

QRect region_to_decode(zoom_view view, QSize picture, QSizeF box)
{
    const QRectF seen = visible_part(view, QSizeF(picture), box);
    const double mx = seen.width() / 4, my = seen.height() / 4;
    // A view from 203 to 603 gains 100 on each side, 103 to 703, and is rounded out to 96 and 704.
    const QRectF wanted = seen.adjusted(-mx, -my, mx, my);
    const auto down = [](double v) { return static_cast<int>(std::floor(v / 8)) * 8; };
    const auto up = [](double v) { return static_cast<int>(std::ceil(v / 8)) * 8; };
    const int left = std::max(0, down(wanted.left()));
    const int top = std::max(0, down(wanted.top()));
    // The picture's edge wins over the rounding, so right and bottom need not be multiples of 8.
    const int right = std::min(picture.width(), up(wanted.right()));
    const int bottom = std::min(picture.height(), up(wanted.bottom()));
    if (right <= left || bottom <= top)
        return {};
    return QRect(left, top, right - left, bottom - top);
}

QSize region_pixels(QRect region, double scale)
{
    if (scale >= 1.0)
        return region.size();
    // At least one pixel, so a thin region at a small scale does not round to an empty size.
    return QSize(std::max(1, static_cast<int>(std::lround(region.width() * scale))),
                 std::max(1, static_cast<int>(std::lround(region.height() * scale))));
}
