// Conversion between the suite's Windows-1252 byte texts and Qt strings;
// used only where a text is shown by Qt or typed into a Qt widget.
#pragma once
#include <QString>
#include <string>
#include <string_view>

namespace platform {
QString FromCp1252(std::string_view bytes);
std::string ToCp1252(const QString& text);  // characters outside the code page become '?'
}  // namespace platform
