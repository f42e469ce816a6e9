#pragma once
// The demo's label templates (report templates of the labels module's formats): a shelf label
// with the article's name, main key, list price and a Code 128 bar code of the key, and a
// price tag with the name, list price, discount and a QR code of the key. Both are 65 x 55 mm
// and take the article from the report variable ARTICULO_ID.
#include <QString>

namespace erp {

inline constexpr const char *kShelfLabelTemplate = "Etiqueta anaquel.fr3";
inline constexpr const char *kPriceTagTemplate = "Etiqueta chica.fr3";

// Writes both templates into `folder` (created when missing), each file whole. Throws
// db::Error with a Spanish message when a file cannot be written.
void writeLabelTemplates(const QString &folder);

} // namespace erp
