#pragma once

// The printer as the page surface sees it. The program's printer is Qt's
// QPrinter on the system's printing service; tests give printers of any
// resolution and paper, or none.

#include <QRect>
#include <QSize>
#include <QString>

class QPaintDevice;

namespace tw {

class Printer {
public:
    virtual ~Printer() = default;

    // False when the system has no printer to print on (and no file output
    // was chosen for the job).
    virtual bool installed() const = 0;
    virtual int dpiX() const = 0;
    virtual int dpiY() const = 0;
    // The sheet, in printer pixels.
    virtual QSize paperSize() const = 0;
    // The printable area, in printer pixels, relative to the sheet's corner.
    virtual QRect pageRect() const = 0;

    // A job: the device to paint the sheets on, its origin at the printable
    // area's corner; null when the job cannot be started.
    virtual QPaintDevice* beginJob(const QString& title) = 0;
    // Starts the next sheet; false when the printer refuses.
    virtual bool newSheet() = 0;
    // Called after the painter on the job's device has ended.
    virtual void endJob() {}
};

} // namespace tw
