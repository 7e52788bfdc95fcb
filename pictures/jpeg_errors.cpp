/*
 * Routes libjpeg's fatal errors and data warnings into the caller's trap: a fatal error jumps to
 * trap.back, which must have been set with setjmp by then, and a warning just sets a flag.
 */
#include "pictures/jpeg_errors.h"

namespace {

[[noreturn]] void leave_on_error(j_common_ptr info)
{
    // The manager is the trap's first member, so its address is also the trap's.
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

jpeg_error_mgr* trapping(jpeg_error_trap& trap)
{
    jpeg_error_mgr* manager = jpeg_std_error(&trap.manager);
    manager->error_exit = leave_on_error;
    manager->emit_message = note_warning;
    return manager;
}

}  // namespace

void catch_jpeg_errors(jpeg_decompress_struct& info, jpeg_error_trap& trap)
{
    info.err = trapping(trap);
}

void catch_jpeg_errors(jpeg_compress_struct& info, jpeg_error_trap& trap)
{
    info.err = trapping(trap);
}
