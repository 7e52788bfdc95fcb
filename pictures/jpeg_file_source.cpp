/*
 * Feeds libjpeg from an open file through callbacks hung on its source manager. The library calls
 * fill_buffer when the bytes run out and skip_data to pass over data; both leave next_input_byte
 * and bytes_in_buffer describing what is still unread.
 */
#include "pictures/jpeg_file_source.h"

#include <jerror.h>

#include <type_traits>

namespace {

// The library hands back the manager it was given, the first member of the source.
static_assert(std::is_standard_layout_v<jpeg_file_source>);

jpeg_file_source& source_of(j_decompress_ptr info)
{
    return *reinterpret_cast<jpeg_file_source*>(info->src);
}

void start_reading(j_decompress_ptr info)
{
    source_of(info).started = false;
}

boolean fill_buffer(j_decompress_ptr info)
{
    jpeg_file_source& source = source_of(info);
    std::size_t read = std::fread(source.buffer.data(), 1, source.buffer.size(), source.file);
    if (read == 0) {
        if (!source.started)
            ERREXIT(info, JERR_INPUT_EMPTY);
        WARNMS(info, JWRN_JPEG_EOF);
        // A made-up end-of-image marker lets the decode finish with what it has, where no further
        // bytes will come.
        source.buffer[0] = 0xFF;
        source.buffer[1] = JPEG_EOI;
        read = 2;
    }
    source.manager.next_input_byte = source.buffer.data();
    source.manager.bytes_in_buffer = read;
    source.started = true;
    return TRUE;
}

void skip_data(j_decompress_ptr info, long count)
{
    if (count <= 0)
        return;
    jpeg_source_mgr& manager = source_of(info).manager;
    // Skipping 100000 bytes with 65536 in the buffer uses those up, refills, and moves on 34464 in
    // the new ones.
    while (count > static_cast<long>(manager.bytes_in_buffer)) {
        count -= static_cast<long>(manager.bytes_in_buffer);
        fill_buffer(info);
    }
    manager.next_input_byte += count;
    manager.bytes_in_buffer -= static_cast<std::size_t>(count);
}

void stop_reading(j_decompress_ptr) {}

}  // namespace

void read_jpeg_from(jpeg_decompress_struct& info, jpeg_file_source& source, std::FILE* file)
{
    source.file = file;
    source.started = false;
    source.manager.init_source = start_reading;
    source.manager.fill_input_buffer = fill_buffer;
    source.manager.skip_input_data = skip_data;
    source.manager.resync_to_restart = jpeg_resync_to_restart;
    source.manager.term_source = stop_reading;
    // Zero bytes make the library call fill_buffer before its first read.
    source.manager.bytes_in_buffer = 0;
    source.manager.next_input_byte = nullptr;
    info.src = &source.manager;
}
