/*
 * Runs each slow read through std::async and keeps its future, whose validity tells whether a read
 * was begun and not yet collected.
 */
#include "shell/early_reads.h"

#include "archive/damaged_database.h"
#include "shell/main_window.h"


early_reads::~early_reads()
{
    if (damage_.valid())
        damage_.wait();
    if (wallpaper_.valid())
        wallpaper_.wait();
}

void early_reads::begin_database_check()
{
    if (!damage_.valid())
        damage_ = std::async(std::launch::async, [] { return backups::damage_of(); });
}

std::optional<QString> early_reads::database_damage()
{
    // Since get() empties the future, asking a second time runs a new check.
    begin_database_check();
    return damage_.get();
}

void early_reads::begin_wallpaper(const QString& path, qreal device_pixel_ratio)
{
    if (wallpaper_.valid())
        return;
    wallpaper_ratio_ = device_pixel_ratio;
    wallpaper_ = std::async(std::launch::async,
                            [path, ratio = wallpaper_ratio_] { return main_window::read_wallpaper(path, ratio); });
}

shown_picture early_reads::wallpaper(const QString& path, qreal device_pixel_ratio)
{
    if (wallpaper_.valid()) {
        shown_picture early = wallpaper_.get();
        // The ratios are compared exactly; an early picture made for another ratio is dropped and
        // read again.
        if (early.ok() && wallpaper_ratio_ == device_pixel_ratio)
            return early;
    }
    return main_window::read_wallpaper(path, device_pixel_ratio);
}
