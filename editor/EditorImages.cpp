/*
 * Draws the editor's icons in code, each a 32 by 32 antialiased picture on a transparent pixmap: a
 * folder or page base with a small sign over its lower right corner. EditorImage rejects indices
 * outside ImgGroup to ImgExplorer, and Draw picks base and sign in one switch; an index in that
 * range without a case gives a blank image.
 */
#include "editor/EditorImages.h"

#include <cmath>

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPolygonF>

#include "editor/configurator.h"

namespace stowlark {

namespace {

// Every coordinate below assumes this 32 unit grid; changing it alone leaves the drawings at their
// old size.
constexpr int Size = 32;

const QColor Outline(40, 40, 40);
const QColor Folder(235, 190, 70);
const QColor Paper(255, 255, 255);
const QColor Green(30, 150, 50);
const QColor Red(200, 40, 40);
const QColor Blue(40, 90, 190);
const QColor Grey(150, 150, 150);

QPen Stroke(const QColor& c, double width = 2) {
    return QPen(c, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// The back and its tab are filled a shade darker first; the front panel then covers everything
// from y 13 down, so only the tab and a strip above the panel stay darker.
void DrawFolder(QPainter& p) {
    p.setPen(Stroke(Outline, 1.5));
    p.setBrush(Folder.darker(110));
    p.drawPolygon(QPolygonF({{3, 8}, {12, 8}, {15, 11}, {29, 11}, {29, 27}, {3, 27}}));
    p.setBrush(Folder);
    p.drawRect(QRectF(3, 13, 26, 14));
}

// The corner from (19,2) to (26,9) is cut off and the fold drawn over it; the text lines follow at
// y 13, 17, 21 and 25.
void DrawPage(QPainter& p, const QColor& paper, const QColor& lines) {
    p.setPen(Stroke(Outline, 1.5));
    p.setBrush(paper);
    p.drawPolygon(QPolygonF({{6, 2}, {19, 2}, {26, 9}, {26, 30}, {6, 30}}));
    p.drawPolyline(QPolygonF({{19, 2}, {19, 9}, {26, 9}}));
    p.setPen(Stroke(lines, 1.5));
    for (int y = 13; y <= 25; y += 4) p.drawLine(10, y, 22, y);
}

// The small sign in the lower right corner that tells what a command does.
void Plus(QPainter& p) {
    p.setPen(Stroke(Outline, 1));
    p.setBrush(Green);
    p.drawEllipse(QRectF(17, 17, 14, 14));
    p.setPen(Stroke(Qt::white, 2.5));
    p.drawLine(QPointF(24, 20), QPointF(24, 28));
    p.drawLine(QPointF(20, 24), QPointF(28, 24));
}

void Cross(QPainter& p) {
    p.setPen(Stroke(Red, 4));
    p.drawLine(QPointF(18, 18), QPointF(29, 29));
    p.drawLine(QPointF(29, 18), QPointF(18, 29));
}

void Pencil(QPainter& p) {
    p.setPen(Stroke(Outline, 1));
    p.setBrush(Blue);
    p.drawPolygon(QPolygonF({{27, 13}, {31, 17}, {20, 28}, {15, 30}, {17, 24}}));
    p.setBrush(Qt::white);
    p.drawPolygon(QPolygonF({{17, 24}, {20, 28}, {15, 30}}));
}

void Check(QPainter& p) {
    p.setPen(Stroke(Green, 3.5));
    p.drawPolyline(QPolygonF({{16, 23}, {21, 28}, {30, 16}}));
}

// Eight 4 by 4 teeth are centred every 45 degrees on a radius of 7 around (23,23) and overlap a
// disc of radius 6.5; simplified() merges them into one outline so the overlaps fill solid.
void Gear(QPainter& p) {
    const QPointF c(23, 23);
    QPainterPath teeth;
    for (int i = 0; i < 8; ++i) {
        const double a = i * M_PI / 4;
        teeth.addRect(QRectF(c.x() + 7 * std::cos(a) - 2, c.y() + 7 * std::sin(a) - 2, 4, 4));
    }
    teeth.addEllipse(c, 6.5, 6.5);
    p.setPen(Qt::NoPen);
    p.setBrush(Grey.darker(140));
    p.drawPath(teeth.simplified());
    p.setBrush(Qt::white);
    p.drawEllipse(c, 2.5, 2.5);
}

void Refresh(QPainter& p) {
    p.setPen(Stroke(Green, 3.5));
    p.setBrush(Qt::NoBrush);
    // Angles are in sixteenths of a degree: from 100 degrees the arc runs 280 counter-clockwise to
    // 20, leaving a gap at the upper right that the arrowhead points into.
    p.drawArc(QRectF(6, 6, 20, 20), 100 * 16, 280 * 16);
    p.setPen(Stroke(Green, 1));
    p.setBrush(Green);
    p.drawPolygon(QPolygonF({{12, 1}, {20, 6}, {12, 11}}));
}

void Magnifier(QPainter& p) {
    p.setPen(Stroke(Outline, 3));
    p.drawLine(QPointF(24, 24), QPointF(30, 30));
    p.setPen(Stroke(Blue, 2.5));
    p.setBrush(QColor(200, 225, 255));
    p.drawEllipse(QPointF(19, 19), 6, 6);
}

QPixmap Draw(int index) {
    QPixmap pixmap(Size, Size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    switch (index) {
    case TfrmMain::ImgGroup: DrawFolder(p); break;
    // The comma operator draws the base first, so the sign lies on top of it.
    case TfrmMain::ImgConfigActive: DrawPage(p, Paper, Grey), Check(p); break;
    case TfrmMain::ImgGroupNew: DrawFolder(p), Plus(p); break;
    case TfrmMain::ImgGroupRename: DrawFolder(p), Pencil(p); break;
    case TfrmMain::ImgGroupDelete: DrawFolder(p), Cross(p); break;
    case TfrmMain::ImgGroupRefresh: Refresh(p); break;
    case TfrmMain::ImgGroupSetup: DrawFolder(p), Gear(p); break;
    case TfrmMain::ImgConfigNew: DrawPage(p, Paper, Grey), Plus(p); break;
    case TfrmMain::ImgConfigRename: DrawPage(p, Paper, Grey), Pencil(p); break;
    case TfrmMain::ImgConfigDelete: DrawPage(p, Paper, Grey), Cross(p); break;
    case TfrmMain::ImgConfigInactive: DrawPage(p, QColor(225, 225, 225), Grey.lighter(120)); break;
    case TfrmMain::ImgExplorer: DrawFolder(p), Magnifier(p); break;
    }
    return pixmap;
}

}  // namespace

QIcon EditorImage(int index) {
    if (index < TfrmMain::ImgGroup || index > TfrmMain::ImgExplorer) return {};
    return QIcon(Draw(index));
}

}  // namespace stowlark
