// The surface a print-file page is drawn on. The viewer draws through this
// interface only, so the same drawing runs on a QImage (the window's image)
// and on a recording canvas that writes every operation as one text line
// (tests compare those lines with reviewed goldens).
//
// Coordinates are pixels from the canvas' top-left corner; rectangles are
// (left, top, right, bottom) with right and bottom outside the rectangle.
#pragma once
#include <QFont>
#include <QImage>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vtxx06 {

enum class CanvasColor { Black, White, Blue, Red, Aqua, Silver, Grey, Purple, Yellow };
const char* ColorName(CanvasColor c);
// The colour as 0xRRGGBB.
unsigned ColorRgb(CanvasColor c);

// The font attributes the page commands change; the face is the canvas'.
struct CanvasFont {
  int size = 8;  // points
  bool bold = false;
  bool fixedPitch = true;
  bool operator==(const CanvasFont&) const = default;
};

class PageCanvas {
 public:
  virtual ~PageCanvas() = default;
  virtual int Width() const = 0;
  virtual int Height() const = 0;
  virtual void SetFont(const CanvasFont& font) = 0;
  virtual int TextWidth(std::string_view text) = 0;
  virtual int TextHeight(std::string_view text) = 0;
  // Fills the rectangle with `color`.
  virtual void FillRect(int left, int top, int right, int bottom, CanvasColor color) = 0;
  // Fills the rectangle with `brush` and outlines it with the black pen.
  virtual void Rectangle(int left, int top, int right, int bottom, CanvasColor brush) = 0;
  // Writes `text` (Windows-1252 bytes, printable ones only) with its top-left
  // corner at (x, y); `background` fills the text's box first when given.
  virtual void TextOut(int x, int y, std::string_view text, CanvasColor color,
                       std::optional<CanvasColor> background) = 0;
  // The drawing of a page begins and ends (the window hides its image in
  // between and repaints once).
  virtual void BeginDrawing() {}
  virtual void EndDrawing() {}
  // Shows what was drawn so far at once and lets pending window events run.
  virtual void Refresh() {}
};

// Writes every operation as a line into Lines(); text metrics are fixed at 8
// pixels wide and 12 high per character, so no font enters the results.
class RecordingCanvas : public PageCanvas {
 public:
  RecordingCanvas(int width, int height) : width_(width), height_(height) {}
  int Width() const override { return width_; }
  int Height() const override { return height_; }
  void SetFont(const CanvasFont& font) override;
  int TextWidth(std::string_view text) override { return 8 * static_cast<int>(text.size()); }
  int TextHeight(std::string_view) override { return 12; }
  void FillRect(int left, int top, int right, int bottom, CanvasColor color) override;
  void Rectangle(int left, int top, int right, int bottom, CanvasColor brush) override;
  void TextOut(int x, int y, std::string_view text, CanvasColor color,
               std::optional<CanvasColor> background) override;
  void BeginDrawing() override { lines_.push_back("begin"); }
  void EndDrawing() override { lines_.push_back("end"); }
  void Refresh() override { lines_.push_back("refresh"); }

  const std::vector<std::string>& Lines() const { return lines_; }
  // All lines, each ended by "\n".
  std::string Text() const;
  void Clear() { lines_.clear(); }

 private:
  int width_, height_;
  std::vector<std::string> lines_;
};

// Draws with QPainter on a QImage of the canvas' size. The face is `family`
// (the user's font); sizes are points at 96 dots per inch.
class ImageCanvas : public PageCanvas {
 public:
  ImageCanvas(int width, int height, const QString& family);
  int Width() const override { return image_.width(); }
  int Height() const override { return image_.height(); }
  void SetFont(const CanvasFont& font) override;
  int TextWidth(std::string_view text) override;
  int TextHeight(std::string_view text) override;
  void FillRect(int left, int top, int right, int bottom, CanvasColor color) override;
  void Rectangle(int left, int top, int right, int bottom, CanvasColor brush) override;
  void TextOut(int x, int y, std::string_view text, CanvasColor color,
               std::optional<CanvasColor> background) override;

  // A new size (the window was resized); what was drawn stays at its place,
  // new area is silver.
  void Resize(int width, int height);
  void SetFamily(const QString& family);
  const QImage& Image() const { return image_; }

 private:
  QImage image_;
  QFont font_;
};

// Loads DejaVu Sans Mono from the system's font folder into the
// application's fonts once; returns its family name, or "Monospace" when the
// file is not there.
QString DefaultViewerFamily();

}  // namespace vtxx06
