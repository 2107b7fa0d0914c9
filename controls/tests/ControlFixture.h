// Shared by the user controls' tests: the recording error handler in a registry folder of the test's own,
// one form holding the control, its pictures and the control's calls of the error tail.
#pragma once
#include <gtest/gtest.h>

#include <QImage>
#include <QRect>
#include <QString>
#include <QWidget>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "Recorder.h"
#include "gdi/gdi.h"
#include "rt/ObjPtr.h"

namespace controlstest {

template <class F>
class ControlFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_NO_THROW(dir = qlttest::UseRecorder("controls-uc"));
        record = (dir / "record").string();
    }
    void TearDown() override {
        if (form) form->Unload();
        std::filesystem::remove_all(dir);
    }
    std::vector<std::vector<std::string>> Calls() const { return qlttest::ReadRecord(record); }
    // Writes a widget as it shows to $KESMO_PNG_DIR/<name>.png when that folder is set.
    static void SaveWidget(QWidget* w, const std::string& name) {
        if (const char* out = std::getenv("KESMO_PNG_DIR"))
            w->grab().save(QString::fromStdString(std::string(out) + "/" + name + ".png"));
    }

    std::filesystem::path dir;
    std::string record;
    rt::ObjPtr<F> form;
};

// A rectangle of an image's device pixels as the logical pixels holding them (the same at a ratio of 1).
inline QRect Logical(const QRect& device, const QImage& image) {
    const double ratio = image.devicePixelRatio();
    if (!device.isValid() || ratio == 1.0) return device;
    using platform::gdi::LogicalPixel;
    return QRect(QPoint(int(LogicalPixel(device.left(), ratio)), int(LogicalPixel(device.top(), ratio))),
                 QPoint(int(LogicalPixel(device.right(), ratio)), int(LogicalPixel(device.bottom(), ratio))));
}

// A picture of device pixels sampled at its logical pixels (each one's top left device pixel), for checks
// of where lines and edges lie; the same picture at a ratio of 1.
inline QImage LogicalSample(const QImage& device) {
    const double ratio = device.devicePixelRatio();
    if (ratio == 1.0) return device;
    using platform::gdi::DeviceEdge;
    QImage logical(int(device.width() / ratio), int(device.height() / ratio), QImage::Format_RGB32);
    for (int y = 0; y < logical.height(); ++y)
        for (int x = 0; x < logical.width(); ++x)
            logical.setPixel(x, y, device.pixel(int(DeviceEdge(x, ratio)), int(DeviceEdge(y, ratio))));
    return logical;
}

// The rectangle of the pixels of one colour (invalid when there are none), in logical pixels.
inline QRect BoundsOf(const QImage& image, QRgb colour) {
    QRect r;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) == colour) r |= QRect(x, y, 1, 1);
    return Logical(r, image);
}

// Smoothed text: the rectangle of the pixels that lie on the way from `paper` to `colour`, at least a
// quarter of it (invalid when there are none), in logical pixels. Text in another colour on the same paper
// lies on another way and is not counted.
inline QRect InkOf(const QImage& image, QRgb colour, QRgb paper) {
    const int dr = qRed(colour) - qRed(paper), dg = qGreen(colour) - qGreen(paper),
              db = qBlue(colour) - qBlue(paper);
    const int most = std::max({std::abs(dr), std::abs(dg), std::abs(db)});
    QRect r;
    if (most == 0) return r;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            const int pr = qRed(p) - qRed(paper), pg = qGreen(p) - qGreen(paper),
                      pb = qBlue(p) - qBlue(paper);
            // How far along: by the channel that changes most, then every channel must agree.
            const double a = double(std::abs(dr) == most   ? pr * dr
                                    : std::abs(dg) == most ? pg * dg
                                                           : pb * db) /
                             double(most * most);
            if (a < 0.25 || a > 1.01) continue;
            const auto Near = [a](int got, int full) { return std::abs(got - a * full) <= 3; };
            if (Near(pr, dr) && Near(pg, dg) && Near(pb, db)) r |= QRect(x, y, 1, 1);
        }
    return Logical(r, image);
}

}  // namespace controlstest
