/*
 * Chains preparation into placement, giving both the same folder, and returns the stored path
 * beside the fitted picture.
 */
#include "tests/testing/importing.h"

imported_picture import_picture(const QString& chosen, QSizeF box, qreal ratio, const QString& folder)
{
    const prepared_picture prepared = prepare_import(chosen, box, ratio, nullptr, folder);
    return {place_import(prepared, folder), prepared.fitted, prepared.metadata_problem};
}
