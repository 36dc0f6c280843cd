/*
 * Wraps a QSystemTrayIcon that exists only when the desktop has a notification area. Each setter
 * first records its value and touches the icon only when one was made, so the getters answer the
 * same either way. The animation timer also runs without an icon, stepping frame_ through the tray
 * frames and restoring the program icon when it stops.
 */
#include "mainwindow/TrayIcon.h"

#include <QLoggingCategory>

#include "mainwindow/Images.h"

namespace stowlark {

namespace {
// Off unless asked for (QT_LOGGING_RULES="stowlark.tray.debug=true"): a missing tray is
// normal for unattended runs.
Q_LOGGING_CATEGORY(lcTray, "stowlark.tray", QtInfoMsg)
}  // namespace

TTrayIcon::TTrayIcon(QObject* parent) : QObject(parent) {
    // The timer is set up before the availability check, so animated() and frame() work without an
    // icon.
    animation_.setInterval(AnimationInterval);
    connect(&animation_, &QTimer::timeout, this, &TTrayIcon::nextFrame);
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        qCDebug(lcTray) << "the desktop has no notification area: running without a tray icon";
        return;
    }
    icon_ = new QSystemTrayIcon(ProgramIcon(), this);
    connect(icon_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason r) {
        if (r != QSystemTrayIcon::Context && enabled_) emit clicked();
    });
}

void TTrayIcon::setActive(bool active) {
    active_ = active;
    if (icon_) icon_->setVisible(active);
}

void TTrayIcon::setHint(const QString& hint) {
    hint_ = hint;
    if (icon_) icon_->setToolTip(hint);
}

void TTrayIcon::setMenu(QMenu* menu) {
    if (icon_) icon_->setContextMenu(menu);
}

void TTrayIcon::setAnimated(bool animated) {
    // Asking for the state it already has does nothing, so a running animation keeps its frame.
    if (animated == animation_.isActive()) return;
    frame_ = 0;
    if (animated) {
        animation_.start();
    } else {
        animation_.stop();
        if (icon_) icon_->setIcon(ProgramIcon());
    }
}

void TTrayIcon::nextFrame() {
    // The frame wraps to 0 after the last one.
    frame_ = (frame_ + 1) % TrayFrameCount;
    if (icon_) icon_->setIcon(TrayFrame(frame_));
}

}  // namespace stowlark
