/*
 * Keeps decoded pictures in ready_, ordered by arrival, while keep_ lists the keys allowed to
 * stay; hold adds at the back and drops from the front.
 */
#include "pictures/ahead_cache.h"

#include <algorithm>

const shown_picture* ahead_cache::find(const picture_key& key) const
{
    const auto found = std::find_if(ready_.begin(), ready_.end(), [&](const prepared& p) { return p.key == key; });
    // Points into ready_, so it is good only until the next hold or keep_only.
    return found == ready_.end() ? nullptr : &found->picture;
}

decoded_picture ahead_cache::ready_picture(const QString& path) const
{
    for (auto it = ready_.rbegin(); it != ready_.rend(); ++it)
        if (it->key.path == path && it->picture.ok())
            return {it->picture.image, it->key.file};
    return {};
}

void ahead_cache::keep_only(std::vector<picture_key> keep)
{
    keep_ = std::move(keep);
    std::erase_if(ready_, [&](const prepared& p) { return !kept(p.key); });
}

bool ahead_cache::kept(const picture_key& key) const
{
    return std::find(keep_.begin(), keep_.end(), key) != keep_.end();
}

void ahead_cache::hold(const picture_key& key, const shown_picture& picture, bool wanted)
{
    // A wanted picture outside keep_ stays until the next keep_only at the latest.
    if (find(key) || (!wanted && !kept(key)))
        return;
    ready_.push_back({key, picture});
    while (ready_.size() > static_cast<std::size_t>(limit))
        ready_.erase(ready_.begin());
}
