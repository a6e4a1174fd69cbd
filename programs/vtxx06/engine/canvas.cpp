/*
 * Implements two drawing surfaces behind one interface: one turns each drawing call into a line of
 * text, the other paints it with QPainter on an image. Both take the same colour values, one by
 * name and the other by RGB number. On the image canvas the font given last stays in force for
 * measuring and for writing, so a caller sets the font before it asks for a width. Each paint call
 * opens its own painter and ends it on return, so the image can be replaced or read between calls.
 */
#include "programs/vtxx06/engine/canvas.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QPainter>
#include <cmath>
#include <cstdio>

#include "platform/qt_text.h"

namespace vtxx06 {

// The names go into the recorded lines, so a changed name changes the recorded text as well. The
// "?" after the switch is reached just for a value outside the enumeration.
const char* ColorName(CanvasColor c) {
  switch (c) {
    case CanvasColor::Black: return "black";
    case CanvasColor::White: return "white";
    case CanvasColor::Blue: return "blue";
    case CanvasColor::Red: return "red";
    case CanvasColor::Aqua: return "aqua";
    case CanvasColor::Silver: return "silver";
    case CanvasColor::Grey: return "grey";
    case CanvasColor::Purple: return "purple";
    case CanvasColor::Yellow: return "yellow";
  }
  return "?";
}

unsigned ColorRgb(CanvasColor c) {
  switch (c) {
    case CanvasColor::Black: return 0x000000;
    case CanvasColor::White: return 0xFFFFFF;
    case CanvasColor::Blue: return 0x0000FF;
    case CanvasColor::Red: return 0xFF0000;
    case CanvasColor::Aqua: return 0x00FFFF;
    case CanvasColor::Silver: return 0xC0C0C0;
    case CanvasColor::Grey: return 0x808080;
    case CanvasColor::Purple: return 0x800080;
    case CanvasColor::Yellow: return 0xFFFF00;
  }
  return 0;
}

namespace {

// Keeps one operation on one line: quotes, backslashes and bytes outside 32 to 126 become hex
// escapes, so a line feed is written as \x0A. The loop variable is unsigned so that a byte such as
// 0xE9 prints two digits and is not sign-extended.
std::string Quoted(std::string_view text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c < 32 || c >= 127 || c == '"' || c == '\\') {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

// Puts the opaque alpha byte in front of the RGB value: Aqua, 0x00FFFF, becomes 0xFF00FFFF.
QColor ToQColor(CanvasColor c) { return QColor(static_cast<QRgb>(0xFF000000u | ColorRgb(c))); }

}  // namespace

// The default font is recorded as "font 8 normal fixed".
void RecordingCanvas::SetFont(const CanvasFont& font) {
  lines_.push_back("font " + std::to_string(font.size) + (font.bold ? " bold" : " normal") +
                   (font.fixedPitch ? " fixed" : " variable"));
}

void RecordingCanvas::FillRect(int left, int top, int right, int bottom, CanvasColor color) {
  lines_.push_back("fill " + std::to_string(left) + " " + std::to_string(top) + " " + std::to_string(right) +
                   " " + std::to_string(bottom) + " " + ColorName(color));
}

void RecordingCanvas::Rectangle(int left, int top, int right, int bottom, CanvasColor brush) {
  lines_.push_back("rectangle " + std::to_string(left) + " " + std::to_string(top) + " " +
                   std::to_string(right) + " " + std::to_string(bottom) + " " + ColorName(brush));
}

// A missing background is written as "clear": an A in blue at (5, 7) gives: text 5 7 blue on clear
// "A".
void RecordingCanvas::TextOut(int x, int y, std::string_view text, CanvasColor color,
                              std::optional<CanvasColor> background) {
  lines_.push_back("text " + std::to_string(x) + " " + std::to_string(y) + " " + ColorName(color) + " on " +
                   (background ? ColorName(*background) : "clear") + " " + Quoted(text));
}

std::string RecordingCanvas::Text() const {
  std::string out;
  for (const auto& l : lines_) out += l + "\n";
  return out;
}

// Each side is at least 1 pixel, since a QImage without an area is null and cannot be painted on.
ImageCanvas::ImageCanvas(int width, int height, const QString& family)
    : image_(std::max(width, 1), std::max(height, 1), QImage::Format_RGB32) {
  image_.fill(Qt::white);
  font_.setFamily(family);
  font_.setStyleHint(QFont::TypeWriter);
  // Whole pixels in the text's colour, so what is drawn can be probed.
  font_.setStyleStrategy(QFont::NoAntialias);
  SetFont(CanvasFont{});
}

void ImageCanvas::Resize(int width, int height) {
  QImage resized(std::max(width, 1), std::max(height, 1), QImage::Format_RGB32);
  resized.fill(ToQColor(CanvasColor::Silver));
  QPainter p(&resized);
  p.drawImage(0, 0, image_);
  // The painter has to let go of the new image before that image is moved into place.
  p.end();
  image_ = std::move(resized);
}

void ImageCanvas::SetFamily(const QString& family) { font_.setFamily(family); }

// 8 points are 10.67 pixels, so 11 are set. The lower limit of 1 is there because Qt refuses a
// pixel size of 0.
void ImageCanvas::SetFont(const CanvasFont& font) {
  // Points at 96 dots per inch, whatever screen the process runs on.
  font_.setPixelSize(std::max(1, static_cast<int>(std::lround(font.size * 96.0 / 72.0))));
  font_.setBold(font.bold);
  font_.setFixedPitch(font.fixedPitch);
}

// Measures the same decoded string that TextOut draws, so the width fits the drawn text.
int ImageCanvas::TextWidth(std::string_view text) {
  return QFontMetrics(font_).horizontalAdvance(platform::FromCp1252(text));
}

int ImageCanvas::TextHeight(std::string_view) { return QFontMetrics(font_).height(); }

void ImageCanvas::FillRect(int left, int top, int right, int bottom, CanvasColor color) {
  if (right <= left || bottom <= top) return;
  QPainter p(&image_);
  p.fillRect(QRect(left, top, right - left, bottom - top), ToQColor(color));
}

void ImageCanvas::Rectangle(int left, int top, int right, int bottom, CanvasColor brush) {
  if (right <= left || bottom <= top) return;
  QPainter p(&image_);
  p.setPen(QPen(Qt::black, 1));
  p.setBrush(ToQColor(brush));
  // A one-pixel pen outlines one pixel more than the width and height given, so both are cut by
  // one: from 10 to 20 the outline covers pixels 10 to 19.
  p.drawRect(QRect(left, top, right - left - 1, bottom - top - 1));
}

void ImageCanvas::TextOut(int x, int y, std::string_view text, CanvasColor color,
                          std::optional<CanvasColor> background) {
  const QString s = platform::FromCp1252(text);
  QPainter p(&image_);
  p.setFont(font_);
  QFontMetrics m(font_);
  if (background) p.fillRect(QRect(x, y, m.horizontalAdvance(s), m.height()), ToQColor(*background));
  p.setPen(ToQColor(color));
  // Qt places text by its baseline, so the ascent is added to make y the top of the text.
  p.drawText(QPoint(x, y + m.ascent()), s);
}

// The static variable runs the font loading on the first call and keeps the answer for later ones.
// Qt needs its application object to exist before fonts are loaded.
QString DefaultViewerFamily() {
  static QString family = [] {
    const int id = QFontDatabase::addApplicationFont("/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf");
    if (id >= 0) {
      const QStringList names = QFontDatabase::applicationFontFamilies(id);
      if (!names.isEmpty()) return names.first();
    }
    return QString("Monospace");
  }();
  return family;
}

}  // namespace vtxx06
