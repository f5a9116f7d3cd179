#pragma once

// The program's printer: one QPrinter on the system's printing service,
// kept for the program's life so that the print dialog's and the page
// set-up's choices stay. The dialogs work on `printer` directly.

#include "print/Printer.h"

#include <QPrinter>

namespace tw {

class QtPrinter : public TPrinter {
public:
    QPrinter printer{QPrinter::HighResolution};
    // A file chosen in the print dialog stands in for a printer for one job.
    bool fileChosen = false;

    bool Installed() const override;
    int DpiX() const override { return printer.logicalDpiX(); }
    int DpiY() const override { return printer.logicalDpiY(); }
    QSize PaperSize() const override { return printer.paperRect(QPrinter::DevicePixel).toRect().size(); }
    QRect PageRect() const override { return printer.pageRect(QPrinter::DevicePixel).toRect(); }
    QPaintDevice* BeginJob(const QString& title) override;
    bool NewSheet() override { return printer.newPage(); }
    void EndJob() override;
};

} // namespace tw
