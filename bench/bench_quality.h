#pragma once

#include <QString>

// What an import's re-encoding keeps of a camera's JPEG, at several qualities.
void bench_quality(const QString& data);
