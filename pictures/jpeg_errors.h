#pragma once

#include <csetjmp>
#include <cstdio>

// jpeglib.h needs FILE and size_t declared before it.
#include <jpeglib.h>

// How the decoders and the encoder that call libjpeg-turbo themselves hear of its errors. The library reports
// a fatal error by calling error_exit, which must not return: it jumps back to the setjmp of
// the step that was running, with the library's message kept. Warnings about the data (a file
// that ends early, extraneous bytes) are noted, never printed: each decoder decides what a
// warning means for it.
struct jpeg_error_trap {
    jpeg_error_mgr manager;
    std::jmp_buf back;
    bool warned = false;
    char message[JMSG_LENGTH_MAX] = {};
};

// Sends the errors and warnings of info to the trap.
void catch_jpeg_errors(jpeg_decompress_struct& info, jpeg_error_trap& trap);
void catch_jpeg_errors(jpeg_compress_struct& info, jpeg_error_trap& trap);
