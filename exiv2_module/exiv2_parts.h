#pragma once

#include "pictures/exiv2_bridge.h"

// The functions of the bridge's table, each in the file named for what it reads or writes.
exiv2_read read_tags(const std::string& file);
void release_tags(exiv2_tags* tags);
QByteArray carry_tags(const exiv2_tags* tags, const QByteArray& encoded, int width, int height,
                      const QByteArray& colour_profile, const QByteArray& thumbnail, QString& failure);
exiv2_fields read_fields(const std::string& file, const exiv2_fields_asked& asked);
QByteArray without_places(const QByteArray& encoded, QString& failure);
bool holds_places(const QByteArray& encoded);
