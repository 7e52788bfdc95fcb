#pragma once

#include <QImage>
#include <QSize>
#include <QString>
#include <QStringList>

// Opening, decoding and fitting one picture: Kestrova's fit beside a full decode scaled down
// and libjpeg-turbo's own call, with the peak memory each adds in a fresh process.
void bench_fit(const QString& data);

// One fit's added peak memory in MB, in this fresh process:
//   kestrova_bench peak kestrova|full <picture> <box width> <box height>
int peak_command(const QStringList& arguments);

// libjpeg-turbo's own call at the scale Qt's reader decodes at, the smallest M/8 that still
// covers the fitted size, then the same smooth scale to it: what the reader costs on top.
QImage turbo_fit(const QString& path, QSize fitted);
