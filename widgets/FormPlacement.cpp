#include "widgets/FormPlacement.h"

#include <cstdio>

#include <QScreen>

#include "platform/IniFile.h"

namespace stowlark {

namespace {
// The show commands of the stored placement.
constexpr int ShowNormal = 1;
constexpr int ShowMinimized = 2;
constexpr int ShowMaximized = 3;
}  // namespace

std::string FormatRect(const QRect& r) {
    char text[64];
    std::snprintf(text, sizeof text, "%d,%d,%d,%d", r.left(), r.top(), r.x() + r.width(),
                  r.y() + r.height());
    return text;
}

bool ParseRect(const std::string& text, QRect& rect) {
    int values[4];
    size_t start = 0;
    for (int i = 0; i < 4; ++i) {
        const size_t comma = text.find(',', start);
        if ((comma == std::string::npos) != (i == 3)) return false;
        const auto value =
            ParseIniInteger(text.substr(start, comma == std::string::npos ? comma : comma - start));
        if (!value) return false;
        values[i] = *value;
        start = comma + 1;
    }
    rect = QRect(QPoint(values[0], values[1]), QSize(values[2] - values[0], values[3] - values[1]));
    return true;
}

FormPlacement::FormPlacement(QWidget* form, std::string section)
    : form_(form), section_(std::move(section)) {}

void FormPlacement::addProperty(std::string key, std::function<std::string()> read,
                                std::function<void(const std::string&)> apply) {
    properties_.push_back({std::move(key), std::move(read), std::move(apply)});
}

void FormPlacement::restore() {
    if (!form_ || iniFileName_.empty()) return;
    const IniFile ini(iniFileName_);
    QRect normal;
    if (ParseRect(ini.readString(section_, "NormPos", ""), normal) && normal.width() > 0 &&
        normal.height() > 0) {
        // The client area, as geometry() gives it back: the frame is the desktop's.
        form_->setGeometry(QRect(normal.topLeft(), normal.size().expandedTo(form_->minimumSize())));
    }
    for (const Property& p : properties_)
        if (auto value = ini.readValue(section_, p.key)) p.apply(*value);
}

bool FormPlacement::save() const {
    if (!form_ || iniFileName_.empty()) return false;
    IniFile ini(iniFileName_);
    const Qt::WindowStates state = form_->windowState();
    const int showCmd = state & Qt::WindowMinimized   ? ShowMinimized
                        : state & Qt::WindowMaximized ? ShowMaximized
                                                      : ShowNormal;
    const QScreen* screen = form_->screen();
    ini.writeInteger(section_, "Flags", 0);
    ini.writeInteger(section_, "ShowCmd", showCmd);
    ini.writeInteger(section_, "PixelsPerInch",
                     screen ? static_cast<int32_t>(screen->logicalDotsPerInchY()) : 96);
    // The positions a minimised and a maximised window take are the desktop's own matter.
    ini.writeString(section_, "MinMaxPos", "-1,-1,-1,-1");
    const bool full = state & (Qt::WindowMaximized | Qt::WindowFullScreen);
    ini.writeString(section_, "NormPos",
                    FormatRect(full ? form_->normalGeometry() : form_->geometry()));
    ini.writeBool(section_, "Visible", form_->isVisible());
    ini.writeInteger(section_, "FormVersion", 0);
    for (const Property& p : properties_) ini.writeString(section_, p.key, p.read());
    return ini.flush();
}

}  // namespace stowlark
