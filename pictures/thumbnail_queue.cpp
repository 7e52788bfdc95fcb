/*
 * Rows wait unsorted in a vector and each take searches it for the next, so batch 1 with rows 7, 3
 * and batch 2 with 9, 5 come out as 5, 9, 3, 7.
 */
#include "pictures/thumbnail_queue.h"

#include <algorithm>

void thumbnail_queue::add(int row)
{
    if (!open_) {
        open_ = true;
        ++batch_;
    }
    waiting_.push_back({batch_, row});
}

std::optional<int> thumbnail_queue::take()
{
    if (waiting_.empty())
        return std::nullopt;
    const auto next = std::min_element(waiting_.begin(), waiting_.end(), [](const waiting& a, const waiting& b) {
        return a.batch != b.batch ? a.batch > b.batch : a.row < b.row;
    });
    const int row = next->row;
    waiting_.erase(next);
    return row;
}

std::size_t thumbnail_queue::clear()
{
    const std::size_t n = waiting_.size();
    waiting_.clear();
    open_ = false;
    return n;
}
