#pragma once

#include "archive/removal_lock.h"
#include "archive/trash.h"

#include <QStringList>

#include <optional>

// Whether the file of a picture just removed from its record leaves images for the trash
// (under the name chosen before the write): only when nothing lists it after the write: no
// record, under any spelling or link, and nothing that an editor or an import holds, in this
// copy of the program (held_here) or in another one running on the same archive. The caller
// holds the removal lock, so no import in any copy can decide to reuse the file meanwhile.
// Returns nothing when the file stays because something lists it.
std::optional<trash_move> trash_if_unlisted(const removal_lock& held, const QString& path, const QString& trashed,
                                            const QStringList& held_here, const QString& folder = images_folder);
