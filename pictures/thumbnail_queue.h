#pragma once

#include <QtGlobal>

#include <optional>
#include <vector>

// The rows of a grid waiting for a thumbnail, in the order they are to be made. A view asks for
// the rows it draws all at once, in an order of its own (a list in icon mode walks its cells
// column by column in blocks); rows asked for together form a batch. The latest batch goes
// first, since it is what is in view now, and within a batch the first row first, so that the
// grid fills in reading order.
class thumbnail_queue {
public:
    // Adds a row to the open batch, opening one when none is.
    void add(int row);
    // The rows asked for together are in.
    void close_batch() { open_ = false; }
    bool batch_open() const { return open_; }
    // The next row to make, if one waits.
    std::optional<int> take();
    // Forgets every row waiting; returns how many there were.
    std::size_t clear();
    std::size_t size() const { return waiting_.size(); }

private:
    struct waiting {
        quint64 batch;
        int row;
    };
    std::vector<waiting> waiting_;
    quint64 batch_ = 0;
    bool open_ = false;
};
