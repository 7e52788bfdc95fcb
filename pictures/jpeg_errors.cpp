#include "pictures/jpeg_errors.h"

namespace {

[[noreturn]] void leave_on_error(j_common_ptr info)
{
    auto* trap = reinterpret_cast<jpeg_error_trap*>(info->err);
    info->err->format_message(info, trap->message);
    std::longjmp(trap->back, 1);
}

void note_warning(j_common_ptr info, int level)
{
    // Level -1 is a warning about the data; the others are trace messages.
    if (level < 0)
        reinterpret_cast<jpeg_error_trap*>(info->err)->warned = true;
}

}  // namespace

void catch_jpeg_errors(jpeg_decompress_struct& info, jpeg_error_trap& trap)
{
    info.err = jpeg_std_error(&trap.manager);
    trap.manager.error_exit = leave_on_error;
    trap.manager.emit_message = note_warning;
}
