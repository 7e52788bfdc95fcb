#pragma once

#include "pictures/jpeg_errors.h"

#include <array>
#include <cstdio>

// A source for libjpeg-turbo that reads a file 64 KB at a time. The library decodes Huffman
// data on its fast path only while a few kilobytes of the file lie ahead in the buffer; the
// stdio source's 4 KB buffer leaves it on the slow path most of the time, so a decode through
// it takes about a third longer than one from memory. Reading in larger parts keeps the fast
// path without holding the whole file. A file that ends early gets an end marker and a
// warning, as with the stdio source.
struct jpeg_file_source {
    jpeg_source_mgr manager{};
    std::FILE* file = nullptr;
    bool started = false;
    std::array<JOCTET, 64 * 1024> buffer{};
};

// Makes source, reading from file, the source of info. Both stay the caller's and must outlive
// the decode.
void read_jpeg_from(jpeg_decompress_struct& info, jpeg_file_source& source, std::FILE* file);
