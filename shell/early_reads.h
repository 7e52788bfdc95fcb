#pragma once

#include "pictures/picture_loading.h"

#include <QString>

#include <future>
#include <optional>

// Start-up's two slow reads, begun on threads of their own before the steps that need them:
// the check of the database file, which overlaps the toolkit's own start, and the wallpaper,
// which overlaps the opening of the database and the building of the main window. Each step still takes its result at its own place
// in the order of start-up, so a failure ends start-up at the same step, after the same
// earlier steps, as a read made there would; a wallpaper that the early read could not read is
// read again at its step, so that what start-up reports of it is what that read says.
class early_reads {
public:
    early_reads() = default;
    early_reads(const early_reads&) = delete;
    early_reads& operator=(const early_reads&) = delete;
    // Waits for reads still under way: nothing of them outlives start-up.
    ~early_reads();

    // Begins the check of the database file (backups::damage_of); needs no application
    // object. Does nothing when begun already.
    void begin_database_check();
    // What the check found wrong; begins it first when it was not begun. Rethrows what the
    // check threw.
    std::optional<QString> database_damage();

    // Begins reading the wallpaper at this device pixel ratio; needs the application object
    // and the picture readers configured. Does nothing when begun already.
    void begin_wallpaper(const QString& path, qreal device_pixel_ratio);
    // The wallpaper read at this device pixel ratio: the early read when it was begun at that
    // ratio and read the picture, else a read now.
    shown_picture wallpaper(const QString& path, qreal device_pixel_ratio);

private:
    std::future<std::optional<QString>> damage_;
    std::future<shown_picture> wallpaper_;
    qreal wallpaper_ratio_ = 0;
};
