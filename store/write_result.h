#pragma once

namespace store {

// A write from a form that applies only while the row still holds what the form read: the
// row may have been changed or deleted, and its id given to a new record, meanwhile.
enum class write_result { written, gone, changed };

}  // namespace store
