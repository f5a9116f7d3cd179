#pragma once

// A printer of any resolution on A4 (or shorter) paper with 5 mm unprintable
// edges. A job
// is painted on a device that keeps the text of every sheet.

#include "print/Printer.h"

#include <QPaintDevice>
#include <QPaintEngine>
#include <QStringList>

namespace tw::test {

class CaptureEngine : public QPaintEngine {
public:
    QList<QStringList>* sheets = nullptr;

    CaptureEngine() : QPaintEngine(QPaintEngine::AllFeatures) {}
    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState&) override {}
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
    void drawTextItem(const QPointF&, const QTextItem& item) override { sheets->last().append(item.text()); }
    Type type() const override { return QPaintEngine::User; }
};

class CaptureDevice : public QPaintDevice {
public:
    CaptureEngine engine;
    QSize size;
    int dpi = 600;

    QPaintEngine* paintEngine() const override { return const_cast<CaptureEngine*>(&engine); }

protected:
    int metric(PaintDeviceMetric m) const override
    {
        switch (m) {
        case PdmWidth: return size.width();
        case PdmHeight: return size.height();
        case PdmWidthMM: return size.width() * 254 / dpi / 10;
        case PdmHeightMM: return size.height() * 254 / dpi / 10;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY: return dpi;
        case PdmDepth: return 32;
        case PdmNumColors: return 0x7fffffff;
        case PdmDevicePixelRatio: return 1;
        case PdmDevicePixelRatioScaled: return int(QPaintDevice::devicePixelRatioFScale());
        default: return 0;
        }
    }
};

class TestPrinter : public Printer {
public:
    bool hasPrinter = true;
    int dpi;
    QList<QStringList> sheets; // the text drawn on each sheet of the last job
    int jobs = 0;
    double paperHeightMm = 297; // A4 unless a test picks shorter paper
    QString title;
    CaptureDevice device;

    explicit TestPrinter(int dpi = 600) : dpi(dpi) { device.engine.sheets = &sheets; }

    static int mm(double v, int dpi) { return int(v * dpi / 25.4 + 0.5); }
    bool installed() const override { return hasPrinter; }
    int dpiX() const override { return dpi; }
    int dpiY() const override { return dpi; }
    QSize paperSize() const override { return {mm(210, dpi), mm(paperHeightMm, dpi)}; }
    QRect pageRect() const override { return {mm(5, dpi), mm(5, dpi), mm(200, dpi), mm(paperHeightMm - 10, dpi)}; }
    QPaintDevice* beginJob(const QString& t) override
    {
        ++jobs;
        title = t;
        sheets = {QStringList{}};
        device.dpi = dpi;
        device.size = pageRect().size();
        return &device;
    }
    bool newSheet() override
    {
        sheets.append(QStringList{});
        return true;
    }
    // The text of one sheet as one string.
    QString sheetText(int i) const { return sheets.at(i).join(QString()); }
};

} // namespace tw::test
