#pragma once

#include <QString>

// How the things an export writes are named. A record's title and a stored file's name are
// whatever a person typed or a camera wrote; a folder or file named from them must be one name
// (no "/"), visible (no leading dot, so never ".."), free of control characters, accepted by the
// file systems of USB sticks and other systems (no \ : * ? " < > |, no trailing dot or space)
// and short enough for any of them.

// At most this many characters of a title or file name go into a name.
inline constexpr int exported_name_length = 64;

// The name of a record's folder from its title; "Record" when nothing usable is left.
QString safe_folder_name(const QString& title);

// The name of a picture in an exported folder: its position in the record (two digits at
// least, more for a record of 100 pictures or more), a space and the stored file's name made
// safe. A picture fitted for sending is a JPEG and ends in ".jpg" whatever it was stored as.
QString exported_picture_name(int position, int count, const QString& stored_path, bool as_jpeg);

// The candidates for a folder's name when it is taken: the name itself, then "name (2)",
// "name (3)" ...
QString numbered_name(const QString& name, int sequence);

// The text shortened to at most `length` characters, with an ellipsis where it was cut; a
// character outside the basic plane is never split.
QString shortened(const QString& text, int length);
