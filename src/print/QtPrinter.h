#pragma once

// The program's printer: one QPrinter on the system's printing service,
// kept for the program's life so that the print dialog's and the page
// set-up's choices stay. The dialogs work on `printer` directly.

#include "print/Printer.h"

#include <QPrinter>

namespace tw {

class QtPrinter : public Printer {
public:
    QPrinter printer{QPrinter::HighResolution};
    // A file chosen in the print dialog stands in for a printer for one job.
    bool fileChosen = false;

    bool installed() const override;
    int dpiX() const override { return printer.logicalDpiX(); }
    int dpiY() const override { return printer.logicalDpiY(); }
    QSize paperSize() const override { return printer.paperRect(QPrinter::DevicePixel).toRect().size(); }
    QRect pageRect() const override { return printer.pageRect(QPrinter::DevicePixel).toRect(); }
    QPaintDevice* beginJob(const QString& title) override;
    bool newSheet() override { return printer.newPage(); }
    void endJob() override;
};

} // namespace tw
