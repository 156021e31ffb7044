// Texts of the trend chart's axes.
#pragma once

#include <QDate>
#include <QString>

namespace vesh::kit {

// The default value-axis label: whole US dollars.
QString usdWholeLabel(double value);
// Abbreviated month and day in the user's locale ("Mar 5").
QString monthDayLabel(QDate day);

} // namespace vesh::kit
