#pragma once

#include "pictures/picture_key.h"
#include "pictures/picture_loading.h"

#include <vector>

// The pictures of one window decoded ahead and kept ready: the picture on show and those a
// person may ask for next. A picture is kept only while it is one of those, and at most
// `limit` are kept, the oldest going first. Used on the window's thread only.
class ahead_cache {
public:
    // The memory budget of a window: the picture on show, the one waited for and six decoded
    // ahead, each fitted to the window's box (at 1320 x 885 about 4.7 MB each, 37 MB in all).
    static constexpr int limit = 8;

    // The picture kept for key; nothing when none is.
    const shown_picture* find(const picture_key& key) const;
    // The picture at path as kept, whatever the box it was fitted to; nothing when none is.
    decoded_picture ready_picture(const QString& path) const;
    int count() const { return static_cast<int>(ready_.size()); }

    // The pictures to keep from now on; every other one goes.
    void keep_only(std::vector<picture_key> keep);
    bool kept(const picture_key& key) const;
    // Keeps a decoded picture when it is one to keep or `wanted` (a window waits for it).
    void hold(const picture_key& key, const shown_picture& picture, bool wanted);

private:
    struct prepared {
        picture_key key;
        shown_picture picture;
    };
    std::vector<picture_key> keep_;
    std::vector<prepared> ready_;
};
