/*
 * Paints each picture with QPainter on a transparent square pixmap of the requested size.
 * Coordinates, pens and fonts derive from that size, mostly as fractions of it, so one routine
 * serves a tray icon and a large picture alike. ApplicationIcon collects the logo at several
 * sizes.
 */
#include "forms/pictures.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

namespace forms {
namespace {
QPixmap Blank(int size) {
  QPixmap pm(size, size);
  // A new pixmap holds undefined pixels until it is filled.
  pm.fill(Qt::transparent);
  return pm;
}
}  // namespace

QPixmap LogoPicture(int size) {
  QPixmap pm = Blank(size);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient g(0, 0, size, size);
  g.setColorAt(0, QColor(0, 90, 160));
  g.setColorAt(1, QColor(0, 30, 80));
  p.setBrush(g);
  // Integer division: size 48 gives a border of 2, while size 16 gives 0, raised to 1.
  p.setPen(QPen(QColor(200, 200, 230), qMax(1, size / 24)));
  p.drawRoundedRect(QRectF(1, 1, size - 2, size - 2), size / 6.0, size / 6.0);
  QFont f("DejaVu Sans");
  f.setBold(true);
  // Multiplying before dividing keeps precision: 16 * 11 / 24 is 7 pixels and 48 gives 22.
  f.setPixelSize(qMax(6, size * 11 / 24));
  p.setFont(f);
  p.setPen(QColor(255, 215, 0));
  p.drawText(QRectF(0, 0, size, size), Qt::AlignCenter, "VT");
  return pm;
}

QPixmap EarthMoonPicture(int size) {
  QPixmap pm = Blank(size);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  double r = size * 0.36;
  QPointF c(size * 0.42, size * 0.56);
  // The gradient's centre lies up and left of the disc's, so the sphere looks lit from that side.
  QRadialGradient earth(c - QPointF(r / 3, r / 3), r * 1.4);
  earth.setColorAt(0, QColor(120, 180, 255));
  earth.setColorAt(1, QColor(10, 40, 140));
  p.setPen(Qt::NoPen);
  p.setBrush(earth);
  p.drawEllipse(c, r, r);
  p.setBrush(QColor(40, 150, 60));
  p.drawEllipse(c + QPointF(-r / 3, -r / 6), r / 3, r / 4);
  p.drawEllipse(c + QPointF(r / 4, r / 3), r / 4, r / 3);
  p.setBrush(QColor(220, 220, 210));
  p.drawEllipse(QPointF(size * 0.82, size * 0.18), size * 0.11, size * 0.11);
  return pm;
}

QPixmap GlobePicture(int size) {
  QPixmap pm = Blank(size);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  QRectF box(2, 2, size - 4, size - 4);
  p.setPen(QPen(QColor(0, 160, 160), qMax(1, size / 20)));
  p.setBrush(Qt::NoBrush);
  p.drawEllipse(box);
  // At size 40 the outer box is 36 wide; taking 10 off each side leaves a meridian ellipse 16
  // wide.
  p.drawEllipse(box.adjusted(size / 4.0, 0, -size / 4.0, 0));
  p.drawLine(QPointF(box.left(), box.center().y()), QPointF(box.right(), box.center().y()));
  p.drawLine(QPointF(box.center().x(), box.top()), QPointF(box.center().x(), box.bottom()));
  return pm;
}

QPixmap TestBuildPicture(int size) {
  QPixmap pm = Blank(size);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath horn;
  // The outline is mirrored about half the height: 0.42 pairs with 0.58 and 0.12 with 0.88.
  horn.moveTo(size * 0.1, size * 0.42);
  horn.lineTo(size * 0.45, size * 0.42);
  horn.lineTo(size * 0.9, size * 0.12);
  horn.lineTo(size * 0.9, size * 0.88);
  horn.lineTo(size * 0.45, size * 0.58);
  horn.lineTo(size * 0.1, size * 0.58);
  horn.closeSubpath();
  p.setBrush(QColor(255, 200, 0));
  p.setPen(QPen(QColor(160, 60, 0), qMax(1, size / 20)));
  p.drawPath(horn);
  return pm;
}

QIcon ApplicationIcon() {
  QIcon icon;
  // Each size is drawn afresh, so small icons get their own pen and font minimums instead of a
  // scaled bitmap.
  for (int s : {16, 22, 32, 48}) icon.addPixmap(LogoPicture(s));
  return icon;
}

}  // namespace forms
